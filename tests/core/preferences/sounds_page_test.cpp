// The sound scheme editor: schemes listed, a scheme's events, new and deleted schemes, a
// file chosen, set and previewed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "core/preferences/sounds_page.h"
#include "preferences_fixture.h"

using prefstest::PreferencesTest;

namespace {

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Each row reads as event=file from its first two columns, for example Buzz=buzz.wav; an empty
// file gives Buzz=.
std::vector<std::string> rows(const QTreeWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(0).toStdString() + "=" + list->topLevelItem(i)->text(1).toStdString());
    return out;
}

class SoundsTest : public PreferencesTest {
protected:
    // Every test starts on the sounds page of a shown form.
    SoundsTest()
    {
        form->show();
        form->ShowTab(core::TConfigFrm::SoundsPath);
    }
    core::SoundsPage& page() { return form->sounds(); }
};

} // namespace

TEST_F(SoundsTest, OpeningThePageListsTheSchemesWithAListAndTheConfiguredSchemesEvents)
{
    // Unfinished is left out because it has no sounds.txt.
    EXPECT_EQ(items(page().SoundScheme), (QStringList{"Default", "Loud"}));
    EXPECT_EQ(page().SoundScheme->currentText(), "Default");
    EXPECT_EQ(rows(page().SoundList), (std::vector<std::string>{"Private Message=message.wav", "Buzz=buzz.wav"}));
    // A list of odd length: its last event has no file.
    page().SoundScheme->setCurrentIndex(1);
    // Loud's list has three lines, so Buzz pairs with nothing and shows an empty file.
    page().SoundSchemeSelect();
    EXPECT_EQ(rows(page().SoundList), (std::vector<std::string>{"Private Message=loud.wav", "Buzz="}));
    // Choosing a row shows its file.
    page().SoundList->setCurrentItem(page().SoundList->topLevelItem(0));
    EXPECT_EQ(page().SoundFile->text(), "loud.wav");
}

TEST_F(SoundsTest, LeavingTheBoxWithASchemeWithoutAListPutsTheConfiguredOneBack)
{
    // Each typed name fails in its own way: Unfinished has no list, Nowhere has no folder, and
    // ../sounds/Default is a path. Each time, the box goes back to Default, the scheme Config.ini
    // names, and one message is shown.
    for (const char* typed : {"Unfinished", "Nowhere", "../sounds/Default"}) {
        page().SoundScheme->setEditText(typed);
        page().SoundSchemeEnter();
        EXPECT_EQ(page().SoundScheme->currentText(), "Default") << typed;
    }
    EXPECT_EQ(asked(), std::vector<std::string>(3, "message:Invalid sound scheme"));
    // A scheme that has a list is taken without a message, so the count of questions stays at 3.
    page().SoundScheme->setEditText("Loud");
    page().SoundSchemeEnter();
    EXPECT_EQ(page().SoundScheme->currentText(), "Loud");
    EXPECT_EQ(script.asked().size(), 3u);
}

TEST_F(SoundsTest, MovingTheFocusToAnotherControlChecksTheTypedScheme)
{
    struct Case {
        Qt::FocusReason reason;
        bool checked;
    };
    // Tab and mouse focus changes check the typed name; popup and window activation do not, and
    // leave Nowhere in the box. The two checks give the two messages.
    for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::MouseFocusReason, true},
                          Case{Qt::PopupFocusReason, false}, Case{Qt::ActiveWindowFocusReason, false}}) {
        page().SoundScheme->setEditText("Nowhere");
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QCoreApplication::sendEvent(page().SoundScheme->lineEdit(), &out);
        EXPECT_EQ(page().SoundScheme->currentText(), c.checked ? "Default" : "Nowhere") << c.reason;
    }
    EXPECT_EQ(asked(), (std::vector<std::string>(2, "message:Invalid sound scheme")));
}

