// Cost of a status text from the wire as the client takes it: the line decoded, cut into its
// fields, and the label's first characters taken; valid UTF-8, an old cp1252 line and a line
// of broken sequences, 100,000 and 200,000 characters. The fitted complexity is printed: it
// must be linear (twice the text, about twice the time).
#include <benchmark/benchmark.h>

#include <string>

#include "core/contacts/contact_item.h"
#include "core/protocol/quorvale_packet.h"
#include "platform/text.h"

namespace {

enum Kind { Utf8, Cp1252, Broken };

std::string statusLine(Kind kind, std::size_t chars)
{
    std::string text;
    for (std::size_t i = 0; i < chars; ++i) {
        switch (kind) {
        case Utf8: text += i % 2 ? "\xe4\xbd\xa0" : "\xf0\x9f\x98\x80"; break;
        case Cp1252: text += i % 2 ? "\xe9" : "\x80"; break;
        case Broken: text += i % 2 ? "\xe4\xbd" : "\xd0\x96"; break;
        }
    }
    return "QSTATUS s3 bob 1:" + text;
}

void BM_StatusLine(benchmark::State& state)
{
    const std::string line = statusLine(Kind(state.range(0)), std::size_t(state.range(1)));
    for (auto _ : state) {
        core::TQuorvalePacket packet;
        core::ParsePacketLine(platform::DecodeText(line), packet);
        const QString shown = platform::FromUtf8(platform::Utf8Left(packet.Data, core::TContactItem::MaxStatusChars));
        benchmark::DoNotOptimize(shown);
    }
    state.SetComplexityN(state.range(1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}

} // namespace

BENCHMARK(BM_StatusLine)->ArgsProduct({{Utf8}, {100000, 200000}})->Complexity(benchmark::oN);
BENCHMARK(BM_StatusLine)->ArgsProduct({{Cp1252}, {100000, 200000}})->Complexity(benchmark::oN);
BENCHMARK(BM_StatusLine)->ArgsProduct({{Broken}, {100000, 200000}})->Complexity(benchmark::oN);
