#pragma once
// The IRC client of the main window: the connection over the window's IRCclient socket
// (quick connect, the default server, registration), the receive buffer and the handling of
// the server's lines, the console IRCdebugger, and the command box IRCcommand with its
// aliases. The main window owns one and forwards its IRC handlers to it.
//
// Lines sent end in LF only. A line never carries a CR or LF of the user's text: everything
// from the first CR, LF or NUL on is cut off before sending (SafeIrcLine). Received lines are
// decoded one by one (UTF-8 kept, anything else read as cp1252); what is sent is UTF-8.
//
// A server costs bounded time and memory: a read handles at most MaxLinesPerRead lines or
// MaxReadMs milliseconds and leaves the rest for the next event-loop turn; what waits to be
// sent is held up to MaxUnsentBytes, past which the connection is closed; console lines are
// cut at MaxConsoleLineChars characters and reach the console in batches (ConsoleFeed).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "irc/irc_lines.h"
#include "irc/irc_page.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/client_socket.h"
#include "platform/string_list.h"

class QAbstractScrollArea;
class QString;
class QTimer;

namespace core {
class TMainFrm;
struct Settings;
} // namespace core

namespace irc {

class ConsoleFeed;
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
    // The console keeps this many lines; older ones make room for new ones. A longer line is
    // cut at MaxConsoleLineChars characters.
    static constexpr int MaxConsoleLines = 5000;
    static constexpr std::size_t MaxConsoleLineChars = 2048;
    // One read event handles at most this many lines, or works this long, then yields.
    static constexpr int MaxLinesPerRead = 500;
    static constexpr std::uint64_t MaxReadMs = 8;
    // Bytes handed to the connection that the server has not taken yet, at most.
    static constexpr std::int64_t MaxUnsentBytes = 4 * 1024 * 1024;
    // The token a PONG echoes is cut to this many bytes (whole characters).
    static constexpr std::size_t MaxPongToken = 400;
    // Joins the user asked for and the server has not answered yet, at most.
    static constexpr std::size_t MaxAskedJoins = 64;
    // The reason the QUIT at the end of the program gives, and how long the server has to close
    // the connection after it.
    static constexpr const char* QuitMessage = "Quorvale IRC client";
    static constexpr int QuitWaitMs = 3000;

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

    // Quick connect from the panel's boxes. While connected, the user is asked first whether
    // to drop the session; the panel's texts are read when the answer comes.
    void ircconnectbtnClick();
    // Connects to the default server with nickname 1 (asking first while connected).
    void ToolButton4Click();
    // Fills the quick-connect panel from the default server and shows it.
    void IRCfastClick();
    // The preferences window's "Connect To IRC": the server, port, password and nick given
    // (what the page shows), the IRC page shown and the quick-connect panel hidden (asking
    // first while connected).
    struct Target {
        std::string host;
        int port = DefaultPort;
        std::string password;
        std::string nick;
    };
    void ConnectFromPreferences(const Target& target);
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

    // Leaves the server as the program ends: QUIT goes out (so the channels see the user quit),
    // and done runs once the server has closed the connection, or once QuitWaitMs have passed
    // (the connection is closed then); at once when not connected. While a quit waits, another
    // call only replaces done.
    void QuitAndThen(std::function<void()> done);

    // Sends line + LF when the socket is connected; otherwise nothing.
    void IrcSendLine(const std::string& line);
    // Sends line + LF without asking whether the socket is connected (registration, the
    // command box).
    void sendUnchecked(const std::string& line);
    bool connected() const;

    // nick without a leading nick-prefix symbol of the server (its "PREFIX" option).
    std::string StripNickPrefix(const std::string& nick) const;
    // The server's nick-prefix symbols ("@+" when it announced none) and, for each, its mode
    // letter ("ov" for "@+").
    std::string nickPrefixSymbols() const;
    std::string nickPrefixModes() const;
    // The channel-mode letters that take a parameter when given (+) and when taken (-), besides
    // the nick-prefix modes (the server's "CHANMODES" option, or the usual ones).
    std::string modesWithParameter(bool given) const;

    // Whether the user asked to join channel (a JOIN line went out for it and has not been
    // answered); take: the request is answered now.
    bool joinAsked(const std::string& channel, bool take);

    // Console lines: plain, or with a colour and bold.
    void consoleLine(const std::string& text);
    void consoleLine(const std::string& text, platform::TColor color, bool bold = false);
    // The text of a console line as shown (at most MaxConsoleLineChars characters).
    static QString consoleCut(const std::string& text);
    // The lines on their way to the console.
    const ConsoleFeed& consoleFeed() const { return *m_consoleFeed; }
    // Scrolls the rich edit to its end.
    static void MemoScrollDown(QAbstractScrollArea* richEdit);

    // Handles one received line (without its LF), decoded first.
    void handleLine(std::string_view received);
    // The clock the read budget and the console's batches are measured by (null: the system
    // clock).
    void setClock(const platform::Clock* clock);

private:
    const core::Settings& settings() const;
    void openServer(const std::string& host, int port);
    // Runs connect now when not connected, else after the user agreed to drop the session.
    void connectAfterAsking(std::function<void()> connect);
    void noteJoins(std::string_view line);
    // Runs what waits for the end of a quit, once.
    void quitDone();
    void handleCtcp(const IrcLine& line);

    core::TMainFrm& m_main;
    platform::ClientSocket& m_socket;
    IrcPageControls m_page;
    IrcClientLinks m_links;
    IrcWindows* m_windows = nullptr;
    platform::StringList m_serverOptions;
    IrcLineBuffer m_buffer;
    // Owned by this client.
    ConsoleFeed* m_consoleFeed = nullptr;
    // Complete lines not handled yet (the read's budget ran out).
    std::deque<std::string> m_lines;
    const platform::Clock* m_clock = nullptr;
    // Channels (folded) the user asked to join.
    std::vector<std::string> m_askedJoins;
    // Nickname 2 has been tried on this connection.
    bool m_nickRetried = false;
    // A question whether to drop the session is open.
    bool m_asking = false;
    // When the last CTCP answer went out (one a second at most).
    std::uint64_t m_lastCtcpReply = 0;
    bool m_ctcpReplied = false;
    // What runs when the connection has ended after the program's QUIT, and the bound on the wait.
    std::function<void()> m_afterQuit;
    QTimer* m_quitWait = nullptr;
};

} // namespace irc
