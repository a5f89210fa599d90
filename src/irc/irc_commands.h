#pragma once
// The command box of the IRC page: a plain line goes to the server as it is; a line beginning
// with "/" is expanded through the user's aliases or sent without its "/".
//
// An alias line is: parameter count (decimal, at least 1), "|", command word (with its "/"),
// one blank, template. The template is the line sent; "{&p" + n + "}" stands for the n-th
// parameter. The first alias whose command word equals the typed one without regard to case
// is used. Alias lines that cannot be used (no "|", no blank, a count that is not a number
// or is below 1) are passed over.

#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"

namespace irc {

struct CommandResult {
    enum class Kind {
        Send,              // send line (the LF is added by the sender)
        TooFewParameters,  // show message on the console and send nothing
        Action,            // send line as an action of the user (a window's "/me")
        Nothing,           // the line would be empty or blank: send nothing
    };
    Kind kind = Kind::Send;
    std::string line;
    std::string message;
};

// One usable alias line.
struct Alias {
    int count = 0;
    std::string command;  // with its "/"
    std::string templ;
};

// The alias of one line; false for a line that cannot be used.
bool ParseAlias(std::string_view line, Alias& alias);

// A command line as the server reads it: when its command takes a text that may hold blanks as
// its last parameter (TOPIC, PART, KICK, QUIT, AWAY, PRIVMSG, NOTICE), that text becomes a
// trailing parameter (":" in front), so every word of a reason, topic or message goes. A line
// whose text is missing or begins with ":" already is returned as it is.
std::string WithTrailingText(std::string_view line);

// What the command box does with text (a "/" command without an alias goes out through
// WithTrailingText). A lone "/" without an alias of its own sends the empty line (a line feed
// alone); an empty box, blanks, or "/" followed by blanks only send nothing.
CommandResult ExpandCommand(std::string_view text, const platform::StringList& aliases);

// What a "/" line typed in the window of target (a channel or a nick) does: an alias of the
// command box first; then "/me text" is an action; "/msg nick text" and "/notice nick text"
// send text to nick; "/topic", "/part", "/kick", "/mode", "/names" and "/invite" act on the
// window's channel unless a channel is given; any other command goes out without its "/".
CommandResult ExpandWindowCommand(std::string_view text, std::string_view target, const platform::StringList& aliases);

// Whether name is a channel (begins with "#", "&", "+" or "!").
bool IsChannelName(std::string_view name);

// Replaces the first occurrence of "{&p" + n + "}" (found without regard to case) by
// parameter n, for n = 1 up to the number of parameters, in that order.
std::string FillTemplate(std::string_view templ, const std::vector<std::string>& parameters);

} // namespace irc
