/*
 * Builds the entries of the three menus the main window owns (the themed window's pop-up main
 * menu, the menu bar of the unthemed look and the notification-area menu) and turns each choice
 * into a call on the main window or one of its links. Each entry runs its command inside
 * platform::guarded. The object also filters every key press of the application, so Ctrl with O,
 * F2, D, L, M or Q, and Shift+Delete outside text fields, trigger the matching menu or contact
 * command whether or not a menu is open. The main window's menus and the ContactCommands must
 * exist before this is constructed.
 */
#include "core/main/main_menus.h"

#include <functional>

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "core/main/contact_commands.h"
#include "core/main/main_frm.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace core {

namespace {

// Adds an entry that runs command (inside platform::guarded). A key given here is shown
// beside the entry and works while the menu is open.
QAction* entry(QMenu* menu, QObject* context, const char* name, const char* caption, std::function<void()> command,
               QKeySequence shortcut = {})
{
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // With a widget context the key only fires while the menu itself has focus, that is while
        // it is open; at other times the application-wide filter below handles the same keys.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // The connection's context is this object, so it ends when this object is destroyed; the
    // command is moved into the lambda and lives as long as the connection does.
    QObject::connect(action, &QAction::triggered, context, [command = std::move(command)] { platform::guarded(command); });
    return action;
}

// An entry with no command of its own, shown greyed.
QAction* greyed(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
    action->setEnabled(false);
    return action;
}

QMenu* subMenu(QMenu* menu, const char* name, const char* caption)
{
    QMenu* sub = menu->addMenu(QString::fromLatin1(caption));
    sub->setObjectName(QLatin1String(name));
    return sub;
}

// Runs a link of the main window when the client has set it.
void follow(const std::function<void()>& link)
{
    // An empty std::function throws when called, so links the client left unset make the entry do
    // nothing instead.
    if (link)
        link();
}

} // namespace

MainMenus::MainMenus(TMainFrm& form, ContactCommands& contactCommands)
    : m_form(form), m_contactCommands(contactCommands)
{
    setObjectName(QStringLiteral("MainMenus"));
    buildMainMenu();
    buildNoThemeMainMenu();
    buildTrayMenu();
    // An application filter sees the key presses of every object before they arrive; the
    // destructor removes it, so no event reaches this object after it is gone.
    qApp->installEventFilter(this);
}

MainMenus::~MainMenus()
{
    qApp->removeEventFilter(this);
}

