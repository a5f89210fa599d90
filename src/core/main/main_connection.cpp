// The main window's IM connection (look-up, connect, server fallback, read path,
// disconnect), signing in and out, the user's status, the block test, the debug console and
// the window's shutdown.
#include "core/main/main_frm.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "core/contacts/contact_groups.h"
#include "core/forms/console_log.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/server_socket.h"
#include "core/main/status_box.h"
#include "platform/widgets/character_limit.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"

namespace core {

namespace {

constexpr platform::TColor Green = 0x008000;
constexpr platform::TColor DarkGreen = 0x005E00;

} // namespace

void TMainFrm::connectEvents()
{
    platform::ClientSocket* s = m_IMclient;
    connect(s, &platform::ClientSocket::OnLookup, this, [this] { platform::guarded([this] { IMclientLookup(); }); });
    connect(s, &platform::ClientSocket::OnConnecting, this,
            [this] { platform::guarded([this] { IMclientConnecting(); }); });
    connect(s, &platform::ClientSocket::OnConnect, this, [this] { platform::guarded([this] { IMclientConnect(); }); });
    connect(s, &platform::ClientSocket::OnRead, this, [this] { platform::guarded([this] { IMclientRead(); }); });
    connect(s, &platform::ClientSocket::OnError, this, [this](platform::SocketErrorKind kind, int& code) {
        code = 0;
        platform::guarded([&] { IMclientError(kind, code); });
    });
    connect(s, &platform::ClientSocket::OnDisconnect, this,
            [this] { platform::guarded([this] { IMclientDisconnect(); }); });
    connect(SignInTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { SignInTimerTimer(); }); });
    connect(Reconnect, &QPushButton::clicked, this, [this] { platform::guarded([this] { ReconnectClick(); }); });
    connect(SignIn, &QPushButton::clicked, this, [this] { platform::guarded([this] { MenuSignAsClick(); }); });
    connect(StatusMsg, &QComboBox::activated, this, [this] { platform::guarded([this] { StatusMsgSelect(); }); });
    // Enter in the status box is taken before the box itself sees it (it would otherwise
    // treat a typed item text as a selection).
    StatusMsg->installEventFilter(this);
    StatusMsg->lineEdit()->installEventFilter(this);
    // The drop-down opens under the whole status box picture, not only under the box's edit.
    StatusMsg->view()->window()->installEventFilter(this);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StatusMsg->view()->window() && event->type() == QEvent::Show) {
        QWidget* popup = StatusMsg->view()->window();
        const QPoint boxLeft = StatusBoxBG->mapToGlobal(QPoint(0, 0));
        QRect placed = popup->geometry();
        if (placed.width() < StatusBoxBG->width()) {
            placed.setLeft(boxLeft.x());
            placed.setWidth(StatusBoxBG->width());
            popup->setGeometry(placed);
        }
    }
    if ((watched == StatusMsg || watched == StatusMsg->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            platform::guarded([this] { StatusMsgKeyDown(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- debug console ----

void TMainFrm::AddConsoleLine(const std::string& text, platform::TColor color, std::uint8_t bold,
                              std::uint8_t italic, std::uint8_t underline, QTextEdit* richEdit)
{
    if (richEdit)
        AppendConsoleLine(*richEdit, text, ConsoleFormat(*richEdit, color, bold == 1, italic == 1, underline == 1));
}

void TMainFrm::debugLog(const std::string& text)
{
    if (m_debugLog)
        AppendConsoleLine(*m_debugLog, text, ConsolePlainFormat(*m_debugLog));
}

void TMainFrm::log(const std::string& text, platform::TColor color, bool bold)
{
    AddConsoleLine(text, color, bold ? 1 : 0, 0, 0, m_debugLog);
}

// ---- IM connection ----

void TMainFrm::IMclientLookup()
{
    log("*** Looking up host " + m_IMclient->Host() + " port " + std::to_string(m_IMclient->Port()), Green, true);
    ConStatus->setCaption(QStringLiteral("Finding Host..."));
}

void TMainFrm::IMclientConnecting()
{
    ConStatus->setCaption(QStringLiteral("Connecting..."));
    log("*** Connecting to host " + m_IMclient->Host() + " at port " + std::to_string(m_IMclient->Port()), DarkGreen,
        true);
}

void TMainFrm::IMclientConnect()
{
    m_triedSecondary = false;
    m_protocol->setSocket(m_IMclient);
    m_protocol->clearReceiveBuffer();
    ConStatus->setCaption(QStringLiteral("Connected"));
    // However the connection came about (the login window, "Sign In As...", automatic
    // sign-in), there is nothing left to reconnect.
    Reconnect->hide();
    m_connectedAt = platform::ClockOr(m_clock).nowMs();
    SignInTimer->start();
    m_protocol->SendChallenge();
}

void TMainFrm::setClock(const platform::Clock* clock)
{
    m_clock = clock;
    m_notices.setClock(clock);
}

void TMainFrm::SignInTimerTimer()
{
    if (!m_IMclient->Active()) {
        SignInTimer->stop();
        return;
    }
    const std::uint64_t now = platform::ClockOr(m_clock).nowMs();
    if (now - m_connectedAt < SignInTimeoutMs)
        return;
    SignInTimer->stop();
    log("*** No answer to the sign-in from host " + m_IMclient->Host() + " at port " +
            std::to_string(m_IMclient->Port()) + " within " + std::to_string(SignInTimeoutMs / 1000) + " seconds",
        DarkGreen, true);
    m_IMclient->Close();
    connectionFailed();
}

void TMainFrm::IMclientRead()
{
    m_IMclient->Lock();
    std::lock_guard<std::recursive_mutex> readLock(m_imReadLock);
    struct Unlock {
        platform::ClientSocket* socket;
        ~Unlock() { socket->Unlock(); }
    } unlock{m_IMclient};
    // The lines a turn logs go into the console as one edit: its layout catches up once at the
    // end of the turn instead of after every line.
    QTextCursor consoleEdit;
    if (m_debugLog) {
        QTextDocument* doc = m_debugLog->document();
        if (doc->isUndoRedoEnabled())
            doc->setUndoRedoEnabled(false);
        consoleEdit = QTextCursor(doc);
        consoleEdit.beginEditBlock();
    }
    struct EndEdit {
        QTextCursor& cursor;
        ~EndEdit()
        {
            if (!cursor.isNull())
                cursor.endEditBlock();
        }
    } endEdit{consoleEdit};
    // Likewise the contact list places its groups once per turn, not once per entry added.
    TContactGroups::PlacementHold placement(*m_contactGroups);
    // A flood is handled a bounded part at a time, the event loop turning in between.
    if (m_protocol->ReadLines())
        m_IMclient->ReadAgain();
}

void TMainFrm::IMclientError(platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    using Kind = platform::SocketErrorKind;
    if (kind != Kind::Connect && kind != Kind::Lookup && kind != Kind::Accept)
        return;
    connectionFailed();
}

void TMainFrm::connectionFailed()
{
    SignInTimer->stop();
    const std::string host = m_IMclient->Host();
    const int port = m_IMclient->Port();
    // One secondary attempt per failure of the primary, also when both are the same server.
    if (host == m_settings.primaryHost && port == m_settings.primaryPort && !m_triedSecondary) {
        log("*** Cannot connect to primary server: " + host + " AT PORT: " + std::to_string(port) +
                ". Trying secondary server...",
            DarkGreen, true);
        m_triedSecondary = true;
        // An attempt runs: nothing to reconnect (a connection given up has shown it).
        Reconnect->hide();
        QTimer::singleShot(0, this, [this] { platform::guarded([this] { switchToSecondary(); }); });
        return;
    }
    m_triedSecondary = false;
    m_IMclient->setHost(m_settings.primaryHost);
    m_IMclient->setPort(m_settings.primaryPort);
    Reconnect->show();
    ConStatus->setCaption(QStringLiteral("Could not connect to host"));
}

void TMainFrm::switchToSecondary()
{
    m_IMclient->setHost(m_settings.secondaryHost);
    m_IMclient->setPort(m_settings.secondaryPort);
    m_IMclient->Open();
}

void TMainFrm::IMclientDisconnect()
{
    SignInTimer->stop();
    debugLog("*** Disconnected from server");
    ConStatus->setCaption(QStringLiteral("You were disconnected from server"));
    if (m_chats)
        m_chats->ConnectionLost();
    ShowTab("Connection");
    if (!LoginStatus->isHidden())
        SignIn->show();
    else
        Reconnect->show();
}

void TMainFrm::PointAtPrimaryServer()
{
    m_IMclient->setHost(m_settings.primaryHost);
    m_IMclient->setPort(m_settings.primaryPort);
}

void TMainFrm::ReconnectClick()
{
    m_IMclient->Open();
    Reconnect->hide();
}

// ---- signing in and out ----

void TMainFrm::MenuSignOutClick()
{
    // A refused write is reported; the user is signed out all the same.
    platform::guarded([this] {
        platform::IniFile config(platform::JoinPath(m_programFolder, QStringLiteral("Config.ini")),
                                 platform::IniFile::Access::OwnerOnly);
        config.writeBool("AutoLogin", "Enabled", false);
    });
    m_IMclient->Close();
    ConStatus->setCaption(QStringLiteral("Sign in as..."));
    SignIn->show();
    Reconnect->hide();
}

void TMainFrm::MenuSignInClick()
{
    m_IMclient->Close();
    ShowTab("Connection");
    ConStatus->setCaption(QStringLiteral("You have been signed out"));
    if (m_links.clearAutoLogin)
        m_links.clearAutoLogin();
    if (m_links.showLogin)
        m_links.showLogin();
}

void TMainFrm::MenuSignAsClick()
{
    if (m_links.showLogin)
        m_links.showLogin();
    LoginStatus->hide();
}

void TMainFrm::LoginWindowClosed()
{
    if (!m_IMclient->Active() && !m_IMclient->opening()) {
        ShowTab("Connection");
        ConStatus->setCaption(QStringLiteral("Sign in as..."));
        LoginStatus->hide();
        Reconnect->hide();
        SignIn->show();
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

// ---- the session's part of the sign-in ----

bool TMainFrm::p2pActive() const
{
    return m_P2Pserver->Active();
}

int TMainFrm::p2pPort() const
{
    return m_P2Pserver->Port();
}

void TMainFrm::challengeReceived()
{
    ListHints->hide();
}

void TMainFrm::clearSession()
{
    m_contactGroups->Clear();
    m_contactData.Clear();
    m_ownProfile.clear();
}

void TMainFrm::signInAccepted(const std::string& user)
{
    SignInTimer->stop();
    ConStatus->setCaption(QStringLiteral("Login verified"));
    UserId = user;
    if (!m_signedInUser.empty() &&
        QString::compare(platform::FromUtf8(user), platform::FromUtf8(m_signedInUser), Qt::CaseInsensitive) != 0)
        accountChanged();
    m_signedInUser = user;
    Greeting->setCaption(platform::FromUtf8(user));
    if (m_links.signInAnswered)
        m_links.signInAnswered(true);
}

void TMainFrm::accountChanged()
{
    ForgetOwnAvatar();
    StatusMsg->setEditText(StatusMsg->itemText(0));
}

void TMainFrm::ShowOwnAvatar(const QImage& picture)
{
    m_ownAvatar = picture;
    Avatar->setPicture(picture);
    m_ownAvatarKey = Avatar->sourcePicture().cacheKey();
}

void TMainFrm::ForgetOwnAvatar()
{
    m_ownAvatar = QImage();
    m_ownAvatarKey = 0;
    Avatar->setPicture(m_skinAvatar);
}

void TMainFrm::skinApplied()
{
    // A skin that names no picture for the panel leaves the own picture in it.
    if (m_ownAvatar.isNull() || Avatar->sourcePicture().cacheKey() != m_ownAvatarKey)
        m_skinAvatar = Avatar->sourcePicture();
    if (!m_ownAvatar.isNull())
        ShowOwnAvatar(m_ownAvatar);
}

void TMainFrm::signInCompleted(bool appearOffline)
{
    LoadProfileSettings(m_programFolder, UserId, m_settings.profile, [this](const std::string& text) { debugLog(text); });
    if (appearOffline) {
        StatusMsg->setEditText(QString::fromLatin1(AppearOfflineText));
        return;
    }
    // The server keeps the status of the last session; what the box shows is what the
    // contacts are to see, so it is sent now. A box left at "appear offline" by an earlier
    // session says nothing about this visible one.
    if (StatusMsg->currentText() == QLatin1String(AppearOfflineText))
        StatusMsg->setEditText(StatusMsg->itemText(0));
    sendStatus(true, platform::ToUtf8(StatusMsg->currentText()));
}

void TMainFrm::signInRefused()
{
    SignInTimer->stop();
    // The line above the refusal no longer says "Connected": the user is to sign in again.
    ConStatus->setCaption(QStringLiteral("Sign in as..."));
    ShowTab("Connection");
    LoginStatus->setCaption(QStringLiteral("Invalid user id or password"));
    LoginStatus->show();
    SignIn->show();
    if (m_links.signInAnswered)
        m_links.signInAnswered(false);
}

// ---- status ----

void TMainFrm::sendStatus(bool visible, const std::string& text)
{
    m_protocol->SendStatus(visible, text);
}

void TMainFrm::StatusMsgSelect()
{
    const std::string text = platform::ToUtf8(StatusMsg->currentText());
    ShowPopup(text);
    if (text == AppearOfflineText)
        sendStatus(false, "");
    else
        sendStatus(true, text);
    focusContactList();
}

void TMainFrm::StatusMsgKeyDown()
{
    sendStatus(true, platform::ToUtf8(StatusMsg->currentText()));
    focusContactList();
}

void TMainFrm::focusContactList()
{
    // The list's keys (Shift+Del, Ctrl+F2) work again once the status is set.
    if (!TabContacts->isHidden())
        ContactList->setFocus(Qt::OtherFocusReason);
}

void TMainFrm::trayStatus(const char* text)
{
    // The box shows what the contacts are to see, whichever way it was chosen.
    StatusMsg->setEditText(QString::fromUtf8(text));
    sendStatus(true, text);
}

void TMainFrm::Avaible1Click()
{
    trayStatus("Available");
}

void TMainFrm::BeRightBack1Click()
{
    trayStatus("Be Right Back...");
}

void TMainFrm::OutToLunch1Click()
{
    trayStatus("Out for lunch");
}

void TMainFrm::WMCopyData(const std::string& data)
{
    // Another program's bytes: UTF-8, or cp1252 from an older one.
    const std::string text = platform::DecodeText(std::string_view(data).substr(0, data.find('\0')));
    if (text.compare(0, 7, "CHSTATS") != 0 || text.size() < 7)
        return;
    const std::size_t colon = text.find(':');
    const std::string status = colon == std::string::npos ? text : text.substr(colon + 1);
    // The box holds at most its bound; the server gets what the box shows.
    StatusMsg->setEditText(platform::LeftCharacters(platform::FromUtf8(status), StatusBoxMaxChars));
    sendStatus(true, platform::ToUtf8(StatusMsg->currentText()));
}

// ---- block test ----

int TMainFrm::IsBlocked(const std::string& user) const
{
    if (m_settings.blockFromList) {
        const platform::StringList* list = m_settings.profile.blockList.get();
        if (!list)
            return 0;
        if (list->indexOf(user) >= 0)
            return 1;
    }
    if (!m_contactGroups->FindContact(user) && m_settings.blockNotInList)
        return 1;
    return 0;
}

// ---- what the IM commands ask of the window ----

void TMainFrm::ShowListHints()
{
    ListHints->show();
    ListHints->move(ListHints->x(), ContactList->height() - ListHints->height());
    ListHints->raise();
}

void TMainFrm::ShowGroup(const TContactGroup& group)
{
    if (!group.Panel)
        return;
    ContactList->updateRange();
    ContactList->ensureWidgetVisible(group.Panel, 0, 0);
}

void TMainFrm::HideListHints()
{
    ListHints->hide();
}

std::string TMainFrm::AddContactGroupText() const
{
    return m_links.addContactGroupText ? m_links.addContactGroupText() : std::string();
}

void TMainFrm::AddContactAnswered(const std::string& message, bool added)
{
    if (m_links.addContactAnswered)
        m_links.addContactAnswered(message, added);
}

void TMainFrm::ShowAddRequest(const std::string& user)
{
    if (m_links.showAddRequest)
        m_links.showAddRequest(user);
}

void TMainFrm::SetAvatarServer(const std::string& host, int port)
{
    AvatarHost = host;
    AvatarPort = port;
}

// ---- conversations ----

void TMainFrm::MakeChat(const std::string& contact, std::uint8_t offline)
{
    if (m_chats)
        m_chats->MakeChat(contact, offline);
}

void TMainFrm::ChatPartnerStatus(const std::string& user, const std::string& status)
{
    if (m_chats)
        m_chats->ChatPartnerStatus(user, status);
}

// ---- sounds ----

void TMainFrm::PlaySoundFile(const std::string& file, const std::string& scheme)
{
    if (!m_settings.soundsEnabled)
        return;
    const std::string folder = "sounds\\" + (scheme.empty() ? m_settings.soundScheme : scheme) + "\\";
    const bool hasFolder = file.find_first_of("\\/") != std::string::npos;
    const QString path = hasFolder ? platform::JoinPath(m_programFolder, std::string_view(file))
                                   : platform::JoinPath(m_programFolder, std::string_view(folder + file));
    if (!QFileInfo(path).isFile())
        return;
    if (m_links.playSound)
        m_links.playSound(path);
}

void TMainFrm::PlayEventSound(const std::string& event)
{
    const platform::StringList& list = m_settings.soundEvents;
    for (int i = 0; i + 1 < list.count(); i += 2) {
        if (list.at(i) == event) {
            PlaySoundFile(list.at(i + 1), "");
            return;
        }
    }
}

// ---- shutdown ----

void TMainFrm::FormClose()
{
    // A refused write is reported; the program ends all the same (a window that cannot save
    // its place would otherwise never close).
    platform::guarded([this] {
        platform::IniFile positions(platform::JoinPath(m_programFolder, QStringLiteral("cfgpos.ini")));
        positions.writeInteger("Position", "Left", x());
        positions.writeInteger("Position", "Top", y());
        positions.writeInteger("Size", "Height", height());
        positions.writeInteger("Size", "Width", width());
    });
    m_P2Pserver->Close();
    // Signed out: the server sees the connection end before the program does.
    m_IMclient->Close();
    if (m_links.terminate)
        m_links.terminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    if (platform::guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

} // namespace core
