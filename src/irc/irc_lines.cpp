/*
 * Helpers for both directions of an IRC connection. IrcLineBuffer cuts received bytes into lines.
 * ParseIrcLine then splits each line into fields twice, once as raw bytes and once decoded, and
 * the other readers (sender nick, trailing text, CTCP, error replies) work on those fields. Lists
 * of "name=value" lines give server options such as the nick-prefix symbols. SafeIrcLine,
 * MakeUserLine and MessagePieces shape outgoing text so that nothing it holds starts another line.
 */
#include "irc/irc_lines.h"

#include <algorithm>
#include <cctype>

#include "core/util/string_helpers.h"
#include "platform/text.h"

namespace irc {

namespace {

// The fields of a line from its pieces (cut at blanks).
IrcFields fieldsOf(std::string line, const std::vector<std::string>& pieces)
{
    IrcFields fields;
    fields.line = std::move(line);
    if (pieces.size() > 0)
        fields.word1 = pieces[0];
    if (pieces.size() > 1)
        fields.word2 = pieces[1];
    if (pieces.size() > 2)
        fields.word3 = pieces[2];
    // With fewer than four pieces there is no text after word 3, so rest holds the whole line;
    // readers test pieces before using rest as text.
    if (pieces.size() < 4) {
        fields.rest = fields.line;
        return fields;
    }
    // Pieces 3 onward are joined with single blanks: "a b c d e" gives rest "d e".
    for (std::size_t i = 3; i < pieces.size(); ++i) {
        if (i > 3)
            fields.rest += ' ';
        fields.rest += pieces[i];
    }
    return fields;
}

} // namespace

IrcLine ParseIrcLine(std::string_view received)
{
    if (!received.empty() && received.back() == '\r')
        received.remove_suffix(1);
    std::vector<std::string> pieces = core::SplitToList(received, " ");
    IrcLine line;
    line.pieces = pieces.size();
    // The raw fields are built before the loop below decodes the pieces in place; the piece count
    // also comes from the raw split.
    line.bytes = fieldsOf(std::string(received), pieces);
    for (std::string& piece : pieces)
        piece = platform::DecodeText(piece);
    // The line field is decoded field by field with DecodeEachField. Only the IrcFields part is
    // assigned, so pieces and bytes stay as set above.
    static_cast<IrcFields&>(line) = fieldsOf(platform::DecodeEachField(received, " "), pieces);
    return line;
}

IrcLine BytesOf(const IrcLine& line)
{
    IrcLine bytes;
    static_cast<IrcFields&>(bytes) = line.bytes;
    bytes.pieces = line.pieces;
    bytes.bytes = line.bytes;
    return bytes;
}

std::string NickFromPrefix(std::string_view prefix)
{
    const std::size_t bang = prefix.find('!');
    if (bang == std::string_view::npos)
        return std::string(prefix);
    if (bang == 0)
        return {};
    // For ":nick!user@host", bang is 5 and the result is "nick"; the first character, the ":", is
    // skipped.
    return std::string(prefix.substr(1, bang - 1));
}

std::string SenderNick(std::string_view prefix)
{
    std::string nick = NickFromPrefix(prefix);
    // Only a prefix without "!" still carries its ":", e.g. ":server" gives "server".
    if (!nick.empty() && nick.front() == ':')
        nick.erase(0, 1);
    return nick;
}

std::string TrailingText(const IrcLine& line)
{
    if (line.pieces < 4)
        return {};
    // rfind(':', 0) looks only at position 0, so this is a starts-with test.
    return line.rest.rfind(':', 0) == 0 ? line.rest.substr(1) : line.rest;
}

bool IsCtcp(const IrcLine& line)
{
    // At least four pieces are needed so that rest is the text after word 3 and not the whole
    // line.
    return line.pieces >= 4 && line.rest.size() >= 2 && line.rest[0] == ':' && line.rest[1] == '\x01';
}

CtcpRequest ParseCtcp(const IrcLine& line)
{
    CtcpRequest request;
    if (!IsCtcp(line))
        return request;
    std::string_view body = std::string_view(line.rest).substr(2);
    const std::size_t end = body.find('\x01');
    // A missing closing \x01 is accepted: the body then runs to the end of rest.
    if (end != std::string_view::npos)
        body = body.substr(0, end);
    const std::size_t blank = body.find(' ');
    const std::string_view command = body.substr(0, blank);
    // Upper case may be longer ("ß" is "SS"): the bound holds for the upper-cased command.
    // Cut first too, so that a huge command costs no more than a long one.
    request.command = platform::Utf8Left(platform::UpperCase(platform::Utf8Left(command, MaxCtcpCommand)), MaxCtcpCommand);
    if (blank != std::string_view::npos)
        request.argument = std::string(body.substr(blank + 1));
    return request;
}

bool IsCtcpAction(const IrcLine& line)
{
    return IsCtcp(line) && ParseCtcp(line).command == "ACTION";
}

std::string CtcpActionText(std::string_view text)
{
    // The literal is split so that the hex escape ends after "01"; in "\x01ACTION", the "A" would
    // be read as a further hex digit.
    return "\x01" "ACTION " + std::string(text) + "\x01";
}

bool IsErrorAboutTarget(std::string_view numeric)
{
    static constexpr std::string_view errors[] = {"401", "403", "404", "442", "471", "473",
                                                  "474", "475", "476", "477", "482"};
    return std::find(std::begin(errors), std::end(errors), numeric) != std::end(errors);
}

bool IsErrorReply(std::string_view numeric)
{
    return numeric.size() == 3 && (numeric[0] == '4' || numeric[0] == '5') && std::isdigit(static_cast<unsigned char>(numeric[1])) &&
           std::isdigit(static_cast<unsigned char>(numeric[2]));
}

std::string ErrorReplyText(const IrcLine& line)
{
    const std::string_view rest = line.rest;
    // Without parameters after the nick, the numeric (word2) is returned. For ":srv 461 me TOPIC
    // :Syntax error", rest is "TOPIC :Syntax error" and the result is "TOPIC: Syntax error".
    if (line.pieces < 4 || rest.empty())
        return line.word2;
    if (rest.front() == ':')
        return std::string(rest.substr(1));
    const std::size_t trailing = rest.find(" :");
    if (trailing == std::string_view::npos)
        return std::string(rest);
    return std::string(rest.substr(0, trailing)) + ": " + std::string(rest.substr(trailing + 2));
}

bool IsJoinRefused(std::string_view numeric)
{
    static constexpr std::string_view refusals[] = {"403", "471", "473", "474", "475", "476", "477"};
    return std::find(std::begin(refusals), std::end(refusals), numeric) != std::end(refusals);
}

std::string PairName(std::string_view line)
{
    // Without "=", find gives npos, and substr up to npos keeps the whole line.
    return std::string(line.substr(0, line.find('=')));
}

std::string PairValue(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    return std::string(line.substr(equals + 1));
}

std::string LookupSetting(const platform::StringList& list, std::string_view name)
{
    std::string value;
    // The loop never stops early, so a later line with the same name overrides an earlier one.
    for (const std::string& line : list) {
        if (PairName(line) == name)
            value = PairValue(line);
    }
    return value;
}

std::string NickPrefixSymbols(const platform::StringList& serverOptions)
{
    const std::string value = LookupSetting(serverOptions, "PREFIX");
    const std::size_t close = value.find(')');
    if (close == std::string::npos)
        return {};
    return value.substr(close + 1);
}

std::string StripNickPrefix(std::string_view nick, const platform::StringList& serverOptions)
{
    const std::string symbols = NickPrefixSymbols(serverOptions);
    // Only one symbol is removed: "@+bob" gives "+bob".
    if (!nick.empty() && symbols.find(nick.front()) != std::string::npos)
        return std::string(nick.substr(1));
    return std::string(nick);
}

namespace {

std::string_view upToSpaceColon(std::string_view rest)
{
    return rest.substr(0, rest.find(" :"));
}

} // namespace

std::vector<std::string> ServerOptionTokens(std::string_view rest)
{
    std::vector<std::string> tokens;
    // For rest "CHANTYPES=# PREFIX=(ov)@+ :are supported", the tokens are "CHANTYPES=#" and
    // "PREFIX=(ov)@+".
    for (std::string& token : core::SplitToList(upToSpaceColon(rest), " ")) {
        if (!token.empty())
            tokens.push_back(std::move(token));
    }
    return tokens;
}

std::string NickInUseName(std::string_view rest)
{
    return std::string(upToSpaceColon(rest));
}

std::string SafeIrcLine(std::string_view line)
{
    // The view has an explicit length of 3 so the NUL is in the set; a plain C string would end
    // before it.
    const std::size_t end = line.find_first_of(std::string_view("\r\n\0", 3));
    return std::string(line.substr(0, end));
}

std::string MakeUserLine(std::string_view email, std::string_view nickname1, std::string_view server,
                         std::string_view realName)
{
    const std::size_t at = email.find('@');
    const std::string_view host = at == std::string_view::npos ? email : email.substr(at + 1);
    const auto usable = [](std::string_view part) { return !part.empty() && part.find(' ') == std::string_view::npos; };
    // With no at sign, the user part is empty, so the fallback below is used.
    std::string_view user = at == std::string_view::npos ? std::string_view() : email.substr(0, at);
    if (!usable(user))
        user = usable(nickname1) ? nickname1 : std::string_view("user");
    return "USER " + std::string(user) + " \"" + std::string(host) + "\" \"" + std::string(server) + "\" :" +
           std::string(realName);
}

std::vector<std::string> MessagePieces(std::string_view text, std::size_t maxLength)
{
    std::vector<std::string> pieces;
    // With zero, each piece would be empty and line would never shrink, so nothing is cut.
    if (maxLength == 0)
        return pieces;
    std::size_t start = 0;
    // "<=" lets a text that ends in a separator finish with one more, empty line, which adds no
    // piece. For example, "ab\r\ncd" gives "ab" and "cd", and the empty line between CR and LF
    // adds nothing.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty()) {
            const std::string_view piece = platform::Utf8Left(line, maxLength);
            pieces.emplace_back(piece);
            line.remove_prefix(piece.size());
        }
        start = end + 1;
    }
    return pieces;
}

