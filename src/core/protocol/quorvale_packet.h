#pragma once
// One record of the IM, peer-to-peer and avatar line protocols, its wire layout and the rule
// that cuts a received line back into a record.
//
// Wire layout: Command, blank, Session, [blank, Params when Params is not empty], ":", Data,
// CR LF. The line itself is never escaped; senders percent-escape texts that could hold
// blanks, colons or line breaks before putting them into Params or Data (see escaping.h).

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace core {

class TQuorvalePacket {
public:
    TQuorvalePacket() = default;
    // The argument order is command first, then session. ParamList stays empty.
    TQuorvalePacket(std::string Command, std::string Session, std::string Params, std::string Data);

    // The line as it goes on the wire, CR LF included.
    std::string ToLine() const;

    std::string Session;
    std::string Command;
    std::string Params;
    std::string Data;
    // Params cut at blanks; filled only for received lines.
    std::vector<std::string> ParamList;
    // Received lines only: each param and the data as their bytes came, before decoding. A
    // value that names something to the other side (a challenge, an offered file name, a group)
    // goes back with these bytes.
    std::vector<std::string> ParamBytes;
    std::string DataBytes;
};

// Fills packet from one received line (without its CR LF). Every field is overwritten.
//  - Data is everything after the first ":"; a line without ":" has an empty head and the
//    whole line becomes Data.
//  - Command is the head up to its first blank; without a blank, Command is empty and the
//    whole head is the rest.
//  - Session is the rest up to its first blank and Params what follows; a rest without a
//    blank gives an empty Session and the whole rest as Params. So "CMD a b c:" has session
//    "a" and params "b c", while "CMD a:" has an empty session and params "a".
//  - ParamList is Params cut at every blank (SplitToList with " ").
// These quirks are what the servers and peers expect; keep them.
// The line is cut on bytes (its layout is ASCII); then the session, every param and the data
// are decoded each on its own (platform::DecodeText), so a field in cp1252 from an older client
// never changes how a UTF-8 field beside it reads. Params is the decoded params joined by
// blanks. ParamBytes and DataBytes keep what came.
void ParsePacketLine(std::string_view line, TQuorvalePacket& packet);

// The names of a list held in one field, blank-separated (the members of a conference, the users
// asking to be added): the field is cut on bytes and each name decoded on its own, so a name
// from an older client in cp1252 never changes how a UTF-8 name beside it reads.
// take(text, bytes) is called for each name in order (two blanks in a row name nobody) for as
// long as it returns true; a name's bytes are what goes back to the server for it.
template <typename Take>
void ForEachListedName(std::string_view field, Take&& take)
{
    std::size_t start = 0;
    while (start < field.size()) {
        std::size_t end = field.find(' ', start);
        if (end == std::string_view::npos)
            end = field.size();
        if (end > start) {
            const std::string bytes(field.substr(start, end - start));
            if (!take(platform::DecodeText(bytes), bytes))
                return;
        }
        start = end + 1;
    }
}

// A batch of packets written together in one write.
class TQuorvalePacketCollection {
public:
    TQuorvalePacketCollection() = default;

    void Add(std::string Command, std::string Session, std::string Params, std::string Data);
    // The packet at index i (0-based). Raises platform::EListError when out of range.
    const TQuorvalePacket& Get(int i) const;
    int Count() const { return static_cast<int>(m_packets.size()); }

    // Every packet's line in index order, concatenated.
    std::string ToText() const;

private:
    std::vector<TQuorvalePacket> m_packets;
};

} // namespace core
