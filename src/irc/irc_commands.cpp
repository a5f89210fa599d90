#include "irc/irc_commands.h"

#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"

namespace irc {

bool ParseAlias(std::string_view line, Alias& alias)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    const std::string_view firstWord = line.substr(0, blank);
    const std::size_t bar = firstWord.find('|');
    if (bar == std::string_view::npos)
        return false;
    int count = 0;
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
        const std::size_t at = platform::UpperCase(line).find(placeholder);
        if (at != std::string::npos)
            line.replace(at, placeholder.size(), parameters[n - 1]);
    }
    return line;
}

CommandResult ExpandCommand(std::string_view text, const platform::StringList& aliases)
{
    CommandResult result;
    if (text.empty() || text.front() != '/') {
        result.line = std::string(text);
        return result;
    }
    const std::size_t blank = text.find(' ');
    const std::string_view command = text.substr(0, blank);
    const std::string_view arguments = blank == std::string_view::npos ? text : text.substr(blank + 1);
    std::vector<std::string> parameters = core::SplitToList(arguments, " ");

    Alias alias;
    bool matched = false;
    for (const std::string& aliasLine : aliases) {
        if (ParseAlias(aliasLine, alias) && platform::SameText(alias.command, command)) {
            matched = true;
            break;
        }
    }
    if (!matched) {
        result.line = std::string(text.substr(1));
        return result;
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

} // namespace irc
