/*
 * A token keeps its characters in S and their source positions in I, index for index. AddChar and
 * AddToken grow both, and I's capacity decides when both reserve more room.
 */
#include "html/utils/token_obj.h"

namespace html {

namespace {
constexpr std::size_t kInitialCapacity = 300;
constexpr std::size_t kGrowBy = 50;
} // namespace

TokenObj::TokenObj()
{
    S.reserve(kInitialCapacity);
    I.reserve(kInitialCapacity);
}

void TokenObj::AddChar(char c, int position)
{
    // Both grow by 50 once S reaches I's capacity.
    if (S.size() >= I.capacity()) {
        I.reserve(I.capacity() + kGrowBy);
        S.reserve(I.capacity());
    }
    S.push_back(c);
    I.push_back(position);
}

void TokenObj::Clear()
{
    S.clear();
    I.clear();
}

void TokenObj::AddToken(const TokenObj& other)
{
    const std::size_t needed = S.size() + other.S.size();
    if (needed > I.capacity()) {
        I.reserve(needed + kGrowBy);
        S.reserve(needed + kGrowBy);
    }
    S += other.S;
    I.insert(I.end(), other.I.begin(), other.I.end());
}

} // namespace html
