// How the IRC page, the favourite channels window and the channel and private windows look:
// every control inside its parent, captions that fit their buttons, the quick-connect panel
// over the console, the nick list and topic beside the board. With QUORVALE_FORM_PNG_DIR set,
// the windows are also saved there as PNG files to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <QTextEdit>

#include "conversations/chat/chat_frm.h"
#include "html/viewer/html_view.h"
#include "irc/irc_test_client.h"
#include "irc/ircfav_frm.h"
#include "platform/widgets/label.h"
#include "support/form_png.h"
#include "platform/widgets/panel.h"

using irctest::IrcSettings;
using irctest::TestClient;

namespace {

// Every visible child of parent lies inside it; every button and label caption fits.
void expectTidy(QWidget* parent)
{
    // Only direct children are checked. Hidden children, separate windows and children without an
    // object name are skipped.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || child->isWindow())
            continue;
        const QString name = child->objectName();
        if (name.isEmpty())
            continue;
        // A child's geometry is in its parent's coordinates, so it must lie within the parent's
        // own rect.
        EXPECT_TRUE(parent->rect().contains(child->geometry())) << name.toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(child)) {
            // A button caption needs 8 pixels to spare; a label caption only has to fit its width.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << name.toStdString();
        }
        if (auto* l = qobject_cast<QLabel*>(child)) {
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << name.toStdString();
        }
    }
}

} // namespace

TEST(IrcLook, ThePageWithItsToolBarConsoleAndQuickConnectPanel)
{
    // Settings with a default server and a server entry, so the quick-connect panel has values to
    // show.
    IrcSettings irc;
    irc.defaultServer = "Local";
    irc.serverEntry = "irc.example.net|6667|secret|";
    TestClient c(irc);
    c.main.setGeometry(100, 50, 350, 560);
    c.main.ShowTab("Irc");
    c.main.show();
    // Console lines in the connection colour, the default colour and the ping colour.
    c.client().consoleLine("Looking up irc.example.net...", irc::IrcClient::ConnectionColor);
    c.client().consoleLine(":- Welcome to the message of the day");
    c.client().consoleLine("*** Ping? Pong! ***", irc::IrcClient::PingColor);
    // Clicking this button brings up the quick-connect panel that the checks below measure.
    c.page().fast->click();

    EXPECT_FALSE(c.main.TabIrc->isHidden());
    expectTidy(c.main.IRCHeadPanel);
    expectTidy(c.main.IRCqconnectPanel);
    // The panel lies within the IRC tab and over the console area.
    EXPECT_TRUE(c.main.TabIrc->rect().contains(c.main.IRCqconnectPanel->geometry()));
    EXPECT_TRUE(c.main.IRCdebugger->geometry().contains(c.main.IRCqconnectPanel->geometry()));
    EXPECT_EQ(c.page().passwordBox->echoMode(), QLineEdit::Password);
    testsupport::saveFormPng(c.main, "irc_page.png");
}

TEST(IrcLook, TheFavouriteChannelsWindow)
{
    TestClient c;
    // Three channels separated by CRLF, each read as one list entry.
    c.folder.write(QStringLiteral("ircfav.lst"), "#help\r\n#linux\r\n#quorvale\r\n");
    irc::TIRCfavouritesFRM window(c.folder.path(), c.client());
    window.show();
    window.channel->setText(QStringLiteral("#quorvale"));
    EXPECT_EQ(window.size(), QSize(irc::TIRCfavouritesFRM::FormWidth, irc::TIRCfavouritesFRM::FormHeight));
    EXPECT_EQ(window.Channels->count(), 3);
    expectTidy(&window);
    testsupport::saveFormPng(window, "irc_favourites.png");
}

