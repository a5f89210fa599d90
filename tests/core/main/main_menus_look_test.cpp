// The main window with its menus open: where they open, and (with QUORVALE_MAIN_PNG_DIR set
// to a folder) pictures of the window with the open menu drawn over it.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenuBar>
#include <QPainter>

#include "chrome_client.h"
#include "core/contacts/contact_groups.h"
#include "platform/widgets/image.h"

using chrometest::ChromeClient;
using chrometest::menuEntry;
using core::TMainFrm;

namespace {

// The window with the open menus drawn where they stand on the screen.
void savePng(TMainFrm& m, std::initializer_list<QMenu*> menus, const char* name)
{
    const QByteArray dir = qgetenv("QUORVALE_MAIN_PNG_DIR");
    if (dir.isEmpty())
        return;
    QRect area = m.frameGeometry();
    for (QMenu* menu : menus)
        area |= menu->geometry();
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(m.pos() - area.topLeft(), m.grab());
    for (QMenu* menu : menus)
        painter.drawPixmap(menu->pos() - area.topLeft(), menu->grab());
    painter.end();
    QDir().mkpath(QString::fromLocal8Bit(dir));
    picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

TEST(MainMenusLook, MenusOpenOverTheWindow)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    m.move(20, 20);
    m.contactData().SetUserValue("bob", "online", "1");
    m.contactData().SetUserValue("bob", "status", "Listening to music");
    auto* friends = m.contactGroups().AddGroup("Friends");
    friends->AddContact("bob");
    friends->AddContact("dave");
    m.ShowTab("Contacts");

    // The title-bar menu with its View sub-menu.
    m.MainMenu->popup(QPoint(m.x() + 8, m.y() + m.WinHandle->height()));
    ASSERT_TRUE(m.MainMenu->isVisible());
    QMenu* view = menuEntry(m.MainMenu, {"View"})->menu();
    view->popup(m.MainMenu->mapToGlobal(m.MainMenu->actionGeometry(menuEntry(m.MainMenu, {"View"})).topRight()));
    savePng(m, {m.MainMenu, view}, "menu_main.png");
    view->hide();
    m.MainMenu->hide();

    // The contact pop-up menu on a contact.
    QWidget* bob = friends->Entries.front()->Background;
    emit bob->customContextMenuRequested(QPoint(40, 20));
    ASSERT_TRUE(m.ContactsMenu->isVisible());
    EXPECT_EQ(m.ContactsMenu->pos(), bob->mapToGlobal(QPoint(40, 20)));
    savePng(m, {m.ContactsMenu}, "menu_contacts.png");
    m.ContactsMenu->hide();

    // The tray menu with the status sub-menu.
    m.TraYMenu->popup(QPoint(m.x() + 120, m.y() + 200));
    QMenu* status = menuEntry(m.TraYMenu, {"My Status"})->menu();
    status->popup(m.TraYMenu->mapToGlobal(m.TraYMenu->actionGeometry(menuEntry(m.TraYMenu, {"My Status"})).topRight()));
    savePng(m, {m.TraYMenu, status}, "menu_tray.png");
    status->hide();
    m.TraYMenu->hide();

    // The plain window's menu bar with its Messenger menu open.
    m.applyWindowLook(false);
    m.show();
    QMenu* messenger = m.NoThemeMainMenu->actions().front()->menu();
    messenger->popup(m.NoThemeMainMenu->mapToGlobal(QPoint(0, m.NoThemeMainMenu->height())));
    savePng(m, {messenger}, "menu_plain.png");
    messenger->hide();
}
