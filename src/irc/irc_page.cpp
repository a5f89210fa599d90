#include "irc/irc_page.h"

#include <QLabel>

#include "core/main/main_frm.h"
#include "platform/widgets/panel.h"

namespace irc {

namespace {

template <typename T>
T* named(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

QToolButton* toolButton(QWidget* parent, const char* name, const char* text, const char* tip, int left, int width)
{
    auto* b = named<QToolButton>(parent, name, {left, 3, width, 24});
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void boxRow(QWidget* panel, const char* labelName, const char* caption, const char* boxName, int top)
{
    auto* label = named<QLabel>(panel, labelName, {10, top + 3, 64, 16});
    label->setText(QString::fromLatin1(caption));
    named<QLineEdit>(panel, boxName, {76, top, panel->width() - 86, 22});
}

} // namespace

namespace {

IrcPageControls findControls(const core::TMainFrm& main)
{
    IrcPageControls c;
    const QWidget* head = main.IRCHeadPanel;
    c.fast = head->findChild<QToolButton*>(QStringLiteral("IRCfast"));
    c.defaultServer = head->findChild<QToolButton*>(QStringLiteral("ToolButton4"));
    c.channels = head->findChild<QToolButton*>(QStringLiteral("Channels"));
    c.settings = head->findChild<QToolButton*>(QStringLiteral("ToolButton1"));
    const QWidget* panel = main.IRCqconnectPanel;
    c.serverBox = panel->findChild<QLineEdit*>(QStringLiteral("IRCqserver"));
    c.nickBox = panel->findChild<QLineEdit*>(QStringLiteral("IRCqnick"));
    c.passwordBox = panel->findChild<QLineEdit*>(QStringLiteral("IRCqpassword"));
    c.quickConnect = panel->findChild<QPushButton*>(QStringLiteral("ircconnectbtn"));
    c.quickCancel = panel->findChild<QPushButton*>(QStringLiteral("IRCqcancel"));
    return c;
}

} // namespace

IrcPageControls BuildIrcPageControls(core::TMainFrm& main)
{
    if (main.IRCHeadPanel->findChild<QToolButton*>(QStringLiteral("IRCfast")))
        return findControls(main);
    QWidget* head = main.IRCHeadPanel;
    toolButton(head, "IRCfast", "Quick connect", "Connect to a server of your choice", 2, 90);
    toolButton(head, "ToolButton4", "Connect", "Connect to the default server", 94, 62);
    toolButton(head, "Channels", "Channels", "Favourite channels", 158, 66);
    toolButton(head, "ToolButton1", "Settings", "IRC settings", 226, 62);

    platform::Panel* panel = main.IRCqconnectPanel;
    panel->setBevelOuter(platform::Panel::Bevel::Raised);
    panel->resize(panel->width(), 128);
    boxRow(panel, "IRCqserverLabel", "Server:", "IRCqserver", 8);
    boxRow(panel, "IRCqnickLabel", "Nick:", "IRCqnick", 36);
    boxRow(panel, "IRCqpasswordLabel", "Password:", "IRCqpassword", 64);
    panel->findChild<QLineEdit*>(QStringLiteral("IRCqpassword"))->setEchoMode(QLineEdit::Password);
    auto* connectButton = named<QPushButton>(panel, "ircconnectbtn", {panel->width() - 172, 96, 78, 24});
    connectButton->setText(QStringLiteral("Connect"));
    connectButton->setDefault(true);
    auto* cancel = named<QPushButton>(panel, "IRCqcancel", {panel->width() - 88, 96, 78, 24});
    cancel->setText(QStringLiteral("Cancel"));
    return findControls(main);
}

} // namespace irc
