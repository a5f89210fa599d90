#pragma once
// One client: the forms made at start-up, in their order, owned until the client ends. The
// entry makes the splash window and the forms needed before the configuration is read and
// starts the splash timer; 2000 ms later the start-up routine makes the remaining forms, reads
// "Config.ini" and "cfgpos.ini", and shows the login window or signs in at once.
//
// Nothing here is global: two clients, each with its own program folder, can run in one
// process.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/forms/add_ctn_frm.h"
#include "core/forms/add_request_frm.h"
#include "core/forms/add_request_windows.h"
#include "core/forms/blocked_frm.h"
#include "core/forms/edit_contact_frm.h"
#include "core/forms/login_frm.h"
#include "core/update/update_frm.h"
#include "conversations/voice/voice_setup.h"

class QWidget;

namespace conversations {
class ChatWindows;
class Conferences;
class TConfInvitation;
class TInvitationCard;
class MainFrmAvatarHost;
class TNewChatFrm;
class TArchiveFrm;
class TAvatarFRM;
class TAvatarOptimizer;
class TAvManagerFrm;
class P2PConnections;
class TDownloadFrm;
class TransferCommands;
class TransferWindows;
class TUploadFRM;
class VoiceCommands;
} // namespace conversations

namespace irc {
class IrcClient;
class IrcWindows;
class TIRCfavouritesFRM;
} // namespace irc

namespace platform {
class CopyDataServer;
class SoundPlayer;
} // namespace platform

namespace core {
class TAboutFRM;
class TConfigFrm;
class TDebugFrm;
class TLoadFrm;
class TMainFrm;
} // namespace core

