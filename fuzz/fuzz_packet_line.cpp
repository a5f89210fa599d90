// Fuzzes the rule that cuts a received protocol line into a packet, and the round trip of a
// packet built from the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "core/protocol/quorvale_packet.h"
#include "platform/text.h"

namespace {

using fuzzing::check;

std::string join(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            text += ' ';
        text += items[i];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    core::TQuorvalePacket packet;
    core::ParsePacketLine(line, packet);

    // Data is what follows the first colon, or the whole line without one, as its bytes came;
    // every field is decoded to UTF-8 on its own.
    const auto colon = line.find(':');
    check(packet.DataBytes == (colon == std::string_view::npos ? line : line.substr(colon + 1)));
    check(packet.Data == platform::DecodeText(packet.DataBytes));
    check(platform::IsValidUtf8(packet.Session) && platform::IsValidUtf8(packet.Params));
    check(packet.Command.find(' ') == std::string::npos);
    check(packet.Session.find(' ') == std::string::npos);
    check(packet.Command.find(':') == std::string::npos);
    check(packet.Params.find(':') == std::string::npos);

    // ParamList joined at blanks gives Params back, less one trailing blank; each param is its
    // bytes decoded.
    check(!packet.ParamList.empty());
    check(packet.ParamList.size() == packet.ParamBytes.size());
    for (std::size_t i = 0; i < packet.ParamList.size(); ++i)
        check(packet.ParamList[i] == platform::DecodeText(packet.ParamBytes[i]));
    std::string params = packet.Params;
    if (!params.empty() && params.back() == ' ')
        params.pop_back();
    check(join(packet.ParamList) == params);

    // When the head had three or more words (and is UTF-8, so decoding left it as it was),
    // serialising gives the line back (plus CR LF).
    if (colon != std::string_view::npos && !packet.Command.empty() && !packet.Session.empty() &&
        !packet.Params.empty() && platform::IsValidUtf8(line.substr(0, colon))) {
        const core::TQuorvalePacket again(packet.Command, packet.Session, packet.Params, packet.DataBytes);
        check(again.ToLine() == std::string(line) + "\r\n");
    }
    return 0;
}
