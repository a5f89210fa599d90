/*
 * Builds the preferences window by hand: a navigation tree, a title and caption, a holder with one
 * hidden panel per page, and Apply/Cancel buttons, then gives each panel to a page object that
 * owns its controls. A tree node becomes a path ("parent>child"), which m_pageTable maps to a
 * panel and a title. ShowTab shows only that panel and refreshes the profile, sounds or IRC page
 * on the way. Each show started by the program refills every page from the main window's settings.
 * Apply first writes what it would write into a scratch copy and checks it, then writes the real
 * file, autostart, profile and archive choice, and reloads the configuration.
 */
#include "core/preferences/config_frm.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/forms/close_on_escape.h"
#include "core/config/configuration.h"
#include "core/config/data_folders.h"
#include "core/main/main_frm.h"
#include "core/preferences/appearance_page.h"
#include "core/preferences/archive_page.h"
#include "core/preferences/irc_servers_page.h"
#include "core/preferences/option_pages.h"
#include "core/preferences/profile_page.h"
#include "core/preferences/sounds_page.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/widgets/panel.h"
#include "platform/window.h"

namespace core {

namespace {

// The plain look replaces the theme at once (the configuration just loaded applies it).
constexpr const char* ThemesOffMessage =
    "Themes have been de-activated: Quorvale Messenger now uses the plain look. Tick \"Enable themed windows\" to bring the theme back.";

// The tree: two roots and their children, in order.
struct NavNode {
    // NodePath joins the root text and a child text with ">", and only a result equal to a path in
    // m_pageTable makes a node show a page, so these texts and the path constants must stay in
    // step.
    const char* root;
    std::vector<const char*> children;
};

// The two "Servers" children differ only by their parent's text; NodePath keeps them apart as
// "Quorvale>Servers" and "IRC Settings>Servers".
const NavNode NavTree[] = {
    {"Quorvale",
     {"Appearence", "Chatting", "Message Archiving", "Sounds & Notifyers", "My Profile", "P2P Connect", "Servers"}},
    {"IRC Settings", {"Servers"}},
};

constexpr int NavWidth = 170;
// With NavWidth 170 the pages start at x = 8 + 170 + 10 = 188, right of the tree and a 10-pixel
// gap.
constexpr int PageLeft = 8 + NavWidth + 10;
constexpr int PageTop = 58;
// PageWidth = 580 - 188 - 8 = 384 and PageHeight = 430 - 58 - 48 = 324, which leaves the 48 pixels
// at the bottom for the footer rule and the buttons.
constexpr int PageWidth = TConfigFrm::FormWidth - PageLeft - 8;
constexpr int PageHeight = TConfigFrm::FormHeight - PageTop - 48;

} // namespace

// The autostart entry uses the user's folder unless links name one. buildFrame must run first,
// because every page object below is handed one of the panels it creates.
TConfigFrm::TConfigFrm(TMainFrm& main, PreferencesLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(main), m_mainAlive(&main), m_links(std::move(links)),
      m_autostart(m_links.autostartFolder.isEmpty() ? platform::Autostart() : platform::Autostart(m_links.autostartFolder))
{
    setObjectName(QStringLiteral("ConfigFrm"));
    CloseOnEscape(this);
    setWindowTitle(QString::fromLatin1(CaptionText));
    setFixedSize(FormWidth, FormHeight);
    buildFrame();

    const QString folder = main.programFolder();
    // m_options is made before m_ircServers, which is given m_options->IRCdeflabel to keep showing
    // the default server.
    m_options = std::make_unique<OptionPages>(OptionPages::Pages{GeneralTab, ChattingTab, P2PTab, IMnetTab, IRCsettingsTab});
    m_appearance = std::make_unique<AppearancePage>(AppearenceTab, folder);
    m_archive = std::make_unique<ArchivePage>(ArchiveTab, folder);
    // The sounds page has no player of its own: its test button plays through the main window.
    m_sounds = std::make_unique<SoundsPage>(SoundsTab, folder, [this](const std::string& file, const std::string& scheme) {
        m_main.PlaySoundFile(file, scheme);
    });
    m_profile = std::make_unique<ProfilePage>(ProfileTab, main.protocol(), main.ownProfile());
    m_ircServers = std::make_unique<IrcServersPage>(IRCservertab, folder, main.settings(), m_options->IRCdeflabel);

    // Each path here must equal the NodePath of a node built from NavTree, or choosing that node
    // shows nothing. The root "Quorvale" itself is the general page.
    m_pageTable = {
        {GeneralPath, "General Configuration", GeneralTab},
        {AppearencePath, "Look & Feel", AppearenceTab},
        {ChattingPath, "Chatting", ChattingTab},
        {ArchivePath, "Message Archiving", ArchiveTab},
        {SoundsPath, "Sounds and Notifyers", SoundsTab},
        {ProfilePath, "User Profile", ProfileTab},
        {P2PPath, "Pear-To-Pear", P2PTab},
        {ServersPath, "Messenger Servers", IMnetTab},
        {IrcPath, "Internet Relay Chat", IRCsettingsTab},
        {IrcServersPath, "IRC Chat Servers", IRCservertab},
    };

    // An unset showArchive leaves the archive page's "View archive..." button disabled.
    m_archive->setShowArchive(m_links.showArchive);
    // Button6Click also returns early without connectToIrc, so the link is checked both here and
    // at the click.
    m_options->Button6->setEnabled(bool(m_links.connectToIrc));
    connect(m_options->Button6, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button6Click(); }); });
    connect(m_options->chat_viewlist, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { chat_viewlistClick(); }); });
    // A click, or Enter on the node the keys moved to.
    connect(NavMenu, &QTreeWidget::itemClicked, this, [this] { platform::guarded([this] { NavMenuClick(); }); });
    connect(NavMenu, &QTreeWidget::itemActivated, this, [this] { platform::guarded([this] { NavMenuClick(); }); });
    connect(Apply, &QPushButton::clicked, this, [this] { platform::guarded([this] { ApplyClick(); }); });
    connect(Cancel, &QPushButton::clicked, this, [this] { platform::guarded([this] { CancelClick(); }); });

    // The IM server's answers to the profile requests of this window.
    main.protocol().handlers().add("PROFILE", [this](const TQuorvalePacket& packet) { m_profile->ProfileReceived(packet); });

    // Runs after the table and connections exist. It leaves the last node of the tree current;
    // FormShow moves the choice back to the first root on every show.
    FormCreate();
}

