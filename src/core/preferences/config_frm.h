#pragma once
// The preferences window: a navigation tree on the left chooses one page at a time; "Apply"
// writes every page back ("Config.ini", the user's own "config.ini", the autostart entry, the
// own profile on the IM server) and reloads the configuration into the main window, unless
// what it would write could not be loaded at the next start (it says why then, writes
// nothing and stays open); "Cancel"
// closes the window without writing. Each show fills the pages afresh from the main window's
// settings, so edits not applied are lost.
//
// The window is made once at start-up and lives until the client ends; it is hidden, never
// destroyed, by Apply and Cancel. While it lives it handles the IM server's "PROFILE" replies.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/autostart.h"
#include "platform/string_list.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class IniFile;
class Panel;
}

namespace core {

class TMainFrm;
class AppearancePage;
class ArchivePage;
class IrcServersPage;
class OptionPages;
class ProfilePage;
class SoundsPage;

// What the window asks of the rest of the client.
struct PreferencesLinks {
    // Shows the blocked-contacts window ("View list" on the chatting page).
    std::function<void()> showBlockedContacts;
    // Shows the archive viewer; unset: the button is disabled.
    std::function<void()> showArchive;
    // Connects to the IRC server the page shows (the chosen default server's address, port
    // and password, the typed nickname) and shows the main window's IRC page; unset: "Connect
    // To IRC" is disabled.
    struct IrcTarget {
        std::string host;
        int port = 6667;
        std::string password;
        std::string nick;
    };
    std::function<void(const IrcTarget&)> connectToIrc;
    // The login window, skinned again when Apply reloads the configuration (null: looked up
    // by its name among the application's windows).
    QWidget* loginForm = nullptr;
    // Ends the application after a skin script of the reloaded configuration failed. Unset:
    // the event loop is asked to quit.
    std::function<void()> terminate;
    // The program the autostart entry runs. Empty: this program.
    QString programFile;
    // The autostart folder. Empty: the user's (see platform::Autostart).
    QString autostartFolder;
};

class TConfigFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 580;
    static constexpr int FormHeight = 430;
    static constexpr const char* CaptionText = "Quorvale Messenger - Preferences";

    // The page paths of the tree ("Quorvale", "Quorvale>Chatting", ..., "IRC Settings>Servers").
    static constexpr const char* GeneralPath = "Quorvale";
    static constexpr const char* AppearencePath = "Quorvale>Appearence";
    static constexpr const char* ChattingPath = "Quorvale>Chatting";
    static constexpr const char* ArchivePath = "Quorvale>Message Archiving";
    static constexpr const char* SoundsPath = "Quorvale>Sounds & Notifyers";
    static constexpr const char* ProfilePath = "Quorvale>My Profile";
    static constexpr const char* P2PPath = "Quorvale>P2P Connect";
    static constexpr const char* ServersPath = "Quorvale>Servers";
    static constexpr const char* IrcPath = "IRC Settings";
    static constexpr const char* IrcServersPath = "IRC Settings>Servers";

    TConfigFrm(TMainFrm& main, PreferencesLinks links, QWidget* parent = nullptr);
    ~TConfigFrm() override;

    // Handlers.
    void FormCreate();
    void FormShow();
    void NavMenuClick();
    // Shows the page of path and hides the others; an unknown path changes nothing.
    void ShowTab(const std::string& path);
    void ApplyClick();
    void CancelClick();
    // "Connect To IRC" and "View list..." (through the links).
    void Button6Click();
    void chat_viewlistClick();

    // The autostart entry.
    bool ISOnStartUp() const;
    void SetOnStartUp();
    void UnSetOnStartUp();

    // The installed themes, sound schemes and the list of one scheme (see the pages).
    void ListSkins();
    void LoadSoundSchemes();
    void FillSoundList(const std::string& scheme);
    void FillProfilePage();

    // Shows the window (filled afresh when it was hidden) on the page of path, with that node
    // chosen in the tree: what the main window's "My Profile" and IRC commands open.
    void showAtPage(const std::string& path);

    // The path of a tree node: its text, or its parent's text + ">" + its text.
    static std::string NodePath(const QTreeWidgetItem* node);
    // The path of the page shown ("" before the first).
    const std::string& shownPath() const { return m_shownPath; }

    TMainFrm& mainWindow() const { return m_main; }
    const PreferencesLinks& links() const { return m_links; }
    const platform::Autostart& autostart() const { return m_autostart; }

    OptionPages& options() const { return *m_options; }
    AppearancePage& appearance() const { return *m_appearance; }
    SoundsPage& sounds() const { return *m_sounds; }
    ProfilePage& profile() const { return *m_profile; }
    ArchivePage& archive() const { return *m_archive; }
    IrcServersPage& ircServers() const { return *m_ircServers; }

    // Components of the frame.
    QTreeWidget* NavMenu;
    QLabel* TitleLabel;
    QLabel* tabcap;
    QWidget* PageHolder;
    QPushButton* Apply;
    QPushButton* Cancel;
    // The pages.
    platform::Panel* GeneralTab;
    platform::Panel* AppearenceTab;
    platform::Panel* ChattingTab;
    platform::Panel* ArchiveTab;
    platform::Panel* SoundsTab;
    platform::Panel* ProfileTab;
    platform::Panel* P2PTab;
    platform::Panel* IMnetTab;
    platform::Panel* IRCsettingsTab;
    platform::Panel* IRCservertab;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PageEntry {
        const char* path;
        const char* title;
        platform::Panel* page;
    };

    void buildFrame();
    void buildNavigation();
    platform::Panel* addPage(const char* name);
    const PageEntry* findPage(const std::string& path) const;
    // What Apply writes to "Config.ini", into config.
    void writeConfigFile(platform::IniFile& config) const;
    // Why the file Apply would write could not be loaded at the next start (none: it could).
    platform::StringList checkWhatApplyWrites() const;
    void terminate();

    TMainFrm& m_main;
    QPointer<TMainFrm> m_mainAlive;
    PreferencesLinks m_links;
    platform::Autostart m_autostart;
    std::vector<PageEntry> m_pageTable;
    std::string m_shownPath;

    std::unique_ptr<OptionPages> m_options;
    std::unique_ptr<AppearancePage> m_appearance;
    std::unique_ptr<SoundsPage> m_sounds;
    std::unique_ptr<ProfilePage> m_profile;
    std::unique_ptr<ArchivePage> m_archive;
    std::unique_ptr<IrcServersPage> m_ircServers;
};

} // namespace core
