/*
 * QuorvaleApp builds the client in two stages: Start makes the splash and the few forms needed
 * before loading, and the splash later calls RunStartup, which builds everything else through
 * createForms, loads the configuration, restores the main window's place and then signs in
 * automatically or shows the login window. Forms and services live in unique_ptr members, and
 * those made through create are also recorded, in creation order, in m_order. The destructor
 * releases them in the reverse of that order. The same object answers the forms' host calls
 * (login, contacts, blocked list, update), mostly by forwarding to the main window's protocol.
 * Ending runs Exit, then terminate, then endProgram.
 */
#include "app/quorvale_app.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <QUrl>

#include "conversations/archive/archive_frm.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "conversations/avatars/main_frm_avatar_host.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/chat/new_chat_frm.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/conferences.h"
#include "conversations/conference/invitation_card.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/transfer_commands.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "conversations/voice/voice_commands.h"
#include "core/config/configuration.h"
#include "core/forms/debug_frm.h"
#include "core/main/main_frm.h"
#include "core/preferences/config_frm.h"
#include "core/startup/load_frm.h"
#include "core/update/about_frm.h"
#include "irc/irc_client.h"
#include "irc/irc_windows.h"
#include "irc/ircfav_frm.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/copy_data.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/shell.h"

namespace app {

using namespace core;

// Only the options are stored; no form exists until Start runs.
QuorvaleApp::QuorvaleApp(StartupOptions options) : m_options(std::move(options)) {}

QuorvaleApp::~QuorvaleApp()
{
    // The last things made (the add-request windows at the end of createForms, then the sound
    // player and the message server in connectServices) are released first, in the reverse of
    // their creation.
    m_messages.reset();
    m_sounds.reset();
    m_addRequests.reset();
    // The reverse of the creation order: later forms hold references into earlier ones.
    m_voiceCommands.reset();
    m_transferCommands.reset();
    m_transfers.reset();
    m_p2p.reset();
    m_download.reset();
    m_archive.reset();
    m_avatar.reset();
    m_avOptimizer.reset();
    m_avManager.reset();
    m_avatarHost.reset();
    m_about.reset();
    m_update.reset();
    m_ircFavourites.reset();
    m_upload.reset();
    m_editContact.reset();
    m_addCtn.reset();
    m_config.reset();
    m_debug.reset();
    m_ircWindows.reset();
    m_conferences.reset();
    m_chats.reset();
    m_irc.reset();
    m_main.reset();
    m_login.reset();
    m_newChat.reset();
    m_blocked.reset();
    m_invitationCard.reset();
    m_confInvitation.reset();
    m_load.reset();
}

template <typename Form, typename... Args>
std::unique_ptr<Form> QuorvaleApp::create(Args&&... args)
{
    // m_order holds only a non-owning pointer to the form; the returned unique_ptr owns it.
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    m_order.push_back(form.get());
    return form;
}

void QuorvaleApp::Start()
{
    platform::KeepWindowsInsideWorkArea();
    // The splash gets RunStartup as its callback, so the remaining forms are built only when the
    // splash runs it. Closing the splash ends the program.
    m_load = create<TLoadFrm>(m_options.arguments, [this](TLoadFrm& splash) { RunStartup(splash); });
    m_load->setOnClose([this] { terminate(); });
    m_confInvitation = create<conversations::TConfInvitation>();
    m_invitationCard = create<conversations::TInvitationCard>();
    m_blocked = create<TBlockedFrm>(static_cast<BlockedHost&>(*this));
    // Before RunStartup has run createForms there is no main window, so a name chosen then is
    // dropped.
    m_newChat = create<conversations::TNewChatFrm>([this](const std::string& name) {
        if (m_main)
            m_main->MakeChat(name, 0);
    });
    // Loading starts last, once every form the splash and its early dialogs can reach exists.
    m_load->StartLoading();
}

void QuorvaleApp::createForms()
{
    // The order follows the references each constructor takes: the main window comes before
    // everything built on *m_main, the IRC client before its windows and favourites, the chat
    // windows before the conferences, and the connections and download window before the transfer
    // windows and their commands.
    m_login = create<TLoginFrm>(static_cast<LoginHost&>(*this));
    m_main = create<TMainFrm>(m_options.programFolder);
    m_irc = std::make_unique<irc::IrcClient>(*m_main);
    m_chats = std::make_unique<conversations::ChatWindows>(*m_main);
    m_conferences = std::make_unique<conversations::Conferences>(*m_chats);
    m_ircWindows = std::make_unique<irc::IrcWindows>(*m_irc, *m_chats);
    m_debug = create<TDebugFrm>();
    PreferencesLinks preferences;
    preferences.showBlockedContacts = [this] { showForm(*m_blocked); };
    // The archive window is made after the preferences.
    preferences.showArchive = [this] {
        if (m_archive)
            showForm(*m_archive);
    };
    preferences.loginForm = m_login.get();
    preferences.terminate = [this] { terminate(); };
    preferences.connectToIrc = [this](const core::PreferencesLinks::IrcTarget& target) {
        m_irc->ConnectFromPreferences({target.host, target.port, target.password, target.nick});
    };
    m_config = create<TConfigFrm>(*m_main, std::move(preferences));
    m_addCtn = create<TAddCtnFrm>(static_cast<AddContactHost&>(*this), m_main.get());
    m_editContact = create<TEditContactFRM>(m_main->protocol(), m_main->contactData(),
                                            static_cast<EditContactHost&>(*this), m_main.get());
    // The upload window of the start-up order sends nothing: every file sent gets a window of
    // its own from the transfer registry.
    m_upload = create<conversations::TUploadFRM>(nullptr);
    m_ircFavourites = create<irc::TIRCfavouritesFRM>(m_options.programFolder, *m_irc);
    m_irc->setLinks({[this] { showForm(*m_ircFavourites); }});
    m_update = create<TUpdateFRM>(static_cast<UpdateHost&>(*this));
    m_about = create<TAboutFRM>();
    // The avatar window works through the manager's transfers and the optimizer's cut: both
    // are made before it.
    m_avatarHost = std::make_unique<conversations::MainFrmAvatarHost>(*m_main, m_chats.get());
    m_avManager = create<conversations::TAvManagerFrm>(*m_avatarHost);
    m_avOptimizer = create<conversations::TAvatarOptimizer>();
    m_avatar = create<conversations::TAvatarFRM>(*m_avatarHost, *m_avManager, *m_avOptimizer);
    // The user id is read through a lambda each time it is needed, so the archive follows a later
    // sign-in as another user (setCredentials changes UserId).
    m_archive = create<conversations::TArchiveFrm>(
        m_options.programFolder, [this] { return m_main->UserId; }, std::as_const(*m_main).settings().chatEnvironment);
    m_download = create<conversations::TDownloadFrm>(*m_main, platform::SystemClock::instance());
    m_p2p = std::make_unique<conversations::P2PConnections>(*m_main);
    m_transfers = std::make_unique<conversations::TransferWindows>(*m_main, *m_p2p, *m_download,
                                                                    platform::SystemClock::instance());
    m_transferCommands = std::make_unique<conversations::TransferCommands>(*m_main, *m_transfers, *m_download);
    m_voiceCommands = std::make_unique<conversations::VoiceCommands>(*m_main, *m_chats, *m_p2p, m_options.voice);
    // This can only be set here, once the avatar manager exists.
    m_main->setAvatarRequests(m_avManager.get());
    conversations::ChatWindowLinks chatLinks;
    chatLinks.showArchive = [this](const std::string& contact) { m_archive->ShowContact(contact); };
    chatLinks.requestAvatar = [this](const std::string& nick) { m_avManager->RequestAvatar(nick); };
    chatLinks.openUploadWindow = [this](const std::string& user, const std::string& path) {
        m_transfers->OpenUploadWindow(user, path);
    };
    m_chats->setLinks(std::move(chatLinks));

    // The debug window watches the main window's protocol and IM connection, and the main window's
    // debug text goes to the debug window's log.
    m_debug->setSession(&m_main->protocol(), &m_main->IMclient());
    m_main->setDebugLog(m_debug->log);
    MainWindowLinks links;
    links.showLogin = [this] { showLogin(); };
    links.clearAutoLogin = [this] { m_login->AutoLogin->setChecked(false); };
    // The server's answer to a sign-in is passed on to the login form, which shows acceptance or
    // refusal.
    links.signInAnswered = [this](bool accepted) {
        if (accepted)
            m_login->SignInAccepted();
        else
            m_login->SignInRefused();
    };
    links.terminate = [this] { terminate(); };
    links.addContactGroupText = [this] { return platform::ToUtf8(m_addCtn->UserGroup->currentText()); };
    links.addContactAnswered = [this](const std::string& message, bool added) {
        m_addCtn->addBuddyAnswered(message, added);
    };
    links.showAddRequest = [this](const std::string& user) { showAddRequest(user); };
    // m_sounds is made by connectServices at the end of this method, so this link works only once
    // that has run.
    links.playSound = [this](const QString& file) { m_sounds->play(file); };
    links.showDebug = [this] { showForm(*m_debug); };
    links.showAddContact = [this] { showForm(*m_addCtn); };
    links.showPreferences = [this](const std::string& page) { m_config->showAtPage(page); };
    links.showAvatarWindow = [this] { showForm(*m_avatar); };
    links.showAvatarManager = [this] { showForm(*m_avManager); };
    links.showUpdate = [this] { showForm(*m_update); };
    links.showAbout = [this] { showForm(*m_about); };
    links.showArchive = [this] { showForm(*m_archive); };
    links.showDownloadManager = [this] { showForm(*m_download); };
    links.showNewChat = [this] { showForm(*m_newChat); };
    links.showContactDetails = [this](const std::string& user) { m_editContact->showContact(user); };
    links.openUrl = [this](const std::string& url) { openUrl(url); };
    m_main->setLinks(std::move(links));
    m_main->setEditContactWindow(m_editContact.get());
    m_addRequests = std::make_unique<AddRequestWindows>(static_cast<AddRequestHost&>(*this), m_main.get(),
                                                        [this](const std::string& text) { m_main->debugLog(text); });
    // Services come last because the message handler and the sound link need the main window and
    // its links.
    connectServices();
}

void QuorvaleApp::connectServices()
{
    // The sound player is always made. The copy-data server is made only when the options ask for
    // it.
    m_sounds = std::make_unique<platform::SoundPlayer>();
    if (!m_options.listenForMessages)
        return;
    m_messages = std::make_unique<platform::CopyDataServer>();
    // Each received message is handed to the main window inside platform::guarded. Because the
    // main window is the connection's context object, the connection ends when that window is
    // destroyed.
    QObject::connect(m_messages.get(), &platform::CopyDataServer::received, m_main.get(),
                     [this](const QByteArray& message) {
                         platform::guarded([&] { m_main->WMCopyData(message.toStdString()); });
                     });
    // If listening fails, the server is dropped and the client runs without it; m_messages is then
    // null.
    if (!m_messages->listen())
        m_messages.reset();
}

void QuorvaleApp::RunStartup(TLoadFrm& splash)
{
    // The forms come first because the configuration load writes into the main window and uses the
    // login form.
    createForms();
    // A silent start (chosen by the command-line arguments) later keeps the main window minimized
    // and hidden.
    m_silent = TLoadFrm::SilentSwitch(m_options.arguments);

    ConfigurationCallbacks callbacks;
    callbacks.loginForm = m_login.get();
    callbacks.messageBox = [](const std::string& text) { platform::ShowMessage(text); };
    callbacks.terminate = [this] { terminate(); };
    platform::StringList errors;
    try {
        errors = LoadConfiguration(*m_main, callbacks);
    } catch (const std::exception& e) {
        // Lists the settings name that cannot be read are left empty by the load; anything
        // else that fails (a file the program cannot write) is said, and the program ends
        // instead of leaving the splash on screen for ever.
        platform::ShowMessage(e.what());
        terminate();
        return;
    }

    // The saved geometry is applied before any window is shown.
    readWindowGeometry();

    if (errors.count() > 0) {
        ShowConfigurationErrors(errors);
        terminate();
    }

    m_main->hide();
    m_login->hide();
    m_debug->hide();

    // The primary server is chosen before any sign-in, so the connection opened below, or later
    // from the login window, goes to it.
    m_main->PointAtPrimaryServer();

    if (std::as_const(*m_main).settings().autoLogin) {
        autoSignIn();
    } else {
        // The login form's boxes are set from the settings: auto sign-in off, and Invisible ticked
        // when AppearOffline is nonzero.
        m_login->AutoLogin->setChecked(false);
        m_login->Invisible->setChecked(m_main->protocol().AppearOffline != 0);
        showLogin();
    }
    // The exception path above returns before this line and leaves the hiding to the end of the
    // program.
    splash.hide();
}

void QuorvaleApp::readWindowGeometry()
{
    // If there is no cfgpos.ini, the window keeps the place and size it already has.
    const QString path = platform::JoinPath(m_options.programFolder, QStringLiteral("cfgpos.ini"));
    if (!QFileInfo(path).isFile())
        return;
    const platform::IniFile positions(path);
    TMainFrm& main = *m_main;
    // Each read passes the current value as its default, so a missing key leaves that coordinate
    // unchanged. Position and size are set one axis at a time.
    main.move(positions.readInteger("Position", "Left", main.x()), main.y());
    main.move(main.x(), positions.readInteger("Position", "Top", main.y()));
    main.resize(positions.readInteger("Size", "Width", main.width()), main.height());
    main.resize(main.width(), positions.readInteger("Size", "Height", main.height()));

    // Keep the window on the work area: no larger than it, and wholly inside it (a place left
    // of or above it, or past its right or lower edge, as a screen that is gone leaves behind).
    const QRect work = platform::WorkArea(&main);
    // Shrinking comes before the move because std::clamp needs its lower bound to be no greater
    // than its upper bound. That holds only when the window fits the work area.
    if (main.height() > work.height())
        main.resize(main.width(), work.height());
    if (main.width() > work.width())
        main.resize(work.width(), main.height());
    // For example, with a work area at left 0 that is 1920 wide and an 800-wide window at x 2500:
    // clamp(2500, 0, 1120) gives 1120, so the right edge lands on the work area's edge.
    main.move(std::clamp(main.x(), work.left(), work.left() + work.width() - main.width()),
              std::clamp(main.y(), work.top(), work.top() + work.height() - main.height()));
}

void QuorvaleApp::autoSignIn()
{
    const Settings& settings = std::as_const(*m_main).settings();
    // The stored user and password are put into the login form, then read back from its fields.
    // The sign-in therefore uses exactly what the form shows, and a later sign-in from the form
    // starts from the same values.
    m_login->AutoLogin->setChecked(true);
    m_login->LoginID->setText(platform::FromUtf8(settings.autoLoginUser));
    m_login->Password->setText(platform::FromUtf8(settings.autoLoginPassword));
    setCredentials(platform::ToUtf8(m_login->LoginID->text()), platform::ToUtf8(m_login->Password->text()));
    openConnection();
    if (m_silent) {
        m_main->setWindowState(Qt::WindowMinimized);
        m_main->hide();
    } else {
        m_main->show();
    }
}

void QuorvaleApp::showForm(QWidget& form)
{
    platform::BringToFront(form);
}

void QuorvaleApp::showLogin()
{
    showForm(*m_login);
}

void QuorvaleApp::Exit()
{
    // std::exchange makes every call after the first do nothing, for example when a termination
    // signal follows a tray Exit.
    if (std::exchange(m_exiting, true))
        return;
    // Closing the main window ends the program the way the user's close does. Before the main
    // window exists there is nothing to close, so the program ends directly.
    if (m_main)
        m_main->close();
    else
        terminate();
}

void QuorvaleApp::terminate()
{
    // The IRC server is left first, so the channels see the user quit rather than a dropped
    // connection.
    if (m_irc) {
        // endProgram runs only once the IRC client has finished its quit, through the
        // continuation.
        m_irc->QuitAndThen([this] { endProgram(); });
        return;
    }
    endProgram();
}

void QuorvaleApp::endProgram()
{
    // An ending supplied in the options replaces the quit. Otherwise the quit is queued, so it
    // runs from the event loop after the current event has been handled.
    if (m_options.terminate)
        m_options.terminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// ---- what the forms ask of the client ----

void QuorvaleApp::setCredentials(const std::string& user, const std::string& passwordDigest)
{
    // Another user: the last one's conversations and invitation cards close, so that none of
    // them shows (or archives, or answers) a message of the new account.
    if (!m_main->UserId.empty() && !platform::SameText(m_main->UserId, user)) {
        // Nothing is closed on the first sign-in (no user id yet) or when the same user signs in
        // again. The null checks cover calls made before createForms has built these windows.
        if (m_chats)
            m_chats->CloseAllChats();
        if (m_conferences)
            m_conferences->CloseInvitationCards();
        // Nor is a picture chosen for the last account uploaded for the new one.
        if (m_avatar)
            m_avatar->close();
    }
    m_main->UserId = user;
    m_main->Password = passwordDigest;
}

void QuorvaleApp::setAppearOffline(bool invisible)
{
    // Only the flag is stored here; it applies to the connection's later sign-in.
    m_main->protocol().AppearOffline = invisible ? 1 : 0;
}

void QuorvaleApp::openConnection()
{
    // Signing in as another user ends the current connection first: a socket that is still
    // connected (or connecting) would otherwise ignore the new sign-in.
    m_main->IMclient().Close();
    m_main->IMclient().Open();
}

void QuorvaleApp::showMainWindow()
{
    m_main->show();
}

void QuorvaleApp::loginClosed()
{
    m_main->LoginWindowClosed();
}

void QuorvaleApp::openUrl(const std::string& url)
{
    if (m_options.openUrl)
        m_options.openUrl(url);
    else
        platform::ShellExecute("open", url);
}

std::string QuorvaleApp::versionText() const
{
    // Before createForms there is no main window, so the built-in version text is used.
    return m_main ? m_main->Version : std::string(TMainFrm::VersionText);
}

std::string QuorvaleApp::userId() const
{
    return m_main ? m_main->UserId : std::string();
}

// This is null until the main window exists.
const platform::StringList* QuorvaleApp::blockList() const
{
    return m_main ? std::as_const(*m_main).settings().profile.blockList.get() : nullptr;
}

std::string QuorvaleApp::GroupCaptionsText() const
{
    return m_main ? m_main->contactGroups().GroupCaptionsText() : std::string();
}

// Like the other Send methods here, this needs the main window, which exists only after
// createForms.
void QuorvaleApp::SendAddBuddy(const std::string& user, const std::string& group)
{
    m_main->protocol().SendAddBuddy(user, group);
}

bool QuorvaleApp::FindContact(const std::string& user) const
{
    // This is false before the main window exists.
    return m_main && m_main->contactGroups().FindContact(user) != nullptr;
}

void QuorvaleApp::SendAcceptBuddy(const std::string& user)
{
    m_main->protocol().SendAcceptBuddy(user);
}

void QuorvaleApp::SendRejectBuddy(const std::string& user)
{
    m_main->protocol().SendRejectBuddy(user);
}

void QuorvaleApp::showAddRequest(const std::string& user)
{
    m_addRequests->ShowAddRequest(user);
}

void QuorvaleApp::SendSetBuddy(const std::string& user, const std::string& key, const std::string& value)
{
    m_main->protocol().SendSetBuddy(user, key, value);
}

} // namespace app
