// The command box's expansion: plain lines, "/" commands, aliases with their parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irc/irc_commands.h"

using irc::CommandResult;

namespace {

const platform::StringList Aliases(std::vector<std::string>{
    "0|/zero ZERO {&p1}",            // a count below 1 cannot be used
    "x|/bad BAD",                    // nor a count that is not a number
    "1|/nothing",                    // nor a line without a template
    "/nobar NOBAR",                  // nor one without "|"
    "1|/j JOIN {&p1}",
    "2|/msg PRIVMSG {&p1} :{&p2}",
    "1|/twice {&p1} and {&P1}",
    "1|/J SECOND {&p1}",             // never reached: "/j" matches first
    "2|/third {&p1}-{&p2}-{&p3}",
    "1|/me PRIVMSG #x :\x01" "ACTION {&p1}\x01",
});

CommandResult expand(const std::string& text)
{
    return irc::ExpandCommand(text, Aliases);
}

} // namespace

TEST(IrcCommands, LinesAndAliasesBecomeTheLineSent)
{
    const std::pair<std::string, std::string> cases[] = {
        // Plain text goes as it is.
        {"PRIVMSG #chan :hello", "PRIVMSG #chan :hello"},
        {" /not a command", " /not a command"},
        // No alias: the text without its "/"; a command whose last parameter is a text (a
        // reason, a topic, a message) sends that text whole, as a trailing parameter.
        {"/quit bye now", "quit :bye now"},
        {"/topic #chan several words", "topic #chan :several words"},
        {"/TOPIC #chan one", "TOPIC #chan :one"},
        {"/topic #chan :already trailing", "topic #chan :already trailing"},
        {"/topic #chan", "topic #chan"},
        {"/part #c reason words", "part #c :reason words"},
        {"/part #a,#b", "part #a,#b"},
        {"/kick #c nick reason words", "kick #c nick :reason words"},
        {"/kick #c nick", "kick #c nick"},
        {"/kick", "kick"},
        {"/privmsg bob hi you", "privmsg bob :hi you"},
        {"/notice bob psst now", "notice bob :psst now"},
        {"/away gone to lunch", "away :gone to lunch"},
        {"/away", "away"},
        {"/join #a key", "join #a key"},
        {"/mode #c +k key", "mode #c +k key"},
        // Hostile: a text that is only a colon, empty parameters.
        {"/quit :", "quit :"},
        {"/kick  ", "kick  "},
        {"/nick", "nick"},
        // Alias of count 1: a word and a channel; the word alone is the one parameter.
        {"/j #chan", "JOIN #chan"},
        {"/J #chan", "JOIN #chan"},
        {"/j", "JOIN /j"},
        // The last expected parameter takes the rest of the line.
        {"/msg bob hi there you", "PRIVMSG bob :hi there you"},
        {"/j #a #b", "JOIN #a #b"},
        // Only the first occurrence of a placeholder is replaced; case does not matter.
        {"/twice x", "x and {&P1}"},
        // Extra parameters also keep their own places.
        {"/third a b c", "a-b c-c"},
        // Two blanks make an empty parameter.
        {"/msg  bob", "PRIVMSG  :bob"},
        // Unusable alias lines are passed over: their commands go out as typed.
        {"/zero a", "zero a"},
        {"/bad", "bad"},
        {"/nothing x", "nothing x"},
        {"/nobar x", "nobar x"},
        {"/me waves", "PRIVMSG #x :\x01" "ACTION waves\x01"},
    };
    for (const auto& [typed, sent] : cases) {
        const CommandResult r = expand(typed);
        EXPECT_EQ(r.kind, CommandResult::Kind::Send) << typed;
        EXPECT_EQ(r.line, sent) << typed;
    }
}

