// The favourite channels window: loading "ircfav.lst", adding (sorted, "#" in front),
// removing, and joining on the IRC connection or reporting that there is none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QFile>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>

#include "irc/irc_test_client.h"
#include "irc/ircfav_frm.h"
#include "platform/dialogs.h"
#include "support/fake_irc_server.h"
#include "support/wait.h"

using irc::TIRCfavouritesFRM;
using irctest::TestClient;
using testsupport::waitUntil;

namespace {

// The client is declared before the window, so it is built first and the window's constructor gets
// a live folder path and connection; reordering these members would hand the window an unbuilt
// client.
struct Favourites {
    // Without the default program folder's list.
    Favourites() : window(client.folder.path(), client.client()) { QFile::remove(client.folder.file(QStringLiteral("ircfav.lst"))); }

    // Reads what the list widget shows, while file() reads the bytes saved on disk, so tests can
    // check the view and the file separately.
    std::vector<std::string> entries() const { return window.channelList().lines(); }
    QByteArray file() const { return client.folder.read(QStringLiteral("ircfav.lst")); }

    TestClient client;
    TIRCfavouritesFRM window;
};

} // namespace

// The list file is written only after the window was first shown and closed, so a non-empty list
// on the second show means the file is read each time the window is shown.
TEST(IrcFavourites, ShowingLoadsTheFileWhenThereIsOne)
{
    Favourites f;
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Favourite Channels"));
    f.window.show();
    EXPECT_TRUE(f.entries().empty());

    f.window.close();
    // Entries are separated by CRLF and come back in the order they are stored in the file.
    f.client.folder.write(QStringLiteral("ircfav.lst"), "#help\r\n#linux\r\n#quorvale\r\n");
    f.window.show();
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"#help", "#linux", "#quorvale"}));
}

// A list written before UTF-8 (cp1252) and one written since both read right; bytes that are
// neither are shown as cp1252 text, never dropped.
TEST(IrcFavourites, OldAndNewListsReadRight)
{
    Favourites f;
    f.client.folder.write(QStringLiteral("ircfav.lst"), "#caf\xe9\r\n#\xd0\xbc\xd0\xb8\xd1\x80\r\n#\x80\xff\r\n");
    f.window.show();
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"#caf\xc3\xa9", "#\xd0\xbc\xd0\xb8\xd1\x80", "#\xe2\x82\xac\xc3\xbf"}));
}

TEST(IrcFavourites, AddPutsAHashInFrontSortsAndSaves)
{
    Favourites f;
    f.client.folder.write(QStringLiteral("ircfav.lst"), "#help\r\n#quorvale\r\n");
    f.window.show();
    platform::DialogScript script;
    // The script answers the three input boxes in turn: "linux", then "#Alpha", then a cancel.
    script.input("linux").input("#Alpha").cancel();
    f.window.Button1->click();
    f.window.Button1->click();
    f.window.Button1->click();
    // Each click of Button1 asks exactly once, so three clicks give three recorded boxes.
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].kind, platform::DialogKind::Input);
    EXPECT_EQ(script.asked()[0].title, "Add new irc channel...");
    EXPECT_EQ(script.asked()[0].text, "Channel:");
    EXPECT_EQ(script.asked()[0].value, "");
    // A cancelled box adds "#" alone; the list is sorted without regard to case.
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"#", "#Alpha", "#help", "#linux", "#quorvale"}));
    // The file is rewritten in sorted order, with CRLF after every entry including the last;
    // "linux" was stored as "#linux" and sorted between "#help" and "#quorvale".
    EXPECT_EQ(f.file(), QByteArray("#\r\n#Alpha\r\n#help\r\n#linux\r\n#quorvale\r\n"));
}

TEST(IrcFavourites, RemoveDeletesTheSelectedEntryOnly)
{
    Favourites f;
    f.client.folder.write(QStringLiteral("ircfav.lst"), "#a\r\n#b\r\n#c\r\n");
    f.window.show();
    // No row is selected yet, so Remove changes neither the list nor the file.
    f.window.Button2->click();
    EXPECT_EQ(f.entries().size(), 3u);
    EXPECT_EQ(f.file(), QByteArray("#a\r\n#b\r\n#c\r\n"));

    // Row 1 is "#b", the middle of the three entries.
    f.window.Channels->setCurrentRow(1);
    f.window.Button2->click();
    EXPECT_EQ(f.entries(), (std::vector<std::string>{"#a", "#c"}));
    EXPECT_EQ(f.file(), QByteArray("#a\r\n#c\r\n"));
    // Choosing an entry does not fill the channel box.
    f.window.Channels->setCurrentRow(0);
    EXPECT_TRUE(f.window.channel->text().isEmpty());
}

TEST(IrcFavourites, JoinWithoutAConnectionSaysSoAndCloses)
{
    Favourites f;
    f.window.show();
    f.window.channel->setText(QStringLiteral("#quorvale"));
    // No connection was opened, so Join only reports the error on the console and hides the
    // window.
    f.window.Join->click();
    EXPECT_TRUE(f.client.consoleHas("*** Can't join channel! Not connected to a server"));
    EXPECT_FALSE(f.window.isVisible());
}

TEST(IrcFavourites, JoinSendsTheTypedChannelAndCloses)
{
    testsupport::FakeIrcServer server;
    Favourites f;
    f.client.quickConnect(server.host(), server.port(), "alice", "pw");
    // The JOIN should be the fourth line the server receives, so this waits for three registration
    // lines first.
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 3 && f.client.client().connected(); }));
    f.window.show();
    f.window.channel->setText(QStringLiteral("#quorvale"));
    f.window.Join->click();
    EXPECT_FALSE(f.window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 4; }));
    EXPECT_EQ(server.lines()[3], "JOIN #quorvale");

    // Cancel closes without sending.
    f.window.show();
    f.window.Cancel->click();
    EXPECT_FALSE(f.window.isVisible());
    // This PING must arrive as line index 4, straight after the JOIN, which proves Cancel sent
    // nothing to the server in between.
    f.client.irc.IrcSendLine("PING :last");
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 5; }));
    EXPECT_EQ(server.lines()[4], "PING :last");
}