void IrcLineBuffer::clear()
{
    m_buffer.clear();
    // shrink_to_fit gives back the memory an overlong line may have taken; m_dropped is not reset.
    m_buffer.shrink_to_fit();
    m_skipping = false;
}

std::vector<std::string> IrcLineBuffer::append(std::string_view text)
{
    std::vector<std::string> lines;
    // While skipping, everything up to and including the next LF belongs to the dropped line and
    // is counted; the text after it is handled normally.
    if (m_skipping) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            m_dropped += text.size();
            return lines;
        }
        m_dropped += lf + 1;
        text.remove_prefix(lf + 1);
        m_skipping = false;
    }
    m_buffer.append(text);
    // A read ending in LF leaves no unfinished line, so the whole buffer is cut.
    if (!m_buffer.empty() && m_buffer.back() == '\n') {
        cutLines(m_buffer.size(), lines);
        return lines;
    }
    if (m_buffer.size() <= MaxBuffered)
        return lines;
    // Too much waits for a read that ends in LF: hand out the complete lines now.
    const std::size_t lastLf = m_buffer.rfind('\n');
    if (lastLf != std::string::npos)
        cutLines(lastLf + 1, lines);
    // What remains here is the unfinished line. For example, 70000 bytes without any LF exceed
    // MaxBuffered, give no lines, and are all dropped and counted.
    if (m_buffer.size() > MaxLineLength) {
        m_dropped += m_buffer.size();
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        m_skipping = true;
    }
    return lines;
}

void IrcLineBuffer::cutLines(std::size_t end, std::vector<std::string>& lines)
{
    // end is one past an LF, so every find below succeeds before end. Each line keeps any CR,
    // which ParseIrcLine removes.
    std::size_t start = 0;
    while (start < end) {
        const std::size_t lf = m_buffer.find('\n', start);
        lines.emplace_back(m_buffer, start, lf - start);
        start = lf + 1;
    }
    // The handed-out text is removed, so the next append continues with the unfinished line.
    m_buffer.erase(0, end);
}

} // namespace irc
