// The main window's menus (title-bar menu, plain menu bar, tray menu) and the short-cuts
// taken from every window of the client.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include "chrome_client.h"
#include "core/contacts/contact_groups.h"
#include "core/main/contact_commands.h"
#include "core/main/main_menus.h"
#include "core/contacts/contact_item.h"
#include "platform/dialogs.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

using chrometest::captions;
using chrometest::ChromeClient;
using chrometest::menuEntry;
using core::TMainFrm;
using testsupport::FakeImServer;

namespace {

// Returns the sub-menu behind the plain menu bar's top-level entry whose text matches the caption
// exactly, or null when none matches; callers assert on the result before they use it.
QMenu* noThemeMenu(TMainFrm& m, const char* caption)
{
    for (QAction* a : m.NoThemeMainMenu->actions())
        if (a->text() == QLatin1String(caption))
            return a->menu();
    return nullptr;
}

// Reports which page is up by testing the three pages in a fixed order (contacts, connection, IRC)
// and returning the object name of the first one not hidden, or "none". It uses isHidden rather
// than isVisible, so the answer does not depend on whether the main window itself is shown.
std::string shownPage(TMainFrm& m)
{
    for (QWidget* page : {static_cast<QWidget*>(m.TabContacts), static_cast<QWidget*>(m.TabConnection),
                          static_cast<QWidget*>(m.TabIrc)})
        if (!page->isHidden())
            return page->objectName().toStdString();
    return "none";
}

} // namespace