// m_mainAlive is a QPointer, so it becomes null once the main window is destroyed. m_main is then
// dangling and must not be touched.
TConfigFrm::~TConfigFrm()
{
    // The main window may be gone already at the end of the program.
    if (m_mainAlive)
        m_main.protocol().handlers().remove("PROFILE");
    // The controls go before the pages that handle their signals.
    m_sounds->detach();
    // Members are destroyed after this body and before the QWidget base deletes its children.
    // Without deleting the holder here, the page objects would go while their controls could still
    // send them signals.
    delete PageHolder;
    PageHolder = nullptr;
}

// Fixed pixel layout on the 580 x 430 form. The tree is 430 - 56 = 374 pixels high, ending above
// the footer rule at 388.
void TConfigFrm::buildFrame()
{
    NavMenu = new QTreeWidget(this);
    NavMenu->setObjectName(QStringLiteral("NavMenu"));
    NavMenu->setHeaderHidden(true);
    NavMenu->setGeometry(8, 8, NavWidth, FormHeight - 56);
    buildNavigation();

    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont title = TitleLabel->font();
    title.setPointSize(title.pointSize() + 4);
    title.setBold(true);
    TitleLabel->setFont(title);
    TitleLabel->setGeometry(PageLeft, 8, PageWidth, 26);

    tabcap = new QLabel(this);
    tabcap->setObjectName(QStringLiteral("tabcap"));
    tabcap->setStyleSheet(QStringLiteral("color: #555555;"));
    // One line of the system's font, above the rule.
    tabcap->setGeometry(PageLeft, 34, PageWidth, std::max(16, tabcap->fontMetrics().height()));

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(PageLeft, 52, PageWidth, 4);

    // Every page is a child of this holder, fills it, and starts hidden; ShowTab makes exactly one
    // visible.
    PageHolder = new QWidget(this);
    PageHolder->setObjectName(QStringLiteral("PageHolder"));
    PageHolder->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    GeneralTab = addPage("GeneralTab");
    AppearenceTab = addPage("AppearenceTab");
    ChattingTab = addPage("ChattingTab");
    ArchiveTab = addPage("ArchiveTab");
    SoundsTab = addPage("SoundsTab");
    ProfileTab = addPage("ProfileTab");
    P2PTab = addPage("P2PTab");
    IMnetTab = addPage("IMnetTab");
    IRCsettingsTab = addPage("IRCsettingsTab");
    IRCservertab = addPage("IRCservertab");

    auto* footer = new QFrame(this);
    footer->setFrameShape(QFrame::HLine);
    footer->setFrameShadow(QFrame::Sunken);
    footer->setGeometry(8, FormHeight - 42, FormWidth - 16, 4);
    Apply = new QPushButton(QStringLiteral("Apply"), this);
    Apply->setObjectName(QStringLiteral("Apply"));
    // Apply sits at x = 580 - 192 = 388 and Cancel at 580 - 96 = 484, 88 pixels wide with 8
    // between them. As the default button, Apply is what Enter presses.
    Apply->setGeometry(FormWidth - 2 * (88 + 8), FormHeight - 32, 88, 24);
    Apply->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(FormWidth - (88 + 8), FormHeight - 32, 88, 24);
}

