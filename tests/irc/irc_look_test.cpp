// How the IRC page and the favourite channels window look: every control inside its parent,
// captions that fit their buttons, the quick-connect panel over the console. With
// QUORVALE_LOOK_DIR set, the windows are also saved there as PNG files to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTextEdit>

#include "irc/irc_test_client.h"
#include "irc/ircfav_frm.h"
#include "platform/widgets/panel.h"

using irctest::IrcSettings;
using irctest::TestClient;

namespace {

void save(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("QUORVALE_LOOK_DIR");
    if (dir.isEmpty())
        return;
    EXPECT_TRUE(w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name))));
}

// Every visible child of parent lies inside it; every button and label caption fits.
void expectTidy(QWidget* parent)
{
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() || child->isWindow())
            continue;
        const QString name = child->objectName();
        if (name.isEmpty())
            continue;
        EXPECT_TRUE(parent->rect().contains(child->geometry())) << name.toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(child)) {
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
    IrcSettings irc;
    irc.defaultServer = "Local";
    irc.serverEntry = "irc.example.net|6667|secret|";
    TestClient c(irc);
    c.main.setGeometry(100, 50, 350, 560);
    c.main.ShowTab("Irc");
    c.main.show();
    c.client().consoleLine("Looking up irc.example.net...", irc::IrcClient::ConnectionColor);
    c.client().consoleLine(":- Welcome to the message of the day");
    c.client().consoleLine("*** Ping? Pong! ***", irc::IrcClient::PingColor);
    c.page().fast->click();

    EXPECT_FALSE(c.main.TabIrc->isHidden());
    expectTidy(c.main.IRCHeadPanel);
    expectTidy(c.main.IRCqconnectPanel);
    EXPECT_TRUE(c.main.TabIrc->rect().contains(c.main.IRCqconnectPanel->geometry()));
    EXPECT_TRUE(c.main.IRCdebugger->geometry().contains(c.main.IRCqconnectPanel->geometry()));
    EXPECT_EQ(c.page().passwordBox->echoMode(), QLineEdit::Password);
    save(c.main, "irc_page.png");
}

TEST(IrcLook, TheFavouriteChannelsWindow)
{
    TestClient c;
    c.folder.write(QStringLiteral("ircfav.lst"), "#help\r\n#linux\r\n#quorvale\r\n");
    irc::TIRCfavouritesFRM window(c.folder.path(), c.client());
    window.show();
    window.channel->setText(QStringLiteral("#quorvale"));
    EXPECT_EQ(window.size(), QSize(irc::TIRCfavouritesFRM::FormWidth, irc::TIRCfavouritesFRM::FormHeight));
    EXPECT_EQ(window.Channels->count(), 3);
    expectTidy(&window);
    save(window, "irc_favourites.png");
}