// Pins each menu's captions in order. In the expected lists a separator is written "-" and an
// entry that opens a sub-menu ends in " >". The other tests find entries by these exact texts, so
// a changed caption must be changed in every lookup too.
TEST(MainMenus, EntriesAndShortCuts)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    EXPECT_EQ(captions(m.MainMenu), (std::vector<std::string>{"Sign In As...", "Sign Out", "-", "Avatar Manager",
                                                                "Change My Avatar", "Private Message", "-", "Options >", "View >",
                                                                "-", "Help", "About", "-", "Exit"}));
    EXPECT_EQ(captions(menuEntry(m.MainMenu, {"View"})->menu()),
              (std::vector<std::string>{"Contact List", "IRC Client", "Message Archive", "Download Manager"}));
    EXPECT_EQ(captions(menuEntry(m.MainMenu, {"Options"})->menu()),
              (std::vector<std::string>{"Check for updates...", "Preferences", "Debugger"}));
    QMenu* messenger = noThemeMenu(m, "Messenger");
    ASSERT_NE(messenger, nullptr);
    // The plain Messenger menu is checked on its own because its captions and entries differ from
    // the title-bar menu's: it has no Help and About, and some texts are spelt differently.
    EXPECT_EQ(captions(messenger), (std::vector<std::string>{"Sign is as...", "Sign Out", "-", "Avatar Manager",
                                                             "Change My Avatar", "Private Message", "-", "Options >", "View >", "-",
                                                             "Exit"}));
    EXPECT_EQ(captions(menuEntry(messenger, {"View"})->menu()),
              (std::vector<std::string>{"Contact List", "IRC Client", "Message Archive", "Download Manager"}));
    ASSERT_NE(noThemeMenu(m, "Help"), nullptr);
    EXPECT_EQ(captions(noThemeMenu(m, "Help")), (std::vector<std::string>{"User's Manual", "About"}));
    EXPECT_EQ(captions(menuEntry(messenger, {"Options"})->menu()),
              (std::vector<std::string>{"Check for Updates", "Preferences", "Debuger"}));
    EXPECT_EQ(captions(m.TraYMenu),
              (std::vector<std::string>{"Show Quorvale Messenger", "-", "My Status >", "Change My Display Picture", "My Profile", "Offline Messages", "-",
                                        "Sign Out...", "Sign In As...", "-", "Hide Quorvale Messenger", "Exit"}));
    EXPECT_EQ(captions(menuEntry(m.TraYMenu, {"My Status"})->menu()),
              (std::vector<std::string>{"Available", "Be Right Back", "Out to lunch", "Busy", "Full Screen App",
                                        "Appear Offline"}));

    // Pairs a menu entry with the key it must carry; both looks must show the same keys for
    // sign-in, sign-out, exit and private message.
    struct Key {
        QAction* entry;
        QKeySequence key;
    };
    const Key keys[] = {
        {menuEntry(m.MainMenu, {"Sign In As..."}), QKeySequence(Qt::CTRL | Qt::Key_L)},
        {menuEntry(m.MainMenu, {"Sign Out"}), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {menuEntry(m.MainMenu, {"Exit"}), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {menuEntry(m.MainMenu, {"Private Message"}), QKeySequence(Qt::CTRL | Qt::Key_M)},
        {menuEntry(messenger, {"Private Message"}), QKeySequence(Qt::CTRL | Qt::Key_M)},
        {menuEntry(messenger, {"Sign is as..."}), QKeySequence(Qt::CTRL | Qt::Key_L)},
        {menuEntry(messenger, {"Sign Out"}), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {menuEntry(messenger, {"Exit"}), QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    // A failed lookup gives a null entry, so the assert stops the test before shortcut() is called
    // on it.
    for (const Key& k : keys) {
        ASSERT_NE(k.entry, nullptr);
        EXPECT_EQ(k.entry->shortcut(), k.key) << k.entry->text().toStdString();
    }
    // The statuses without a line of their own are not offered.
    for (const char* caption : {"Busy", "Full Screen App", "Appear Offline"})
        EXPECT_FALSE(menuEntry(m.TraYMenu, {"My Status", caption})->isEnabled()) << caption;
    // Like the three statuses above, "Offline Messages" is present but must stay disabled.
    EXPECT_FALSE(menuEntry(m.TraYMenu, {"Offline Messages"})->isEnabled());
}

// Triggers each entry straight from its menu, without opening the menu, and compares what the main
// window asked of the client and, where given, which page it left shown.
TEST(MainMenus, CommandsOfTheMenus)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    QMenu* messenger = noThemeMenu(m, "Messenger");
    // Without a help file, the manual page.
    const std::string help = "open " + QUrl::fromLocalFile(client.folder.path() + QStringLiteral("/help.html")).toString().toStdString();
    struct Case {
        QAction* entry;
        // Calls are compared in order, so one entry that makes two calls needs both, in the order
        // made.
        std::vector<std::string> calls; // what the main window asked of the rest
        // Only entries that switch pages give a name, which is compared against shownPage's
        // result.
        const char* page;               // the page shown afterwards (null: not looked at)
    };
    // Title-bar "Sign In As..." is the only sign-in entry that also unticks auto-login and lands
    // on the connection page; the plain and tray entries only ask for the login form.
    const Case cases[] = {
        {menuEntry(m.MainMenu, {"View", "Contact List"}), {}, "TabContacts"},
        {menuEntry(m.MainMenu, {"View", "IRC Client"}), {}, "TabIrc"},
        {menuEntry(messenger, {"View", "Contact List"}), {}, "TabContacts"},
        {menuEntry(messenger, {"View", "IRC Client"}), {}, "TabIrc"},
        {menuEntry(m.MainMenu, {"View", "Message Archive"}), {"show archive"}, nullptr},
        {menuEntry(messenger, {"View", "Message Archive"}), {"show archive"}, nullptr},
        {menuEntry(m.MainMenu, {"View", "Download Manager"}), {"show download manager"}, nullptr},
        {menuEntry(messenger, {"View", "Download Manager"}), {"show download manager"}, nullptr},
        {menuEntry(m.MainMenu, {"Options", "Debugger"}), {"show debug"}, nullptr},
        {menuEntry(messenger, {"Options", "Debuger"}), {"show debug"}, nullptr},
        {menuEntry(m.MainMenu, {"Options", "Check for updates..."}), {"show update"}, nullptr},
        {menuEntry(messenger, {"Options", "Check for Updates"}), {"show update"}, nullptr},
        {menuEntry(m.MainMenu, {"About"}), {"show about"}, nullptr},
        {menuEntry(m.MainMenu, {"Options", "Preferences"}), {"show preferences Quorvale"}, nullptr},
        {menuEntry(messenger, {"Options", "Preferences"}), {"show preferences Quorvale"}, nullptr},
        {menuEntry(m.MainMenu, {"Avatar Manager"}), {"show avatar manager"}, nullptr},
        {menuEntry(messenger, {"Avatar Manager"}), {"show avatar manager"}, nullptr},
        {menuEntry(m.MainMenu, {"Change My Avatar"}), {"show avatar"}, nullptr},
        {menuEntry(m.MainMenu, {"Private Message"}), {"show new chat"}, nullptr},
        {menuEntry(messenger, {"Private Message"}), {"show new chat"}, nullptr},
        {menuEntry(messenger, {"Change My Avatar"}), {"show avatar"}, nullptr},
        {menuEntry(m.TraYMenu, {"Change My Display Picture"}), {"show avatar"}, nullptr},
        {menuEntry(m.TraYMenu, {"My Profile"}), {"show preferences Quorvale>My Profile"}, nullptr},
        {menuEntry(noThemeMenu(m, "Help"), {"About"}), {"show about"}, nullptr},
        {menuEntry(m.MainMenu, {"Help"}), {help}, nullptr},
        {menuEntry(noThemeMenu(m, "Help"), {"User's Manual"}), {help}, nullptr},
        {menuEntry(m.MainMenu, {"Sign In As..."}), {"untick auto-login", "show login"}, "TabConnection"},
        {menuEntry(messenger, {"Sign is as..."}), {"show login"}, nullptr},
        {menuEntry(m.TraYMenu, {"Sign In As..."}), {"show login"}, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.entry, nullptr);
        // Cleared for each case so the comparison sees only the calls of the entry just triggered.
        client.calls.clear();
        // The refusal message is shown again before every trigger. Its state after the loop
        // therefore comes only from the last entry triggered.
        m.LoginStatus->show();
        c.entry->trigger();
        EXPECT_EQ(client.calls, c.calls) << c.entry->text().toStdString();
        // A null page means the shown page is not checked for that entry.
        if (c.page) {
            EXPECT_EQ(shownPage(m), c.page) << c.entry->text().toStdString();
        }
    }
    // "Sign is as..." hides the refusal message.
    EXPECT_TRUE(m.LoginStatus->isHidden());

    // Signing out from any of the three menus turns automatic sign-in off.
    for (QAction* signOut : {menuEntry(m.MainMenu, {"Sign Out"}), menuEntry(messenger, {"Sign Out"}),
                             menuEntry(m.TraYMenu, {"Sign Out..."})}) {
        // The config is reopened and auto-login set to true on each pass, so every sign-out entry
        // must clear it by itself. Reading with a default of true means a deleted key also fails.
        platform::IniFile config(client.folder.file(QStringLiteral("Config.ini")));
        config.writeBool("AutoLogin", "Enabled", true);
        // The caption is emptied first so the check below proves this sign-out set "Sign in as..."
        // again.
        m.ConStatus->setCaption(QString());
        signOut->trigger();
        EXPECT_FALSE(config.readBool("AutoLogin", "Enabled", true)) << signOut->text().toStdString();
        EXPECT_EQ(m.ConStatus->caption().toStdString(), "Sign in as...");
    }

    // The tray menu shows and hides the window.
    menuEntry(m.TraYMenu, {"Hide Quorvale Messenger"})->trigger();
    EXPECT_TRUE(m.isHidden());
    m.setWindowState(Qt::WindowMinimized);
    menuEntry(m.TraYMenu, {"Show Quorvale Messenger"})->trigger();
    EXPECT_FALSE(m.isHidden());
    EXPECT_FALSE(m.isMinimized());
}

// Each pass builds a fresh client, so the geometry file read at the start of the pass is that
// client's own starting state.
TEST(MainMenus, ExitClosesTheWindowTheTrayExitEndsAtOnce)
{
    for (bool tray : {false, true}) {
        ChromeClient client;
        TMainFrm& m = client.main;
        // Read before the move, so a save after the move shows up as a different file content.
        const QByteArray positions = client.folder.read(QStringLiteral("cfgpos.ini"));
        m.move(140, 90);
        if (tray)
            menuEntry(m.TraYMenu, {"Exit"})->trigger();
        else
            menuEntry(m.MainMenu, {"Exit"})->trigger();
        // Both exits make the same single call; they differ only in what follows it.
        EXPECT_EQ(client.calls, std::vector<std::string>{"terminate"});
        // Only closing the window saves its geometry.
        EXPECT_EQ(client.folder.read(QStringLiteral("cfgpos.ini")) == positions, tray);
        // The title-bar exit closes, and so hides, the window; the tray exit leaves it as it was.
        EXPECT_EQ(m.isHidden(), !tray);
    }
}

TEST(MainMenus, TrayStatusesSendTheStatusLineAndShowItInTheBox)
{
    FakeImServer server;
    ChromeClient client(&server);
    struct Case {
        const char* caption;
        const char* text;
    };
    // From a status typed by hand, including one the box holds only in part.
    client.main.StatusMsg->setEditText(QString(300, QLatin1Char('x')));
    // Each menu caption is paired with the status line it sends and puts in the box; for two of
    // the three the line differs from the caption.
    const Case cases[] = {{"Out to lunch", "Out for lunch"}, {"Be Right Back", "Be Right Back..."}, {"Available", "Available"}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        menuEntry(client.main.TraYMenu, {"My Status", c.caption})->trigger();
        EXPECT_EQ(client.main.StatusMsg->currentText(), QString::fromUtf8(c.text)) << c.caption;
        // Each choice is expected to send its own STATUS line, in menu order. waitSent(3) collects
        // the three lines for one comparison at the end.
        expected.push_back(std::string("STATUS s2 1:") + c.text);
    }
    EXPECT_EQ(client.waitSent(3), expected);
}

// Calls the shortcut handler directly with a key and modifiers; its return value says whether it
// took the key.
TEST(MainMenus, ApplicationWideShortCuts)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    core::MainMenus& menus = m.menus();
    core::ContactCommands& contacts = m.contactCommands();
    auto& groups = m.contactGroups();
    groups.AddGroup("Friends");
    // A group's context menu is opened and closed before any key is pressed, so the group state
    // the Ctrl+F2 case depends on is set before the table runs.
    emit groups.Groups().front()->Caption->customContextMenuRequested(QPoint(1, 1));
    m.ContactsMenu->hide();
    // Records the dialogs the code asks for. It is cleared and set to cancel before each case, so
    // a question from one key does not leak into the next case's effect.
    platform::DialogScript script;

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        const char* effect;
    };
    // Ctrl with or without Shift is taken. The same letter alone or with Alt is left to the
    // window, and so is Ctrl+X, which has no command.
    const Case cases[] = {
        {Qt::Key_O, Qt::ControlModifier, true, "offline toggled"},
        {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, true, "offline toggled"},
        {Qt::Key_O, Qt::NoModifier, false, ""},
        {Qt::Key_O, Qt::AltModifier, false, ""},
        {Qt::Key_F2, Qt::ControlModifier, true, "rename asked"},
        {Qt::Key_F2, Qt::NoModifier, false, ""},
        {Qt::Key_D, Qt::ControlModifier, true, "signed out"},
        {Qt::Key_L, Qt::ControlModifier, true, "untick auto-login,show login"},
        {Qt::Key_M, Qt::ControlModifier, true, "show new chat"},
        {Qt::Key_M, Qt::NoModifier, false, ""},
        {Qt::Key_X, Qt::ControlModifier, false, ""},
        {Qt::Key_Q, Qt::ControlModifier, true, "terminate"},
    };
    // Later checks overwrite the effect string and recorded calls are appended with commas. For
    // example, Ctrl+L leaves the first three checks empty, then gives "untick auto-login" and
    // ",show login". A key with two of the first three effects would show only the last one.
    for (const Case& c : cases) {
        client.calls.clear();
        script.clear();
        script.cancel();
        m.ConStatus->setCaption(QString());
        // The offline flag is read before the key so a toggle shows as a change, whichever value
        // it started from.
        const int flag = groups.ShowOfflineFlag;
        EXPECT_EQ(menus.ApplicationEvents1ShortCut(c.key, c.modifiers), c.handled) << c.key << " " << c.modifiers;
        std::string effect;
        if (groups.ShowOfflineFlag != flag)
            effect = "offline toggled";
        if (!script.asked().empty())
            effect = script.asked()[0].title == "Rename this group..." ? "rename asked" : "asked";
        // The caption the sign-out entries set (checked earlier in this file) is used as the sign
        // of a sign-out.
        if (m.ConStatus->caption() == QLatin1String("Sign in as..."))
            effect = "signed out";
        for (const std::string& call : client.calls)
            effect += (effect.empty() ? "" : ",") + call;
        EXPECT_EQ(effect, c.effect) << c.key << " " << c.modifiers;
    }

    // Ctrl+F2 while "Rename Group" is disabled is left to the window.
    contacts.RenameGroup->setEnabled(false);
    script.clear();
    // With the rename command disabled, Ctrl+F2 must be refused and must ask nothing.
    EXPECT_FALSE(menus.ApplicationEvents1ShortCut(Qt::Key_F2, Qt::ControlModifier));
    EXPECT_TRUE(script.asked().empty());
}

// Every key a menu shows, pressed in the main window with no menu open, in both looks. The
// contact keys act on the contact the mouse last lit up.
TEST(MainMenus, EveryKeyAMenuShowsWorksInBothLooks)
{
    // A fresh client for each look, so keys pressed in the themed pass cannot affect the plain
    // one.
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed" : "plain");
        ChromeClient client;
        TMainFrm& m = client.main;
        m.applyWindowLook(themed);
        m.contactGroups().AddGroup("Friends")->AddContact("bob");
        m.contactGroups().AddGroup("Work")->AddContact("erin");
        m.ShowTab("Contacts");
        // The mouse over erin's row.
        QWidget* row = m.contactGroups().FindContact("erin")->Background;
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(row->mapToGlobal(QPoint(5, 5))), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &move);
        platform::DialogScript script;

        struct Case {
            int key;
            Qt::KeyboardModifiers modifiers;
            const char* effect;
        };
        const Case cases[] = {
            {Qt::Key_O, Qt::ControlModifier, "offline toggled"},
            {Qt::Key_F2, Qt::ControlModifier, "rename Work"},
            {Qt::Key_Delete, Qt::ShiftModifier, "delete erin"},
            {Qt::Key_D, Qt::ControlModifier, "signed out"},
            {Qt::Key_L, Qt::ControlModifier, "untick auto-login,show login"},
            {Qt::Key_M, Qt::ControlModifier, "show new chat"},
            {Qt::Key_Q, Qt::ControlModifier, "terminate"},
        };
        for (const Case& c : cases) {
            client.calls.clear();
            script.clear();
            script.cancel();
            m.ConStatus->setCaption(QString());
            const int flag = m.contactGroups().ShowOfflineFlag;
            // The keys go to the window's desktop widget with no menu open, so they are handled by
            // the window rather than by a menu's own shortcut.
            QTest::keyClick(m.Desktop, static_cast<Qt::Key>(c.key), c.modifiers);
            std::string effect;
            if (m.contactGroups().ShowOfflineFlag != flag)
                effect = "offline toggled";
            // Gets the target from the question. A rename uses the value offered in the dialog. A
            // delete takes the word after the 32-character prefix "Are you sure you want to delete
            // ": for "...delete erin from..." that is "erin". With no later space, find gives npos
            // and substr takes the rest.
            for (const platform::DialogQuestion& q : script.asked()) {
                if (q.title == "Rename this group...")
                    effect = "rename " + q.value;
                else if (q.text.rfind("Are you sure you want to delete ", 0) == 0)
                    effect = "delete " + q.text.substr(32, q.text.find(' ', 32) - 32);
            }
            if (m.ConStatus->caption() == QLatin1String("Sign in as..."))
                effect = "signed out";
            for (const std::string& call : client.calls)
                effect += (effect.empty() ? "" : ",") + call;
            // The failure message names the key in text form, for example "Ctrl+O".
            EXPECT_EQ(effect, c.effect) << QKeySequence(c.key | c.modifiers).toString().toStdString();
        }
        // In a text box Shift+Del cuts text and deletes nobody.
        m.show();
        script.clear();
        m.StatusMsg->lineEdit()->setText(QStringLiteral("Busy"));
        m.StatusMsg->lineEdit()->selectAll();
        // Sent to the status box's line edit with its text selected. The key is expected to cut
        // the text, which the empty box checks, and to bring up no delete question.
        QTest::keyClick(m.StatusMsg->lineEdit(), Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_TRUE(script.asked().empty());
        EXPECT_TRUE(m.StatusMsg->lineEdit()->text().isEmpty());
    }
}