// Items are created in NavTree order, which is the order FormCreate and showAtPage walk. Roots are
// expanded so every page node is visible.
void TConfigFrm::buildNavigation()
{
    for (const NavNode& node : NavTree) {
        auto* root = new QTreeWidgetItem(NavMenu, {QString::fromLatin1(node.root)});
        for (const char* child : node.children)
            new QTreeWidgetItem(root, {QString::fromLatin1(child)});
        root->setExpanded(true);
    }
}

platform::Panel* TConfigFrm::addPage(const char* name)
{
    // Parented to PageHolder, so deleting the holder in the destructor frees every page.
    auto* page = new platform::Panel(PageHolder);
    page->setObjectName(QString::fromLatin1(name));
    page->setBevelOuter(platform::Panel::Bevel::None);
    page->setAlign(platform::Align::Client);
    page->hide();
    return page;
}

// Only one parent level is used, which covers the two-level tree. Example: the child "Servers"
// under "IRC Settings" gives "IRC Settings>Servers"; a null node gives "".
std::string TConfigFrm::NodePath(const QTreeWidgetItem* node)
{
    if (!node)
        return {};
    const std::string text = platform::ToUtf8(node->text(0));
    if (const QTreeWidgetItem* parent = node->parent())
        return platform::ToUtf8(parent->text(0)) + ">" + text;
    return text;
}

// Exact, case-sensitive match by linear scan. The returned pointer points into m_pageTable, which
// is filled once in the constructor and not changed afterwards.
const TConfigFrm::PageEntry* TConfigFrm::findPage(const std::string& path) const
{
    for (const PageEntry& entry : m_pageTable) {
        if (path == entry.path)
            return &entry;
    }
    return nullptr;
}

void TConfigFrm::FormCreate()
{
    // Every node is selected once; the last stays selected.
    QTreeWidgetItemIterator it(NavMenu);
    for (; *it; ++it)
        NavMenu->setCurrentItem(*it);
}

// Spontaneous show events come from the window system, for example restoring a minimized window.
// Those do not refill the pages, so edits not yet applied survive them.
void TConfigFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        platform::guarded([this] { FormShow(); });
}

