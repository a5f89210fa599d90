// The IRC server list editor and the choice of the default server.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/preferences/irc_servers_page.h"
#include "core/preferences/option_pages.h"
#include "platform/exception.h"
#include "preferences_fixture.h"

using prefstest::PreferencesTest;

namespace {

// Texts of all items of a combo box, in their order.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Texts of all rows of a list widget, in their order.
QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Each test starts with the form shown and on the IRC servers page.
class IrcServersTest : public PreferencesTest {
protected:
    IrcServersTest()
    {
        form->show();
        form->ShowTab(core::TConfigFrm::IrcServersPath);
    }
    core::IrcServersPage& page() { return form->ircServers(); }
    // Setting the row and then calling the click handler by hand acts as a user's click on that
    // row.
    void choose(int row)
    {
        page().IRCserversLIST->setCurrentRow(row);
        page().IRCserversLISTClick();
    }
};

} // namespace

TEST_F(IrcServersTest, BothListsHoldTheServersAndARowShowsItsEntry)
{
    // The default-server box and the editor's list are filled from the same server entries.
    EXPECT_EQ(items(page().IRCserver), (QStringList{"Libera", "OFTC"}));
    EXPECT_EQ(rows(page().IRCserversLIST), (QStringList{"Libera", "OFTC"}));
    EXPECT_EQ(page().IRCserver->currentText(), "Libera");
    choose(0);
    EXPECT_EQ(page().IRCservPanel->title(), "Settings");
    // While an existing server is edited its name box is disabled, since the name is the entry's
    // key.
    EXPECT_FALSE(page().IRCServerF->isEnabled());
    EXPECT_EQ(page().IRCServerF->text(), "Libera");
    EXPECT_EQ(page().IRCaddrF->text(), "irc.libera.chat");
    EXPECT_EQ(page().IRCportF->text(), "6667");
    // The fields come from splitting the entry "address|port|password|".
    EXPECT_EQ(page().IRCpwdF->text(), "secret");
    choose(1);
    EXPECT_EQ(page().IRCaddrF->text(), "irc.oftc.net");
    EXPECT_EQ(page().IRCpwdF->text(), "");
}

TEST_F(IrcServersTest, SavingANewServerAddsItToBothListsAndTheFile)
{
    choose(0);
    // Button4 starts a new entry: the title changes and the name box opens.
    page().Button4->click();
    EXPECT_EQ(page().IRCservPanel->title(), "Add a new server");
    EXPECT_TRUE(page().IRCServerF->isEnabled());
    EXPECT_EQ(page().IRCServerF->text(), "");
    EXPECT_EQ(page().IRCaddrF->text(), "");
    EXPECT_EQ(page().IRCpwdF->text(), "");
    EXPECT_EQ(page().IRCportF->text(), "6667"); // the port is kept
    page().IRCServerF->setText("Rizon");
    page().IRCaddrF->setText("irc.rizon.net");
    // Button7 saves the entry as address|port|password| with the trailing bar; both lists gain the
    // new name.
    page().Button7->click();
    EXPECT_EQ(config("IRCservers", "Rizon"), "irc.rizon.net|6667||");
    EXPECT_EQ(rows(page().IRCserversLIST), (QStringList{"Libera", "OFTC", "Rizon"}));
    EXPECT_EQ(items(page().IRCserver), (QStringList{"Libera", "OFTC", "Rizon"}));
    // Saving it again while still adding does not list it twice.
    page().Button7->click();
    EXPECT_EQ(rows(page().IRCserversLIST).size(), 3);
    // An empty name or one the file cannot hold as a key saves nothing.
    for (const char* name : {"", "a=b", "[x]"}) {
        page().Button4->click();
        page().IRCServerF->setText(name);
        page().Button7->click();
        EXPECT_EQ(rows(page().IRCserversLIST).size(), 3) << name;
    }
    // The second save kept a single line for the server.
    EXPECT_EQ(folder.read("Config.ini").count("=irc.rizon.net"), 1);
    EXPECT_EQ(folder.read("Config.ini").count("a=b"), 0);
}

