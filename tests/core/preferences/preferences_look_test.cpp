// The window's pages as pictures (PNG output on request) and a check that every control lies
// inside the control that holds it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/preferences/option_pages.h"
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

// Captions wider than their control (they would be cut off), as "control: caption".
void clippedCaptions(const QWidget* root, std::vector<std::string>& out)
{
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // A push button's size hint has a minimum width of the style's; its caption needs less.
        const int needed = b->inherits("QPushButton") ? QFontMetrics(b->font()).horizontalAdvance(b->text()) + 12
                                                      : b->sizeHint().width();
        if (needed > b->width())
            out.push_back(b->objectName().toStdString() + ": " + b->text().toStdString());
    }
    for (const QLabel* l : root->findChildren<QLabel*>()) {
        const QString text = l->text();
        if (!l->isVisible() || text.isEmpty())
            continue;
        const QFontMetrics metrics(l->font());
        const QRect needed = l->wordWrap() ? metrics.boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, text)
                                           : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > l->width() || needed.height() > l->height())
            out.push_back(l->objectName().toStdString() + ": " + text.toStdString());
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
        if (form->shownPath() == core::TConfigFrm::P2PPath)
            form->options().Button3Click();
        QApplication::processEvents();
        std::vector<std::string> bad;
        outOfBounds(form.get(), bad);
        EXPECT_EQ(bad, std::vector<std::string>{}) << form->shownPath();
        std::vector<std::string> clipped;
        clippedCaptions(form.get(), clipped);
        EXPECT_EQ(clipped, std::vector<std::string>{}) << form->shownPath();
        std::string name = "prefs_" + form->shownPath() + ".png";
        for (char& c : name)
            if (c == ' ' || c == '>' || c == '&')
                c = '_';
        prefstest::savePng(*form, name);
    }
    // The other tabs of the profile.
    form->ShowTab(core::TConfigFrm::ProfilePath);
    form->FillProfilePage();
    for (int i = 1; i < form->profile().ProfileTabber->count(); ++i) {
        form->profile().ProfileTabber->setCurrentIndex(i);
        prefstest::savePng(*form, "prefs_profile_tab" + std::to_string(i) + ".png");
    }
}
