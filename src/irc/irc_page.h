#pragma once
// The controls of the main window's IRC page that the IRC client adds: the tool buttons of
// IRCHeadPanel and the boxes of the quick-connect panel IRCqconnectPanel. Each has its
// object name, so the client, the skins and the tests find them by name.

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace core {
class TMainFrm;
}

namespace irc {

struct IrcPageControls {
    // IRCHeadPanel: quick connect, the default server, favourite channels, IRC settings.
    QToolButton* fast = nullptr;          // "IRCfast"
    QToolButton* defaultServer = nullptr; // "ToolButton4"
    QToolButton* channels = nullptr;      // "Channels"
    QToolButton* settings = nullptr;      // "ToolButton1"
    // IRCqconnectPanel.
    QLineEdit* serverBox = nullptr;       // "IRCqserver"
    QLineEdit* nickBox = nullptr;         // "IRCqnick"
    QLineEdit* passwordBox = nullptr;     // "IRCqpassword"
    QPushButton* quickConnect = nullptr;  // "ircconnectbtn"
    QPushButton* quickCancel = nullptr;   // "IRCqcancel"
};

// Adds the controls to the page once and returns them (a second call finds them by name).
IrcPageControls BuildIrcPageControls(core::TMainFrm& main);

} // namespace irc
