// The windows the main window's menus open come back from their menu item in whatever state
// they were left: minimised, hidden or behind another window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/app_client.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/transfer/download_frm.h"
#include "core/preferences/config_frm.h"
#include "platform/dialogs.h"
#include "platform/window.h"

using apptest::Client;
using testsupport::TempProgramFolder;

TEST(WindowMenus, AMinimisedWindowComesBackFromItsMenuItem)
{
    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    platform::DialogScript dialogs;
    Client client{folder};
    core::TMainFrm& main = client.startWithMainWindow();
    app::QuorvaleApp& app = *client.app;

    struct Case {
        const char* item; // object name of the title-bar menu's item
        QWidget* window;
    };
    const Case cases[] = {
        {"MenuDownloadManager", app.downloadFrm()},
        {"MenuMessageArchive", app.archiveFrm()},
        {"MenuPreferences", app.configFrm()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        auto* item = main.findChild<QAction*>(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(c.window->isVisible());
        c.window->showMinimized();
        ASSERT_TRUE(c.window->isMinimized());
        item->trigger();
        EXPECT_FALSE(c.window->isMinimized());
        EXPECT_TRUE(c.window->isVisible());
        // Hidden (closed) and opened again from the same item.
        c.window->hide();
        item->trigger();
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_FALSE(c.window->isMinimized());
        c.window->hide();
    }
}