TEST_F(SoundsTest, ANewSchemeHoldsTheSixEventsWithoutFiles)
{
    // The input dialog answers Quiet. The new sounds.txt names the six events, each followed by an
    // empty file line, and the new scheme is added to the box and selected.
    script.input("Quiet");
    page().Button8->click();
    EXPECT_EQ(folder.read("sounds/Quiet/sounds.txt"),
              QByteArray("Private Message\r\n\r\nConference Message\r\n\r\nFriend signs in\r\n\r\nFriend signs out\r\n\r\n"
                         "Buzz\r\n\r\nReceive Conference Invitation\r\n\r\n"));
    EXPECT_EQ(items(page().SoundScheme), (QStringList{"Default", "Loud", "Quiet"}));
    EXPECT_EQ(page().SoundScheme->currentText(), "Quiet");
    EXPECT_EQ(page().SoundList->topLevelItemCount(), 6);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].title, "Create sound scheme...");
    EXPECT_EQ(script.asked()[0].text, "Scheme name:");
}

TEST_F(SoundsTest, NewRefusesEmptyExistingAndPathNames)
{
    // Five answers for five clicks. An empty name and Cancel end without a message. loud matches
    // Loud despite the case and is refused as existing. ../escape and a/b are refused as paths,
    // and no folder is made for either.
    script.input("").cancel().input("loud").input("../escape").input("a/b");
    for (int i = 0; i < 5; ++i)
        page().Button8->click();
    EXPECT_EQ(asked(), (std::vector<std::string>{"input:Scheme name:", "input:Scheme name:", "input:Scheme name:",
                                                 "message:This sound scheme already exists", "input:Scheme name:",
                                                 "message:Invalid sound scheme", "input:Scheme name:",
                                                 "message:Invalid sound scheme"}));
    EXPECT_EQ(items(page().SoundScheme), (QStringList{"Default", "Loud"}));
    EXPECT_FALSE(QFile::exists(folder.file("escape")));
    EXPECT_FALSE(QFile::exists(folder.file("sounds/a")));
}

TEST_F(SoundsTest, DeleteAsksRemovesTheListKeepsTheFolderAndShowsAnotherScheme)
{
    page().SoundScheme->setEditText("Loud");
    // The first click is answered No and deletes nothing. The second, answered Yes, removes Loud's
    // sounds.txt but leaves its folder, and the box falls back to the one scheme left.
    script.no().yes();
    QTest::mouseClick(page().Button9, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(folder.file("sounds/Loud/sounds.txt")));
    QTest::mouseClick(page().Button9, Qt::LeftButton);
    EXPECT_EQ(asked(), std::vector<std::string>(2, "yesno:Are you sure you want to delete this sound scheme?"));
    EXPECT_FALSE(QFile::exists(folder.file("sounds/Loud/sounds.txt")));
    EXPECT_EQ(items(page().SoundScheme), QStringList{"Default"});
    EXPECT_EQ(page().SoundScheme->currentText(), "Default");
    EXPECT_EQ(rows(page().SoundList), (std::vector<std::string>{"Private Message=message.wav", "Buzz=buzz.wav"}));

    // The last scheme cannot go.
    QTest::mouseClick(page().Button9, Qt::LeftButton);
    // With one scheme left, the click ends in a message and the list stays.
    EXPECT_EQ(asked().back(), "message:This is your only sound scheme. You cannot delete it");
    EXPECT_TRUE(QFile::exists(folder.file("sounds/Default/sounds.txt")));
}

// The scheme "Config.ini" names is not deleted: the deletion would happen at once, and a
// Cancel afterwards would leave a configuration naming a scheme without its list.
TEST_F(SoundsTest, TheConfiguredSchemeCannotBeDeleted)
{
    // Typed in lower case, default still matches the configured Default.
    page().SoundScheme->setEditText("default");
    QTest::mouseClick(page().Button9, Qt::LeftButton);
    EXPECT_EQ(asked(), std::vector<std::string>{std::string("message:") + core::SoundsPage::SchemeInUse});
    EXPECT_TRUE(QFile::exists(folder.file("sounds/Default/sounds.txt")));
    // Cancel must leave the configured scheme as it was.
    QTest::mouseClick(form->Cancel, Qt::LeftButton);
    EXPECT_EQ(config("Sounds", "Scheme"), "Default");

    // Once another scheme is applied, the old one may go.
    form->show();
    form->ShowTab(core::TConfigFrm::SoundsPath);
    page().SoundScheme->setEditText("Loud");
    // Apply writes Loud to Config.ini, after which Default is no longer the configured scheme.
    form->ApplyClick();
    ASSERT_EQ(config("Sounds", "Scheme"), "Loud");
    form->show();
    form->ShowTab(core::TConfigFrm::SoundsPath);
    page().SoundScheme->setEditText("Default");
    // This time the question comes, and Yes deletes the list.
    script.yes();
    QTest::mouseClick(page().Button9, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(folder.file("sounds/Default/sounds.txt")));
}