// Once saved, the new server is one of the list: the box no longer says it adds one, and a
// second Save changes that server's entry (its name is kept).
TEST_F(IrcServersTest, AfterSavingTheBoxShowsTheSavedServersSettings)
{
    struct Case {
        const char* name;
        const char* address;
    };
    // The second name holds markup characters, which must be stored and shown as plain text.
    const Case cases[] = {{"Rizon", "irc.rizon.net"}, {"<b>Evil</b> &amp; <img>", "irc.evil.example"}};
    int expectedRows = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(page().Button4, Qt::LeftButton);
        ASSERT_EQ(page().IRCservPanel->title(), "Add a new server");
        QTest::keyClicks(page().IRCServerF, QString::fromLatin1(c.name));
        QTest::keyClicks(page().IRCaddrF, QString::fromLatin1(c.address));
        // Cleared first because the port box keeps its old value, so typing would append to it.
        page().IRCportF->clear();
        QTest::keyClicks(page().IRCportF, QStringLiteral("6667"));
        ASSERT_EQ(page().IRCServerF->text(), QString::fromLatin1(c.name));
        ASSERT_EQ(page().IRCportF->text(), QStringLiteral("6667"));
        QTest::mouseClick(page().Button7, Qt::LeftButton);
        // No message box may appear; on failure, the first message's text is printed.
        EXPECT_TRUE(script.asked().empty()) << (script.asked().empty() ? "" : script.asked().front().text);
        ++expectedRows;
        // After saving, the panel switches to editing the saved server: name locked, row selected.
        EXPECT_EQ(page().IRCservPanel->title(), "Settings");
        EXPECT_FALSE(page().IRCServerF->isEnabled());
        EXPECT_EQ(page().IRCServerF->text(), QString::fromLatin1(c.name));
        ASSERT_NE(page().IRCserversLIST->currentItem(), nullptr);
        EXPECT_EQ(page().IRCserversLIST->currentItem()->text(), QString::fromLatin1(c.name));
        EXPECT_EQ(page().IRCserversLIST->count(), expectedRows);
        // Saving again rewrites the same entry.
        page().IRCaddrF->setText(QStringLiteral("irc2.example"));
        QTest::mouseClick(page().Button7, Qt::LeftButton);
        EXPECT_EQ(config("IRCservers", c.name), "irc2.example|6667||");
        EXPECT_EQ(page().IRCserversLIST->count(), expectedRows);
        EXPECT_EQ(page().IRCserver->count(), expectedRows);
    }
}

// An entry without a port would stop the IRC settings loading once it is the default
// server: it is not saved.
TEST_F(IrcServersTest, AServerWithoutAPortIsNotSaved)
{
    const QByteArray before = folder.read("Config.ini");
    QTest::mouseClick(page().Button4, Qt::LeftButton);
    page().IRCServerF->setText("NoPort");
    page().IRCaddrF->setText("irc.example.net");
    page().IRCportF->setText("");
    // Two answers are queued, one for each rejected save.
    script.ok().ok();
    QTest::mouseClick(page().Button7, Qt::LeftButton);
    // A port of "0" is rejected like an empty one.
    page().IRCportF->setText("0");
    QTest::mouseClick(page().Button7, Qt::LeftButton);
    EXPECT_EQ(asked(), std::vector<std::string>(2, std::string("message:") + core::IrcServersPage::NoPortMessage));
    // Neither save touched the file or the list.
    EXPECT_EQ(folder.read("Config.ini"), before);
    EXPECT_EQ(rows(page().IRCserversLIST), (QStringList{"Libera", "OFTC"}));
}

