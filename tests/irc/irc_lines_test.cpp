// The IRC line helpers: fields of a received line, prefixes, settings look-up, nick-prefix
// symbols, "005" and "433" texts, the send guard, and the bounded receive buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irc/irc_client.h"
#include "irc/irc_lines.h"
#include "platform/text.h"
#include "platform/exception.h"

using irc::IrcLineBuffer;

namespace {

// Wraps the given lines in a StringList, so that a settings list for the look-ups below can be
// written inline.
platform::StringList listOf(std::vector<std::string> lines)
{
    return platform::StringList(std::move(lines));
}

// Joins piece to itself times times; a times of zero or less gives the empty string. The CTCP
// cases use it to build commands out of repeated multi-byte letters.
std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Each case gives the received bytes and the expected decoded fields. The words are the first
// three blank-separated pieces, and rest is pieces four onward, or the whole line when there are
// fewer than four. For example, "a  b c d" splits into "a", "", "b", "c", "d", so word2 is empty
// and rest is "c d".
TEST(IrcLines, SplitsAReceivedLineIntoThreeWordsAndTheRest)
{
    struct Case {
        std::string received, line, word1, word2, word3, rest;
    } cases[] = {
        {":nick!u@h PRIVMSG #chan :hello there\r", ":nick!u@h PRIVMSG #chan :hello there", ":nick!u@h", "PRIVMSG",
         "#chan", ":hello there"},
        {"PING :irc.tok\r", "PING :irc.tok", "PING", ":irc.tok", "", "PING :irc.tok"},
        // Fewer than four pieces: rest is the whole line.
        {":srv 372 me\r", ":srv 372 me", ":srv", "372", "me", ":srv 372 me"},
        // Two adjacent blanks make an empty piece; rest joins pieces four onward with one blank.
        {":a B c  d e", ":a B c  d e", ":a", "B", "c", " d e"},
        {"a  b c d", "a  b c d", "a", "", "b", "c d"},
        // Only a trailing CR is dropped: a line that ended in LF alone keeps its last character.
        {":a B c d", ":a B c d", ":a", "B", "c", "d"},
        {"x\r\r", "x\r", "x\r", "", "", "x\r"},
        // Short and empty lines.
        {"", "", "", "", "", ""},
        {"\r", "", "", "", "", ""},
        {"PING", "PING", "PING", "", "", "PING"},
        {" ", " ", "", "", "", " "},
        // Each piece is decoded on its own: a Latin-1 nick and channel beside UTF-8 text.
        {":J\xf6rg!j@h PRIVMSG #caf\xe9 :\xd0\x96 ok\r", ":J\xc3\xb6rg!j@h PRIVMSG #caf\xc3\xa9 :\xd0\x96 ok",
         ":J\xc3\xb6rg!j@h", "PRIVMSG", "#caf\xc3\xa9", ":\xd0\x96 ok"},
        {"PING :\xe9\xd0", "PING :\xc3\xa9\xc3\x90", "PING", ":\xc3\xa9\xc3\x90", "", "PING :\xc3\xa9\xc3\x90"},
    };
    for (const Case& c : cases) {
        // Tags every failure in this loop with the raw received text, because several cases differ
        // only in bytes that cannot be printed.
        SCOPED_TRACE(c.received);
        const irc::IrcLine l = irc::ParseIrcLine(c.received);
        EXPECT_EQ(l.line, c.line);
        EXPECT_EQ(l.word1, c.word1);
        EXPECT_EQ(l.word2, c.word2);
        EXPECT_EQ(l.word3, c.word3);
        EXPECT_EQ(l.rest, c.rest);
        // The bytes that came, field by field.
        const irc::IrcLine b = irc::BytesOf(l);
        // The raw line loses only one trailing CR, just as the parser does: "x\r\r" is expected
        // back as "x\r".
        std::string received = c.received;
        if (!received.empty() && received.back() == '\r')
            received.pop_back();
        EXPECT_EQ(b.line, received);
        // Decoding each byte field again must give the parsed field, which shows both views were
        // cut at the same places.
        EXPECT_EQ(platform::DecodeText(b.word1), l.word1);
        EXPECT_EQ(platform::DecodeText(b.word3), l.word3);
        EXPECT_EQ(platform::DecodeText(b.rest), l.rest);
    }
}

// The nick is the text after a leading colon and before the first "!". Without "!" the prefix
// comes back unchanged, colon included. A prefix that starts with "!" or ":!" gives the empty
// nick.
TEST(IrcLines, NickFromPrefixTakesTheTextBetweenTheColonAndTheBang)
{
    const std::pair<std::string, std::string> cases[] = {
        {":alice!~al@host.example", "alice"},
        {":a!b!c@d", "a"},
        {":irc.server.net", ":irc.server.net"},   // no "!": unchanged
        {"bob", "bob"},
        {"!x@y", ""},
        {":!x@y", ""},
        {"", ""},
    };
    for (const auto& [prefix, nick] : cases)
        EXPECT_EQ(irc::NickFromPrefix(prefix), nick) << prefix;
}

// Only the first "=" splits the line, so "a=b=c" keeps "b=c" as the value. A line without "=" is
// all name and has an empty value.
TEST(IrcLines, PairNameAndValueCutAtTheFirstEquals)
{
    struct Case {
        std::string line, name, value;
    } cases[] = {
        {"Modes=#FF0000", "Modes", "#FF0000"},
        {"PREFIX=(ov)@+", "PREFIX", "(ov)@+"},
        {"a=b=c", "a", "b=c"},
        {"=x", "", "x"},
        {"NAMESX", "NAMESX", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(irc::PairName(c.line), c.name) << c.line;
        EXPECT_EQ(irc::PairValue(c.line), c.value) << c.line;
    }
}

// The lines are read with an exact, case-sensitive name, and the last match wins. "Modes" appears
// as red and then green, so the result is green, while "MODES" matches nothing. A line without "="
// and one with an empty value both give "", the same as a missing name.
TEST(IrcLines, LookupSettingTakesTheLastLineOfThatExactName)
{
    const platform::StringList list =
        listOf({"Modes=red", "Topic=blue", "modes=lower", "Modes=green", "NAMESX", "Empty="});
    EXPECT_EQ(irc::LookupSetting(list, "Modes"), "green");
    EXPECT_EQ(irc::LookupSetting(list, "modes"), "lower");
    EXPECT_EQ(irc::LookupSetting(list, "Topic"), "blue");
    EXPECT_EQ(irc::LookupSetting(list, "MODES"), "");
    EXPECT_EQ(irc::LookupSetting(list, "NAMESX"), "");
    EXPECT_EQ(irc::LookupSetting(list, "Empty"), "");
    EXPECT_EQ(irc::LookupSetting(platform::StringList(), "Modes"), "");
}

// The symbols are the text after ")" in the PREFIX value: "(ov)@+" gives "@+". Only one leading
// character is removed, and only when it is one of those symbols. So "@+both" keeps its "+",
// "%half" stays whole because "%" is not listed, and "o@p" stays whole because its "@" is not
// first.
TEST(IrcLines, StripNickPrefixRemovesOneLeadingSymbolOfTheServersPrefixOption)
{
    const platform::StringList options = listOf({"CHANTYPES=#", "PREFIX=(ov)@+", "NETWORK=Test"});
    EXPECT_EQ(irc::NickPrefixSymbols(options), "@+");
    const std::pair<std::string, std::string> cases[] = {
        {"@op", "op"}, {"+voice", "voice"}, {"@+both", "+both"}, {"%half", "%half"},
        {"plain", "plain"}, {"o@p", "o@p"}, {"@", ""}, {"", ""},
    };
    for (const auto& [nick, stripped] : cases)
        EXPECT_EQ(irc::StripNickPrefix(nick, options), stripped) << nick;

    // The last PREFIX counts; without one, or without ")", nothing is stripped.
    EXPECT_EQ(irc::StripNickPrefix("%h", listOf({"PREFIX=(ov)@+", "PREFIX=(qaohv)~&@%+"})), "h");
    // No PREFIX line at all: nothing counts as a symbol.
    EXPECT_EQ(irc::StripNickPrefix("@op", listOf({"CHANTYPES=#"})), "@op");
    // A PREFIX value without ")" yields no symbols either.
    EXPECT_EQ(irc::StripNickPrefix("@op", listOf({"PREFIX=@+"})), "@op");
    // "PREFIX" without "=" has an empty value, so nothing is stripped.
    EXPECT_EQ(irc::StripNickPrefix("@op", listOf({"PREFIX"})), "@op");
}

TEST(IrcLines, ServerOptionTokensAndTheRefusedNick)
{
    // The tokens stop before the " :" trailing text, so the server's closing words are not taken
    // as options.
    EXPECT_EQ(irc::ServerOptionTokens("CHANTYPES=# PREFIX=(ov)@+ NETWORK=Test :are supported by this server"),
              (std::vector<std::string>{"CHANTYPES=#", "PREFIX=(ov)@+", "NETWORK=Test"}));
    // Runs of blanks give no empty tokens.
    EXPECT_EQ(irc::ServerOptionTokens("SAFELIST  EXCEPTS"), (std::vector<std::string>{"SAFELIST", "EXCEPTS"}));
    // A text that starts with ":" still keeps its words as tokens.
    EXPECT_EQ(irc::ServerOptionTokens(":only text"), (std::vector<std::string>{":only", "text"}));
    // Here the only token follows a blank and starts with ":", so nothing is returned.
    EXPECT_EQ(irc::ServerOptionTokens(" :x"), std::vector<std::string>{});
    EXPECT_EQ(irc::ServerOptionTokens(""), std::vector<std::string>{});

    // The refused nick is the first word of the 433 text; a text that begins with a blank gives
    // "".
    EXPECT_EQ(irc::NickInUseName("alice :Nickname is already in use"), "alice");
    EXPECT_EQ(irc::NickInUseName("alice"), "alice");
    EXPECT_EQ(irc::NickInUseName(" :x"), "");
}

// The line is cut at the first CR, LF or NUL, so a single send can never carry a second command
// after a line break.
TEST(IrcLines, SafeIrcLineCutsAtTheFirstLineBreakOrNul)
{
    const std::pair<std::string, std::string> cases[] = {
        {"PRIVMSG #a :hi", "PRIVMSG #a :hi"},
        {"PRIVMSG #a :hi\r\nQUIT :bye", "PRIVMSG #a :hi"},
        {"JOIN #a\nJOIN #b", "JOIN #a"},
        {"PONG :x\ry", "PONG :x"},
        {std::string("NICK a\0b", 8), "NICK a"},
        {"\n", ""},
        {"", ""},
    };
    for (const auto& [line, safe] : cases)
        EXPECT_EQ(irc::SafeIrcLine(line), safe);
}

// The port follows ":", or else a blank, and defaults to 6667 when neither is present. ":" is
// searched first: in "h 7000:1" the host keeps the blank and the port is 1.
TEST(IrcLines, ServerTextGivesHostAndPort)
{
    struct Case {
        std::string text, host;
        int port;
    } cases[] = {
        {"irc.example.net:7000", "irc.example.net", 7000},
        {"irc.example.net 7000", "irc.example.net", 7000},
        {"irc.example.net", "irc.example.net", 6667},
        {"irc.example.net:7000 x", "irc.example.net", -1},  // the text after ":" must be a number
        {"h 7000:1", "h 7000", 1},                          // ":" wins over the blank
        {"h:65535", "h", 65535},
        {"", "", 6667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A negative expected port marks a case that must throw instead of returning an address.
        if (c.port < 0) {
            EXPECT_THROW(irc::ParseServerText(c.text), platform::EConvertError);
            continue;
        }
        const irc::ServerAddress a = irc::ParseServerText(c.text);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    // A port that is not a number, an empty port, one above 65535, zero and a negative port are
    // all refused.
    for (const char* bad : {"h:abc", "h:", "h 70000", "h:0", "h:-1"})
        EXPECT_THROW(irc::ParseServerText(bad), platform::EConvertError) << bad;
    // The error message quotes the rejected port text.
    try {
        irc::ParseServerText("h:abc");
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

// append returns nothing until a chunk ending in LF arrives. It then cuts everything pending at
// each LF, keeping each CR, and "\n\n" yields a trailing empty line. The third append ends in LF,
// so four lines come out and pending() is emptied.
TEST(IrcLineBuffer, WaitsForAReadEndingInLineFeedThenCutsEveryLine)
{
    IrcLineBuffer buffer;
    EXPECT_TRUE(buffer.append(":a NOTICE * :hel").empty());
    EXPECT_TRUE(buffer.append("lo\r\nPING :x\r\n:b 372 me :par").empty());
    EXPECT_EQ(buffer.pending(), ":a NOTICE * :hello\r\nPING :x\r\n:b 372 me :par");
    EXPECT_EQ(buffer.append("t\r\n\n"),
              (std::vector<std::string>{":a NOTICE * :hello\r", "PING :x\r", ":b 372 me :part\r", ""}));
    EXPECT_EQ(buffer.pending(), "");
    // A lone LF is one empty line.
    EXPECT_EQ(buffer.append("\n"), std::vector<std::string>{""});
    // Lines without a CR come out as they are.
    EXPECT_EQ(buffer.append("one\ntwo\n"), (std::vector<std::string>{"one", "two"}));
}

// No appended chunk ends in LF, so lines are only released once pending() passes MaxBuffered. The
// unfinished "PING :y" then stays behind and is joined to the next chunk's text, which is why
// lines[1] is "PING :y" followed by 1000 x.
TEST(IrcLineBuffer, HandsOutCompleteLinesOnceTooMuchWaits)
{
    IrcLineBuffer buffer;
    const std::string line(1000, 'x');
    std::size_t received = 0;
    std::vector<std::string> lines;
    // Lines whose reads never end in LF: the buffer never holds much more than its bound.
    while (received < 3 * IrcLineBuffer::MaxBuffered) {
        for (std::string& l : buffer.append(line + "\nPING :y"))
            lines.push_back(std::move(l));
        // Eight counts the "\n" plus the seven bytes of "PING :y".
        received += line.size() + 8;
        // Pending text never exceeds the bound plus one appended chunk.
        EXPECT_LE(buffer.pending().size(), IrcLineBuffer::MaxBuffered + line.size() + 8);
    }
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines.front(), line);
    EXPECT_EQ(lines[1], "PING :y" + line);
    // Every line ended within the bound, so none was dropped.
    EXPECT_EQ(buffer.droppedBytes(), 0u);
}

// Sixty-four chunks of 4096 bytes hold no LF at all. Nothing can be handed out, so bytes are
// dropped to keep pending() bounded.
TEST(IrcLineBuffer, DropsALineThatNeverEnds)
{
    IrcLineBuffer buffer;
    const std::string chunk(4096, 'z');
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(buffer.append(chunk).empty());
        EXPECT_LE(buffer.pending().size(), IrcLineBuffer::MaxBuffered + chunk.size());
    }
    EXPECT_GT(buffer.droppedBytes(), IrcLineBuffer::MaxBuffered);
    // The rest of the overlong line goes up to its LF; the next line is whole.
    EXPECT_EQ(buffer.append("zzz\r\nPING :after\r\n"), std::vector<std::string>{"PING :after\r"});
    // All of the overlong line is counted as dropped, up to and including its LF: 64 × 4096 =
    // 262144, plus the 5 bytes of "zzz\r\n".
    EXPECT_EQ(buffer.droppedBytes(), 64u * 4096u + 5u);
    EXPECT_EQ(buffer.pending(), "");
}

// The text is split at CR, LF and NUL and empty pieces are dropped, then each piece is cut every
// 100 characters. A piece made only of blanks, like "  ", is kept.
TEST(IrcLines, MessagePiecesCutAtLineBreaksThenEveryHundredBytes)
{
    const std::string a100(100, 'a');
    const std::string b100(100, 'b');
    const std::string c50(50, 'c');
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"hello", {"hello"}},
        {a100 + b100 + c50, {a100, b100, c50}},
        {a100, {a100}},
        {a100 + "b", {a100, "b"}},
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"\n\n  \r\n", {"  "}},
        {std::string("nul\0byte", 8), {"nul", "byte"}},
        {"", {}},
        {"\r\n", {}},
        // Bytes of cp1252 are characters: a piece never splits one.
        {std::string(99, 'x') + "\xE9\xE9", {std::string(99, 'x') + "\xE9", "\xE9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(irc::MessagePieces(c.text), c.pieces) << c.text;
        // No piece may hold a CR, LF or NUL; the set string is built with length 3 so that it
        // includes the NUL.
        for (const std::string& piece : irc::MessagePieces(c.text))
            EXPECT_EQ(piece.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    }
    // The optional second argument sets the piece length: 3 cuts "abcdefg" into "abc", "def" and
    // "g".
    EXPECT_EQ(irc::MessagePieces("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
}

// The user name is the part of the address before its first "@", when that part is non-empty and
// has no blank. Otherwise it is the first nickname, and "user" when that is empty or has a blank.
// The quoted host is the text after the first "@", or the whole address when there is none.
TEST(IrcLines, TheUserLineTakesTheAddressOrNicknameOne)
{
    struct Case {
        const char* email;
        const char* nickname1;
        const char* line;
    };
    const Case cases[] = {
        {"al@wonder.example", "alice", "USER al \"wonder.example\" \"srv\" :Alice L"},
        {"al@b@c", "alice", "USER al \"b@c\" \"srv\" :Alice L"},
        {"nobody", "alice", "USER alice \"nobody\" \"srv\" :Alice L"},
        {"", "alice", "USER alice \"\" \"srv\" :Alice L"},
        {"@host", "alice", "USER alice \"host\" \"srv\" :Alice L"},
        {"a b@host", "alice", "USER alice \"host\" \"srv\" :Alice L"},
        {"", "", "USER user \"\" \"srv\" :Alice L"},
        {"", "two words", "USER user \"\" \"srv\" :Alice L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(irc::MakeUserLine(c.email, c.nickname1, "srv", "Alice L"), c.line) << c.email;
}

// Pieces count characters: a Cyrillic letter (two bytes), a Chinese one (three) or an emoji
// (four) is never cut, and invalid bytes count one each.
TEST(IrcLines, MessagePiecesCountCharactersAndNeverCutOne)
{
    // These letters take two, three and four bytes in UTF-8.
    const std::string zhe = "\xd0\x96", han = "\xe4\xbd\xa0", smile = "\xf0\x9f\x98\x80";
    const auto times = [](const std::string& s, int n) {
        std::string all;
        for (int i = 0; i < n; ++i)
            all += s;
        return all;
    };
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {times(zhe, 150), {times(zhe, 100), times(zhe, 50)}},
        {times(han, 101), {times(han, 100), han}},
        {"a" + times(smile, 100), {"a" + times(smile, 99), smile}},
        {times(zhe, 99) + "\n" + times(smile, 2), {times(zhe, 99), times(smile, 2)}},
        // Hostile: a lone lead byte and bytes that are no UTF-8 at all.
        {std::string(150, '\xff'), {std::string(100, '\xff'), std::string(50, '\xff')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(irc::MessagePieces(c.text), c.pieces) << c.text;
}

// A request is a message text starting with \x01. The command is upper-cased and ends at a blank
// or \x01; the argument runs to the closing \x01 or to the end of the text, and anything after the
// closing \x01 is dropped. "\x01" alone still counts as a request, with an empty command.
TEST(IrcLines, ClientRequestsInMessages)
{
    struct Case {
        std::string line;
        bool ctcp;
        bool action;
        std::string command;
        std::string argument;
    };
    const Case cases[] = {
        {":bob!b@h PRIVMSG #c :\x01" "ACTION waves\x01", true, true, "ACTION", "waves"},
        {":bob!b@h PRIVMSG me :\x01VERSION\x01", true, false, "VERSION", ""},
        {":bob!b@h PRIVMSG me :\x01ping 123 456", true, false, "PING", "123 456"},
        {":bob!b@h PRIVMSG me :\x01" "action lower\x01 trailing", true, true, "ACTION", "lower"},
        {":bob!b@h PRIVMSG #c :plain", false, false, "", ""},
        {":bob!b@h PRIVMSG #c", false, false, "", ""},
        // Hostile: an empty request, and a command far too long.
        {":bob!b@h PRIVMSG me :\x01", true, false, "", ""},
        {":bob!b@h PRIVMSG me :\x01" + std::string(5000, 'x'), true, false, std::string(irc::MaxCtcpCommand, 'X'), ""},
        // Letters whose upper case is longer: the bound holds for the upper-cased command.
        {":bob!b@h PRIVMSG me :\x01" + Repeat("\xC3\x9F", 32) + " arg", true, false, std::string(irc::MaxCtcpCommand, 'S'), "arg"},
        {":bob!b@h PRIVMSG me :\x01" + Repeat("\xEF\xAC\x83", 20), true, false, Repeat("FFI", 10) + "FF", ""},
        {":bob!b@h PRIVMSG me :\x01" "a\xC3\x9F\x01", true, false, "ASS", ""},
    };
    for (const Case& c : cases) {
        const irc::IrcLine line = irc::ParseIrcLine(c.line);
        EXPECT_EQ(irc::IsCtcp(line), c.ctcp) << c.line;
        EXPECT_EQ(irc::IsCtcpAction(line), c.action) << c.line;
        const irc::CtcpRequest request = irc::ParseCtcp(line);
        EXPECT_EQ(request.command, c.command) << c.line;
        EXPECT_EQ(request.argument, c.argument) << c.line;
    }
    // An action is the text wrapped as "\x01ACTION ...\x01".
    EXPECT_EQ(irc::CtcpActionText("waves"), "\x01" "ACTION waves\x01");
    // Unlike NickFromPrefix, SenderNick drops the colon from a prefix that has no "!".
    EXPECT_EQ(irc::SenderNick(":bob!b@h"), "bob");
    EXPECT_EQ(irc::SenderNick(":irc.server"), "irc.server");
}