// A line without a word is not sent at all: an empty box, blanks, "/" and blanks, in the command
// box and in a window; a lone "/" in a window either. A lone "/" in the command box is the
// empty line: a line feed alone goes to the server.
TEST(IrcCommands, ALineWithoutAWordSendsNothingButALoneSlashInTheBoxSendsALineFeed)
{
    struct Case {
        std::string typed;
        CommandResult::Kind box;
    };
    const Case cases[] = {
        {"", CommandResult::Kind::Nothing},   {" ", CommandResult::Kind::Nothing},
        {"/", CommandResult::Kind::Send},     {"/ ", CommandResult::Kind::Nothing},
        {"/   ", CommandResult::Kind::Nothing},
    };
    for (const Case& c : cases) {
        const CommandResult r = expand(c.typed);
        EXPECT_EQ(r.kind, c.box) << "[" << c.typed << "]";
        if (c.box == CommandResult::Kind::Send) {
            EXPECT_EQ(r.line, "") << "the empty line";
        }
        if (!c.typed.starts_with('/'))
            continue; // a window sends other text as a message
        for (const char* target : {"#chan", "bob"}) {
            EXPECT_EQ(irc::ExpandWindowCommand(c.typed, target, Aliases).kind, CommandResult::Kind::Nothing)
                << "[" << c.typed << "] in " << target;
        }
    }
    // An alias of its own for "/" is used as any other.
    platform::StringList slash;
    slash.add("1|/ PRIVMSG #here :{&p1}");
    EXPECT_EQ(irc::ExpandCommand("/", slash).line, "PRIVMSG #here :/");
}

TEST(IrcCommands, TooFewParametersSendsNothingAndSaysHowMany)
{
    const CommandResult r = expand("/MSG bob");
    EXPECT_EQ(r.kind, CommandResult::Kind::TooFewParameters);
    EXPECT_EQ(r.message, "/msg requires 2 parameters");
    EXPECT_EQ(r.line, "");
    // The whole text is the one parameter when it has no blank.
    EXPECT_EQ(expand("/msg").kind, CommandResult::Kind::TooFewParameters);
    EXPECT_EQ(expand("/third a").message, "/third requires 2 parameters");
}

