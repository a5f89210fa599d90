/*
 * Implements the IRC client. The constructor connects the socket's signals, the page buttons and
 * the command box to handlers run through platform::guarded; connection requests go through
 * connectAfterAsking and openServer; IRCclientRead splits received bytes into lines through
 * m_buffer and hands them to handleLine within a per-read budget; handleLine answers PING, CTCP
 * and nick errors itself and passes the rest to IrcWindows or the console. Everything sent goes
 * through sendUnchecked, which bounds the unsent bytes and records JOIN requests; console output
 * goes through ConsoleFeed.
 */
#include "irc/irc_client.h"

#include <algorithm>
#include <optional>

#include <QDateTime>
#include <QLineEdit>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTimer>

#include "core/config/settings.h"
#include "core/forms/console_log.h"
#include "core/main/main_frm.h"
#include "irc/console_feed.h"
#include "irc/irc_commands.h"
#include "irc/irc_windows.h"
#include "platform/text.h"
#include "core/util/string_helpers.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/widgets/panel.h"

namespace irc {

namespace {

// Bytes taken from the socket per step of a read event.
constexpr int ReadChunk = 4096;

} // namespace

ServerAddress ParseServerText(std::string_view text)
{
    ServerAddress address;
    // A colon is looked for first and a space only when there is none, so "host 7000" gives host
    // "host" and port 7000, and text with neither is all host with DefaultPort.
    std::size_t cut = text.find(':');
    if (cut == std::string_view::npos)
        cut = text.find(' ');
    if (cut == std::string_view::npos) {
        address.host = std::string(text);
        address.port = IrcClient::DefaultPort;
        return address;
    }
    address.host = std::string(text.substr(0, cut));
    const std::string_view portText = text.substr(cut + 1);
    address.port = platform::StrToInt(portText);
    if (address.port < 1 || address.port > 65535)
        throw platform::EConvertError("'" + std::string(portText) + "' is not a valid port");
    return address;
}

IrcClient::IrcClient(core::TMainFrm& main)
    : m_main(main), m_socket(*main.IRCclient), m_page(BuildIrcPageControls(main))
{
    setObjectName(QStringLiteral("IrcClient"));
    platform::ClientSocket* s = &m_socket;
    // Wraps a member handler in a lambda that calls it through platform::guarded, so every slot
    // below has the same form.
    auto on = [this](void (IrcClient::*handler)()) {
        return [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(s, &platform::ClientSocket::OnLookup, this, on(&IrcClient::IRCclientLookup));
    connect(s, &platform::ClientSocket::OnConnecting, this, on(&IrcClient::IRCclientConnecting));
    connect(s, &platform::ClientSocket::OnConnect, this, on(&IrcClient::IRCclientConnect));
    connect(s, &platform::ClientSocket::OnRead, this, on(&IrcClient::IRCclientRead));
    connect(s, &platform::ClientSocket::OnDisconnect, this, on(&IrcClient::IRCclientDisconnect));
    // The error code is passed by reference and set to 0 both here and in IRCclientError before
    // anything else runs.
    connect(s, &platform::ClientSocket::OnError, this, [this](platform::SocketErrorKind kind, int& code) {
        code = 0;
        platform::guarded([&] { IRCclientError(kind, code); });
    });
    const IrcPageControls& page = m_page;
    connect(page.quickConnect, &QPushButton::clicked, this, on(&IrcClient::ircconnectbtnClick));
    connect(page.quickCancel, &QPushButton::clicked, main.IRCqconnectPanel, &QWidget::hide);
    connect(page.fast, &QToolButton::clicked, this, on(&IrcClient::IRCfastClick));
    connect(page.defaultServer, &QToolButton::clicked, this, on(&IrcClient::ToolButton4Click));
    connect(page.channels, &QToolButton::clicked, this, on(&IrcClient::ChannelsClick));
    connect(page.settings, &QToolButton::clicked, this, on(&IrcClient::ToolButton1Click));
    connect(main.IRCcommand, &QLineEdit::returnPressed, this, on(&IrcClient::IRCcommandKeyDown));
    QPlainTextEdit* console = main.IRCdebugger;
    m_consoleFeed = new ConsoleFeed(*console, MaxConsoleLines, core::ConsoleMaxChars, this);
    // Every change of the console's text scrolls it to its end.
    connect(console, &QPlainTextEdit::textChanged, this, [console] { MemoScrollDown(console); });
    // Disconnected: the command box waits for a connection.
    main.IRCcommand->setEnabled(false);
    m_quitWait = new QTimer(this);
    m_quitWait->setSingleShot(true);
    // The server did not close the connection within QuitWaitMs: the socket is closed here and
    // quitDone runs the waiting callback; quitDone takes it with std::exchange, so it runs once
    // even if IRCclientDisconnect also calls quitDone.
    connect(m_quitWait, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            m_socket.Close();
            quitDone();
        });
    });
}

IrcClient::~IrcClient() = default;

void IrcClient::setClock(const platform::Clock* clock)
{
    m_clock = clock;
    m_consoleFeed->setClock(clock);
}

const core::Settings& IrcClient::settings() const
{
    return m_main.settings();
}

// ---- starting a connection ----

void IrcClient::openServer(const std::string& host, int port)
{
    m_socket.setHost(host);
    m_socket.setPort(port);
    m_socket.Open();
}

void IrcClient::connectAfterAsking(std::function<void()> connect)
{
    if (!m_socket.Active()) {
        connect();
        return;
    }
    // While a question is open a further request is dropped, not queued; m_asking is cleared when
    // the answer comes, and connect runs only on yes.
    if (m_asking)
        return;
    m_asking = true;
    platform::AskYesNo(
        "You are connected to " + Server + ". Drop this session and connect again?",
        [this, connect = std::move(connect)](bool yes) {
            m_asking = false;
            if (yes)
                platform::guarded(connect);
        },
        m_main.IRCdebugger);
}

void IrcClient::ircconnectbtnClick()
{
    // The boxes are read inside the lambda, so after a question their texts are those at the time
    // of the answer; ParseServerText throws before Close, so a bad port leaves the current session
    // as it is.
    connectAfterAsking([this] {
        const IrcPageControls& page = m_page;
        const ServerAddress address = ParseServerText(platform::ToUtf8(page.serverBox->text()));
        m_socket.Close();
        Server = address.host;
        Nick = platform::ToUtf8(page.nickBox->text());
        Password = platform::ToUtf8(page.passwordBox->text());
        openServer(address.host, address.port);
        m_main.IRCqconnectPanel->hide();
    });
}

void IrcClient::ToolButton4Click()
{
    connectAfterAsking([this] {
        // Closes a connection that is still opening as well as an active one.
        if (m_socket.Active() || m_socket.opening())
            m_socket.Close();
        const core::Settings& s = settings();
        Nick = s.ircNickname1;
        Server = s.ircServerAddress;
        Password = s.ircServerPassword;
        openServer(s.ircServerAddress, s.ircServerPort);
    });
}

void IrcClient::ConnectFromPreferences(const Target& target)
{
    // The target is captured by value, so it outlives this call while the question is open.
    connectAfterAsking([this, target] {
        m_socket.Close();
        Server = target.host;
        Nick = target.nick;
        Password = target.password;
        m_main.ShowTab("Irc");
        openServer(target.host, target.port);
        m_main.IRCqconnectPanel->hide();
    });
}

void IrcClient::ConnectFromPreferences()
{
    const core::Settings& s = settings();
    ConnectFromPreferences(Target{s.ircServerAddress, s.ircServerPort, s.ircServerPassword, s.ircNickname1});
}

void IrcClient::IRCfastClick()
{
    const IrcPageControls& page = m_page;
    const core::Settings& s = settings();
    // Writes "host port" with a space, a form ParseServerText reads back.
    page.serverBox->setText(platform::FromUtf8(s.ircServerAddress + " " + std::to_string(s.ircServerPort)));
    page.nickBox->setText(platform::FromUtf8(s.ircNickname1));
    page.passwordBox->setText(platform::FromUtf8(s.ircServerPassword));
    m_main.IRCqconnectPanel->show();
    m_main.IRCqconnectPanel->raise();
}

void IrcClient::ChannelsClick()
{
    if (m_links.showFavourites)
        m_links.showFavourites();
}

void IrcClient::ToolButton1Click()
{
    if (m_main.links().showPreferences)
        m_main.links().showPreferences("IRC Settings");
}

// ---- the socket's events ----

void IrcClient::IRCclientLookup()
{
    consoleLine("Looking up " + Server + "...", ConnectionColor);
}

void IrcClient::IRCclientConnecting()
{
    consoleLine("Connecting to " + Server + " as " + Nick + "...", ConnectionColor);
}

void IrcClient::IRCclientConnect()
{
    // Resets the state of the previous connection before registration starts.
    m_serverOptions.clear();
    m_nickRetried = false;
    // Text left from an earlier connection is no part of this one.
    m_buffer.clear();
    m_lines.clear();
    m_askedJoins.clear();
    m_main.IRCcommand->setEnabled(true);
    // A server without a password is sent none (it would answer an empty one with an error).
    if (!Password.empty())
        sendUnchecked("PASS " + Password);
    sendUnchecked("NICK " + Nick);
    UserLine = MakeUserLine(settings().ircEmail, settings().ircNickname1, Server, settings().ircFullName);
    sendUnchecked(UserLine);
    consoleLine("Connected to " + Server + "...", ConnectionColor);
}

void IrcClient::IRCclientDisconnect()
{
    m_main.IRCcommand->setEnabled(false);
    m_lines.clear();
    m_askedJoins.clear();
    consoleLine("*** You have disconnected from " + Server, ConnectionColor, true);
    if (m_windows)
        m_windows->connectionLost();
    // A pending QuitAndThen ends here when the server closes the connection.
    quitDone();
}

void IrcClient::QuitAndThen(std::function<void()> done)
{
    if (!m_socket.Active()) {
        done();
        return;
    }
    // Tested before m_afterQuit is replaced: a second call while a quit waits only swaps the
    // callback and sends no second QUIT nor restarts the timer.
    const bool waiting = static_cast<bool>(m_afterQuit);
    m_afterQuit = std::move(done);
    if (waiting)
        return;
    IrcSendLine(std::string("QUIT :") + QuitMessage);
    m_quitWait->start(QuitWaitMs);
}

void IrcClient::quitDone()
{
    m_quitWait->stop();
    if (const std::function<void()> done = std::exchange(m_afterQuit, {}))
        done();
}

void IrcClient::IRCclientError(platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    // Other error kinds print nothing.
    if (kind == platform::SocketErrorKind::Lookup)
        consoleLine("*** Could not resolve " + Server);
    else if (kind == platform::SocketErrorKind::Connect)
        consoleLine("*** Could not connect to " + Server);
}

void IrcClient::IRCclientRead()
{
    // The boards of the windows are shown once per turn.
    std::optional<IrcWindows::BoardHold> boards;
    if (m_windows)
        boards.emplace(*m_windows);
    const platform::Clock& clock = platform::ClockOr(m_clock);
    const std::uint64_t started = clock.nowMs();
    int handled = 0;
    char chunk[ReadChunk];
    // Alternates between handling queued lines and reading the next ReadChunk bytes; each chunk is
    // split by m_buffer, which keeps a partial line for the next chunk, and the complete lines
    // join m_lines.
    for (;;) {
        while (!m_lines.empty()) {
            // The budget is tested before each line, so lines already split stay in m_lines and
            // the next read event handles them first; ReadAgain asks for that event.
            if (handled >= MaxLinesPerRead || clock.nowMs() - started >= MaxReadMs) {
                // The rest waits for the next turn of the event loop.
                m_socket.ReadAgain();
                return;
            }
            const std::string line = std::move(m_lines.front());
            m_lines.pop_front();
            ++handled;
            handleLine(line);
            // Handling a line can close the connection (sendUnchecked closes it when too much is
            // unsent); the remaining lines belong to it and are dropped.
            if (!m_socket.Active()) {
                m_lines.clear();
                return;
            }
        }
        const int n = m_socket.ReceiveBuf(chunk, ReadChunk);
        // Zero or a negative count ends the read: nothing more waits on the socket.
        if (n <= 0)
            return;
        for (std::string& line : m_buffer.append(std::string_view(chunk, static_cast<std::size_t>(n))))
            m_lines.push_back(std::move(line));
    }
}

// ---- the server's lines ----

void IrcClient::handleLine(std::string_view received)
{
    const IrcLine l = ParseIrcLine(received);
    const core::Settings& s = settings();
    // The tests below are separate ifs, so one line can match several of them; handled only
    // decides whether the raw line is also written to the console.
    bool handled = false;
    if (l.word2 == "001" && !l.word3.empty()) {
        // The server names the nick it registered us under.
        Nick = l.word3;
        if (m_windows)
            m_windows->registered();
    }
    if (l.word2 == "433") {
        // Nickname 1 is taken: nickname 2, once per connection.
        if (NickInUseName(l.rest) != s.ircNickname1 || m_nickRetried) {
            consoleLine("[******]" + s.ircNickname1 + " and " + s.ircNickname2 +
                        " are both taken. Chose a new nickname and type /nick <your nick>");
            handled = true;
        } else {
            m_nickRetried = true;
            Nick = s.ircNickname2;
            IrcSendLine("NICK :" + s.ircNickname2);
        }
    }
    if (l.word2 == "005") {
        for (std::string& token : ServerOptionTokens(l.rest)) {
            // m_serverOptions is cleared on connect, so the MaxServerOptions cap covers all "005"
            // lines of one connection together.
            if (m_serverOptions.count() >= MaxServerOptions)
                break;
            m_serverOptions.add(std::move(token));
        }
    }
    if (l.word2 == "372") {
        consoleLine(l.rest);
        handled = true;
    }
    if (l.word1 == "PING") {
        // The token goes back as the bytes that came, whatever they are.
        const std::string token = l.bytes.line.size() > 5 ? l.bytes.line.substr(5) : std::string();
        IrcSendLine("PONG " + std::string(platform::Utf8FitBytes(token, MaxPongToken)));
        consoleLine("*** Ping? Pong! ***", PingColor);
        handled = true;
    }
    // A CTCP ACTION is not a request to the client and goes to the windows like any other PRIVMSG.
    if (l.word2 == "PRIVMSG" && IsCtcp(l) && !IsCtcpAction(l)) {
        // A request to the client itself: written here, no window.
        handleCtcp(l);
        handled = true;
    } else if (m_windows) {
        // Names, parts and modes reach the windows and the console; topics, joins and messages
        // only the windows (when a window takes them).
        if (l.word2 == "353")
            m_windows->onNames(l);
        if (l.word2 == "332")
            handled = m_windows->onTopicReply(l) || handled;
        if (l.word2 == "TOPIC")
            handled = m_windows->onTopic(l) || handled;
        if (l.word2 == "JOIN")
            handled = m_windows->onJoin(l) || handled;
        if (l.word2 == "PART")
            m_windows->onPart(l);
        if (l.word2 == "MODE")
            m_windows->onMode(l);
        if (l.word2 == "PRIVMSG")
            handled = m_windows->onPrivmsg(l) || handled;
        if (l.word2 == "NICK")
            handled = m_windows->onNick(l) || handled;
        if (l.word2 == "QUIT")
            handled = m_windows->onQuit(l) || handled;
        if (l.word2 == "KICK")
            handled = m_windows->onKick(l) || handled;
        if (IsErrorReply(l.word2))
            m_windows->onError(l);
    }
    // Runs after the windows have had the NICK line, so they see it while Nick still holds the old
    // name.
    if (l.word2 == "NICK" && platform::SameText(SenderNick(l.word1), Nick)) {
        // Our own new nick, as the server confirms it.
        const std::string renamed = l.word3.rfind(':', 0) == 0 ? l.word3.substr(1) : l.word3;
        if (!renamed.empty())
            Nick = renamed;
    }
    if (!handled)
        consoleLine(l.line);
}

void IrcClient::handleCtcp(const IrcLine& l)
{
    const CtcpRequest request = ParseCtcp(l);
    const std::string sender = SenderNick(l.word1);
    // The answer names the sender, and echoes a PING's argument, in the bytes that came.
    const std::string senderBytes = SenderNick(l.bytes.word1);
    consoleLine("*** CTCP " + request.command + (request.argument.empty() ? std::string() : " " + request.argument) +
                " from " + sender);
    // One answer a second at most, so a flood of requests cannot make us flood the server.
    const std::uint64_t now = platform::ClockOr(m_clock).nowMs();
    // m_ctcpReplied tells the first answer apart from an m_lastCtcpReply of 0: with no answer yet,
    // a request at 500 ms is still answered.
    if (m_ctcpReplied && now - m_lastCtcpReply < 1000)
        return;
    std::string answer;
    if (request.command == "VERSION")
        answer = "VERSION Quorvale IRC client";
    else if (request.command == "PING")
        answer = "PING " + std::string(platform::Utf8FitBytes(ParseCtcp(BytesOf(l)).argument, MaxPongToken));
    else if (request.command == "TIME")
        answer = "TIME " + platform::ToUtf8(QDateTime::currentDateTime().toString(Qt::RFC2822Date));
    // Unknown commands get no answer, and none goes to a sender whose name is empty or holds a
    // space, which would break the NOTICE line.
    if (answer.empty() || senderBytes.empty() || senderBytes.find(' ') != std::string::npos)
        return;
    m_ctcpReplied = true;
    m_lastCtcpReply = now;
    IrcSendLine("NOTICE " + senderBytes + " :\x01" + answer + "\x01");
}

// ---- sending ----

bool IrcClient::connected() const
{
    return m_socket.Active();
}

void IrcClient::sendUnchecked(const std::string& line)
{
    const std::string safe = SafeIrcLine(line);
    // What waits to be sent stays within the bound with the line's end counted.
    const std::string wire = safe + "\n";
    // When the line would take the unsent bytes past MaxUnsentBytes the connection is closed
    // instead of sending; an inactive socket skips this test.
    if (m_socket.Active() && m_socket.PendingWriteBytes() + static_cast<std::int64_t>(wire.size()) > MaxUnsentBytes) {
        consoleLine("*** The server takes nothing of what is sent: the connection to " + Server + " is closed",
                    ConnectionColor, true);
        m_socket.Close();
        return;
    }
    // Joins are recorded only for lines that passed the bound and are sent.
    noteJoins(safe);
    m_socket.SendText(wire);
}

void IrcClient::noteJoins(std::string_view line)
{
    // From "JOIN #a,#b key" the text up to the first space gives "#a,#b", a leading ':' is
    // dropped, and each channel is stored upper-cased once.
    if (line.size() < 5 || !platform::SameText(line.substr(0, 5), "JOIN "))
        return;
    std::string_view channels = line.substr(5);
    channels = channels.substr(0, channels.find(' '));
    if (!channels.empty() && channels.front() == ':')
        channels.remove_prefix(1);
    for (const std::string& channel : core::SplitToList(channels, ",")) {
        if (channel.empty() || joinAsked(channel, false))
            continue;
        // With MaxAskedJoins entries held, the oldest request (the front) makes room for the new
        // one.
        if (m_askedJoins.size() >= MaxAskedJoins)
            m_askedJoins.erase(m_askedJoins.begin());
        m_askedJoins.push_back(platform::UpperCase(channel));
    }
}

bool IrcClient::joinAsked(const std::string& channel, bool take)
{
    // Compared upper-cased, so "#Chan" and "#CHAN" are the same request.
    const auto it = std::find(m_askedJoins.begin(), m_askedJoins.end(), platform::UpperCase(channel));
    if (it == m_askedJoins.end())
        return false;
    if (take)
        m_askedJoins.erase(it);
    return true;
}

void IrcClient::IrcSendLine(const std::string& line)
{
    if (m_socket.Active())
        sendUnchecked(line);
}

std::string IrcClient::StripNickPrefix(const std::string& nick) const
{
    return irc::StripNickPrefix(nick, m_serverOptions);
}

std::string IrcClient::nickPrefixSymbols() const
{
    // Without a PREFIX option the usual "@+" stands in.
    const std::string symbols = NickPrefixSymbols(m_serverOptions);
    return symbols.empty() ? std::string("@+") : symbols;
}

std::string IrcClient::nickPrefixModes() const
{
    // For PREFIX=(ov)@+ the value is "(ov)@+", close is 3 and the letters are "ov"; a value not
    // starting with '(' or without ')' gives "ov".
    const std::string value = LookupSetting(m_serverOptions, "PREFIX");
    const std::size_t close = value.find(')');
    if (value.empty() || value.front() != '(' || close == std::string::npos)
        return "ov";
    return value.substr(1, close - 1);
}

std::string IrcClient::modesWithParameter(bool given) const
{
    // CHANMODES=A,B,C,D: A and B always take one, C only when given, D never.
    std::string value = LookupSetting(m_serverOptions, "CHANMODES");
    // With the default "beI,k,l,imnpst", given gives "beIkl" and taken gives "beIk"; the fourth
    // group never counts.
    if (value.empty())
        value = "beI,k,l,imnpst";
    const std::vector<std::string> kinds = core::SplitToList(value, ",");
    std::string letters;
    for (std::size_t i = 0; i < kinds.size() && i < 3; ++i)
        if (i < 2 || given)
            letters += kinds[i];
    return letters;
}

// ---- the command box ----

void IrcClient::IRCcommandKeyDown()
{
    QLineEdit* box = m_main.IRCcommand;
    // Aliases from the settings are expanded first; the result says whether to send, show a
    // message or do nothing.
    const CommandResult result = ExpandCommand(platform::ToUtf8(box->text()), settings().ircAliases);
    if (result.kind == CommandResult::Kind::TooFewParameters) {
        consoleLine(result.message);
        box->setFocus();
        box->clear();
        return;
    }
    if (result.kind == CommandResult::Kind::Nothing) {
        box->clear();
        return;
    }
    if (m_windows)
        m_windows->consoleCommandSent();
    // Sent without a connection test; the box is disabled while disconnected.
    sendUnchecked(result.line);
    box->clear();
}

// ---- the console ----

QString IrcClient::consoleCut(const std::string& text)
{
    // The text is cut while still UTF-8, before it becomes a QString, so no longer text is ever
    // converted.
    return platform::FromUtf8(platform::Utf8Left(text, MaxConsoleLineChars));
}

void IrcClient::consoleLine(const std::string& text)
{
    m_consoleFeed->add(consoleCut(text));
}

void IrcClient::consoleLine(const std::string& text, platform::TColor color, bool bold)
{
    m_consoleFeed->add(consoleCut(text), core::ConsoleFormat(*m_main.IRCdebugger, color, bold, false, false));
}

void IrcClient::MemoScrollDown(QAbstractScrollArea* richEdit)
{
    if (!richEdit)
        return;
    QScrollBar* bar = richEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace irc
