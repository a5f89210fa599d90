// The window's pages as pictures (PNG output on request) and a check that every control lies
// inside the control that holds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/preferences/option_pages.h"
#include "core/preferences/profile_page.h"
#include "preferences_fixture.h"
#include "support/form_fit.h"

using prefstest::PreferencesTest;

TEST_F(PreferencesTest, EveryPageFitsAndLooksFinished)
{
    // Lists both skin folders the fixture wrote.
    folder.write("Skins/installed", "Default\r\nBlue\r\n");
    form->show();
    // Visits every item of the navigation tree and shows its page as a click would. The profile
    // page is filled, and the P2P page gets Button3Click, before the fit and caption checks run.
    for (QTreeWidgetItemIterator it(form->NavMenu); *it; ++it) {
        form->NavMenu->setCurrentItem(*it);
        form->NavMenuClick();
        if (form->shownPath() == core::TConfigFrm::ProfilePath)
            form->FillProfilePage();
        if (form->shownPath() == core::TConfigFrm::P2PPath)
            form->options().Button3Click();
        QApplication::processEvents();
        EXPECT_EQ(testsupport::controlsOutsideTheirHolder(*form), std::vector<std::string>{}) << form->shownPath();
        EXPECT_EQ(testsupport::clippedCaptions(*form), std::vector<std::string>{}) << form->shownPath();
        std::string name = "prefs_" + form->shownPath() + ".png";
        // Turns the path into a file name: blanks, > and & become _, so a path A > B gives
        // prefs_A___B.png.
        for (char& c : name)
            if (c == ' ' || c == '>' || c == '&')
                c = '_';
        prefstest::savePng(*form, name);
    }
    // The other tabs of the profile.
    form->ShowTab(core::TConfigFrm::ProfilePath);
    form->FillProfilePage();
    // Starts at 1, because the loop above already saved the profile page once.
    for (int i = 1; i < form->profile().ProfileTabber->count(); ++i) {
        form->profile().ProfileTabber->setCurrentIndex(i);
        prefstest::savePng(*form, "prefs_profile_tab" + std::to_string(i) + ".png");
    }
}
