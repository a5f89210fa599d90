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
    // Sends text (UTF-8, any line breaks) to target as PRIVMSG lines, echoed on the IRC
    // console. False when nothing was sent (not connected, or no text but line breaks).
    virtual bool sendIrcText(const std::string& target, const std::string& text) = 0;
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