void MainMenus::buildMainMenu()
{
    QMenu* menu = m_form.MainMenu;
    // The entries reached by key are kept as members so ApplicationEvents1ShortCut can trigger
    // them.
    MenuSignIn = entry(menu, this, "MenuSignIn", "Sign In As...", [this] { m_form.MenuSignInClick(); },
                       QKeySequence(Qt::CTRL | Qt::Key_L));
    MenuSignOut = entry(menu, this, "MenuSignOut", "Sign Out", [this] { m_form.MenuSignOutClick(); },
                        QKeySequence(Qt::CTRL | Qt::Key_D));
    menu->addSeparator();
    entry(menu, this, "MenuAvatarManager", "Avatar Manager", [this] { follow(m_form.links().showAvatarManager); });
    entry(menu, this, "MenuChangeAvatar", "Change My Avatar", [this] { follow(m_form.links().showAvatarWindow); });
    MenuPrivateMessage = entry(menu, this, "MenuPrivateMessage", "Private Message",
                               [this] { follow(m_form.links().showNewChat); }, QKeySequence(Qt::CTRL | Qt::Key_M));
    menu->addSeparator();
    QMenu* options = subMenu(menu, "MenuOptions", "Options");
    entry(options, this, "MenuCheckUpdates", "Check for updates...", [this] { follow(m_form.links().showUpdate); });
    entry(options, this, "MenuPreferences", "Preferences", [this] { showPreferences(GeneralPage); });
    entry(options, this, "MenuDebugger", "Debugger", [this] { follow(m_form.links().showDebug); });
    QMenu* view = subMenu(menu, "MenuView", "View");
    entry(view, this, "MenuContactList", "Contact List", [this] { m_form.ShowTab("Contacts"); });
    entry(view, this, "MenuIrcClient", "IRC Client", [this] { m_form.ShowTab("Irc"); });
    entry(view, this, "MenuMessageArchive", "Message Archive", [this] { follow(m_form.links().showArchive); });
    entry(view, this, "MenuDownloadManager", "Download Manager", [this] { follow(m_form.links().showDownloadManager); });
    menu->addSeparator();
    entry(menu, this, "MenuHelp", "Help", [this] { HelpClick(); });
    entry(menu, this, "MenuAbout", "About", [this] { follow(m_form.links().showAbout); });
    menu->addSeparator();
    // Exit closes the window, so the window's own close handling runs before the application ends.
    MenuExit = entry(menu, this, "MenuExit", "Exit", [this] { m_form.close(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainMenus::buildNoThemeMainMenu()
{
    QMenuBar* bar = m_form.NoThemeMainMenu;
    QMenu* messenger = bar->addMenu(QStringLiteral("Messenger"));
    messenger->setObjectName(QStringLiteral("NoThemeMessenger"));
    // This entry calls MenuSignAsClick, while the themed menu's calls MenuSignInClick; the
    // application-wide Ctrl+L in ApplicationEvents1ShortCut always triggers the themed menu's
    // MenuSignIn.
    entry(messenger, this, "NoThemeSignAs", "Sign is as...", [this] { m_form.MenuSignAsClick(); },
          QKeySequence(Qt::CTRL | Qt::Key_L));
    entry(messenger, this, "NoThemeSignOut", "Sign Out", [this] { m_form.MenuSignOutClick(); },
          QKeySequence(Qt::CTRL | Qt::Key_D));
    messenger->addSeparator();
    entry(messenger, this, "NoThemeAvatarManager", "Avatar Manager", [this] { follow(m_form.links().showAvatarManager); });
    entry(messenger, this, "NoThemeChangeAvatar", "Change My Avatar", [this] { follow(m_form.links().showAvatarWindow); });
    entry(messenger, this, "NoThemePrivateMessage", "Private Message", [this] { follow(m_form.links().showNewChat); },
          QKeySequence(Qt::CTRL | Qt::Key_M));
    messenger->addSeparator();
    QMenu* options = subMenu(messenger, "NoThemeOptions", "Options");
    entry(options, this, "NoThemeCheckUpdates", "Check for Updates", [this] { follow(m_form.links().showUpdate); });
    entry(options, this, "NoThemePreferences", "Preferences", [this] { showPreferences(GeneralPage); });
    entry(options, this, "NoThemeDebugger", "Debuger", [this] { follow(m_form.links().showDebug); });
    QMenu* view = subMenu(messenger, "NoThemeView", "View");
    entry(view, this, "NoThemeContactList", "Contact List", [this] { m_form.ShowTab("Contacts"); });
    entry(view, this, "NoThemeIrcClient", "IRC Client", [this] { m_form.ShowTab("Irc"); });
    entry(view, this, "NoThemeMessageArchive", "Message Archive", [this] { follow(m_form.links().showArchive); });
    entry(view, this, "NoThemeDownloadManager", "Download Manager",
          [this] { follow(m_form.links().showDownloadManager); });
    messenger->addSeparator();
    entry(messenger, this, "NoThemeExit", "Exit", [this] { m_form.close(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The unthemed look has a second top-level menu for help, where the themed menu lists Help and
    // About among its own entries.
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("NoThemeHelp"));
    entry(help, this, "NoThemeUsersManual", "User's Manual", [this] { HelpClick(); });
    entry(help, this, "NoThemeAbout", "About", [this] { follow(m_form.links().showAbout); });
}

void MainMenus::buildTrayMenu()
{
    QMenu* menu = m_form.TraYMenu;
    entry(menu, this, "TrayShow", "Show Quorvale Messenger", [this] {
        // The minimised flag is cleared before show, so a window that was minimised and hidden
        // comes back in its normal or maximised state; raise puts it above other windows.
        m_form.setWindowState(m_form.windowState() & ~Qt::WindowMinimized);
        m_form.show();
        m_form.raise();
    });
    menu->addSeparator();
    QMenu* status = subMenu(menu, "TrayMyStatus", "My Status");
    entry(status, this, "TrayAvailable", "Available", [this] { m_form.Avaible1Click(); });
    entry(status, this, "TrayBeRightBack", "Be Right Back", [this] { m_form.BeRightBack1Click(); });
    entry(status, this, "TrayOutToLunch", "Out to lunch", [this] { m_form.OutToLunch1Click(); });
    // These have no command: shown, but not offered.
    greyed(status, "TrayBusy", "Busy");
    greyed(status, "TrayFullScreen", "Full Screen App");
    greyed(status, "TrayAppearOffline", "Appear Offline");
    entry(menu, this, "TrayChangePicture", "Change My Display Picture", [this] { follow(m_form.links().showAvatarWindow); });
    // My Profile opens the preferences at their profile page instead of the general page.
    entry(menu, this, "TrayMyProfile", "My Profile", [this] { showPreferences(ProfilePage); });
    greyed(menu, "TrayOfflineMessages", "Offline Messages");
    menu->addSeparator();
    entry(menu, this, "TraySignOut", "Sign Out...", [this] { m_form.MenuSignOutClick(); });
    entry(menu, this, "TraySignIn", "Sign In As...", [this] { m_form.MenuSignAsClick(); });
    menu->addSeparator();
    // Hiding leaves the application running and reachable from the notification-area icon.
    entry(menu, this, "TrayHide", "Hide Quorvale Messenger", [this] { m_form.hide(); });
    // Unlike the other menus' Exit, which closes the window, this goes straight to the terminate
    // link or the quit request.
    entry(menu, this, "TrayExit", "Exit", [this] { TrayExitClick(); });
}

void MainMenus::showPreferences(const char* page)
{
    // The page is handed on as its path text; with no link set nothing opens.
    if (m_form.links().showPreferences)
        m_form.links().showPreferences(page);
}

void MainMenus::HelpClick()
{
    QString path = platform::JoinPath(m_form.programFolder(), std::string_view(HelpFile));
    // HelpFile is preferred when it exists as a regular file in the program folder; otherwise
    // HelpPageFile is used without checking that it exists.
    if (!QFileInfo(path).isFile())
        path = platform::JoinPath(m_form.programFolder(), std::string_view(HelpPageFile));
    // The path becomes a "file:" address, given to the openUrl link as UTF-8 text when the client
    // set one, else to the desktop's opener.
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_form.links().openUrl)
        m_form.links().openUrl(platform::ToUtf8(url.toString()));
    else
        platform::ShellOpenUrl(url);
}

void MainMenus::TrayExitClick()
{
    if (m_form.links().terminate)
        m_form.links().terminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool MainMenus::ApplicationEvents1ShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    // Only the Ctrl bit is tested, so other modifiers pass too: Ctrl+Shift+D also signs out. A
    // false result lets the key go on to its receiver.
    if (!(modifiers & Qt::ControlModifier))
        return false;
    switch (key) {
    case Qt::Key_O:
        m_contactCommands.ShowOfflineContacts->trigger();
        return true;
    case Qt::Key_F2:
        // When renaming is not offered the key is not consumed and reaches the focused control
        // unchanged.
        if (!m_contactCommands.RenameGroup->isEnabled())
            return false;
        m_contactCommands.TriggerByKey(m_contactCommands.RenameGroup);
        return true;
    case Qt::Key_D:
        MenuSignOut->trigger();
        return true;
    case Qt::Key_L:
        MenuSignIn->trigger();
        return true;
    case Qt::Key_M:
        MenuPrivateMessage->trigger();
        return true;
    case Qt::Key_Q:
        MenuExit->trigger();
        return true;
    default:
        return false;
    }
}

bool MainMenus::ours(QObject* receiver) const
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    // The climb starts at the receiver's top-level window and the first main window found decides.
    // With two main windows in one process, each filter only handles keys of its own.
    for (QWidget* w = widget->window(); w; w = w->parentWidget())
        if (auto* main = qobject_cast<TMainFrm*>(w))
            return main == &m_form;
    // A widget with no main window above it, such as a parentless dialog, counts as this window's,
    // so its keys get the short-cuts too; objects that are not widgets never do.
    return true;
}

bool MainMenus::contactKey(QObject* receiver, int key, Qt::KeyboardModifiers modifiers)
{
    // Only Shift+Delete passes, with the keypad Delete allowed because the keypad bit is masked
    // out; Ctrl+Shift+Delete fails the test.
    if (key != Qt::Key_Delete || (modifiers & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    // The open menu runs the entry itself, for the control it was opened on.
    if (!widget || widget->window() != &m_form)
        return false;
    // Text-entry controls and editable combo boxes keep Shift+Delete for their own editing.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        (qobject_cast<QComboBox*>(widget) && static_cast<QComboBox*>(widget)->isEditable()))
        return false;
    m_contactCommands.TriggerByKey(m_contactCommands.DeleteContact);
    return true;
}

bool MainMenus::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are looked at; returning false lets every other event go on undisturbed.
    if (event->type() != QEvent::KeyPress || !ours(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    bool handled = false;
    // The menu short-cuts are tried first and the contact key only when none matched. Should a
    // command throw, guarded keeps the exception from leaving the filter, handled stays false and
    // the key still reaches its receiver.
    platform::guarded([&] {
        handled = ApplicationEvents1ShortCut(key->key(), key->modifiers()) ||
                  contactKey(watched, key->key(), key->modifiers());
    });
    return handled;
}

} // namespace core
