#pragma once
// The main window's menus: the title-bar menu of the skinned window (MainMenu), the menu bar
// of the plain window (NoThemeMainMenu), the notification-area icon's menu (TraYMenu), and the
// short-cuts that work anywhere in the application.
//
// Every key shown beside an entry works in both looks, with its menu open or not: the
// application-wide keys (Ctrl+O, Ctrl+F2, Ctrl+D, Ctrl+L, Ctrl+Q) are taken by
// ApplicationEvents1ShortCut from every window of this client before the window sees them;
// Shift+Del deletes the contact the mouse last lit up when pressed in the main window outside
// a text box (where it cuts text).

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
    QAction* MenuExit;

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
    // Shift+Del in the main window, away from the contact menu and from text boxes.
    bool contactKey(QObject* receiver, int key, Qt::KeyboardModifiers modifiers);

    TMainFrm& m_form;
    ContactCommands& m_contactCommands;
};

} // namespace core