TEST_F(IrcServersTest, SavingAnExistingServerOnlyRewritesItsEntry)
{
    choose(1);
    page().IRCportF->setText("6697");
    page().IRCpwdF->setText("pw");
    page().Button7->click();
    EXPECT_EQ(config("IRCservers", "OFTC"), "irc.oftc.net|6697|pw|");
    EXPECT_EQ(rows(page().IRCserversLIST), (QStringList{"Libera", "OFTC"}));
    EXPECT_EQ(items(page().IRCserver), (QStringList{"Libera", "OFTC"}));
    // The port box takes digits only.
    page().IRCportF->setText("");
    QTest::keyClicks(page().IRCportF, "6a7");
    EXPECT_EQ(page().IRCportF->text(), "67");
}

TEST_F(IrcServersTest, DeleteRemovesTheChosenServerEverywhereAndNothingWithoutAChoice)
{
    // Delete with no row chosen changes nothing.
    page().Button5->click();
    EXPECT_EQ(rows(page().IRCserversLIST), (QStringList{"Libera", "OFTC"}));
    choose(1);
    page().Button5->click();
    // "<missing>" is what config() returns here for a key no longer in the file.
    EXPECT_EQ(config("IRCservers", "OFTC"), "<missing>");
    EXPECT_EQ(config("IRCservers", "Libera"), "irc.libera.chat|6667|secret|");
    EXPECT_EQ(rows(page().IRCserversLIST), QStringList{"Libera"});
    EXPECT_EQ(items(page().IRCserver), QStringList{"Libera"});
    // Removing the other server leaves the remaining default in place.
    EXPECT_EQ(page().IRCserver->currentText(), "Libera");
}

TEST_F(IrcServersTest, ChoosingAKnownServerMakesItTheDefaultAndAnUnknownNameIsPutBack)
{
    // "oftc" finds the "OFTC" entry, so the name match ignores case, but the typed spelling is
    // stored as the default.
    page().IRCserver->setEditText("oftc");
    page().IRCserverChange();
    const core::Settings& s = main.settings();
    EXPECT_EQ(s.ircDefaultServer, "oftc");
    EXPECT_EQ(s.ircServerAddress, "irc.oftc.net");
    EXPECT_EQ(s.ircServerPort, 6697);
    EXPECT_EQ(s.ircServerPassword, "");
    // Right after the change, the IRC page's label shows the server's address.
    EXPECT_EQ(form->options().IRCdeflabel->text(), "irc.oftc.net");

    // An unknown name is rejected: the box returns to the last valid choice and the settings are
    // unchanged.
    page().IRCserver->setEditText("Nowhere");
    page().IRCserverChange();
    EXPECT_EQ(page().IRCserver->currentText(), "oftc");
    EXPECT_EQ(s.ircServerAddress, "irc.oftc.net");

    // The IRC page shows the chosen name; Apply writes it.
    form->ShowTab(core::TConfigFrm::IrcPath);
    // Showing the IRC page again makes the label show the chosen name.
    EXPECT_EQ(form->options().IRCdeflabel->text(), "oftc");
    form->ApplyClick();
    // Apply writes the default as typed, and the reload keeps its port.
    EXPECT_EQ(config("IrcSettings", "DefaultServer"), "oftc");
    EXPECT_EQ(main.settings().ircServerPort, 6697);
}

TEST_F(IrcServersTest, ADefaultServerWithAPortThatIsNoNumberChangesNothing)
{
    // The entry is changed only on disk; IRCserverChange still picks it up, so it reads the entry
    // from the file.
    platform::IniFile(folder.file("Config.ini")).writeString("IRCservers", "OFTC", "irc.oftc.net|x|pw|");
    page().IRCserver->setEditText("OFTC");
    // The non-numeric port throws EConvertError out of IRCserverChange, and the settings keep the
    // previous default.
    EXPECT_THROW(page().IRCserverChange(), platform::EConvertError);
    EXPECT_EQ(main.settings().ircDefaultServer, "Libera");
    EXPECT_EQ(main.settings().ircServerAddress, "irc.libera.chat");
}
