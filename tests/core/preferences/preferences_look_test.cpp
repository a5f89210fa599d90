// The window's pages as pictures (PNG output on request) and a check that every control lies
// inside the control that holds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/preferences/profile_page.h"
#include "preferences_fixture.h"

using prefstest::PreferencesTest;

namespace {

// Controls that stick out of their holder (they would be cut off), as "holder>control".
void outOfBounds(const QWidget* holder, std::vector<std::string>& out)
{
    for (const QWidget* w : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden() || w->inherits("QScrollBar") || w->inherits("QAbstractScrollArea")
            || holder->inherits("QAbstractScrollArea") || holder->inherits("QComboBox"))
            continue;
        if (!holder->rect().contains(w->geometry()))
            out.push_back(holder->objectName().toStdString() + ">" + w->objectName().toStdString() + " " +
                          w->metaObject()->className());
        outOfBounds(w, out);
    }
}

} // namespace

TEST_F(PreferencesTest, EveryPageFitsAndLooksFinished)
{
    folder.write("Skins/installed", "Default\r\nBlue\r\n");
    form->show();
    for (QTreeWidgetItemIterator it(form->NavMenu); *it; ++it) {
        form->NavMenu->setCurrentItem(*it);
        form->NavMenuClick();
        if (form->shownPath() == core::TConfigFrm::ProfilePath)
            form->FillProfilePage();
        QApplication::processEvents();
        std::vector<std::string> bad;
        outOfBounds(form.get(), bad);
        EXPECT_EQ(bad, std::vector<std::string>{}) << form->shownPath();
        std::string name = "prefs_" + form->shownPath() + ".png";
        for (char& c : name)
            if (c == ' ' || c == '>' || c == '&')
                c = '_';
        prefstest::savePng(*form, name);
    }
    // The other tabs of the profile.
    for (int i = 1; i < form->profile().ProfileTabber->count(); ++i) {
        form->profile().ProfileTabber->setCurrentIndex(i);
        prefstest::savePng(*form, "prefs_profile_tab" + std::to_string(i) + ".png");
    }
}
