/*
 * Tests the blocked-contacts window. TBlockedFrm shows a copy of the host's block list, adds ids
 * it asks for through an input dialog, removes the selected id, and writes the list on close to
 * profiles/<user>/blocked_users.dat. LoadProfileSettings reads that file back. BlockedOwner
 * supplies the user id, the list and a temporary program folder. The fixture builds a three-id
 * list before each form, because the form is created with the owner and reads it when shown.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/config/data_folders.h"
#include "core/forms/blocked_frm.h"
#include "forms_fixture.h"
#include "platform/dialogs.h"
#include "platform/string_list.h"
#include "support/image_ink.h"

using core::TBlockedFrm;

namespace {

class BlockedOwner : public core::BlockedHost {
public:
    std::string userId() const override { return user; }
    // The list may be null, which is how one test stands for the state before any sign-in.
    const platform::StringList* blockList() const override { return list.get(); }
    QString programFolder() const override { return folder.path(); }

    testsupport::TempProgramFolder folder;
    std::string user = "alice";
    std::unique_ptr<platform::StringList> list;
};

class BlockedFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.list = std::make_unique<platform::StringList>(std::vector<std::string>{"bob", "Carol", "dave"});
        form = std::make_unique<TBlockedFrm>(owner);
    }
    // The file is read back through the same loader the sign-in uses, so the tests check what that
    // loader would get, not just bytes on disk.
    std::vector<std::string> saved() const
    {
        core::TProfileSettings profile;
        core::LoadProfileSettings(owner.folder.path(), owner.user, profile);
        return profile.blockList->lines();
    }
    BlockedOwner owner;
    std::unique_ptr<TBlockedFrm> form;
};

} // namespace

TEST_F(BlockedFrmTest, ShowsACopyOfTheBlockListUnderTheUsersCaption)
{
    // Before showing there is no user in the title; showing adds the owner's id.
    EXPECT_EQ(form->windowTitle(), "Blocked Contacts - ");
    for (const char* name : {"BlockedContacts", "Button1", "Button2"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form->Button1->text(), "Add");
    EXPECT_EQ(form->Button2->text(), "Delete");
    EXPECT_EQ(form->BlockedContacts->selectionMode(), QAbstractItemView::SingleSelection);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Blocked Contacts - alice");
    EXPECT_EQ(form->ids(), (std::vector<std::string>{"bob", "Carol", "dave"}));
    form->BlockedContacts->item(0)->setSelected(true);
    // Deleting from the form's copy leaves the owner's list at three lines.
    form->Button2Click();
    // The main window's list is a different object: it keeps its lines.
    EXPECT_EQ(owner.list->count(), 3);
}

TEST_F(BlockedFrmTest, AddAsksForAnIdAndRefusesOneAlreadyBlocked)
{
    platform::DialogScript script;
    // The four clicks lead to five dialogs. They are an input for "erin", an input for "CAROL",
    // then a message because "Carol" is blocked regardless of letter case. Next comes an input
    // left empty, which adds nothing and says nothing, and finally an input that is cancelled.
    script.input("erin").input("CAROL").input("").cancel();
    form->show();
    form->Button1Click();
    form->Button1Click();
    form->Button1Click();
    form->Button1Click();
    EXPECT_EQ(form->ids(), (std::vector<std::string>{"bob", "Carol", "dave", "erin"}));
    ASSERT_EQ(script.asked().size(), 5u);
    EXPECT_EQ(script.asked()[0].kind, platform::DialogKind::Input);
    EXPECT_EQ(script.asked()[0].title, "Block Contact");
    EXPECT_EQ(script.asked()[0].text, "Enter the ID of the person:");
    EXPECT_EQ(script.asked()[0].value, "");
    EXPECT_EQ(script.asked()[2].kind, platform::DialogKind::Message);
    EXPECT_EQ(script.asked()[2].text, "CAROL is already being blocked");
    // No dialog was shown beyond the scripted answers.
    EXPECT_EQ(script.unexpected(), 0);
}

TEST_F(BlockedFrmTest, DeleteRemovesTheSelectedIdAndClosingSavesTheListForTheReader)
{
    form->show();
    form->BlockedContacts->item(1)->setSelected(true);
    form->Button2->click();
    EXPECT_EQ(form->ids(), (std::vector<std::string>{"bob", "dave"}));
    form->close();
    // Saved where the sign-in reads it, one id per line.
    EXPECT_EQ(saved(), (std::vector<std::string>{"bob", "dave"}));
    // The file has one id per line, ended by CRLF, and it may be read neither by the group nor by
    // others.
    EXPECT_EQ(owner.folder.read("profiles/alice/blocked_users.dat"), QByteArray("bob\r\ndave\r\n"));
    const QFile::Permissions perms = QFile::permissions(owner.folder.file("profiles/alice/blocked_users.dat"));
    EXPECT_FALSE(perms & (QFile::ReadOther | QFile::ReadGroup));
    // Blocking still follows the main window's list until it reads the file again.
    EXPECT_EQ(owner.list->count(), 3);
}

// Edits saved on closing are what the window shows when it opens again before the main
// window reads the file, and closing it once more keeps them.
TEST_F(BlockedFrmTest, ReopeningShowsTheSavedEditsAndClosingAgainKeepsThem)
{
    platform::DialogScript script;
    script.input("erin");
    form->show();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->BlockedContacts->item(0)->setSelected(true);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    form->close();
    // Adding erin and deleting bob, the first row, gives Carol, dave, erin.
    ASSERT_EQ(saved(), (std::vector<std::string>{"Carol", "dave", "erin"}));

    form->show();
    EXPECT_EQ(form->ids(), (std::vector<std::string>{"Carol", "dave", "erin"}));
    form->close();
    EXPECT_EQ(saved(), (std::vector<std::string>{"Carol", "dave", "erin"}));
    // The main window's list is still the one it read.
    EXPECT_EQ(owner.list->count(), 3);
}

TEST_F(BlockedFrmTest, SavesIntoTheExistingProfileFolderWhateverItsLetterCase)
{
    // A profile folder whose name differs only in letter case is reused; no lowercase twin is
    // created.
    owner.folder.write("Profiles/Alice/config.ini", "[MessageArchive]\r\nEnabled=1\r\n");
    form->show();
    form->close();
    EXPECT_EQ(owner.folder.read("Profiles/Alice/blocked_users.dat"), QByteArray("bob\r\nCarol\r\ndave\r\n"));
}

TEST_F(BlockedFrmTest, BeforeTheFirstSignInItShowsAnEmptyListAndSavesNothing)
{
    // With no user and no list, the window shows nothing and writes no profiles folder on close.
    owner.user.clear();
    owner.list.reset();
    form->show();
    EXPECT_EQ(form->windowTitle(), "Blocked Contacts - ");
    EXPECT_TRUE(form->ids().empty());
    form->close();
    EXPECT_FALSE(QFile::exists(owner.folder.file("profiles")));
}

TEST_F(BlockedFrmTest, AnIdThatIsNoFolderNameSavesNothing)
{
    // Ids that would leave the profiles folder or split into paths give no file name, so nothing
    // is written anywhere.
    for (const char* user : {"..", "a/b", "a\\b"}) {
        owner.user = user;
        form->show();
        form->close();
        EXPECT_TRUE(TBlockedFrm::BlockFileName(owner.folder.path(), user).isEmpty()) << user;
    }
    EXPECT_FALSE(QFile::exists(owner.folder.file("profiles")));
    EXPECT_FALSE(QFile::exists(owner.folder.file("blocked_users.dat")));
}

// Each blocked id is drawn whole in a row in sight, the selected one on the highlight; the
// buttons show their captions.
TEST_F(BlockedFrmTest, LooksFinished)
{
    form->show();
    QListWidget* list = form->BlockedContacts;
    list->item(1)->setSelected(true);
    formstest::savePng(*form, "blocked.png");
    formstest::expectFits(*form, "blocked");
    const QImage rows = list->viewport()->grab().toImage();
    const QColor highlight = list->palette().color(QPalette::Highlight);
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(list->item(row)->text().toStdString());
        const QRect rect = list->visualItemRect(list->item(row));
        ASSERT_TRUE(list->viewport()->rect().contains(rect));
        EXPECT_GE(rect.width(), list->fontMetrics().horizontalAdvance(list->item(row)->text()));
        // Pixels of the highlight colour: most of the selected row, none of the others.
        int highlighted = 0;
        // Every pixel in the row is compared with the highlight colour. The selected row must be
        // more than half highlight, and the others must have none.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                highlighted += QColor(rows.pixel(x, y)) == highlight;
        if (row == 1) {
            EXPECT_GT(highlighted, rect.width() * rect.height() / 2);
        } else {
            EXPECT_EQ(highlighted, 0);
            // An unselected row must still show ink, so the id is actually drawn.
            EXPECT_GT(testsupport::inkWidth(rows.copy(rect)), 0) << "the id is drawn";
        }
    }
}
