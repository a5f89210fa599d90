// The preferences window's frame: its tree and pages, filling the controls on show, Apply
// (Config.ini, the autostart entry, reloading into the main window, the error and theme
// messages, the AGENT line) and Cancel.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/preferences/appearance_page.h"
#include "core/preferences/irc_servers_page.h"
#include "core/preferences/option_pages.h"
#include "core/preferences/sounds_page.h"
#include "platform/server_socket.h"
#include "platform/widgets/panel.h"
#include "platform/window.h"
#include "preferences_fixture.h"
#include "support/closed_port.h"

using core::TConfigFrm;
using prefstest::PreferencesTest;

namespace {

// One row per navigation node: the path as NodePath renders it (parent and child joined by ">"),
// the title ShowTab puts in TitleLabel, and the object name of that node's Panel.
struct PageCase {
    const char* path;
    const char* title;
    const char* page;
};

// Listed in tree order, each top-level node followed by its children, so a parent-before-children
// walk of NavMenu must produce exactly these paths.
const PageCase Pages[] = {
    {"Quorvale", "General Configuration", "GeneralTab"},
    {"Quorvale>Appearence", "Look & Feel", "AppearenceTab"},
    {"Quorvale>Chatting", "Chatting", "ChattingTab"},
    {"Quorvale>Message Archiving", "Message Archiving", "ArchiveTab"},
    {"Quorvale>Sounds & Notifyers", "Sounds and Notifyers", "SoundsTab"},
    {"Quorvale>My Profile", "User Profile", "ProfileTab"},
    {"Quorvale>P2P Connect", "Pear-To-Pear", "P2PTab"},
    {"Quorvale>Servers", "Messenger Servers", "IMnetTab"},
    {"IRC Settings", "Internet Relay Chat", "IRCsettingsTab"},
    {"IRC Settings>Servers", "IRC Chat Servers", "IRCservertab"},
};

// Collects, in table order, the object names of the Panels that exist and are not hidden. Tests
// expect exactly one name back, which shows that selecting a page also hides every other one. A
// Panel the form lacks is skipped, so its absence shows up as a mismatch rather than a crash.
std::vector<std::string> visiblePages(const TConfigFrm& form)
{
    // isHidden reads each widget's own hidden flag, so this also works before the form itself is
    // shown.
    std::vector<std::string> out;
    for (const PageCase& c : Pages) {
        const auto* page = form.findChild<platform::Panel*>(c.page);
        if (page && !page->isHidden())
            out.push_back(c.page);
    }
    return out;
}

} // namespace

