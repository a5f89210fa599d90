/*
 * Reads fields of a parsed IM packet with checks. A param index past the end throws the list
 * error. A number must be the whole text, in base 10 and within its range, or the conversion error
 * is thrown naming what was wanted.
 */
#include "conversations/p2p/packet_fields.h"

#include <charconv>

#include "core/protocol/quorvale_packet.h"
#include "platform/exception.h"

namespace conversations {

namespace {

const std::string& paramAt(const std::vector<std::string>& params, std::size_t i)
{
    if (i >= params.size())
        throw platform::EListError("List index out of bounds (" + std::to_string(i) + ")");
    return params[i];
}

} // namespace

const std::string& PacketParam(const core::TQuorvalePacket& packet, std::size_t i)
{
    return paramAt(packet.ParamList, i);
}

const std::string& PacketParamBytes(const core::TQuorvalePacket& packet, std::size_t i)
{
    return paramAt(packet.ParamBytes, i);
}

std::int64_t CheckedNumber(const std::string& text, std::int64_t low, std::int64_t high, const char* what)
{
    std::int64_t value = 0;
    // from_chars takes no leading spaces or plus sign, and end must reach the end of the text, so
    // "80x" fails even though 80 was read.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw platform::EConvertError("'" + text + "' is not a valid " + what);
    return value;
}

int PeerPort(const std::string& host, const std::string& port)
{
    // The port is not read when the host is "0": host "0" with port "abc" gives 0. Any other host
    // with port "0" or "70000" throws.
    return host == "0" ? 0 : static_cast<int>(CheckedNumber(port, 1, 65535, "port"));
}

} // namespace conversations
