#pragma once
// The IRC windows of a client: one conversation window (kind "irc") per channel and per nick
// talked to in private, keyed by that name compared exactly, in the order they were made. It
// takes the server lines that belong to the windows from the IRC client (names, topics,
// joins, parts, modes and messages) and is the windows' link to the connection.
//
// Windows are addressed by the window itself; an index into the list (IrcWindowByIndex) is
// only good until a window closes. Windows opened by the network (a message from a new nick,
// a channel's traffic without an open window) are capped at MaxNetworkWindows: past it the
// line stays on the IRC console and a console line says so.
//
// Everything that came from the server reaches the windows HTML-escaped.

#include <cstddef>
#include <string>
#include <vector>

#include <QObject>

#include "conversations/chat/irc_link.h"
#include "irc/irc_lines.h"

namespace conversations {
class ChatWindows;
class TChat;
} // namespace conversations

namespace irc {

class IrcClient;

class IrcWindows final : public QObject, public conversations::IrcLink {
    Q_OBJECT
public:
    static constexpr std::size_t MaxNetworkWindows = 50;
    // The segment head of received IRC text (the message formatter turns it into a font tag).
    static constexpr const char* ReceivedHead = "{<Verdana;10;$00804000}";
    // Event lines when the colour scheme names no colour, the font when none is configured.
    static constexpr const char* DefaultJoinColor = "#008000";
    static constexpr const char* DefaultModesColor = "#800080";
    static constexpr const char* DefaultFontFace = "Verdana";
    static constexpr int DefaultFontSize = 2;

    // client and chats must outlive this object; registers itself as the client's windows.
    IrcWindows(IrcClient& client, conversations::ChatWindows& chats, QObject* parent = nullptr);
    ~IrcWindows() override;
    IrcWindows(const IrcWindows&) = delete;
    IrcWindows& operator=(const IrcWindows&) = delete;

    // Opens, or shows again, the window of name (a channel "#..." or a nick) and returns it.
    // activate: it comes to the front and takes the focus.
    conversations::TChat* MakeIRCChat(const std::string& name, bool activate = true);
    // The window at index of the list, or null past its end.
    conversations::TChat* IrcWindowByIndex(std::size_t index) const;
    // The window whose partner equals name exactly, or null.
    conversations::TChat* find(const std::string& name) const;
    const std::vector<conversations::TChat*>& windows() const { return m_windows; }

    // The server's lines for the windows; each returns whether the line is done with (not
    // shown on the console).
    bool onNames(const IrcLine& line);
    bool onTopicReply(const IrcLine& line);
    bool onTopic(const IrcLine& line);
    bool onJoin(const IrcLine& line);
    bool onPart(const IrcLine& line);
    bool onMode(const IrcLine& line);
    bool onPrivmsg(const IrcLine& line);

    // conversations::IrcLink.
    bool ircConnected() const override;
    std::string ircNick() const override;
    bool sendIrcText(const std::string& target, const std::string& text) override;
    std::string stripNickPrefix(const std::string& nick) const override;
    std::string ircLineTag(const std::string& colourEntry) const override;
    void openIrcWindow(const std::string& nick) override;
    void ircWindowClosed(conversations::TChat& chat) override;

private:
    // The window of name for a line from the server: the open one, or a new one unless the
    // network has opened as many as it may (then null, and a console line).
    conversations::TChat* windowForNetwork(const std::string& name);
    conversations::TChat* create(const std::string& name);

    IrcClient& m_client;
    conversations::ChatWindows& m_chats;
    std::vector<conversations::TChat*> m_windows;
};

} // namespace irc