// Checks the tree and the object names together, because later tests find controls only by these
// names.
TEST_F(PreferencesTest, TheTreeHoldsEveryPageInOrderAndTheLastNodeStaysSelected)
{
    EXPECT_EQ(form->windowTitle(), "Quorvale Messenger - Preferences");
    std::vector<std::string> paths;
    // QTreeWidgetItemIterator visits a parent before its children, which matches the order of
    // Pages.
    for (QTreeWidgetItemIterator it(form->NavMenu); *it; ++it)
        paths.push_back(TConfigFrm::NodePath(*it));
    std::vector<std::string> expected;
    for (const PageCase& c : Pages)
        expected.push_back(c.path);
    EXPECT_EQ(paths, expected);
    // Building the tree leaves its last node current. A later show still opens the first page, as
    // the filling test below shows.
    EXPECT_EQ(TConfigFrm::NodePath(form->NavMenu->currentItem()), "IRC Settings>Servers");
    // Every name must resolve to a QWidget child: child<T>() and findChild in the other tests look
    // controls up this way, so renaming one breaks them.
    for (const char* name :
         {"NavMenu", "PageHolder", "TitleLabel", "tabcap", "Apply", "Cancel", "is_Startup", "is_OnTop", "Themed", "Theme",
          "EnvList", "RemoveSKinBtn", "chat_highlighturl", "chat_notifywriting", "chat_notifyclosewin",
          "chat_allowemoticons", "chat_emoscheme", "chat_blocknonlist", "chat_blocklist", "chat_viewlist",
          "CheckSaveConv", "UncheckSaveConv", "Button1", "Button2", "EnableSounds", "SoundScheme", "SoundList",
          "SoundFile", "Button8", "Button9", "Button10", "Button11", "Button12", "ProfileTabber", "GettingInfo",
          "ConnectedLBL", "AllowAcceptP2P", "AllowMakeP2P", "Button3", "P2PPortsGroup", "P2PPorts", "host1", "port1",
          "host2", "port2", "IRCname", "IRCemail", "IRCnickname1", "IRCnickname2", "IRCdeflabel", "Button6",
          "IRCserver", "IRCserversLIST", "IRCservPanel", "IRCServerF", "IRCaddrF", "IRCportF", "IRCpwdF", "Button4",
          "Button5", "Button7"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(PreferencesTest, ShowTabShowsOnePageWithItsTitleAndIgnoresUnknownPaths)
{
    // Shown first so that each ShowTab call acts on a live window.
    form->show();
    for (const PageCase& c : Pages) {
        form->ShowTab(c.path);
        // Exactly one page is shown for each node, and its title comes from the same row.
        EXPECT_EQ(visiblePages(*form), std::vector<std::string>{c.page}) << c.path;
        EXPECT_EQ(form->TitleLabel->text().toStdString(), c.title);
        // An unknown path (paths are compared exactly) leaves the page as it is.
        for (const char* unknown : {"Quorvale>Nothing", "quorvale", "Servers", ""}) {
            // None of these match: paths are whole and case-sensitive, so a bare child name
            // ("Servers") or a different case ("quorvale") is ignored as well.
            form->ShowTab(unknown);
            EXPECT_EQ(visiblePages(*form), std::vector<std::string>{c.page}) << unknown;
        }
    }
}

TEST_F(PreferencesTest, ClickingANodeShowsItsPageAndItsPath)
{
    form->show();
    // Top-level item 1 is "IRC Settings", and its child 0 is "IRC Settings>Servers". NavMenuClick
    // takes no argument and reads the current item, so setCurrentItem must come first.
    QTreeWidgetItem* irc = form->NavMenu->topLevelItem(1);
    form->NavMenu->setCurrentItem(irc->child(0));
    form->NavMenuClick();
    EXPECT_EQ(visiblePages(*form), std::vector<std::string>{"IRCservertab"});
    // tabcap shows the node path, while TitleLabel shows the page title.
    EXPECT_EQ(form->tabcap->text().toStdString(), "IRC Settings>Servers");
    // Child 1 of the first node is the Chatting page; child 0 would be Appearence, by the order of
    // Pages.
    form->NavMenu->setCurrentItem(form->NavMenu->topLevelItem(0)->child(1));
    form->NavMenuClick();
    EXPECT_EQ(visiblePages(*form), std::vector<std::string>{"ChattingTab"});
    EXPECT_EQ(form->tabcap->text().toStdString(), "Quorvale>Chatting");
}

TEST_F(PreferencesTest, OpeningAtAPageShowsThatPageAndItsNode)
{
    // Shows the window and selects the node in one call; on this first show the controls are
    // filled from the settings.
    form->showAtPage(TConfigFrm::IrcPath);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(visiblePages(*form), std::vector<std::string>{"IRCsettingsTab"});
    EXPECT_EQ(TConfigFrm::NodePath(form->NavMenu->currentItem()), "IRC Settings");
    EXPECT_EQ(form->tabcap->text(), "IRC Settings");
    // The IRC page's default-server label is filled from the loaded settings on this first show.
    EXPECT_EQ(form->options().IRCdeflabel->text(), "Libera");
    // Already shown: the page changes, the edits stay.
    form->options().IRCname->setText("Typed");
    // On an already visible window only the page changes: the controls are not refilled, so the
    // unapplied text survives.
    form->showAtPage(TConfigFrm::ServersPath);
    EXPECT_EQ(visiblePages(*form), std::vector<std::string>{"IMnetTab"});
    EXPECT_EQ(form->options().IRCname->text(), "Typed");
}

TEST_F(PreferencesTest, ShowingFillsEveryControlFromTheSettingsOnTheFirstPage)
{
    // Selecting a page before the first show has no lasting effect: show returns to the first
    // page.
    form->ShowTab("Quorvale>Servers");
    form->show();
    EXPECT_EQ(visiblePages(*form), std::vector<std::string>{"GeneralTab"});
    EXPECT_EQ(form->TitleLabel->text(), "General Configuration");

    // Expected state of each check box, as filled from the fixture's settings.
    struct Check {
        const char* name;
        bool ticked;
    };
    for (const Check& c : {Check{"is_Startup", false}, Check{"is_OnTop", false}, Check{"Themed", true},
                           Check{"chat_highlighturl", true}, Check{"chat_notifywriting", false},
                           Check{"chat_notifyclosewin", true}, Check{"chat_allowemoticons", true},
                           Check{"chat_blocknonlist", true}, Check{"chat_blocklist", false}, Check{"EnableSounds", true},
                           Check{"AllowAcceptP2P", false}, Check{"AllowMakeP2P", true}})
        EXPECT_EQ(child<QCheckBox>(c.name)->isChecked(), c.ticked) << c.name;

    struct Text {
        const char* name;
        const char* text;
    };
    // P2PPorts holds the port list as one space-separated line.
    for (const Text& t : {Text{"host1", "im.example.com"}, Text{"port1", "5023"}, Text{"host2", "im2.example.com"},
                          Text{"port2", "5024"}, Text{"P2PPorts", "60423 60424"}, Text{"IRCname", "Alice Liddell"},
                          Text{"IRCemail", "alice@example.com"}, Text{"IRCnickname1", "alice"},
                          Text{"IRCnickname2", "alice_"}})
        EXPECT_EQ(child<QLineEdit>(t.name)->text().toStdString(), t.text) << t.name;
    for (const Text& t : {Text{"Theme", "Default"}, Text{"EnvList", "Classic"}, Text{"chat_emoscheme", "default"},
                          Text{"SoundScheme", "Default"}, Text{"IRCserver", "Libera"}})
        EXPECT_EQ(child<QComboBox>(t.name)->currentText().toStdString(), t.text) << t.name;
    EXPECT_EQ(child<QLabel>("IRCdeflabel")->text(), "Libera");

    // Only emoticon packs with a list can be chosen.
    QStringList packs;
    // Reads every item of the box, not just the current one, so an extra pack in the list would
    // fail the comparison.
    for (int i = 0; i < form->options().chat_emoscheme->count(); ++i)
        packs << form->options().chat_emoscheme->itemText(i);
    EXPECT_EQ(packs, (QStringList{"Big", "default"}));
    // The chat looks are the folders of "Environments".
    EXPECT_EQ(child<QComboBox>("EnvList")->count(), 2);
    // Not connected: the profile page says so. No user: the archive page is off.
    EXPECT_FALSE(child<QLabel>("ConnectedLBL")->isHidden());
    // The archive radio buttons depend on a user: without one, saving is disabled and "don't save"
    // stays selected.
    EXPECT_FALSE(child<QRadioButton>("CheckSaveConv")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("UncheckSaveConv")->isChecked());
    // The port list is hidden until "Advanced..." is pressed, and hidden again by a second press.
    EXPECT_TRUE(child<QGroupBox>("P2PPortsGroup")->isHidden());
    // Button3 is the "Advanced..." toggle; each press flips the group's hidden flag.
    form->options().Button3->click();
    EXPECT_FALSE(form->options().P2PPortsGroup->isHidden());
    form->options().Button3->click();
    EXPECT_TRUE(form->options().P2PPortsGroup->isHidden());
}

TEST_F(PreferencesTest, ApplyWritesEveryKeyAndReloadsTheMainWindow)
{
    // All edits below go to a shown window, so Apply acts on filled controls; keys not edited must
    // keep their filled values.
    form->show();
    form->options().is_OnTop->setChecked(true);
    form->options().host1->setText("chat.example.org");
    form->options().port1->setText("6000");
    // An empty secondary host is accepted and written as an empty value (see SecondaryHost below).
    form->options().host2->setText("");
    form->options().port2->setText("6001");
    // The name mixes non-ASCII characters with one written as \U, which QString holds as a
    // surrogate pair. This checks the round trip through Config.ini, both as a QString and as raw
    // bytes.
    form->options().IRCname->setText(QString::fromUtf8("Zo\u00eb \u0396\u03c9\u03ae \u4f50\u4f0a \U0001F600"));
    form->options().IRCnickname1->setText("zoe");
    form->options().chat_highlighturl->setChecked(false);
    form->options().chat_notifywriting->setChecked(true);
    form->options().chat_blocklist->setChecked(true);
    form->options().chat_emoscheme->setCurrentText("Big");
    form->options().AllowMakeP2P->setChecked(false);
    form->options().P2PPorts->setText("7000 7001");
    // Theme and EnvList are editable boxes: the typed text is what Apply writes and the reload
    // uses, even when it is not one of the items.
    form->appearance().Theme->setEditText("Blue");
    form->appearance().EnvList->setEditText("Modern");
    // On valid input, Apply writes Config.ini, reloads the main window and hides the form; the
    // checks below cover each of these.
    form->ApplyClick();

    struct Key {
        const char* section;
        const char* key;
        const char* value;
    };
    // Both spellings of the IRC section appear because the window writes keys under both; the
    // count check further down shows they end up in one section. Unedited boxes such as Accept or
    // AllowEmoticons keep their filled values.
    const Key keys[] = {
        {"General", "StayOnTop", "1"},         {"Appearence", "Themed", "1"},
        {"Appearence", "Theme", "Blue"},        {"Appearence", "Environment", "Modern"},
        {"ImServers", "PrimaryHost", "chat.example.org"}, {"ImServers", "SecondaryHost", ""},
        {"ImServers", "PrimaryPort", "6000"},   {"ImServers", "SecondaryPort", "6001"},
        {"IRCsettings", "RealName", "Zo\xc3\xab \xce\x96\xcf\x89\xce\xae \xe4\xbd\x90\xe4\xbc\x8a \xf0\x9f\x98\x80"},  {"IRCsettings", "EmailAddress", "alice@example.com"},
        {"IrcSettings", "Nickname1", "zoe"},    {"IrcSettings", "Nickname2", "alice_"},
        {"IrcSettings", "DefaultServer", "Libera"}, {"PearToPear", "Accept", "0"},
        {"PearToPear", "Connect", "0"},         {"PearToPear", "Ports", "7000 7001"},
        {"Chatting", "HighlightURL", "0"},      {"Chatting", "EmScheme", "Big"},
        {"Chatting", "AllowEmoticons", "1"},    {"Chatting", "NotifyMessage", "1"},
        {"Chatting", "NotifyClose", "1"},       {"Chatting", "BlockNotInList", "1"},
        {"Chatting", "BlockFromList", "1"},     {"Sounds", "Enabled", "1"},
        {"Sounds", "Scheme", "Default"},
        // Keys the window never writes keep their lines.
        {"IrcSettings", "ColorScheme", "irc\\colors.txt"}, {"AutoLogin", "Username", "alice"},
        {"IRCservers", "OFTC", "irc.oftc.net|6697||"},
    };
    // config() reads the file back after Apply, so these checks cover what was written, not what
    // the controls show.
    for (const Key& k : keys)
        EXPECT_EQ(config(k.section, k.key), k.value) << k.section << " " << k.key;
    // The file holds the name as UTF-8 bytes.
    EXPECT_TRUE(folder.read("Config.ini").contains(
        "RealName=Zo\xc3\xab \xce\x96\xcf\x89\xce\xae \xe4\xbd\x90\xe4\xbc\x8a \xf0\x9f\x98\x80\r\n"));
    // The keys of [IrcSettings] stay in their one section.
    EXPECT_EQ(folder.read("Config.ini").count("[IRCsettings]") + folder.read("Config.ini").count("[IrcSettings]"), 1);

    // The main window's settings show the reloaded file, not the form's controls.
    const core::Settings& s = main.settings();
    EXPECT_TRUE(s.stayOnTop);
    EXPECT_EQ(s.themeName, "Blue");
    EXPECT_EQ(s.primaryHost, "chat.example.org");
    EXPECT_EQ(s.primaryPort, 6000);
    EXPECT_EQ(s.emoticonPack, "Big");
    // The emoticon list is the one-line list of the chosen "Big" pack, loaded during the reload.
    EXPECT_EQ(s.emoticons.lines(), std::vector<std::string>{":) big.gif"});
    EXPECT_EQ(s.chatEnvironment.name, "Modern");
    EXPECT_FALSE(s.p2pConnect);
    EXPECT_EQ(main.protocol().Capabilities.f2, 0);
    // On success the form hides itself; no link callbacks ran and no message box was shown.
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(calls, std::vector<std::string>{});
    EXPECT_EQ(script.asked().size(), 0u);
}

TEST_F(PreferencesTest, ApplyStartsTheListenerOnTheFirstPortThatOpens)
{
    // Holds a port open so that the form's attempt to listen on it fails.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const int freePort = testsupport::reservedPort();
    // The main window's debug log goes to this console, so the listener's startup line can be
    // checked.
    QTextEdit console;
    main.setDebugLog(&console);

    form->show();
    form->options().AllowAcceptP2P->setChecked(true);
    // "abc" is not a number and the held port cannot be bound; the listener must fall through both
    // and settle on freePort.
    form->options().P2PPorts->setText(QString("abc %1 %2").arg(taken.serverPort()).arg(freePort));
    form->ApplyClick();
    ASSERT_TRUE(main.P2Pserver().Active());
    EXPECT_EQ(main.P2Pserver().Port(), freePort);
    EXPECT_EQ(main.protocol().Capabilities.f1, 1);
    // indexOf returns -1 when the text is absent, so this checks that the announcement line
    // appears somewhere in the log.
    EXPECT_NE(console.toPlainText().indexOf(QString("*** Pear-To-Pear server started and listening on port %1").arg(freePort)), -1);

    // Applying again reopens it; turning accepting off closes it.
    form->show();
    form->ApplyClick();
    EXPECT_TRUE(main.P2Pserver().Active());
    form->show();
    form->options().AllowAcceptP2P->setChecked(false);
    form->ApplyClick();
    // Unticking accepting and applying closes the listener.
    EXPECT_FALSE(main.P2Pserver().Active());
}

// name labels the instantiated test; edit spoils the shown form before Apply; error is the
// expected start of the second message box's text.
struct UnloadableCase {
    const char* name;
    std::function<void(core::TConfigFrm&)> edit;
    const char* error; // the start of the second message
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.name; }

class PreferencesUnloadable : public PreferencesTest, public ::testing::WithParamInterface<UnloadableCase> {};

// Apply never writes what the next start could not load: it says why and the window stays
// open, with the edits, for the user to mend them. Nothing is written or reloaded.
TEST_P(PreferencesUnloadable, ApplyShowsWhyAndWritesNothing)
{
    const UnloadableCase& c = GetParam();
    // Adds a hand-written server entry with an empty port field, which the
    // DefaultServerWithoutPort case selects. load() rereads the file so that the form lists it.
    folder.write("Config.ini", QByteArray(prefstest::SeedConfig)
                                   .replace("OFTC=irc.oftc.net|6697||\r\n",
                                            "OFTC=irc.oftc.net|6697||\r\nHandMade=irc.example.net||x|\r\n"));
    load();
    // Snapshot to prove afterwards that Apply wrote nothing.
    const QByteArray before = folder.read("Config.ini");
    form->show();
    c.edit(*form);
    // Two answers are queued, one for each message box a failed Apply shows.
    script.ok().ok();
    // Clicks the real button, so the failure path is reached through the button's connection
    // rather than by calling ApplyClick.
    QTest::mouseClick(form->Apply, Qt::LeftButton);

    const std::vector<std::string> questions = asked();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "message:You have errors in your configuration file");
    // rfind(prefix, 0) == 0 is a starts-with test, since each message continues past the quoted
    // start.
    EXPECT_EQ(questions[1].rfind(std::string("message:") + c.error, 0), 0u) << questions[1];
    EXPECT_EQ(folder.read("Config.ini"), before);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(calls, std::vector<std::string>{});
    // 5023 and "Classic" are the seeded values, so the main window was not reloaded.
    EXPECT_EQ(main.settings().primaryPort, 5023);
    EXPECT_EQ(main.settings().environmentName, "Classic");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesUnloadable,
    ::testing::Values(
        // A port typed as text would read back as 0.
        UnloadableCase{"PortAsText", [](core::TConfigFrm& f) { f.options().port1->setText("five"); },
                       "You must speciy a primary port"},
        UnloadableCase{"NoEnvironment", [](core::TConfigFrm& f) { f.appearance().EnvList->setEditText(""); },
                       "No default environment selected"},
        // Values are read back trimmed.
        UnloadableCase{"BlankHost", [](core::TConfigFrm& f) { f.options().host1->setText("   "); },
                       "You must specify a primary host"},
        UnloadableCase{"TwoErrors",
                       [](core::TConfigFrm& f) {
                           // With two problems, both appear in one message joined by a newline,
                           // the theme error first.
                           f.appearance().Theme->setEditText("");
                           f.options().port1->setText("");
                       },
                       "No theme selected. Please check your configuration file\nYou must speciy a primary port"},
        UnloadableCase{"SchemeWithoutList",
                       [](core::TConfigFrm& f) { f.sounds().SoundScheme->setEditText("Unfinished"); },
                       "Cannot open file"},
        // The box offers the packs with a list; this one lost its list while the window was open.
        UnloadableCase{"PackWithoutList",
                       [](core::TConfigFrm& f) {
                           // The list file is removed after the box was filled, so "Big" is still
                           // offered, and the ASSERT confirms it is selected. Only Apply's check
                           // can catch this.
                           ASSERT_TRUE(QFile::remove(QDir(f.mainWindow().programFolder()).filePath("Emoticons/Big/emoticons.txt")));
                           f.options().chat_emoscheme->setCurrentText("Big");
                           ASSERT_EQ(f.options().chat_emoscheme->currentText(), "Big");
                       },
                       "Cannot open file"},
        // A default IRC server whose entry has no port.
        UnloadableCase{"DefaultServerWithoutPort",
                       [](core::TConfigFrm& f) {
                           // IRCserverChange is called by hand after the text is typed. It accepts
                           // this entry, but its empty port field fails Apply's integer check,
                           // which quotes the empty text.
                           f.ircServers().IRCserver->setEditText("HandMade");
                           f.ircServers().IRCserverChange();
                       },
                       "'' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<UnloadableCase>& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, TurningThemesOffIsAnnouncedOnce)
{
    // The themed window at the top of the work area, as a user drags it there.
    const QRect area = platform::WorkArea(&main);
    // Puts the frameless window flush with the top-left of the work area, where an added frame
    // would push the title bar off screen unless the window is moved.
    main.setGeometry(area.left(), area.top(), 350, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Theming must be on at the start, or the announcement could not be triggered.
    ASSERT_TRUE(main.themed());
    const QSize before = main.size();
    form->show();
    form->appearance().Themed->setChecked(false);
    // Clicks through the real button, with one message box expected.
    QTest::mouseClick(form->Apply, Qt::LeftButton);
    // The message says what happened: the look changed at once.
    EXPECT_EQ(asked(), std::vector<std::string>{"message:Themes have been de-activated: Quorvale Messenger now uses the "
                                                "plain look. Tick \"Enable themed windows\" to bring the theme back."});
    EXPECT_EQ(config("Appearence", "Themed"), "0");
    EXPECT_FALSE(main.settings().themed);
    EXPECT_FALSE(main.themed());
    EXPECT_FALSE(main.windowFlags() & Qt::FramelessWindowHint);
    // The frame put around the window keeps its title bar on screen, the window its size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_GE(main.frameGeometry().top(), area.top());
    EXPECT_GE(main.frameGeometry().left(), area.left());
    // Only the frame's position is adjusted: the client size stays as before.
    EXPECT_EQ(main.size(), before);
    form->show();
    // The box is refilled from the applied settings, so it stays unticked.
    EXPECT_FALSE(form->appearance().Themed->isChecked());
    // Applying again with themes already off shows no second message: the count stays at one.
    form->ApplyClick();
    EXPECT_EQ(script.asked().size(), 1u);
    // Turning them on says nothing either.
    form->show();
    form->appearance().Themed->setChecked(true);
    form->ApplyClick();
    EXPECT_EQ(script.asked().size(), 1u);
}

TEST_F(PreferencesTest, StartingWithTheSessionFollowsTheBoxAndTheEntryOnDisk)
{
    // The autostart entry lives under the fixture's temporary folder, in an "autostart" subfolder.
    const QString entry = autostartDir.filePath("autostart/quorvale.desktop");
    form->show();
    EXPECT_FALSE(form->options().is_Startup->isChecked());
    form->options().is_Startup->setChecked(true);
    form->ApplyClick();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry starts the program with -silent.
    EXPECT_NE(file.readAll().indexOf("Exec=\"/usr/bin/quorvale\" -silent\n"), -1);
    file.close();
    // ISOnStartUp reports whether the entry exists on disk, true right after writing it.
    EXPECT_TRUE(form->ISOnStartUp());
    form->show();
    // show fills the box from the entry on disk.
    EXPECT_TRUE(form->options().is_Startup->isChecked());
    form->options().is_Startup->setChecked(false);
    form->ApplyClick();
    // Unticking and applying removes the file, not just its content.
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(form->ISOnStartUp());
}

TEST_F(PreferencesTest, CancelHidesWithoutWritingAndTheNextShowForgetsTheEdits)
{
    // Snapshot of the file, for comparison after Cancel.
    const QByteArray before = folder.read("Config.ini");
    form->show();
    form->options().host1->setText("elsewhere");
    form->options().is_Startup->setChecked(true);
    // Cancel neither writes Config.ini nor creates the autostart entry, even though the box was
    // ticked.
    form->Cancel->click();
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(folder.read("Config.ini"), before);
    EXPECT_FALSE(form->ISOnStartUp());
    // The next show refills from the settings, which drops the unapplied host and startup edits.
    form->show();
    EXPECT_EQ(form->options().host1->text(), "im.example.com");
    EXPECT_FALSE(form->options().is_Startup->isChecked());
}

TEST_F(PreferencesTest, TheButtonsOfOtherWindowsUseTheirLinksOrAreOff)
{
    form->show();
    // The fixture's links record "blocked" when the block list is opened.
    form->options().chat_viewlist->click();
    EXPECT_EQ(calls, std::vector<std::string>{"blocked"});
    // No archive viewer and no IRC connection were given.
    EXPECT_FALSE(child<QPushButton>("Button1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Button6")->isEnabled());

    // A copy of the fixture's links with the archive and IRC callbacks added; the second form
    // shares the same main window.
    core::PreferencesLinks more = links;
    more.showArchive = [this] { calls.push_back("archive"); };
    more.connectToIrc = [this](const core::PreferencesLinks::IrcTarget& target) {
        // Records the nick and the target as "host:port", so the check below can see which
        // nickname was used.
        calls.push_back("irc " + target.nick + " " + target.host + ":" + std::to_string(target.port));
    };
    TConfigFrm other(main, more);
    other.show();
    other.findChild<QPushButton*>("Button1")->click();
    // The nickname typed on the page, not applied yet, is the one used.
    other.findChild<QLineEdit*>("IRCnickname1")->setText(QStringLiteral("typed"));
    other.findChild<QPushButton*>("Button6")->click();
    // calls holds "blocked" from before, then "archive", then the IRC call.
    ASSERT_EQ(calls.size(), 3u);
    // Checks only the start, since the host and port come from the default server.
    EXPECT_EQ(calls.back().rfind("irc typed ", 0), 0u) << calls.back();
}

TEST_F(PreferencesTest, TheWindowAnswersProfileRepliesOnlyWhileItLives)
{
    // The form registers a PROFILE handler on the protocol while it exists.
    EXPECT_TRUE(main.protocol().handlers().has("PROFILE"));
    // Destroying the form removes its handler, so no reply reaches a deleted window.
    form.reset();
    EXPECT_FALSE(main.protocol().handlers().has("PROFILE"));
    // A late reply finds no handler and changes nothing.
    main.protocol().ParseLine("PROFILE s3 lastname:Smith");
    EXPECT_TRUE(main.ownProfile().empty());
}
