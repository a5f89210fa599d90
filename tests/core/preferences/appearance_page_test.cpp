// The installed-themes list and uninstalling a theme.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include "core/preferences/appearance_page.h"
#include "preferences_fixture.h"

using prefstest::PreferencesTest;

namespace {

// Collects the combo box's item texts in order so a whole list can be compared at once.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(PreferencesTest, AMissingThemeListStartsWithDefault)
{
    // Showing the form creates the missing list holding only Default, written with CRLF line ends.
    EXPECT_FALSE(QFile::exists(folder.file("Skins/installed")));
    form->show();
    EXPECT_EQ(folder.read("Skins/installed"), QByteArray("Default\r\n"));
    EXPECT_EQ(items(form->appearance().Theme), QStringList{"Default"});
    EXPECT_EQ(form->appearance().Theme->currentText(), "Default");
}

TEST_F(PreferencesTest, ThemesWhoseFolderLacksASkinScriptLeaveTheList)
{
    // Gone has no folder, and neither ../Default nor blue2 leads to a folder with Skin.ini, so
    // only Default and Blue stay and the file is rewritten without the others.
    folder.write("Skins/installed", "Default\r\nBlue\r\nGone\r\n../Default\r\nblue2\r\n");
    folder.write("Skins/blue2/readme.txt", "no Skin.ini");
    form->show();
    EXPECT_EQ(items(form->appearance().Theme), (QStringList{"Default", "Blue"}));
    EXPECT_EQ(folder.read("Skins/installed"), QByteArray("Default\r\nBlue\r\n"));
    // A list that needs no change is not written again.
    QFile::setPermissions(folder.file("Skins/installed"), QFile::ReadOwner);
    form->show();
    EXPECT_EQ(items(form->appearance().Theme), (QStringList{"Default", "Blue"}));
    QFile::setPermissions(folder.file("Skins/installed"), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(PreferencesTest, TheDefaultThemeCannotBeUninstalled)
{
    folder.write("Skins/installed", "Default\r\nBlue\r\n");
    form->show();
    // Each spelling draws the same message and changes nothing, so the default is matched without
    // regard to case.
    for (const char* name : {"Default", "default", "DEFAULT"}) {
        form->appearance().Theme->setEditText(name);
        form->appearance().RemoveSKinBtn->click();
    }
    EXPECT_EQ(asked(), std::vector<std::string>(3, "message:You can't uninstall the default theme"));
    EXPECT_EQ(items(form->appearance().Theme), (QStringList{"Default", "Blue"}));
    EXPECT_EQ(folder.read("Skins/installed"), QByteArray("Default\r\nBlue\r\n"));
}

TEST_F(PreferencesTest, UninstallingAThemeTakesItOffTheListAndKeepsItsFolder)
{
    folder.write("Skins/installed", "Default\r\nBlue\r\n");
    form->show();
    // A name that is not on the list changes nothing.
    form->appearance().Theme->setEditText("Green");
    // Green is not listed, so this click neither changes the list nor asks anything.
    form->appearance().RemoveSKinBtn->click();
    EXPECT_EQ(items(form->appearance().Theme), (QStringList{"Default", "Blue"}));
    // The lower-case name removes Blue from the list and the file without any confirmation
    // question, while Skins/Blue stays on disk.
    form->appearance().Theme->setEditText("blue");
    form->appearance().RemoveSKinBtn->click();
    EXPECT_EQ(items(form->appearance().Theme), QStringList{"Default"});
    EXPECT_EQ(folder.read("Skins/installed"), QByteArray("Default\r\n"));
    EXPECT_TRUE(QFile::exists(folder.file("Skins/Blue/Skin.ini")));
    EXPECT_EQ(script.asked().size(), 0u);
}
