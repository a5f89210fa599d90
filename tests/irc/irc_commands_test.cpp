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
        {"", ""},
        {" /not a command", " /not a command"},
        // No alias: the text without its "/".
        {"/quit bye now", "quit bye now"},
        {"/", ""},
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
}