namespace app {

struct StartupOptions {
    // This client's program folder ("Config.ini", "cfgpos.ini", skins, ...).
    QString programFolder;
    // The command line after the program name.
    QStringList arguments;
    // Ends the application (once control is back in the message loop). Unset: the
    // application's event loop is asked to quit.
    std::function<void()> terminate;
    // Opens a web address. Unset: the desktop's browser.
    std::function<void(const std::string& url)> openUrl;
    // Listens for the messages of other programs of the user ("CHSTATS") on the user's
    // message socket. A second client of the same user finds it taken and goes without.
    bool listenForMessages = true;
    // The sound devices and the clock of voice chat. Unset: the ALSA devices and the system
    // clock.
    conversations::VoiceSetup voice;
};

class QuorvaleApp final : private core::LoginHost,
                          private core::BlockedHost,
                          private core::AddContactHost,
                          private core::AddRequestHost,
                          private core::EditContactHost,
                          private core::UpdateHost {
public:
    explicit QuorvaleApp(StartupOptions options);
    ~QuorvaleApp() override;
    QuorvaleApp(const QuorvaleApp&) = delete;
    QuorvaleApp& operator=(const QuorvaleApp&) = delete;

    // The program entry's part: the splash window and the early forms, then the splash timer.
    void Start();
    // The start-up routine, run by the splash timer.
    void RunStartup(core::TLoadFrm& splash);
    // Ends the client as the main window's Exit command does (the window's place saved, the
    // listener closed, signed out, then the end); before the main window exists, ends it at
    // once. Once only.
    void Exit();

    // True when started with "-silent" (set by the start-up routine).
    bool silent() const { return m_silent; }

    // The forms in the order they were made.
    const std::vector<QWidget*>& forms() const { return m_order; }
    core::TLoadFrm* loadFrm() const { return m_load.get(); }
    // The conference dialogs made at start-up (each conference has its own, made by the
    // conference handlers).
    conversations::TConfInvitation* confInvitationFrm() const { return m_confInvitation.get(); }
    conversations::TInvitationCard* invitationCardFrm() const { return m_invitationCard.get(); }
    core::TBlockedFrm* blockedFrm() const { return m_blocked.get(); }
    conversations::TNewChatFrm* newChatFrm() const { return m_newChat.get(); }
    // The registry of the conversation windows.
    conversations::ChatWindows* chatWindows() const { return m_chats.get(); }
    // The conference handlers, invitation cards and invite dialogs.
    conversations::Conferences* conferences() const { return m_conferences.get(); }
    core::TLoginFrm* loginFrm() const { return m_login.get(); }
    core::TMainFrm* mainFrm() const { return m_main.get(); }
    core::TDebugFrm* debugFrm() const { return m_debug.get(); }
    core::TConfigFrm* configFrm() const { return m_config.get(); }
    core::TAddCtnFrm* addCtnFrm() const { return m_addCtn.get(); }
    core::TEditContactFRM* editContactFrm() const { return m_editContact.get(); }
    // The IRC client of the main window's IRC page.
    irc::IrcClient* ircClient() const { return m_irc.get(); }
    // The IRC channel and private windows.
    irc::IrcWindows* ircWindows() const { return m_ircWindows.get(); }
    irc::TIRCfavouritesFRM* ircFavouritesFrm() const { return m_ircFavourites.get(); }
    core::TAboutFRM* aboutFrm() const { return m_about.get(); }
    conversations::TAvManagerFrm* avManagerFrm() const { return m_avManager.get(); }
    conversations::TAvatarOptimizer* avatarOptimizer() const { return m_avOptimizer.get(); }
    conversations::TAvatarFRM* avatarFrm() const { return m_avatar.get(); }
    conversations::TArchiveFrm* archiveFrm() const { return m_archive.get(); }
    conversations::TDownloadFrm* downloadFrm() const { return m_download.get(); }
    // The peer connection table (what the peer-to-peer listener accepts) and the registry of
    // the upload windows and file offers.
    conversations::P2PConnections* p2pConnections() const { return m_p2p.get(); }
    conversations::TransferWindows* transferWindows() const { return m_transfers.get(); }
    // The IM handlers of voice chat.
    // The buddy-request windows (one per requester, a few at a time).
    core::AddRequestWindows* addRequests() const { return m_addRequests.get(); }
    platform::SoundPlayer* sounds() const { return m_sounds.get(); }
    platform::CopyDataServer* messages() const { return m_messages.get(); }

private:
    template <typename Form, typename... Args>
    std::unique_ptr<Form> create(Args&&... args);
    void createForms();
    void readWindowGeometry();
    void autoSignIn();
    void showLogin();
    static void showForm(QWidget& form);
    // Ends the program: after the IRC server has been left (see IrcClient::QuitAndThen).
    void terminate() override;
    void endProgram();
    void connectServices();

    // LoginHost, BlockedHost.
    QString programFolder() const override { return m_options.programFolder; }
    void setCredentials(const std::string& user, const std::string& passwordDigest) override;
    void setAppearOffline(bool invisible) override;
    void openConnection() override;
    void showMainWindow() override;
    void loginClosed() override;
    void openUrl(const std::string& url) override;
    std::string userId() const override;
    const platform::StringList* blockList() const override;
    // AddContactHost, EditContactHost.
    std::string GroupCaptionsText() const override;
    void SendAddBuddy(const std::string& user, const std::string& group) override;
    // AddRequestHost: the window that answers a buddy request (one per request).
    bool FindContact(const std::string& user) const override;
    void SendAcceptBuddy(const std::string& user) override;
    void SendRejectBuddy(const std::string& user) override;
    core::TAddCtnFrm* addContactWindow() override { return m_addCtn.get(); }
    void showAddRequest(const std::string& user);
    void SendSetBuddy(const std::string& user, const std::string& key, const std::string& value) override;
    // UpdateHost.
    std::string versionText() const override;

    StartupOptions m_options;
    bool m_silent = false;
    bool m_exiting = false;
    std::vector<QWidget*> m_order;
    std::unique_ptr<core::TLoadFrm> m_load;
    std::unique_ptr<conversations::TConfInvitation> m_confInvitation;
    std::unique_ptr<conversations::TInvitationCard> m_invitationCard;
    std::unique_ptr<core::TBlockedFrm> m_blocked;
    std::unique_ptr<conversations::TNewChatFrm> m_newChat;
    std::unique_ptr<core::TLoginFrm> m_login;
    std::unique_ptr<core::TMainFrm> m_main;
    std::unique_ptr<irc::IrcClient> m_irc;
    std::unique_ptr<conversations::ChatWindows> m_chats;
    std::unique_ptr<conversations::Conferences> m_conferences;
    std::unique_ptr<irc::IrcWindows> m_ircWindows;
    std::unique_ptr<core::TDebugFrm> m_debug;
    std::unique_ptr<core::TConfigFrm> m_config;
    std::unique_ptr<core::TAddCtnFrm> m_addCtn;
    std::unique_ptr<core::TEditContactFRM> m_editContact;
    std::unique_ptr<conversations::TUploadFRM> m_upload;
    std::unique_ptr<irc::TIRCfavouritesFRM> m_ircFavourites;
    std::unique_ptr<core::TUpdateFRM> m_update;
    std::unique_ptr<core::TAboutFRM> m_about;
    std::unique_ptr<conversations::MainFrmAvatarHost> m_avatarHost;
    std::unique_ptr<conversations::TAvManagerFrm> m_avManager;
    std::unique_ptr<conversations::TAvatarOptimizer> m_avOptimizer;
    std::unique_ptr<conversations::TAvatarFRM> m_avatar;
    std::unique_ptr<conversations::TArchiveFrm> m_archive;
    std::unique_ptr<conversations::TDownloadFrm> m_download;
    std::unique_ptr<conversations::P2PConnections> m_p2p;
    std::unique_ptr<conversations::TransferWindows> m_transfers;
    std::unique_ptr<conversations::TransferCommands> m_transferCommands;
    std::unique_ptr<conversations::VoiceCommands> m_voiceCommands;
    std::unique_ptr<core::AddRequestWindows> m_addRequests;
    std::unique_ptr<platform::SoundPlayer> m_sounds;
    std::unique_ptr<platform::CopyDataServer> m_messages;
};

} // namespace app
