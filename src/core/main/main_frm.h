#pragma once
// The main window: owner of everything that lives for the whole session (the IM client
// socket and its connection states, the IRC client socket, the peer-to-peer listener, the IM
// session, the contact data store and the contact list, the settings of "Config.ini" and the
// skin pictures), and the window that shows the connection state, the contact list and the
// user's status.
//
// Nothing here is global: two main windows in one process (each with its own program folder)
// are two independent clients.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "core/commands/im_commands.h"
#include "core/commands/im_commands_host.h"
#include "core/config/configuration.h"
#include "core/config/settings.h"
#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "core/forms/popup_frm.h"
#include "core/main/chat_windows_host.h"
#include "core/main/notice_queue.h"
#include "core/main/window_lists.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "core/skin/skin_applier.h"
#include "platform/canvas.h"
#include "platform/client_socket.h"
#include "platform/string_list.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

class QTimer;

namespace html {
class THtmlView;
} // namespace html

namespace platform {
class Clock;
class Image;
class TrayIcon;
class Label;
class Panel;
class ScrollBox;
class ServerSocket;
} // namespace platform

namespace core {

// What the main window asks of the windows made at start-up (the login window) and of the
// application.
struct MainWindowLinks {
    // Shows the login window.
    std::function<void()> showLogin;
    // Unticks the login window's "AutoLogin" box.
    std::function<void()> clearAutoLogin;
    // The server's answer to a sign-in (the login window keeps the login only once it is
    // accepted).
    std::function<void(bool accepted)> signInAnswered;
    // Ends the application (after the main window has closed). Unset: the application's
    // event loop is asked to quit.
    std::function<void()> terminate;
    // Plays a wave file asynchronously (a new sound stops the last one).
    std::function<void(const QString& file)> playSound;
    // The add-contact window: the text of its group box, and the server's answer shown in it.
    std::function<std::string()> addContactGroupText;
    std::function<void(const std::string& message, bool added)> addContactAnswered;
    // Opens the dialog that answers a user's request to add the signed-in user.
    std::function<void(const std::string& user)> showAddRequest;
    // The debug window, the add-contact window, and the contact details window showing user.
    std::function<void()> showDebug;
    // The preferences window at the page of a path ("Quorvale", "Quorvale>My Profile", ...).
    std::function<void(const std::string& page)> showPreferences;
    // The avatar window ("Change My Avatar") and the avatar manager.
    std::function<void()> showAvatarWindow;
    std::function<void()> showAvatarManager;
    // The update window and the about window.
    std::function<void()> showUpdate;
    std::function<void()> showAbout;
    // The message archive window.
    std::function<void()> showArchive;
    // The download manager (the files being received and received).
    std::function<void()> showDownloadManager;
    // The "Chat with..." window.
    std::function<void()> showNewChat;
    std::function<void()> showAddContact;
    std::function<void(const std::string& user)> showContactDetails;
    // Opens a web address (or a "file:" address) with the desktop's opener.
    std::function<void(const std::string& url)> openUrl;
};

class ContactCommands;
class MainChrome;
class MainMenus;

class TMainFrm : public QWidget,
                 public ChatProtocolHost,
                 public ConfigurationHost,
                 public ImCommandsHost,
                 public PopupHost {
    Q_OBJECT
public:
    // The version compared by the update check.
    static constexpr const char* VersionText = "DEMO 1.0";
    static constexpr const char* CaptionText = "Quorvale Messenger  -  DEMO 1.0";
    static constexpr const char* AppearOfflineText = "* Appear Offline *";
    // Title bar, frame and desktop placement of the themed window.
    static constexpr int DesignWidth = 350;
    static constexpr int DesktopLeft = 10;
    static constexpr int DesktopTop = 54;
    // Contact rows the list shows at the window's smallest height (fewer only where the work
    // area is too low for them).
    static constexpr int MinimumListRows = 5;
    // The two mouse messages the notification-area icon reports.
    static constexpr int TrayLeftButtonDown = 513;
    static constexpr int TrayRightButtonDown = 516;

    // programFolder: this client's program folder (holds "Config.ini", "adv.jpg", ...).
    explicit TMainFrm(QString programFolder, QWidget* parent = nullptr);
    ~TMainFrm() override;

    void setLinks(MainWindowLinks links) { m_links = std::move(links); }
    const MainWindowLinks& links() const { return m_links; }
    // The debug console's log; lines written while none is set are not kept.
    void setDebugLog(QTextEdit* log) { m_debugLog = log; }
    QTextEdit* debugLogControl() const { return m_debugLog; }

    // Appends text as a new line of richEdit and gives exactly the added characters the colour
    // and the styles whose flag is 1.
    static void AddConsoleLine(const std::string& text, platform::TColor color, std::uint8_t bold,
                               std::uint8_t italic, std::uint8_t underline, QTextEdit* richEdit);

    // Shows the page whose name follows "Tab" (compared without regard to case), aligned to
    // the desktop, and hides the other pages; a name of no page hides them all.
    void ShowTab(const std::string& name) override;
    // A round region with 30 by 30 pixel corners over rect of the window or control.
    static void DrawRndRectRegion(QWidget* control, const QRect& rect);

    // An open connection whose sign-in has had no "AUTH" answer this long is given up as a
    // failed connection (the secondary server is tried as after a connect failure).
    static constexpr std::uint64_t SignInTimeoutMs = 30000;

    // The IM socket's events.
    void IMclientLookup();
    void IMclientConnecting();
    void IMclientConnect();
    void IMclientRead();
    void IMclientError(platform::SocketErrorKind kind, int& errorCode);
    void IMclientDisconnect();
    // Every second while a sign-in waits for its answer: gives it up once SignInTimeoutMs
    // have passed since the connect.
    void SignInTimerTimer();

    // Points IMclient at the primary server of the settings; a connection that is open stays
    // as it is. Start-up does this once, and applied preferences again, so the next connect
    // or Reconnect dials the server the settings name.
    void PointAtPrimaryServer();

    // Buttons and menu commands of the connection.
    void ReconnectClick();
    void MenuSignOutClick();
    void MenuSignInClick();
    void MenuSignAsClick();
    // The login window was closed without signing in: unless a connection is open or being
    // opened, the connection page offers "Sign in as..."; the window is shown in any case.
    void LoginWindowClosed();

    // The status box and the status menu.
    void StatusMsgSelect();
    void StatusMsgKeyDown();
    void Avaible1Click();
    void BeRightBack1Click();
    void OutToLunch1Click();
    // The "CHSTATS" message of other programs: data is the message's bytes.
    void WMCopyData(const std::string& data);

    // Opens, or shows again, the private conversation with contact (offline 1: a window of
    // offline messages) through the conversation windows; nothing while none are wired.
    void MakeChat(const std::string& contact, std::uint8_t offline = 0);
    void setChatWindows(ChatWindowsHost* chats) { m_chats = chats; }
    ChatWindowsHost* chatWindows() const { return m_chats; }

    // 1 when a message from user is to be dropped (block list, not in the contact list).
    int IsBlocked(const std::string& user) const override;

    // Plays file (looked up in the sound scheme's folder when it names no folder) when sounds
    // are enabled; scheme empty: the configured scheme. A missing file plays nothing.
    void PlaySoundFile(const std::string& file, const std::string& scheme);
    // Plays the file the sound scheme lists after the event name (event names are the lines
    // at even positions, compared exactly).
    void PlayEventSound(const std::string& event) override;

    // Saves the window's geometry to "cfgpos.ini", closes the listener, signs out (closes the
    // IM connection) and ends the application. A write that fails is reported and the rest
    // goes on.
    void FormClose();
    // Places the controls that follow the window's size.
    void FormResize();
    // The smallest size at which the layout still fits in the current look (the window's
    // minimum size): the status box and, themed, the caption beside the title buttons across;
    // the strips, panels and a group of five contacts down, within the work area.
    QSize smallestLayoutSize() const;

    // The notification-area icon's mouse message (its LParam): the right button pops up
    // TraYMenu at the cursor, the left button shows the window in its normal state.
    void WMTrayIcon(int lParam);
    // The window was minimised: it is hidden (it lives on in the notification area). Without
    // a notification area to come back from it stays minimised on the task bar.
    void ApplicationEvents1Minimize();
    // Whether a notification area shows the tray icon (tests set it).
    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool themed() const { return m_themed; }

    // The title bar, frame and strips; the menus with their short-cuts; the contact list's
    // pop-up menu.
    MainChrome& chrome() { return *m_chrome; }
    MainMenus& menus() { return *m_menus; }
    ContactCommands& contactCommands() { return *m_contactCommands; }
    // The contact details window the "BUDDY" replies fill (null: none).
    void setEditContactWindow(TEditContactFRM* window) { m_commands->setEditContactWindow(window); }
    // Where "QBIN" and "DAVATAR" ask for avatars (null: nowhere).
    void setAvatarRequests(AvatarRequests* requests) { m_commands->setAvatarRequests(requests); }


    // ChatProtocolHost.
    platform::ClientSocket& IMclient() override { return *m_IMclient; }
    void debugLog(const std::string& text) override;
    std::string userId() const override { return UserId; }
    std::string passwordDigest() const override { return Password; }
    QString programFolder() const override { return m_programFolder; }
    bool p2pActive() const override;
    int p2pPort() const override;
    void challengeReceived() override;
    void clearSession() override;
    void signInAccepted(const std::string& user) override;
    void signInCompleted(bool appearOffline) override;
    void signInRefused() override;

    // ImCommandsHost.
    bool NotifyMessage() const override { return m_settings.notifyMessage; }
    bool NotifyClose() const override { return m_settings.notifyClose; }
    void ShowListHints() override;
    void HideListHints() override;
    std::string AddContactGroupText() const override;
    void AddContactAnswered(const std::string& message, bool added) override;
    void ShowAddRequest(const std::string& user) override;
    void SetAvatarServer(const std::string& host, int port) override;
    void ChatPartnerStatus(const std::string& user, const std::string& status) override;
    // Shows a pop-up notice with text at the bottom right of the work area, above the notices
    // still shown; the main window keeps it until it has faded out. A handful are shown at a
    // time; the others wait or are merged (notices()).
    void ShowPopup(const std::string& text) override;
    // The presence notice of a contact: at most one per contact in NoticeQueue::QuietMs, its
    // sound played when it is shown.
    void ShowPresenceNotice(const std::string& user, bool online) override;
    // Any notice: key (a contact; empty: none) for the flap test, sound played when shown.
    void ShowNotice(Notice notice);
    NoticeQueue& notices() { return m_notices; }
    // Where the window's timing logic reads the time (the notices' quiet time, the sign-in
    // time-out); null: the system clock.
    void setClock(const platform::Clock* clock);
    // Scrolls the contact list to the group (a group the user just created).
    void ShowGroup(const TContactGroup& group) override;

    // PopupHost.
    int& popupTargetLeft() override { return m_popupTargetLeft; }
    void RemovePopup(TPopupFrm* popup) override;
    // The pop-up notices shown, oldest first.
    const std::vector<TPopupFrm*>& popups() const { return m_windows.popups; }
    // The lists of secondary windows, shared with the windows that add and remove themselves.
    WindowLists& windows() { return m_windows; }
    const WindowLists& windows() const { return m_windows; }

    // ConfigurationHost.
    Settings& settings() override { return m_settings; }
    MainWindowSkin& mainWindowSkin() override { return m_skin; }
    TChatProtocol& protocol() override { return *m_protocol; }
    platform::ServerSocket& P2Pserver() override { return *m_P2Pserver; }
    QWidget* mainForm() override { return this; }
    void applyWindowLook(bool themed) override;
    void makeStayOnTop() override;
    void skinApplied() override;

    // The signed-in user's own picture (from the avatar cache or the avatar server): shown in
    // the profile panel, and again after the skin is applied anew. ForgetOwnAvatar shows the
    // skin's picture again (another account signs in).
    void ShowOwnAvatar(const QImage& picture);
    void ForgetOwnAvatar();

    const Settings& settings() const { return m_settings; }
    const MainWindowSkin& mainWindowSkin() const { return m_skin; }
    TContactDataList& contactData() { return m_contactData; }
    TContactGroups& contactGroups() { return *m_contactGroups; }
    TEventHandlers& eventHandlers() { return m_eventHandlers; }
    // The user's own profile lines (key:value).
    platform::StringList& ownProfile() override { return m_ownProfile; }
    // The notification-area icon.
    platform::TrayIcon& trayIcon() { return *m_trayIcon; }

    // The signed-in user id and the stored password digest (lower-case MD5 text).
    std::string UserId;
    std::string Password;
    // The avatar server, as the "QBIN" reply gives it.
    std::string AvatarHost;
    int AvatarPort = 0;
    std::string Version = VersionText;

    // Components, by the names the skin scripts and the rest of the program use.
    platform::ClientSocket* m_IMclient;
    platform::ClientSocket* IRCclient;
    platform::ServerSocket* m_P2Pserver;
    QTimer* P2PTimer;
    QTimer* SignInTimer;
    // Title bar and frame.
    platform::Panel* WinHandle;
    platform::Image* MainTitleIMG;
    platform::Label* caption;
    platform::Image* IMmenu;
    platform::Image* Minimize;
    platform::Image* MinimizeOn;
    platform::Image* Maximize;
    platform::Image* MaximizeOn;
    platform::Image* CloseWin;
    platform::Image* CloseOn;
    platform::Image* WinSideL;
    platform::Image* WinSideR;
    platform::Image* WindowFooter;
    // Body and navigation strip.
    platform::Panel* Desktop;
    platform::Panel* NavHolder;
    platform::Image* NavLeft;
    platform::Image* NavRight;
    platform::ScrollBox* NavBar;
    platform::Image* ContactsBtn;
    platform::Image* ContactsBtnOver;
    platform::Image* IRCBTN;
    platform::Image* IRCBTNOver;
    platform::Panel* TabContacts;
    platform::Panel* TabConnection;
    platform::Panel* TabIrc;
    // Contacts page.
    platform::Panel* ProfilePanel;
    platform::Label* Greeting;
    platform::Label* GreetingText;
    platform::Panel* AvatarFrame;
    platform::Image* Avatar;
    platform::Panel* StatusPanel;
    platform::Label* StatusLabel;
    platform::Image* StatusBoxBG;
    QComboBox* StatusMsg;
    platform::ScrollBox* ContactList;
    platform::Panel* ListHints;
    platform::Label* ListHintsText;
    platform::Panel* CListAdmin;
    platform::Panel* ContactCtrls;
    platform::Image* Image1;
    platform::Image* addctn;
    platform::Image* addctn_on;
    platform::Image* addgr;
    platform::Image* addgr_on;
    platform::Panel* ClistAdminCenter;
    platform::Image* ClistAdminCenterBG;
    html::THtmlView* Adverts;
    // Connection page.
    platform::Panel* LogoPanel;
    platform::Image* Logo;
    platform::Label* ConStatus;
    platform::Label* LoginStatus;
    QPushButton* Reconnect;
    QPushButton* SignIn;
    // IRC page.
    platform::Panel* IRCHeadPanel;
    platform::Panel* IRCcommandHolder;
    QLineEdit* IRCcommand;
    QTextEdit* IRCdebugger;
    platform::Panel* IRCqconnectPanel;
    // Menus (their entries: MainMenus and ContactCommands).
    QMenu* MainMenu;
    QMenuBar* NoThemeMainMenu;
    QMenu* TraYMenu;
    QMenu* ContactsMenu;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleBar();
    void buildDesktop();
    void buildNavigation();
    void buildContactsPage();
    void buildConnectionPage();
    void buildIrcPage();
    void buildMenus();
    void connectEvents();
    void loadAdverts();

    // "STATUS" with presence 1 (visible) or 0 and the text.
    void sendStatus(bool visible, const std::string& text);
    // A status of the tray menu: shown in the box and sent.
    void trayStatus(const char* text);
    // The keyboard goes to the contact list (when its page is shown).
    void focusContactList();
    void switchToSecondary();
    // A connection to the server the socket names failed (a connect or look-up error, or no
    // answer to the sign-in): the secondary server after the primary, else "Could not connect
    // to host".
    void connectionFailed();
    // Puts a notice on screen: a pop-up window above the others, and its sound.
    void openPopup(const Notice& notice);
    // Puts a notice window on screen: one per turn of the event loop, the others of the same
    // turn on the next turns. A window coming on screen may change the active window, which
    // visits every control of the program; with a long contact list several at once would
    // stall the event loop.
    void showPopupWindow(TPopupFrm* popup);
    void showNextPopupWindow();
    // The notice on screen of the same key says what notice says.
    void updatePopup(const Notice& notice);
    void log(const std::string& text, platform::TColor color, bool bold);
    // Another account than the last one signed in: nothing of the last one's (its picture,
    // its status text) is shown or sent for this one.
    void accountChanged();

    QString m_programFolder;
    MainWindowLinks m_links;
    QPointer<QTextEdit> m_debugLog;
    std::recursive_mutex m_imReadLock;
    Settings m_settings;
    MainWindowSkin m_skin;
    TEventHandlers m_eventHandlers;
    TContactDataList m_contactData;
    platform::StringList m_ownProfile;
    std::unique_ptr<TChatProtocol> m_protocol;
    std::unique_ptr<TContactGroups> m_contactGroups;
    std::unique_ptr<ImCommands> m_commands;
    ChatWindowsHost* m_chats = nullptr;
    std::unique_ptr<ContactCommands> m_contactCommands;
    std::unique_ptr<MainMenus> m_menus;
    std::unique_ptr<MainChrome> m_chrome;
    platform::TrayIcon* m_trayIcon;
    bool m_trayAvailable;
    bool m_themed = false;
    // The secondary server has been tried since the last connect or double failure.
    bool m_triedSecondary = false;
    // The secondary windows (the pop-up notices are freed when they remove themselves or with
    // this window) and the left position the pop-up notices slide to.
    WindowLists m_windows;
    int m_popupTargetLeft = 0;
    const platform::Clock* m_clock = nullptr;
    std::uint64_t m_connectedAt = 0; // when the connection whose sign-in is awaited opened
    NoticeQueue m_notices;
    std::unordered_map<const TPopupFrm*, std::string> m_popupKeys; // the key of each notice shown
    bool m_popupShownThisTurn = false;
    // The user of the last accepted sign-in (empty: none yet).
    std::string m_signedInUser;
    // The own picture (null: none) and the picture the skin gives the profile panel; the key
    // tells the own picture from a skin's when the skin has been applied.
    QImage m_ownAvatar;
    QImage m_skinAvatar;
    qint64 m_ownAvatarKey = 0;
    std::deque<QPointer<TPopupFrm>> m_popupsToShow; // notice windows waiting for their turn
};

} // namespace core
