/*
 * Turns what the user types into lines for an IRC server. ExpandCommand looks for the first alias
 * line (read by ParseAlias) whose command word matches, then fills its template with FillTemplate.
 * Without an alias, the "/" is dropped and WithTrailingText makes the free text a trailing
 * parameter. ExpandWindowCommand adds forms that insert the window's channel, and hands aliased
 * commands to ExpandCommand. Each path returns a CommandResult whose kind tells the caller what to
 * do with it.
 */
#include "irc/irc_commands.h"

#include <algorithm>
#include <iterator>

#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"

namespace irc {

bool ParseAlias(std::string_view line, Alias& alias)
{
    // Only the first blank ends the command part, so the template may hold blanks: "2|/kb KICK
    // {&p1} {&p2}" gives count 2, command "/kb" and template "KICK {&p1} {&p2}".
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    const std::string_view firstWord = line.substr(0, blank);
    const std::size_t bar = firstWord.find('|');
    if (bar == std::string_view::npos)
        return false;
    int count = 0;
    // A count that is not a number makes StrToInt throw; that one line is then passed over, and
    // the lookup does not fail.
    try {
        count = platform::StrToInt(firstWord.substr(0, bar));
    } catch (const platform::EConvertError&) {
        return false;
    }
    if (count < 1)
        return false;
    alias.count = count;
    alias.command = std::string(firstWord.substr(bar + 1));
    alias.templ = std::string(line.substr(blank + 1));
    return true;
}

std::string FillTemplate(std::string_view templ, const std::vector<std::string>& parameters)
{
    std::string line(templ);
    for (std::size_t n = 1; n <= parameters.size(); ++n) {
        const std::string placeholder = "{&P" + std::to_string(n) + "}";
        // The offset found in the upper-cased copy is used on line itself, so this relies on
        // upper-casing keeping every byte in its place. Only the first match for each number is
        // replaced.
        const std::size_t at = platform::AsciiUpperCase(line).find(placeholder);
        if (at != std::string::npos)
            line.replace(at, placeholder.size(), parameters[n - 1]);
    }
    return line;
}

namespace {

// The commands whose last parameter is a text that may hold blanks, and how many parameters
// come before it.
struct TextCommand {
    const char* name;
    std::size_t before;
};
constexpr TextCommand TextCommands[] = {
    {"TOPIC", 1}, {"PART", 1}, {"KICK", 2}, {"QUIT", 0}, {"AWAY", 0}, {"PRIVMSG", 1}, {"NOTICE", 1},
};

// The line as it is sent, or nothing for a line without a word ("" or blanks).
CommandResult lineToSend(std::string_view line)
{
    CommandResult result;
    result.line = std::string(line);
    if (line.find_first_not_of(' ') == std::string_view::npos)
        result.kind = CommandResult::Kind::Nothing;
    return result;
}

} // namespace

std::string WithTrailingText(std::string_view line)
{
    const std::size_t end = line.find(' ');
    if (end == std::string_view::npos)
        return std::string(line);
    const std::string name = platform::AsciiUpperCase(line.substr(0, end));
    const auto* command = std::find_if(std::begin(TextCommands), std::end(TextCommands),
                                       [&](const TextCommand& c) { return name == c.name; });
    if (command == std::end(TextCommands))
        return std::string(line);
    // Each parameter before the text is one blank and a word.
    std::size_t at = end;
    // For "KICK #c bob go away", end is 4 and the two steps stop at the blanks at 7 and 11, giving
    // "KICK #c bob :go away".
    for (std::size_t i = 0; i < command->before; ++i) {
        at = line.find(' ', at + 1);
        if (at == std::string_view::npos)
            return std::string(line);
    }
    const std::string_view text = line.substr(at + 1);
    if (text.empty() || text.front() == ':')
        return std::string(line);
    return std::string(line.substr(0, at + 1)) + ":" + std::string(text);
}

CommandResult ExpandCommand(std::string_view text, const platform::StringList& aliases)
{
    CommandResult result;
    if (text.empty() || text.front() != '/')
        return lineToSend(text);
    const std::size_t blank = text.find(' ');
    // The command keeps its "/", as alias command words do. Without a blank, the whole text is
    // split, so the command word itself becomes parameter 1.
    const std::string_view command = text.substr(0, blank);
    const std::string_view arguments = blank == std::string_view::npos ? text : text.substr(blank + 1);
    std::vector<std::string> parameters = core::SplitToList(arguments, " ");

    Alias alias;
    // The flag is needed because alias keeps the last line parsed even when its command did not
    // match.
    bool matched = false;
    for (const std::string& aliasLine : aliases) {
        // The alias file may be older than UTF-8: each line is decoded.
        if (ParseAlias(platform::DecodeText(aliasLine), alias) && platform::SameText(alias.command, command)) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        // A lone "/" is the empty line: a line feed alone goes to the server.
        if (text == "/")
            return result;
        // For "/" followed only by blanks, the text after "/" is blank, and lineToSend turns it
        // into Nothing.
        return lineToSend(WithTrailingText(text.substr(1)));
    }
    const std::size_t count = static_cast<std::size_t>(alias.count);
    if (parameters.size() < count) {
        result.kind = CommandResult::Kind::TooFewParameters;
        result.message = alias.command + " requires " + std::to_string(alias.count) + " parameters";
        return result;
    }
    // The last expected parameter takes the rest of the line; the extra ones also stay at
    // their own places.
    for (std::size_t i = count; i < parameters.size(); ++i)
        parameters[count - 1] += " " + parameters[i];
    result.line = FillTemplate(alias.templ, parameters);
    return result;
}

bool IsChannelName(std::string_view name)
{
    return !name.empty() && std::string_view("#&+!").find(name.front()) != std::string_view::npos;
}

namespace {

// The first word of text and the text after its first blank.
std::pair<std::string_view, std::string_view> splitFirst(std::string_view text)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// A trailing parameter: " :" + text, or nothing for no text.
std::string trailingParameter(std::string_view text)
{
    return text.empty() ? std::string() : " :" + std::string(text);
}

} // namespace

CommandResult ExpandWindowCommand(std::string_view text, std::string_view target, const platform::StringList& aliases)
{
    CommandResult result;
    const auto [command, arguments] = splitFirst(text);
    for (const std::string& aliasLine : aliases) {
        Alias alias;
        if (ParseAlias(platform::DecodeText(aliasLine), alias) && platform::SameText(alias.command, command))
            return ExpandCommand(text, aliases);
    }
    // Drops the first character, the "/" of a typed command, before upper-casing.
    const std::string name = platform::UpperCase(command.substr(command.empty() ? 0 : 1));
    const std::string channel(target);
    const bool inChannel = IsChannelName(target);
    const auto [first, afterFirst] = splitFirst(arguments);
    if (name == "ME") {
        result.kind = CommandResult::Kind::Action;
        result.line = std::string(arguments);
        return result;
    }
    // Both a target and a text are needed: "/msg bob hi there" gives "PRIVMSG bob :hi there",
    // while "/msg bob" falls through to the generic path.
    if ((name == "MSG" || name == "NOTICE") && !first.empty() && !afterFirst.empty()) {
        result.line = (name == "MSG" ? "PRIVMSG " : "NOTICE ") + std::string(first) + " :" + std::string(afterFirst);
        return result;
    }
    // Modes begin with "+" or "-" ("+" also begins channel names of some networks).
    if (inChannel && name == "MODE" && (first.empty() || first.front() == '+' || first.front() == '-')) {
        // In #c, "/mode +o bob" gives "MODE #c +o bob" and a bare "/mode" gives "MODE #c".
        result.line = "MODE " + channel + (arguments.empty() ? std::string() : " " + std::string(arguments));
        return result;
    }
    // When the first word is itself a channel, the command goes out as typed through the generic
    // path below.
    if (inChannel && !IsChannelName(first)) {
        if (name == "TOPIC") {
            // "/topic" alone gives "TOPIC #c", which asks for the topic; "/topic new one" gives
            // "TOPIC #c :new one".
            result.line = "TOPIC " + channel + trailingParameter(arguments);
            return result;
        }
        if (name == "PART") {
            result.line = "PART " + channel + trailingParameter(arguments);
            return result;
        }
        if (name == "KICK" && !first.empty()) {
            result.line = "KICK " + channel + " " + std::string(first) + trailingParameter(afterFirst);
            return result;
        }
        if (name == "NAMES" && first.empty()) {
            result.line = "NAMES " + channel;
            return result;
        }
        if (name == "INVITE" && !first.empty() && afterFirst.empty()) {
            result.line = "INVITE " + std::string(first) + " " + channel;
            return result;
        }
    }
    return lineToSend(WithTrailingText(text.substr(1)));
}

} // namespace irc
