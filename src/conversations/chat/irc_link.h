#pragma once
// What an IRC window (a TChat of kind "irc") asks of the IRC connection, which lives above the
// conversation windows: whether it is connected and under which nick, sending the user's text
// to the channel or nick, the server's nick-prefix symbols, opening the window of a nick, and
// leaving the list when the window closes. The IRC library implements it and sets it on the
// windows it makes.

#include <string>

namespace conversations {

class TChat;

class IrcLink {
public:
    virtual ~IrcLink() = default;

    virtual bool ircConnected() const = 0;
    // The nick in use on the connection.
    virtual std::string ircNick() const = 0;
    // What became of text typed in a window.
    enum class Sent {
        Nothing, // nothing went out (the window says why where that is news to the user)
        Message, // sent as a message: the window shows it as the user's
        Command, // a command ("/me ...", "/topic ...") went out: the window shows no message
    };
    // Sends text (UTF-8, any line breaks) typed in the window of target: as PRIVMSG lines,
    // echoed on the IRC console, or, when it begins with "/", as a command with target as its
    // channel or nick ("//text" sends "/text" as a message).
    virtual Sent sendIrcText(const std::string& target, const std::string& text) = 0;
    // The server's nick-prefix symbols, highest first ("@+" when it announced none).
    virtual std::string nickPrefixSymbols() const = 0;
    // nick without a leading nick-prefix symbol of the server ("@", "+", ...).
    virtual std::string stripNickPrefix(const std::string& nick) const = 0;
    // The font tag that opens an event line of the IRC windows (joins, parts, modes): the IRC
    // font and the colour of the colour-scheme entry (as "JoinChannel", "Modes").
    virtual std::string ircLineTag(const std::string& colourEntry) const = 0;
    // Opens, or shows again, the private IRC window of nick.
    virtual void openIrcWindow(const std::string& nick) = 0;
    // The window is closing: it leaves the list (a channel is left on the server) and is
    // released once its closing has finished.
    virtual void ircWindowClosed(TChat& chat) = 0;
};

} // namespace conversations