TEST(MainMenus, ShortCutsReachTheClientFromItsWindowsOnly)
{
    ChromeClient first;
    ChromeClient second;
    // A top-level widget with no main window as its parent or ancestor.
    QWidget loose; // a window of no main window
    const auto press = [](QWidget* target) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &key);
    };
    // A key in the first client's status box toggles only the first client's flag, from 1 to 0;
    // the second keeps 1.
    press(first.main.StatusMsg->lineEdit());
    EXPECT_EQ(first.main.contactGroups().ShowOfflineFlag, 0);
    EXPECT_EQ(second.main.contactGroups().ShowOfflineFlag, 1);
    // A key in the second window's desktop toggles only the second client.
    press(second.main.Desktop);
    EXPECT_EQ(first.main.contactGroups().ShowOfflineFlag, 0);
    EXPECT_EQ(second.main.contactGroups().ShowOfflineFlag, 0);
    // A window of neither: the key is taken once, by one of them.
    press(&loose);
    // Both flags are 0 here, so a sum of 1 means exactly one client took the key and the other did
    // not.
    EXPECT_EQ(first.main.contactGroups().ShowOfflineFlag + second.main.contactGroups().ShowOfflineFlag, 1);
    // Set back to 1 so the last check can show the plain key left it alone.
    first.main.contactGroups().ShowOfflineFlag = 1;
    // A key without Ctrl reaches the status box.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    first.main.StatusMsg->lineEdit()->clear();
    QCoreApplication::sendEvent(first.main.StatusMsg->lineEdit(), &typed);
    EXPECT_EQ(first.main.StatusMsg->lineEdit()->text().toStdString(), "o");
    EXPECT_EQ(first.main.contactGroups().ShowOfflineFlag, 1);
}

// "User's Manual" opens the help file when the program folder has one, else the manual page
// beside it (the default program folder ships the page).
TEST(MainMenus, TheManualIsTheHelpFileOrElseTheManualPage)
{
    ChromeClient client;
    QAction* manual = menuEntry(noThemeMenu(client.main, "Help"), {"User's Manual"});
    ASSERT_NE(manual, nullptr);
    const auto opened = [&](const char* name) {
        return "open " + QUrl::fromLocalFile(client.folder.path() + "/" + name).toString().toStdString();
    };
    // The default program folder supplies help.html, so the first trigger opens that page.
    ASSERT_TRUE(QFileInfo(client.folder.file(QStringLiteral("help.html"))).isFile());
    manual->trigger();
    // Once a help.chm exists, the same entry must open it instead of help.html.
    client.folder.write(QStringLiteral("help.chm"), "ITSF");
    manual->trigger();
    // Calls are not cleared between the two triggers, so both opens are compared in the order they
    // were made.
    EXPECT_EQ(client.calls, (std::vector<std::string>{opened("help.html"), opened("help.chm")}));
}
