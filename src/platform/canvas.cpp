/*
 * Holds MulDiv, which divides the magnitudes and then restores the sign.
 */
#include "platform/canvas.h"

#include <cstdlib>
#include <limits>

namespace platform {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * std::int64_t(b);
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num = product < 0 ? std::uint64_t(-(product + 1)) + 1 : std::uint64_t(product);
    const std::uint64_t den = c < 0 ? std::uint64_t(-(std::int64_t(c))) : std::uint64_t(c);
    // Adding half the divisor rounds halves away from zero: 7*5/2 gives (35+1)/2 = 18, and -7*5/2
    // gives -18.
    const std::uint64_t q = (num + den / 2) / den;
    // A negative result may reach 2^31, one more than the positive limit.
    if (q > std::uint64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1u : 0u))
        return -1;
    return negative ? std::int32_t(-std::int64_t(q)) : std::int32_t(q);
}

} // namespace platform
