// Fuzzes what an IRC server's bytes go through: the bounded receive buffer (fed in reads of
// sizes the input chooses), the fields of each line, the server options and nick prefixes,
// the command box's and a window's expansion of the same text, the decoder, client requests
// and the pieces a text is sent in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "irc/irc_commands.h"
#include "irc/irc_lines.h"
#include "platform/text.h"

namespace {

using fuzzing::check;

const platform::StringList Aliases(std::vector<std::string>{
    "1|/j JOIN {&p1}", "2|/msg PRIVMSG {&p1} :{&p2}", "3|/x {&p3}{&P2}{&p1}{&p4}", "0|/z {&p1}", "x|/y Y"});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is the read size (1 to 256 bytes); the rest is what the server sends.
    const std::size_t readSize = std::size_t(data[0]) + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    irc::IrcLineBuffer buffer;
    platform::StringList options;
    while (!bytes.empty()) {
        const std::string_view read = bytes.substr(0, readSize);
        bytes.remove_prefix(read.size());
        for (const std::string& line : buffer.append(read)) {
            check(line.find('\n') == std::string::npos);
            const irc::IrcLine l = irc::ParseIrcLine(line);
            check(l.word1.find(' ') == std::string::npos);
            check(l.word2.find(' ') == std::string::npos);
            check(l.word3.find(' ') == std::string::npos);
            check(l.line.size() + 1 >= line.size());
            check(l.rest.size() <= l.line.size());
            // Cut on bytes, each field decoded on its own; the bytes are kept.
            check(platform::IsValidUtf8(l.line) && platform::IsValidUtf8(l.word1) && platform::IsValidUtf8(l.rest));
            check(platform::DecodeText(l.bytes.word3) == l.word3);
            check(l.bytes.line.size() <= line.size());
            for (std::string& token : irc::ServerOptionTokens(l.rest)) {
                check(!token.empty() && token.find(' ') == std::string::npos);
                if (options.count() < 64)
                    options.add(std::move(token));
            }
            const std::string stripped = irc::StripNickPrefix(l.word3, options);
            check(stripped.size() + 1 >= l.word3.size());
            check(irc::NickFromPrefix(l.word1).size() <= l.word1.size());
            const irc::CommandResult r = irc::ExpandCommand(l.line, Aliases);
            const std::string sent = irc::SafeIrcLine(r.line);
            check(sent.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
            // Decoded, as the client reads it: valid UTF-8 whatever came.
            const std::string decoded = platform::DecodeText(line);
            check(platform::IsValidUtf8(decoded));
            const irc::IrcLine d = irc::ParseIrcLine(decoded);
            const irc::CtcpRequest ctcp = irc::ParseCtcp(d);
            check(platform::Utf8Length(ctcp.command) <= irc::MaxCtcpCommand);
            check(ctcp.argument.size() <= d.rest.size());
            check(irc::SenderNick(d.word1).size() <= d.word1.size());
            check(irc::TrailingText(d).size() <= d.rest.size());
            const irc::CommandResult w = irc::ExpandWindowCommand("/" + irc::TrailingText(d), d.word3, Aliases);
            check(irc::SafeIrcLine(w.line).find('\n') == std::string::npos);
            for (const std::string& piece : irc::MessagePieces(decoded, 100)) {
                check(!piece.empty() && platform::Utf8Length(piece) <= 100);
                check(platform::IsValidUtf8(piece));
            }
        }
        check(buffer.pending().size() <= irc::IrcLineBuffer::MaxBuffered + readSize);
    }
    return 0;
}