TEST_F(SoundsTest, BrowseKeepsABareNameInsideTheSchemeFolderAndAFullPathElsewhere)
{
    folder.write("elsewhere/ding.wav", "RIFF");
    // Three answers: a file inside the current scheme's folder, a file outside it, then Cancel.
    script.file(folder.file("sounds/Default/message.wav")).file(folder.file("elsewhere/ding.wav")).cancel();
    page().Button10->click();
    // For a file inside the scheme folder only the bare name is kept; for one outside, the full
    // path; Cancel leaves the last value.
    EXPECT_EQ(page().SoundFile->text(), "message.wav");
    page().Button10->click();
    EXPECT_EQ(page().SoundFile->text(), folder.file("elsewhere/ding.wav"));
    page().Button10->click();
    EXPECT_EQ(page().SoundFile->text(), folder.file("elsewhere/ding.wav"));
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].kind, platform::DialogKind::OpenFile);
    // The open dialog's filter offers *.wav.
    EXPECT_NE(platform::QtFilter(script.asked()[0].filter).indexOf("*.wav"), -1);
}

TEST_F(SoundsTest, ApplyingOneSoundRewritesTheSchemesListInPairs)
{
    // Without a chosen row nothing is written.
    page().SoundFile->setText("new.wav");
    // Without a chosen row, Button11 writes nothing and the list keeps its bytes.
    page().Button11->click();
    EXPECT_EQ(folder.read("sounds/Default/sounds.txt"), QByteArray("Private Message\r\nmessage.wav\r\nBuzz\r\nbuzz.wav\r\n"));
    // With Buzz chosen, the list is rewritten as event and file pairs with only Buzz's file
    // changed; the row is updated and the file box emptied.
    page().SoundList->setCurrentItem(page().SoundList->topLevelItem(1));
    page().SoundFile->setText("new.wav");
    page().Button11->click();
    EXPECT_EQ(folder.read("sounds/Default/sounds.txt"), QByteArray("Private Message\r\nmessage.wav\r\nBuzz\r\nnew.wav\r\n"));
    EXPECT_EQ(rows(page().SoundList), (std::vector<std::string>{"Private Message=message.wav", "Buzz=new.wav"}));
    EXPECT_EQ(page().SoundFile->text(), "");
}

TEST_F(SoundsTest, PreviewPlaysThroughTheMainWindowOnlyWhileSoundsAreOn)
{
    // A bare name is looked up in the current scheme's folder and handed to the main window as the
    // full path.
    page().SoundFile->setText("message.wav");
    page().Button12->click();
    EXPECT_EQ(calls, std::vector<std::string>{"play " + folder.file("sounds/Default/message.wav").toStdString()});
    // A missing file plays nothing.
    page().SoundFile->setText("missing.wav");
    page().Button12->click();
    EXPECT_EQ(calls.size(), 1u);
    // The main window's setting counts, not the box.
    page().EnableSounds->setChecked(false);
    // Unticking the page's box, not yet applied, does not stop the preview; only the main window's
    // soundsEnabled does.
    page().SoundFile->setText("message.wav");
    page().Button12->click();
    EXPECT_EQ(calls.size(), 2u);
    main.settings().soundsEnabled = false;
    page().Button12->click();
    EXPECT_EQ(calls.size(), 2u);
}