// Each show resets the profile page's visited flag, so Apply only sends profile changes made since
// this show.
void TConfigFrm::FormShow()
{
    Settings& s = m_main.settings();
    m_profile->rebuildKeys();
    m_profile->clearVisited();
    // ShowTab sets the title but not the caption, so the caption is set below by hand.
    ShowTab(GeneralPath);
    // The tree shows the page shown.
    NavMenu->setCurrentItem(NavMenu->topLevelItem(0));
    tabcap->setText(QString::fromLatin1(GeneralPath));
    m_options->is_Startup->setChecked(ISOnStartUp());
    m_profile->setConnected(m_main.IMclient().Active());
    // The theme box's items (ListSkins), the theme and Themed.
    m_appearance->fill(s);
    m_options->fill(s, m_main.programFolder());
    m_sounds->fill(s);
    m_ircServers->fill();
    // Filled last. Its fill disables the archive page when no user has signed in yet.
    m_archive->fill(s.profile);
}

// Brought to front first: if that shows a hidden window, the refill resets it to the general page
// before the wanted node is chosen below. An unknown path leaves the window on the page it had.
void TConfigFrm::showAtPage(const std::string& path)
{
    platform::BringToFront(*this);
    for (QTreeWidgetItemIterator it(NavMenu); *it; ++it) {
        if (NodePath(*it) == path) {
            NavMenu->setCurrentItem(*it);
            NavMenuClick();
            return;
        }
    }
}

// The caption shows the node's path even when ShowTab knows no page for it.
void TConfigFrm::NavMenuClick()
{
    QTreeWidgetItem* node = NavMenu->currentItem();
    if (!node)
        return;
    const std::string path = NodePath(node);
    ShowTab(path);
    tabcap->setText(platform::FromUtf8(path));
}

// Visibility is decided by comparing the address of each entry with the one found, so exactly one
// panel is shown.
void TConfigFrm::ShowTab(const std::string& path)
{
    const PageEntry* wanted = findPage(path);
    if (!wanted)
        return;
    for (const PageEntry& entry : m_pageTable)
        entry.page->setVisible(&entry == wanted);
    TitleLabel->setText(QString::fromLatin1(wanted->title));
    m_shownPath = path;
    // Some pages refresh on every visit: the profile page for the main window's current user, the
    // sounds page rereads its schemes, and the IRC page copies the default server from the servers
    // page.
    if (path == ProfilePath) {
        m_profile->showPage(m_main.UserId);
    } else if (path == SoundsPath) {
        m_sounds->LoadSoundSchemes();
        m_sounds->FillSoundList(m_sounds->schemeText());
    } else if (path == IrcPath) {
        // The label shows the combo box's current text, so a default chosen but not applied is
        // already shown here.
        m_options->IRCdeflabel->setText(m_ircServers->IRCserver->currentText());
    }
}

// Check runs on a copy, so a rejected Apply leaves the real file untouched. The scratch folder is
// removed when it goes out of scope.
platform::StringList TConfigFrm::checkWhatApplyWrites() const
{
    // The file as Apply would leave it, written to a scratch copy and read back the way the
    // next start reads it.
    const QString configPath = platform::JoinPath(m_main.programFolder(), QStringLiteral("Config.ini"));
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw platform::EFCreateError("Cannot create file \"" + platform::ToUtf8(scratch.path()) + "\". " +
                                      platform::ToUtf8(scratch.errorString()));
    const QString copy = scratch.filePath(QStringLiteral("Config.ini"));
    // With no Config.ini yet, the check runs on a file holding only what writeConfigFile writes.
    if (QFileInfo::exists(configPath) && !QFile::copy(configPath, copy))
        throw platform::EFOpenError("Cannot open file \"" + platform::ToUtf8(configPath) + "\".");
    // Declared after scratch, so the file object is destroyed before the folder holding it is
    // removed.
    platform::IniFile config(copy);
    writeConfigFile(config);
    platform::StringList errors = CheckRequiredSettings(config);
    for (const std::string& error : CheckOptionalLists(config, m_main.programFolder()))
        errors.add(error);
    return errors;
}