namespace {

// Gives a widget's rect in its top-level window's coordinates, so widgets under different parents
// can be compared.
QRect inWindow(QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

TEST(IrcLook, AChannelWindowWithItsNickListAndTopic)
{
    irctest::Session s;
    // Twelve nicks are named in the 353 line. Oscar joins and makes 13; then dave parts, heidi
    // quits and mallory is kicked, leaving 10. The 005 PREFIX line makes "@" and "+" count as
    // symbols.
    std::string bytes =
        ":srv 005 alice PREFIX=(ov)@+ :are supported by this server\r\n"
        ":alice!a@h JOIN :#quorvale\r\n"
        ":srv 332 alice #quorvale :Quorvale users' channel - be nice & have fun <3\r\n"
        ":srv 353 alice = #quorvale :@alice +bob carol dave @erin frank grace heidi ivan judy mallory niaj\r\n"
        ":bob!b@h PRIVMSG #quorvale :Hi everybody, is the new release out yet?\r\n"
        ":erin!e@h PRIVMSG #quorvale :Yes, since this morning: http://www.quorvale.com/download\r\n"
        ":oscar!o@h JOIN #quorvale\r\n"
        ":erin!e@h MODE #quorvale +v oscar\r\n"
        ":dave!d@h PART #quorvale :lunch\r\n"
        ":frank!f@h NICK :franky\r\n"
        ":bob!b@h PRIVMSG #quorvale :\x01" "ACTION waves at everybody\x01\r\n"
        ":heidi!h@h QUIT :Ping timeout\r\n"
        ":erin!e@h KICK #quorvale mallory :spam\r\n"
        ":erin!e@h MODE #quorvale +o carol\r\n";
    s.serve(bytes);
    conversations::TChat& chat = *s.client.window("#quorvale");
    chat.move(60, 40);
    // A message and a "/me" are sent; the third text is typed but not sent, so the box still holds
    // text in the saved picture.
    QTest::keyClicks(chat.write, QStringLiteral("Thanks, downloading it now :)"));
    QTest::keyClick(chat.write, Qt::Key_Return);
    QTest::keyClicks(chat.write, QStringLiteral("/me is happy"));
    QTest::keyClick(chat.write, Qt::Key_Return);
    QTest::keyClicks(chat.write, QStringLiteral("Any news about"));
    s.serve("");

    // Operators first, then voiced nicks, then the others; quits and kicks are gone.
    EXPECT_EQ(chat.UserList->count(), 10);
    // After "+o carol" there are three operators: alice, erin and carol. They fill places 0 to 2,
    // so the first voiced nick, +bob, is at place 3.
    EXPECT_EQ(chat.UserList->item(0)->text(), QStringLiteral("@alice"));
    EXPECT_EQ(chat.UserList->item(3)->text(), QStringLiteral("+bob"));
    // frank's NICK change leaves a single entry, under the new name.
    EXPECT_TRUE(chat.UserList->findItems(QStringLiteral("franky"), Qt::MatchExactly).size() == 1);
    const QRect board = inWindow(chat.board);
    const QRect panel = inWindow(chat.ChatterPanel);
    // The nick panel sits beside the board, never over it.
    EXPECT_FALSE(board.intersects(panel));
    EXPECT_TRUE(chat.rect().contains(panel));
    EXPECT_TRUE(panel.contains(inWindow(chat.UserList)));
    EXPECT_TRUE(panel.contains(inWindow(chat.ChatterCount)));
    EXPECT_TRUE(panel.contains(inWindow(chat.StatusLabel)));
    EXPECT_FALSE(inWindow(chat.StatusLabel).intersects(inWindow(chat.UserList)));
    EXPECT_FALSE(inWindow(chat.StatusLabel).intersects(inWindow(chat.ChatterCount)));
    EXPECT_FALSE(inWindow(chat.FontOptions).intersects(inWindow(chat.FormatFontBtnOn)));
    EXPECT_TRUE(inWindow(chat.ControlsPanel).contains(inWindow(chat.FormatFontBtnOn)));
    testsupport::saveFormPng(chat, "irc_channel.png");

    // At the smallest size the board and the nick panel still must not overlap.
    chat.resize(conversations::TChat::MinWidth, conversations::TChat::MinHeight);
    EXPECT_FALSE(inWindow(chat.board).intersects(inWindow(chat.ChatterPanel)));
    EXPECT_TRUE(chat.rect().contains(inWindow(chat.ChatterPanel)));
    testsupport::saveFormPng(chat, "irc_channel_small.png");

    // A private message to alice opens a window named after its sender.
    s.serve(":bob!b@h PRIVMSG alice :Psst, did you get my mail?\r\n");
    conversations::TChat& bob = *s.client.window("bob");
    bob.move(80, 60);
    // A private window has no nick panel; its board reaches to within 20 pixels of the right edge.
    EXPECT_FALSE(bob.ChatterPanel->isVisible());
    EXPECT_TRUE(inWindow(bob.board).right() > bob.width() - 20);
    testsupport::saveFormPng(bob, "irc_private.png");
}
