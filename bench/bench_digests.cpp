// Throughput of the MD5 and SHA-1 digests (file checks and sign-in).
#include <benchmark/benchmark.h>

#include <string>

#include "core/util/md5.h"
#include "core/util/sha1.h"

namespace {

// Builds size bytes, each (i*131+7) cut to a char. For example, byte 2 gives 269, which is stored
// as 13, so the input is not all one value.
std::string input(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 131 + 7);
    return s;
}

void BM_Md5(benchmark::State& state)
{
    const std::string data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(core::Md5OfString(data));
    // The byte count is iterations times the input size, so the report shows throughput. For
    // example, 1,000 runs over 64 bytes count 64,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha1HexDigest(benchmark::State& state)
{
    const std::string data = input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(core::Sha1HexDigest(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// Each digest runs on 64 bytes, 64 KiB and 1 MiB (1 << 20 = 1,048,576).
BENCHMARK(BM_Md5)->Arg(64)->Arg(64 * 1024)->Arg(1 << 20);
BENCHMARK(BM_Sha1HexDigest)->Arg(64)->Arg(64 * 1024)->Arg(1 << 20);