void TConfigFrm::ApplyClick()
{
    // Nothing is written that the next start could not load: the user is told why and the
    // window stays open for the change.
    const platform::StringList problems = checkWhatApplyWrites();
    if (!problems.empty()) {
        ShowConfigurationErrors(problems, this);
        return;
    }
    // Order of writes: autostart, Config.ini, the profile (only if its page was visited), the
    // archive choice, then the reload from the written file.
    if (m_options->is_Startup->isChecked())
        SetOnStartUp();
    else
        UnSetOnStartUp();
    // The real file is opened with owner-only access, unlike the scratch copy.
    platform::IniFile config(platform::JoinPath(m_main.programFolder(), QStringLiteral("Config.ini")),
                             platform::IniFile::Access::OwnerOnly);
    writeConfigFile(config);
    if (m_profile->visited())
        m_profile->sendChanges(m_main.UserId);
    m_archive->write(m_main.settings().profile);
    // Clearing the visited flag keeps a second Apply in the same show from sending the profile
    // again.
    m_profile->clearVisited();

    // The reload may reskin the login window, show messages parented to this window, or end the
    // application through these callbacks.
    ConfigurationCallbacks callbacks;
    callbacks.loginForm = m_links.loginForm;
    callbacks.messageBox = [this](const std::string& text) { platform::ShowMessage(text, this); };
    callbacks.terminate = [this] { terminate(); };
    const platform::StringList errors = LoadConfiguration(m_main, callbacks);
    Settings& s = m_main.settings();
    // Before anyone has signed in there is no user whose settings could be read.
    if (!s.profile.user.empty())
        LoadProfileSettings(m_main.programFolder(), s.profile.user, s.profile,
                            [this](const std::string& text) { m_main.debugLog(text); });
    // Only a file changed by someone else since the check can still hold errors here: they are
    // shown, and the window stays open.
    if (!errors.empty()) {
        ShowConfigurationErrors(errors, this);
        return;
    }
    m_main.PointAtPrimaryServer();
    // The notice appears only when themes were on when the window was shown and are off now.
    if (!m_appearance->Themed->isChecked() && m_appearance->themesOnAtShow())
        platform::ShowMessage(ThemesOffMessage, this);
    m_main.protocol().SendAgent();
    hide();
}

// Both the check and Apply call this one function, so what is checked is what gets written.
void TConfigFrm::writeConfigFile(platform::IniFile& config) const
{
    m_options->writeGeneral(config);
    m_appearance->write(config);
    m_options->writeServers(config);
    m_options->writeIrc(config, m_ircServers->defaultServerText());
    m_options->writePeerToPeer(config);
    m_options->writeChatting(config);
    m_sounds->write(config);
}

// Uses what the page shows, not the applied settings.
void TConfigFrm::Button6Click()
{
    if (!m_links.connectToIrc)
        return;
    // What the page shows, applied or not.
    PreferencesLinks::IrcTarget target;
    // Starts from the applied settings and replaces them with the entry of the default server's
    // text if that entry has at least two fields.
    m_ircServers->chosenServer(target.host, target.port, target.password);
    target.nick = platform::ToUtf8(m_options->IRCnickname1->text());
    m_links.connectToIrc(target);
}

void TConfigFrm::chat_viewlistClick()
{
    if (m_links.showBlockedContacts)
        m_links.showBlockedContacts();
}

// No delete-on-close is set here, so closing hides the window. The next show refills the pages and
// drops the edits.
void TConfigFrm::CancelClick()
{
    close();
}

// Falls back to quitting the event loop when no terminate link was given.
void TConfigFrm::terminate()
{
    if (m_links.terminate)
        m_links.terminate();
    else
        QCoreApplication::quit();
}

bool TConfigFrm::ISOnStartUp() const
{
    return m_autostart.isEnabled();
}

// With no programFile link, the entry runs this executable's own path.
void TConfigFrm::SetOnStartUp()
{
    // An entry that cannot be written leaves the option as it was.
    m_autostart.enable(m_links.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_links.programFile);
}

void TConfigFrm::UnSetOnStartUp()
{
    m_autostart.disable();
}

// These four forward to the page objects that own the controls.
void TConfigFrm::ListSkins()
{
    m_appearance->ListSkins();
}

void TConfigFrm::LoadSoundSchemes()
{
    m_sounds->LoadSoundSchemes();
}

void TConfigFrm::FillSoundList(const std::string& scheme)
{
    m_sounds->FillSoundList(scheme);
}

void TConfigFrm::FillProfilePage()
{
    m_profile->FillProfilePage();
}

} // namespace core
