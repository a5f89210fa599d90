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
// Everything that came from the server reaches the windows HTML-escaped. Names are matched
// without regard to case (Unicode case folding).
//
// A channel window's nick list follows the channel (names, joins, parts, quits, kicks, new
// nicks, modes of the nick-prefix letters), and the window knows whether the user is in the
// channel: text typed in a window the user is not in is not sent and a notice says so. After a
// reconnect the channels whose windows are open are joined again. A JOIN of the user's own nick
// opens a window only for a join the user asked for; others count against the network cap.

#include <cstddef>
#include <map>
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
    static constexpr const char* DefaultActionColor = "#9C009C";
    static constexpr const char* DefaultErrorColor = "#C00000";
    // Notices of a channel window the user is not in.
    static constexpr const char* NotJoinedNotice = "Your message was not sent: you are not in ";
    static constexpr const char* ConnectionLostNotice = "You have left the channel: the connection was closed.";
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
    bool onNick(const IrcLine& line);
    bool onQuit(const IrcLine& line);
    bool onKick(const IrcLine& line);
    // An error reply: a line in the window of the channel or nick it names (a refused join the
    // user asked for opens the window to say so), else in the window the last command was
    // typed in; false when no window shows it.
    bool onError(const IrcLine& line);
    // A line went out from the command box: error replies no longer belong to a window's command.
    void consoleCommandSent() { m_commandWindow = nullptr; }
    // The server accepted the registration: open channel windows are joined again.
    void registered();
    // The connection ended: no channel window is joined any more.
    void connectionLost();
    bool onTopicReply(const IrcLine& line);
    bool onTopic(const IrcLine& line);
    bool onJoin(const IrcLine& line);
    bool onPart(const IrcLine& line);
    bool onMode(const IrcLine& line);
    bool onPrivmsg(const IrcLine& line);

    // The boards of the windows wait while a burst of lines is handled and are shown once at
    // the end (the read of a turn holds them).
    class BoardHold {
    public:
        explicit BoardHold(IrcWindows& windows);
        ~BoardHold();
        BoardHold(const BoardHold&) = delete;
        BoardHold& operator=(const BoardHold&) = delete;

    private:
        IrcWindows& m_windows;
    };

    // conversations::IrcLink.
    bool ircConnected() const override;
    std::string ircNick() const override;
    Sent sendIrcText(const std::string& target, const std::string& text) override;
    std::string nickPrefixSymbols() const override;
    std::string stripNickPrefix(const std::string& nick) const override;
    std::string ircLineTag(const std::string& colourEntry) const override;
    void openIrcWindow(const std::string& nick) override;
    void ircWindowClosed(conversations::TChat& chat) override;

private:
    // The window of name for a line from the server: the open one, or a new one unless the
    // network has opened as many as it may (then null, and a console line).
    conversations::TChat* windowForNetwork(const std::string& name);
    conversations::TChat* create(const std::string& name);
    // The user left the channel of chat (kicked, parted): the list is emptied, the window stays.
    void leftChannel(conversations::TChat& chat, const std::string& notice);
    // Shows an action ("* nick text") in chat.
    void showAction(conversations::TChat& chat, const std::string& nick, const std::string& text);
    // Sends the PRIVMSG lines of text to target; false when nothing went out.
    bool sendMessageLines(const std::string& target, const std::string& text);
    // The window's name as the server sent it (a Latin-1 channel or nick), kept when those
    // bytes differ from the name's text.
    void noteWireName(conversations::TChat* chat, const std::string& bytes);
    // What goes to the server for the window of name: the bytes it came in, else the name.
    std::string wireName(const std::string& name) const;

    IrcClient& m_client;
    conversations::ChatWindows& m_chats;
    std::vector<conversations::TChat*> m_windows;
    // One entry at most per window, dropped when it closes.
    std::map<const conversations::TChat*, std::string> m_wireNames;
    // BoardHolds open; windows made meanwhile are held from their making.
    int m_boardHolds = 0;
    // The window the last command was typed in (null: the command box, or the window closed).
    conversations::TChat* m_commandWindow = nullptr;
};

} // namespace irc
