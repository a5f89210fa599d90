/*
 * Builds the IRC page's controls once on the main window's head panel and quick-connect panel, and
 * returns pointers to them. BuildIrcPageControls treats an existing "IRCfast" button as proof of
 * an earlier build and then only looks the controls up. Otherwise it lays out four auto-raised
 * tool buttons from left to right, darkens the palette of the debugger console, and fills the
 * quick-connect panel with three labelled line edits and two push buttons. findControls finds
 * every control by its object name, so the returned struct reflects whatever the panels hold at
 * that moment.
 */
#include "irc/irc_page.h"

#include <QLabel>
#include <QPalette>
#include <QTextEdit>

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

// A tool button as wide as its caption, placed at left; returns the left of the next one.
int toolButton(QWidget* parent, const char* name, const char* text, const char* tip, int left)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // The button is as wide as its caption plus 14 pixels. A caption 60 pixels wide gives a width
    // of 74, a geometry of (2, 3, 74, 24) when left is 2, and a next left of 78, which leaves a
    // 2-pixel gap.
    const int width = b->fontMetrics().horizontalAdvance(b->text()) + 14;
    b->setGeometry(left, 3, width, 24);
    return left + width + 2;
}

void boxRow(QWidget* panel, const char* labelName, const char* caption, const char* boxName, int top)
{
    // The label sits 3 pixels lower than the box so their text lines up. The box starts at x 76
    // and stops 10 pixels short of the panel's right edge: on a panel 300 wide it is 214 wide and
    // ends at 290.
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
    // An "IRCfast" button marks an earlier build, so a second call adds nothing and returns the
    // same controls.
    if (main.IRCHeadPanel->findChild<QToolButton*>(QStringLiteral("IRCfast")))
        return findControls(main);
    QWidget* head = main.IRCHeadPanel;
    int left = 2;
    left = toolButton(head, "IRCfast", "Quick connect", "Connect to a server of your choice", left);
    left = toolButton(head, "ToolButton4", "Connect", "Connect to the default server", left);
    left = toolButton(head, "Channels", "Channels", "Favourite channels", left);
    toolButton(head, "ToolButton1", "Settings", "IRC settings", left);

    // The console's colours (connection lines, the answered PING) are light: it is dark.
    QPalette console = main.IRCdebugger->palette();
    console.setColor(QPalette::Base, QColor(0x1E, 0x22, 0x2A));
    console.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    main.IRCdebugger->setPalette(console);

    platform::Panel* panel = main.IRCqconnectPanel;
    panel->setBevelOuter(platform::Panel::Bevel::Raised);
    // The height is set before the rows are added. Rows at tops 8, 36 and 64 are 28 apart, and the
    // buttons at 96 with height 24 end at 120, inside 128.
    panel->resize(panel->width(), 128);
    boxRow(panel, "IRCqserverLabel", "Server:", "IRCqserver", 8);
    boxRow(panel, "IRCqnickLabel", "Nick:", "IRCqnick", 36);
    boxRow(panel, "IRCqpasswordLabel", "Password:", "IRCqpassword", 64);
    // boxRow has just made this box, so the lookup finds it.
    panel->findChild<QLineEdit*>(QStringLiteral("IRCqpassword"))->setEchoMode(QLineEdit::Password);
    // Connect spans from width-172 to width-94, and Cancel from width-88 to width-10, leaving a
    // 6-pixel gap between them. As the default button, Connect answers Enter.
    auto* connectButton = named<QPushButton>(panel, "ircconnectbtn", {panel->width() - 172, 96, 78, 24});
    connectButton->setText(QStringLiteral("Connect"));
    connectButton->setDefault(true);
    auto* cancel = named<QPushButton>(panel, "IRCqcancel", {panel->width() - 88, 96, 78, 24});
    cancel->setText(QStringLiteral("Cancel"));
    // The controls are looked up by name again, the same way as on a repeat call, so both paths
    // return the struct the same way.
    return findControls(main);
}

} // namespace irc
