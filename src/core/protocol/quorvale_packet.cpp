/*
 * Packet records are either built for sending (the constructor, then ToLine or a collection's
 * ToText) or filled from a received line by ParsePacketLine, which keeps both the raw bytes and
 * the decoded texts of each field.
 */
#include "core/protocol/quorvale_packet.h"

#include <utility>

#include "core/util/string_helpers.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace core {

TQuorvalePacket::TQuorvalePacket(std::string Command, std::string Session, std::string Params,
                                 std::string Data)
    : Session(std::move(Session)), Command(std::move(Command)), Params(std::move(Params)),
      Data(std::move(Data))
{
}

std::string TQuorvalePacket::ToLine() const
{
    std::string line;
    // The five extra bytes are the two blanks, the colon and CR LF.
    line.reserve(Command.size() + Session.size() + Params.size() + Data.size() + 5);
    line += Command;
    line += ' ';
    line += Session;
    // No blank is written for empty Params, so ("MSG", "s1", "", "hi") gives "MSG s1:hi\r\n".
    if (!Params.empty()) {
        line += ' ';
        line += Params;
    }
    line += ':';
    line += Data;
    line += "\r\n";
    return line;
}

namespace {

// Splits text at the first occurrence of sep. Without sep, first is empty and second is the
// whole text: the protocol's rule at every level of the line.
std::pair<std::string_view, std::string_view> cutAtFirst(std::string_view text, char sep)
{
    const auto pos = text.find(sep);
    if (pos == std::string_view::npos)
        return {std::string_view(), text};
    return {text.substr(0, pos), text.substr(pos + 1)};
}

} // namespace

void ParsePacketLine(std::string_view line, TQuorvalePacket& packet)
{
    // The colon is cut first, so blanks inside Data never split the head; only then are command
    // and session cut from the head.
    const auto [head, data] = cutAtFirst(line, ':');
    const auto [command, rest] = cutAtFirst(head, ' ');
    const auto [session, params] = cutAtFirst(rest, ' ');
    packet.Command.assign(command);
    packet.Session = platform::DecodeText(session);
    // ParamBytes is cut from the raw params before any decoding, so each entry holds the exact
    // bytes a reply must send back.
    packet.ParamBytes = SplitToList(params, " ");
    packet.DataBytes.assign(data);
    packet.Data = platform::DecodeText(data);
    // Params is rebuilt from each field decoded on its own, and ParamList is then cut from that
    // decoded text.
    packet.Params = platform::DecodeEachField(params, " ");
    packet.ParamList = SplitToList(packet.Params, " ");
}

void TQuorvalePacketCollection::Add(std::string Command, std::string Session, std::string Params,
                                    std::string Data)
{
    m_packets.emplace_back(std::move(Command), std::move(Session), std::move(Params),
                           std::move(Data));
}

const TQuorvalePacket& TQuorvalePacketCollection::Get(int i) const
{
    // Checked against Count, so a bad index raises EListError instead of reading past the vector.
    if (i < 0 || i >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(i) + ")");
    return m_packets[static_cast<std::size_t>(i)];
}

std::string TQuorvalePacketCollection::ToText() const
{
    std::string text;
    for (const auto& packet : m_packets)
        text += packet.ToLine();
    return text;
}

} // namespace core
