#pragma once
// What every fuzz target checks with: a condition that does not hold stops the run like a
// crash, so libFuzzer keeps the input that broke it.

#include <cstdlib>

namespace fuzzing {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzzing
