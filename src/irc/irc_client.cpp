#include "irc/irc_client.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "core/config/settings.h"
#include "core/main/main_frm.h"
#include "irc/irc_commands.h"
#include "irc/irc_windows.h"
#include "platform/text.h"
#include "platform/convert.h"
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
    auto on = [this](void (IrcClient::*handler)()) {
        return [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(s, &platform::ClientSocket::OnLookup, this, on(&IrcClient::IRCclientLookup));
    connect(s, &platform::ClientSocket::OnConnecting, this, on(&IrcClient::IRCclientConnecting));
    connect(s, &platform::ClientSocket::OnConnect, this, on(&IrcClient::IRCclientConnect));
    connect(s, &platform::ClientSocket::OnRead, this, on(&IrcClient::IRCclientRead));
    connect(s, &platform::ClientSocket::OnDisconnect, this, on(&IrcClient::IRCclientDisconnect));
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
    QTextEdit* console = main.IRCdebugger;
    console->document()->setMaximumBlockCount(MaxConsoleLines);
    connect(console, &QTextEdit::textChanged, this, [console] { MemoScrollDown(console); });
    // Disconnected: the command box waits for a connection.
    main.IRCcommand->setEnabled(false);
}

IrcClient::~IrcClient() = default;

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

void IrcClient::ircconnectbtnClick()
{
    const IrcPageControls& page = m_page;
    m_socket.Close();
    const ServerAddress address = ParseServerText(platform::ToUtf8(page.serverBox->text()));
    Server = address.host;
    Nick = platform::ToUtf8(page.nickBox->text());
    Password = platform::ToUtf8(page.passwordBox->text());
    openServer(address.host, address.port);
    m_main.IRCqconnectPanel->hide();
}

void IrcClient::ToolButton4Click()
{
    if (m_socket.Active() || m_socket.opening())
        m_socket.Close();
    const core::Settings& s = settings();
    Nick = s.ircNickname1;
    Server = s.ircServerAddress;
    Password = s.ircServerPassword;
    openServer(s.ircServerAddress, s.ircServerPort);
}

void IrcClient::ConnectFromPreferences()
{
    m_socket.Close();
    const core::Settings& s = settings();
    Server = s.ircServerAddress;
    Nick = s.ircNickname1;
    Password = s.ircServerPassword;
    m_main.ShowTab("Irc");
    openServer(s.ircServerAddress, s.ircServerPort);
    m_main.IRCqconnectPanel->hide();
}

void IrcClient::IRCfastClick()
{
    const IrcPageControls& page = m_page;
    const core::Settings& s = settings();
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
    m_serverOptions.clear();
    m_nickRetried = false;
    // Text left from an earlier connection is no part of this one.
    m_buffer.clear();
    m_main.IRCcommand->setEnabled(true);
    sendUnchecked("PASS " + Password);
    sendUnchecked("NICK " + Nick);
    UserLine = MakeUserLine(settings().ircEmail, settings().ircNickname1, Server, settings().ircFullName);
    sendUnchecked(UserLine);
    consoleLine("Connected to " + Server + "...", ConnectionColor);
}

void IrcClient::IRCclientDisconnect()
{
    m_main.IRCcommand->setEnabled(false);
    consoleLine("*** You have disconnected from " + Server, ConnectionColor, true);
}

void IrcClient::IRCclientError(platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    if (kind == platform::SocketErrorKind::Lookup)
        consoleLine("*** Could not resolve " + Server);
    else if (kind == platform::SocketErrorKind::Connect)
        consoleLine("*** Could not connect to " + Server);
}

void IrcClient::IRCclientRead()
{
    char chunk[ReadChunk];
    for (;;) {
        const int n = m_socket.ReceiveBuf(chunk, ReadChunk);
        if (n <= 0)
            return;
        for (const std::string& line : m_buffer.append(std::string_view(chunk, static_cast<std::size_t>(n))))
            handleLine(line);
    }
}

// ---- the server's lines ----

void IrcClient::handleLine(std::string_view received)
{
    const IrcLine l = ParseIrcLine(received);
    const core::Settings& s = settings();
    bool handled = false;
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
        IrcSendLine("PONG " + (l.line.size() > 5 ? l.line.substr(5) : std::string()));
        consoleLine("*** Ping? Pong! ***", PingColor);
        handled = true;
    }
    if (m_windows) {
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
    }
    if (!handled)
        consoleLine(l.line);
}

// ---- sending ----

bool IrcClient::connected() const
{
    return m_socket.Active();
}

void IrcClient::sendUnchecked(const std::string& line)
{
    m_socket.SendText(SafeIrcLine(line) + "\n");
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

// ---- the command box ----

void IrcClient::IRCcommandKeyDown()
{
    QLineEdit* box = m_main.IRCcommand;
    const CommandResult result = ExpandCommand(platform::ToUtf8(box->text()), settings().ircAliases);
    if (result.kind == CommandResult::Kind::TooFewParameters) {
        consoleLine(result.message);
        box->setFocus();
        box->clear();
        return;
    }
    sendUnchecked(result.line);
    box->clear();
}

// ---- the console ----

void IrcClient::consoleLine(const std::string& text)
{
    QTextEdit* console = m_main.IRCdebugger;
    QTextCursor cursor(console->document());
    cursor.movePosition(QTextCursor::End);
    if (!console->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(platform::FromUtf8(text), QTextCharFormat());
}

void IrcClient::consoleLine(const std::string& text, platform::TColor color, bool bold)
{
    core::TMainFrm::AddConsoleLine(text, color, bold ? 1 : 0, 0, 0, m_main.IRCdebugger);
}

void IrcClient::MemoScrollDown(QTextEdit* richEdit)
{
    if (!richEdit)
        return;
    QScrollBar* bar = richEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace irc
