#pragma once
// SHA-1 (FIPS 180-1) and the digest text the sign-in exchange compares.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The five 32-bit state words H0..H4 of the SHA-1 of the given bytes.
std::array<std::uint32_t, 5> Sha1Words(std::string_view Text);

// SHA-1 of the text as the peers write it: each of H0..H4 in lower-case hexadecimal WITHOUT
// leading zeros (at least one digit), concatenated. So the text is 5 to 40 characters long
// and differs from the usual 40-digit form whenever a word starts with a zero digit. Peers
// compare it exactly; do not "fix" it.
std::string Sha1HexDigest(std::string_view Text);

} // namespace core
