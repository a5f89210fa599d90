#pragma once
// The IRC client of the main window: the connection over the window's IRCclient socket
// (quick connect, the default server, registration), the receive buffer and the handling of
// the server's lines, the console IRCdebugger, and the command box IRCcommand with its
// aliases. The main window owns one and forwards its IRC handlers to it.
//
// Lines sent end in LF only. A line never carries a CR or LF of the user's text: everything
// from the first CR, LF or NUL on is cut off before sending (SafeIrcLine).

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

#include "irc/irc_lines.h"
#include "irc/irc_page.h"
#include "platform/canvas.h"
#include "platform/client_socket.h"
#include "platform/string_list.h"

class QTextEdit;

namespace core {
class TMainFrm;
struct Settings;
} // namespace core

namespace irc {

class IrcWindows;

// What the IRC page asks of windows the main window does not own.
struct IrcClientLinks {
    // Shows the favourite channels window (the "Channels" button).
    std::function<void()> showFavourites;
};

// The host and port of the quick-connect server box: "host:port", "host port" or "host"
// (port 6667). A port that is not an integer raises platform::EConvertError with the
// conversion's text; one outside 1..65535 raises it with "'<text>' is not a valid port".
struct ServerAddress {
    std::string host;
    int port = 0;
};
ServerAddress ParseServerText(std::string_view text);

class IrcClient : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultPort = 6667;
    // Console colours: connection lines, and the answered PING.
    static constexpr platform::TColor ConnectionColor = 0x00DCB8B8;
    static constexpr platform::TColor PingColor = 0x00FFA8D3;
    // At most this many "005" tokens are kept per connection.
    static constexpr int MaxServerOptions = 1024;
    // The console keeps this many lines; older ones make room for new ones.
    static constexpr int MaxConsoleLines = 5000;

    // Takes the main window's IRC socket and IRC page (command box, console, quick-connect
    // panel and tool buttons) and connects their events.
    explicit IrcClient(core::TMainFrm& main);
    ~IrcClient() override;

    void setLinks(IrcClientLinks links) { m_links = std::move(links); }
    // The channel and private windows the server's names, topics, joins, parts, modes and
    // messages go to. Without them those lines are shown on the console.
    void setWindows(IrcWindows* windows) { m_windows = windows; }
    IrcWindows* windows() const { return m_windows; }
    // The tool buttons and quick-connect boxes of the IRC page.
    const IrcPageControls& page() const { return m_page; }

    // The connection: host, nick in use, server password, the last "USER" line.
    std::string Server;
    std::string Nick;
    std::string Password;
    std::string UserLine;
    // The tokens of the server's "005" replies (name=value or a name alone).
    const platform::StringList& serverOptions() const { return m_serverOptions; }
    // Received text not handled yet.
    const std::string& receiveBuffer() const { return m_buffer.pending(); }

    // Quick connect from the panel's boxes.
    void ircconnectbtnClick();
    // Connects to the default server with nickname 1.
    void ToolButton4Click();
    // Fills the quick-connect panel from the default server and shows it.
    void IRCfastClick();
    // The preferences window's "Connect To IRC": the default server, the IRC page shown and
    // the quick-connect panel hidden.
    void ConnectFromPreferences();
    // Shows the favourite channels window.
    void ChannelsClick();
    // Opens the preferences window on its page "IRC Settings" (the main window's link).
    void ToolButton1Click();

    // The socket's events.
    void IRCclientLookup();
    void IRCclientConnecting();
    void IRCclientConnect();
    void IRCclientDisconnect();
    void IRCclientError(platform::SocketErrorKind kind, int& errorCode);
    void IRCclientRead();

    // Enter in the command box.
    void IRCcommandKeyDown();

    // Sends line + LF when the socket is connected; otherwise nothing.
    void IrcSendLine(const std::string& line);
    // Sends line + LF without asking whether the socket is connected (registration, the
    // command box).
    void sendUnchecked(const std::string& line);
    bool connected() const;

    // nick without a leading nick-prefix symbol of the server (its "PREFIX" option).
    std::string StripNickPrefix(const std::string& nick) const;

    // Console lines: plain, or with a colour and bold.
    void consoleLine(const std::string& text);
    void consoleLine(const std::string& text, platform::TColor color, bool bold = false);
    // Scrolls the rich edit to its end.
    static void MemoScrollDown(QTextEdit* richEdit);

    // Handles one received line (without its LF).
    void handleLine(std::string_view received);

private:
    const core::Settings& settings() const;
    void openServer(const std::string& host, int port);

    core::TMainFrm& m_main;
    platform::ClientSocket& m_socket;
    IrcPageControls m_page;
    IrcClientLinks m_links;
    IrcWindows* m_windows = nullptr;
    platform::StringList m_serverOptions;
    IrcLineBuffer m_buffer;
    // Nickname 2 has been tried on this connection.
    bool m_nickRetried = false;
};

} // namespace irc
