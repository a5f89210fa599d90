#pragma once
// The IRC line helpers: the fields of a received line, prefixes, "name=value" settings, the
// server's nick-prefix symbols, the receive buffer that cuts text into lines, and the guard
// that keeps a line we send on one line.
//
// Everything here is pure and works on UTF-8 text (a received line is cut into its fields on
// bytes, then each field is decoded on its own); a server may send anything, so no input makes
// these functions fail or grow without bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"

namespace irc {

// One received line cut into its fields. The line is split at blanks (two adjacent blanks
// make an empty piece); word1..word3 are the first three pieces (empty when the line has
// fewer), rest is pieces four onward joined with single blanks, or the whole line when it has
// fewer than four pieces. For a prefixed line word2 is the command or numeric; for an
// unprefixed one ("PING ...") word1 is.
struct IrcFields {
    std::string line; // the line without its line end
    std::string word1;
    std::string word2;
    std::string word3;
    std::string rest;
};
struct IrcLine : IrcFields {
    std::size_t pieces = 0; // how many pieces the line was split into
    // The same fields as their bytes came: what names something to the server (a PING token,
    // a nick, a channel) goes back with these.
    IrcFields bytes;
};

// Splits a received line on bytes, then decodes each piece on its own (platform::DecodeText):
// a Latin-1 nick never changes how a UTF-8 message beside it reads. A trailing CR (of a CR LF
// line end) is dropped first.
IrcLine ParseIrcLine(std::string_view received);
// The line's bytes as a line of their own (its fields and its bytes are what came).
IrcLine BytesOf(const IrcLine& line);

// The nick of a prefix ":nick!user@host": the text between the first character and the first
// "!". A prefix without "!" is returned unchanged.
std::string NickFromPrefix(std::string_view prefix);

// The nick of a line's sender (word 1): NickFromPrefix without the ":" that a prefix of a
// server name or a bare nick keeps.
std::string SenderNick(std::string_view prefix);

// The text after the third word of a line without the ":" that starts a trailing parameter
// (the text of a PRIVMSG, the reason of a PART); empty when the line has no more words.
std::string TrailingText(const IrcLine& line);

// A client-to-client request in the text of a PRIVMSG or NOTICE: "\x01COMMAND argument\x01".
struct CtcpRequest {
    std::string command; // upper case, at most MaxCtcpCommand characters
    std::string argument;
};
constexpr std::size_t MaxCtcpCommand = 32;
bool IsCtcp(const IrcLine& line);
bool IsCtcpAction(const IrcLine& line);
CtcpRequest ParseCtcp(const IrcLine& line);
// The text of a PRIVMSG that sends an action ("/me waves": "\x01ACTION waves\x01").
std::string CtcpActionText(std::string_view text);

// Error replies about a channel or nick named as their first parameter: no such nick or
// channel (401, 403), cannot send (404), not on the channel (442), cannot join (471, 473-477),
// not a channel operator (482).
bool IsErrorAboutTarget(std::string_view numeric);
// Whether numeric is an error reply (400 to 599).
bool IsErrorReply(std::string_view numeric);
// The text of an error reply: its parameters after the user's nick and, after ": ", its
// trailing text ("TOPIC: Syntax error"); the numeric alone when the reply has no parameters.
std::string ErrorReplyText(const IrcLine& line);
// The numerics among them that refuse a join.
bool IsJoinRefused(std::string_view numeric);

// The text before, and after, the first "=" of a line (no "=": the whole line, and empty).
std::string PairName(std::string_view line);
std::string PairValue(std::string_view line);

// The value of the LAST line of list whose name (PairName) equals name exactly; empty when
// there is none.
std::string LookupSetting(const platform::StringList& list, std::string_view name);

// The nick-prefix symbols the server announced: the text after ")" in the value of its
// "PREFIX" option ("(ov)@+" gives "@+"). Empty when there is no such option or no ")".
std::string NickPrefixSymbols(const platform::StringList& serverOptions);
// nick without its first character when that character is one of the server's nick-prefix
// symbols; otherwise nick unchanged.
std::string StripNickPrefix(std::string_view nick, const platform::StringList& serverOptions);

// The tokens of a "005" reply: rest up to its first " :" (the whole rest when there is none),
// cut at blanks; empty pieces are left out.
std::vector<std::string> ServerOptionTokens(std::string_view rest);

// The nick a "433" reply refuses: rest up to its first " :" (the whole rest when none).
std::string NickInUseName(std::string_view rest);

// A line as it may go to the server: everything from its first CR, LF or NUL on is cut off,
// so text typed or stored by the user never makes a second line.
std::string SafeIrcLine(std::string_view line);

// The registration's "USER" line: "USER " + user part + " \"" + host part + "\" \"" + server +
// "\" :" + real name. The e-mail address gives both parts: the text before its first at sign,
// and the text after it (no at sign: the whole address is the host part). The user part is
// never empty nor has a blank, so servers read the line's parameters as meant: in their
// place nickname 1 is used, or "user" when that will not do either.
std::string MakeUserLine(std::string_view email, std::string_view nickname1, std::string_view server,
                         std::string_view realName);

// The pieces a text is sent in: cut at every CR, LF and NUL, each line cut into pieces of at
// most maxLength characters, never inside a character; empty pieces are left out.
std::vector<std::string> MessagePieces(std::string_view text, std::size_t maxLength = 100);

// The receive buffer of the connection. Received text is kept until a read ends with LF;
// then the whole buffer is cut at every LF into lines (a final LF makes no empty last line).
//
// It is bounded: once more than MaxBuffered bytes wait without a read ending in LF, the
// complete lines are handed out anyway and only the unfinished one is kept; an unfinished
// line longer than MaxLineLength is dropped, together with the rest of it up to its LF.
class IrcLineBuffer {
public:
    static constexpr std::size_t MaxBuffered = 64 * 1024;
    static constexpr std::size_t MaxLineLength = 16 * 1024;

    // Adds received text; returns the lines it completes (without their LF), in order.
    std::vector<std::string> append(std::string_view text);

    const std::string& pending() const { return m_buffer; }
    // Forgets received text not handled yet (a new connection starts afresh).
    void clear();
    // Bytes dropped from overlong lines since the buffer was made.
    std::size_t droppedBytes() const { return m_dropped; }

private:
    void cutLines(std::size_t end, std::vector<std::string>& lines);

    std::string m_buffer;
    // The start of an overlong line was dropped: drop the rest of it up to its LF.
    bool m_skipping = false;
    std::size_t m_dropped = 0;
};

} // namespace irc