TEST(IrcCommands, AliasLinesAreReadOnlyWhenUsable)
{
    struct Case {
        std::string line;
        bool usable;
        int count;
        std::string command, templ;
    } cases[] = {
        {"1|/j JOIN {&p1}", true, 1, "/j", "JOIN {&p1}"},
        {"12|/x A B  C", true, 12, "/x", "A B  C"},
        {"1|/a|b T", true, 1, "/a|b", "T"},
        {"1|/e ", true, 1, "/e", ""},
        {"0|/z Z", false, 0, "", ""},
        {"-1|/z Z", false, 0, "", ""},
        {"|/z Z", false, 0, "", ""},
        {"one|/z Z", false, 0, "", ""},
        {"1/z Z", false, 0, "", ""},
        {"1|/z", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        irc::Alias a;
        EXPECT_EQ(irc::ParseAlias(c.line, a), c.usable) << c.line;
        if (!c.usable)
            continue;
        EXPECT_EQ(a.count, c.count) << c.line;
        EXPECT_EQ(a.command, c.command) << c.line;
        EXPECT_EQ(a.templ, c.templ) << c.line;
    }
}

TEST(IrcCommands, TemplateReplacementIsInParameterOrder)
{
    EXPECT_EQ(irc::FillTemplate("{&p2} {&p1}", {"a", "b"}), "b a");
    EXPECT_EQ(irc::FillTemplate("{&p1}{&p10}", {"a"}), "a{&p10}");
    // A parameter that itself holds a later placeholder is filled in turn.
    EXPECT_EQ(irc::FillTemplate("X {&p1}", {"{&p2}", "y"}), "X y");
    EXPECT_EQ(irc::FillTemplate("none", {"a", "b"}), "none");
    EXPECT_EQ(irc::FillTemplate("{&p1}", {}), "{&p1}");
    // Letters whose upper case has another length, and bytes that are not UTF-8, before the
    // placeholder: it is still found where it stands.
    EXPECT_EQ(irc::FillTemplate("\xc4\xb1\xc4\xb1 {&p1}!", {"x"}), "\xc4\xb1\xc4\xb1 x!"); // ıı
    EXPECT_EQ(irc::FillTemplate("\xe9\xe9\xe9 {&P1}", {"x"}), "\xe9\xe9\xe9 x");
}

// A "/" line typed in a channel or private window: aliases first, then "/me" and the commands
// that act on the window's channel, then the line without its "/".
TEST(IrcCommands, AWindowsCommandsTakeItsChannelOrNick)
{
    using Kind = CommandResult::Kind;
    struct Case {
        std::string text;
        std::string target;
        Kind kind;
        std::string line;
    };
    const Case cases[] = {
        {"/me waves", "#chan", Kind::Action, "waves"},
        {"/ME waves at you", "bob", Kind::Action, "waves at you"},
        {"/topic fresh news", "#chan", Kind::Send, "TOPIC #chan :fresh news"},
        {"/topic", "#chan", Kind::Send, "TOPIC #chan"},
        {"/topic #other new", "#chan", Kind::Send, "topic #other :new"},
        {"/topic #other several new words", "#chan", Kind::Send, "topic #other :several new words"},
        {"/part #other bye all", "#chan", Kind::Send, "part #other :bye all"},
        {"/kick #other bob go away", "#chan", Kind::Send, "kick #other bob :go away"},
        {"/part", "#chan", Kind::Send, "PART #chan"},
        {"/part see you", "#chan", Kind::Send, "PART #chan :see you"},
        {"/kick bob behave", "#chan", Kind::Send, "KICK #chan bob :behave"},
        {"/kick bob", "#chan", Kind::Send, "KICK #chan bob"},
        {"/mode +o bob", "#chan", Kind::Send, "MODE #chan +o bob"},
        {"/mode bob +i", "#chan", Kind::Send, "mode bob +i"},
        {"/names", "#chan", Kind::Send, "NAMES #chan"},
        {"/invite carol", "#chan", Kind::Send, "INVITE carol #chan"},
        {"/msg carol hi there", "#chan", Kind::Send, "PRIVMSG carol :hi there"},
        {"/notice carol psst", "bob", Kind::Send, "NOTICE carol :psst"},
        {"/nick newname", "#chan", Kind::Send, "nick newname"},
        {"/join #x", "bob", Kind::Send, "join #x"},
        // In a private window the channel commands are sent as typed.
        {"/topic news", "bob", Kind::Send, "topic news"},
        {"/part #c so long", "bob", Kind::Send, "part #c :so long"},
        // The command box's aliases come first ("/msg" is one of them).
        {"/j #room", "#chan", Kind::Send, "JOIN #room"},
        {"/msg carol hello you", "#chan", Kind::Send, "PRIVMSG carol :hello you"},
        // Hostile: markup, control bytes and a lone "/".
        {"/me <b>\x01</b>", "#chan", Kind::Action, "<b>\x01</b>"},
        {"/", "#chan", Kind::Nothing, ""},
    };
    const platform::StringList aliases(std::vector<std::string>{"1|/j JOIN {&p1}", "2|/msg PRIVMSG {&p1} :{&p2}"});
    for (const Case& c : cases) {
        const CommandResult r = irc::ExpandWindowCommand(c.text, c.target, aliases);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
    }
}

// An alias file older than UTF-8 (cp1252 bytes) reads right.
TEST(IrcCommands, AnOldAliasFileIsDecoded)
{
    const platform::StringList aliases(std::vector<std::string>{"1|/caf\xe9 PRIVMSG #caf\xe9 :{&p1}"});
    const CommandResult r = irc::ExpandCommand("/caf\xc3\xa9 bonjour", aliases);
    EXPECT_EQ(r.line, "PRIVMSG #caf\xc3\xa9 :bonjour");
}
