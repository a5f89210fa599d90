#pragma once
// The main window's menus: the title-bar menu of the skinned window (MainMenu), the menu bar
// of the plain window (NoThemeMainMenu), the notification-area icon's menu (TraYMenu), and the
// short-cuts that work anywhere in the application.
//
// Each key shown beside an entry works while its menu is open; the application-wide keys
// (Ctrl+O, Ctrl+F2, Ctrl+D, Ctrl+L) are taken by ApplicationEvents1ShortCut from every window
// of this client before the window sees them. Ctrl+Q closes the plain window through its menu
// bar.

#include <string>

#include <QObject>

class QAction;
class QEvent;
class QMenu;

namespace core {

class ContactCommands;
class TMainFrm;

class MainMenus final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* HelpFile = "help.chm";
    // The manual in a form every desktop opens, beside where the help file would be.
    static constexpr const char* HelpPageFile = "help.html";
    // The preferences pages the menus open.
    static constexpr const char* GeneralPage = "Quorvale";
    static constexpr const char* ProfilePage = "Quorvale>My Profile";

    MainMenus(TMainFrm& form, ContactCommands& contactCommands);
    ~MainMenus() override;

    // A key pressed with the modifiers held: true when it ran a command (the key is taken).
    bool ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers);

    // "Help" / "User's Manual": the program folder's help file with the desktop's opener; its
    // manual page when there is no help file.
    void HelpClick();
    // The tray menu's "Exit": the application ends at once.
    void TrayExitClick();

    // MainMenu's entries the short-cuts click.
    QAction* MenuSignIn;
    QAction* MenuSignOut;
    QAction* MenuPrivateMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMainMenu();
    void buildNoThemeMainMenu();
    void buildTrayMenu();
    void showPreferences(const char* page);
    // Whether a key for receiver is this client's: a widget of this main window or of a
    // window that belongs to no other main window.
    bool ours(QObject* receiver) const;

    TMainFrm& m_form;
    ContactCommands& m_contactCommands;
};

} // namespace core
