// The archive switch of the signed-in user and clearing the archive.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/config/data_folders.h"
#include "core/preferences/archive_page.h"
#include "preferences_fixture.h"

using prefstest::PreferencesTest;

namespace {

// signedIn stands in for a user signing in: it writes that user's config file when one is given,
// loads it into the main window's profile settings, then shows the preferences again on the
// archive tab.
class ArchiveTest : public PreferencesTest {
protected:
    void signedIn(const char* user, const char* userConfig)
    {
        if (userConfig)
            folder.write(QString("profiles/%1/config.ini").arg(user), userConfig);
        core::LoadProfileSettings(folder.path(), user, main.settings().profile);
        // Each show fills the page afresh.
        form->hide();
        form->show();
        form->ShowTab(core::TConfigFrm::ArchivePath);
    }
    core::ArchivePage& page() { return form->archive(); }
};

} // namespace

TEST_F(ArchiveTest, TheSwitchShowsTheUsersFileAndApplyWritesIt)
{
    struct Case {
        const char* file;
        bool on;
    };
    // A file switching archiving on, one switching it off, and no file at all, which leaves the
    // switch off.
    for (const Case& c : {Case{"[MessageArchive]\r\nEnabled=1\r\n", true}, Case{"[MessageArchive]\r\nEnabled=0\r\n", false},
                          Case{nullptr, false}}) {
        // The file is removed first so the case without one does not read what the case before
        // wrote.
        QFile::remove(folder.file("profiles/alice/config.ini"));
        signedIn("alice", c.file);
        EXPECT_EQ(page().CheckSaveConv->isChecked(), c.on);
        EXPECT_EQ(page().UncheckSaveConv->isChecked(), !c.on);
        EXPECT_TRUE(page().CheckSaveConv->isEnabled());
        EXPECT_TRUE(page().SignInNote->isHidden());
    }
    page().CheckSaveConv->setChecked(true);
    form->ApplyClick();
    // Apply writes the choice to the signed-in user's own file as 1 or 0 under MessageArchive.
    EXPECT_EQ(platform::IniFile(folder.file("profiles/alice/config.ini")).readString("MessageArchive", "Enabled", ""), "1");
    // Apply reads the user's settings again.
    EXPECT_TRUE(main.settings().profile.archiveOn);
    EXPECT_EQ(main.settings().profile.user, "alice");
    // The next choice is made on a freshly shown page, and Apply must write 0 over the 1 written
    // above.
    form->show();
    page().UncheckSaveConv->setChecked(true);
    form->ApplyClick();
    EXPECT_EQ(platform::IniFile(folder.file("profiles/alice/config.ini")).readString("MessageArchive", "Enabled", ""), "0");
    EXPECT_FALSE(main.settings().profile.archiveOn);
}

TEST_F(ArchiveTest, BeforeAnyoneSignedInThePageIsOffAndApplyWritesNoUserFile)
{
    form->show();
    EXPECT_FALSE(page().CheckSaveConv->isEnabled());
    EXPECT_FALSE(page().Button2->isEnabled());
    EXPECT_FALSE(page().SignInNote->isHidden());
    // Without a signed-in user there is no file to write, so Apply must not create a profiles
    // folder or record any call.
    form->ApplyClick();
    EXPECT_FALSE(QFile::exists(folder.file("profiles")));
    EXPECT_EQ(main.settings().profile.user, "");
    EXPECT_EQ(calls, std::vector<std::string>{});
}

TEST_F(ArchiveTest, ClearingAsksThenDeletesTheArchiveFilesAndTheirFolders)
{
    // Archive files for three of alice's contacts, a non-archive file beside one of them, a file
    // outside the archive folder, and another user's archive.
    for (const char* file : {"profiles/alice/archive/bob/20240101.arch", "profiles/alice/archive/bob/20240102.arch",
                             "profiles/alice/archive/carol/20240101.arch", "profiles/alice/archive/anna/20240101.arch",
                             "profiles/alice/archive/anna/photo.jpg", "profiles/alice/blocked_users.dat",
                             "profiles/erin/archive/bob/20240101.arch"})
        folder.write(file, "x");
    signedIn("alice", "[MessageArchive]\r\nEnabled=1\r\n");
    // The first question is answered no and the second yes, so the first click must leave every
    // file in place.
    script.no().yes();
    page().Button2->click();
    EXPECT_TRUE(QFile::exists(folder.file("profiles/alice/archive/bob/20240101.arch")));
    page().Button2->click();
    EXPECT_EQ(asked(), std::vector<std::string>(2, "yesno:Are you sure you wish to clear your entire messaging history?"));
    EXPECT_FALSE(QFile::exists(folder.file("profiles/alice/archive/bob")));
    EXPECT_FALSE(QFile::exists(folder.file("profiles/alice/archive/carol")));
    // A folder holding other files keeps them and stays; the folders after it are cleared all the same.
    EXPECT_FALSE(QFile::exists(folder.file("profiles/alice/archive/anna/20240101.arch")));
    EXPECT_TRUE(QFile::exists(folder.file("profiles/alice/archive/anna/photo.jpg")));
    EXPECT_TRUE(QFile::exists(folder.file("profiles/alice/blocked_users.dat")));
    EXPECT_TRUE(QFile::exists(folder.file("profiles/alice/config.ini")));
    // Another user's archive is not touched.
    EXPECT_TRUE(QFile::exists(folder.file("profiles/erin/archive/bob/20240101.arch")));
}

TEST_F(ArchiveTest, SigningInWhileTheWindowIsOpenKeepsTheNewUsersSwitch)
{
    // The page is filled while no one is signed in, so it shows the switch off; bob then signs in
    // without the form being shown again, and Apply must write bob's own setting of 1 rather than
    // the stale off from the page.
    form->show();
    EXPECT_TRUE(page().UncheckSaveConv->isChecked());
    folder.write("profiles/bob/config.ini", "[MessageArchive]\r\nEnabled=1\r\n");
    core::LoadProfileSettings(folder.path(), "bob", main.settings().profile);
    form->ApplyClick();
    EXPECT_EQ(platform::IniFile(folder.file("profiles/bob/config.ini")).readString("MessageArchive", "Enabled", ""), "1");
    EXPECT_TRUE(main.settings().profile.archiveOn);
}
