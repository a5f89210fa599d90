/*
 * Tests the add-contact window (TAddCtnFrm) and the add-request window (TAddRequestFrm) against
 * Owner, which implements both host interfaces. Owner records each command the windows send as one
 * line of text, knows only bob as a contact, and returns whatever add-contact window a test
 * assigns to it. The add-contact window fills its group box from the host's captions when it is
 * shown. Its step button then either sends ADDBUDDY and waits for addBuddyAnswered, or reports an
 * incomplete form and turns into "Back". The request window sends accept or reject, may open the
 * add-contact window prefilled, and deletes itself once closed.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/forms/add_ctn_frm.h"
#include "core/forms/add_request_frm.h"
#include "forms_fixture.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

using core::TAddCtnFrm;
using core::TAddRequestFrm;

namespace {

// Both hosts are implemented by one object, so the request window's accept path can reach an
// add-contact window through addContactWindow.
class Owner : public core::AddContactHost, public core::AddRequestHost {
public:
    std::string GroupCaptionsText() const override { return groups; }
    void SendAddBuddy(const std::string& user, const std::string& group) override
    {
        sent.push_back("ADDBUDDY " + user + " " + group);
    }
    // Only "bob" counts as already listed, which is the case where accepting a request opens no
    // add-contact window.
    bool FindContact(const std::string& user) const override { return user == "bob"; }
    void SendAcceptBuddy(const std::string& user) override { sent.push_back("ACCEPTBUDDY " + user); }
    void SendRejectBuddy(const std::string& user) override { sent.push_back("REJECTBUDDY " + user); }
    // This stays null unless a test sets it, so only tests that assign add can have the accept
    // path show a window.
    TAddCtnFrm* addContactWindow() override { return add; }

    // The captions are separated by CRLF, and a shown form turns them into exactly two items:
    // "Friends" and "Work".
    std::string groups = "Friends\r\nWork\r\n";
    std::vector<std::string> sent;
    TAddCtnFrm* add = nullptr;
};

// isVisible is true only when the widget and all its parents are shown, while isHidden reports an
// explicit hide. That makes the two helpers distinct checks rather than negations of each other.
bool stepControlsVisible(const TAddCtnFrm& f)
{
    return f.SIDlabel->isVisible() && f.UserGroupLabel->isVisible() && f.SID->isVisible() && f.UserGroup->isVisible();
}
bool stepControlsHidden(const TAddCtnFrm& f)
{
    return f.SIDlabel->isHidden() && f.UserGroupLabel->isHidden() && f.SID->isHidden() && f.UserGroup->isHidden();
}

std::vector<std::string> items(const QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

} // namespace

TEST(AddCtnFrm, ComponentsAndShowingFillsTheGroups)
{
    Owner owner;
    TAddCtnFrm form(owner);
    // The window keeps a fixed 337 by 131 size and has no frame, which is why it moves itself by
    // drag (see the mouse-down test).
    EXPECT_EQ(form.size(), QSize(337, 131));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    for (const char* name : {"Background", "SIDlabel", "UserGroupLabel", "SID", "UserGroup", "MessageLabel", "ChStep", "Cancel"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form.SIDlabel->caption(), "Quorvale ID:");
    EXPECT_EQ(form.UserGroupLabel->caption(), "User group:");
    EXPECT_EQ(form.ChStep->text(), "Add");
    EXPECT_EQ(form.Cancel->text(), "Cancel");
    EXPECT_FALSE(form.UserGroup->isEditable());
    EXPECT_TRUE(form.MessageLabel->font().bold());
    EXPECT_TRUE(form.MessageLabel->isHidden());

    form.show();
    EXPECT_EQ(items(form.UserGroup), (std::vector<std::string>{"Friends", "Work"}));
    // The box is filled but no item is chosen, so a user who never picks a group sends an
    // incomplete form.
    EXPECT_EQ(form.UserGroup->currentText(), ""); // nothing chosen yet
    EXPECT_TRUE(stepControlsVisible(form));
    EXPECT_TRUE(form.ChStep->isEnabled());
}

TEST(AddCtnFrm, AddSendsTheIdAndGroupAndWaitsForTheReply)
{
    Owner owner;
    TAddCtnFrm form(owner);
    form.show();
    form.SID->setText("carol");
    // Index 1 is "Work", the second line of Owner::groups.
    form.UserGroup->setCurrentIndex(1);
    form.ChStep->click();
    EXPECT_EQ(owner.sent, std::vector<std::string>{"ADDBUDDY carol Work"});
    // While the window waits for the server's answer, the step button is disabled and the inputs
    // are hidden, so a second ADDBUDDY cannot be sent.
    EXPECT_FALSE(form.ChStep->isEnabled());
    EXPECT_TRUE(stepControlsHidden(form));
    EXPECT_TRUE(form.MessageLabel->isVisible());
    EXPECT_EQ(form.message(), "Adding contact...");

    // Not added: the message, and the step button can be used again.
    form.addBuddyAnswered("carol could not be added to your list.", false);
    EXPECT_EQ(form.message(), "carol could not be added to your list.");
    EXPECT_TRUE(form.ChStep->isEnabled());
    EXPECT_EQ(form.Cancel->text(), "Cancel");
    // The button is disabled here so that the success answer below can be seen to leave it
    // disabled instead of enabling it again.
    form.ChStep->setEnabled(false);
    // Added: Ok closes and resets the window.
    form.addBuddyAnswered("carol was added as your buddy. ", true);
    EXPECT_EQ(form.message(), "carol was added as your buddy. ");
    EXPECT_EQ(form.Cancel->text(), "Ok");
    EXPECT_FALSE(form.ChStep->isEnabled());
    // With the contact added, Cancel reads "Ok". Clicking it hides the window and restores the
    // captions, the empty id and the hidden message, so the next opening starts fresh.
    form.Cancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Cancel->text(), "Cancel");
    EXPECT_EQ(form.ChStep->text(), "Add");
    EXPECT_TRUE(form.ChStep->isEnabled());
    EXPECT_TRUE(form.MessageLabel->isHidden());
    EXPECT_TRUE(form.SID->text().isEmpty());
    EXPECT_TRUE(form.UserGroup->isHidden());
    EXPECT_FALSE(form.SIDlabel->isHidden());
}

// The ID box takes the keys when the window opens; an incomplete form says so, and "Back"
// returns to the form as the user left it, with the groups to choose from, so it can be
// completed at once.
TEST(AddCtnFrm, BackReturnsToAFormThatCanBeCompleted)
{
    struct Case {
        const char* id;
        bool group;
    } cases[] = {{"", true}, {"carol", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.group ? " with a group" : " without a group"));
        Owner owner;
        TAddCtnFrm form(owner);
        form.show();
        form.activateWindow();
        // The window has to be active before keyboard focus can be checked; the ID box is expected
        // to hold focus from the start.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_EQ(QApplication::focusWidget(), form.SID);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.id));
        if (c.group)
            QTest::keyClick(form.UserGroup, Qt::Key_Down);
        QTest::mouseClick(form.ChStep, Qt::LeftButton);
        EXPECT_TRUE(owner.sent.empty());
        EXPECT_EQ(form.message(), "You must complete the entire form");
        EXPECT_TRUE(form.MessageLabel->isVisible());
        EXPECT_TRUE(stepControlsHidden(form));
        ASSERT_EQ(form.ChStep->text(), "Back");

        // The second click on the same button is "Back". It must bring back the inputs as they
        // were, group list included.
        QTest::mouseClick(form.ChStep, Qt::LeftButton);
        EXPECT_TRUE(form.MessageLabel->isHidden());
        EXPECT_TRUE(stepControlsVisible(form));
        EXPECT_EQ(form.ChStep->text(), "Add");
        EXPECT_EQ(form.SID->text().toStdString(), c.id);
        EXPECT_EQ(items(form.UserGroup), (std::vector<std::string>{"Friends", "Work"}));

        // Completed where it was missing, and added.
        if (!*c.id) {
            EXPECT_EQ(QApplication::focusWidget(), form.SID);
            QTest::keyClicks(form.SID, QStringLiteral("carol"));
        }
        if (!c.group)
            QTest::keyClick(form.UserGroup, Qt::Key_Down);
        QTest::mouseClick(form.ChStep, Qt::LeftButton);
        EXPECT_EQ(owner.sent, std::vector<std::string>{"ADDBUDDY carol Friends"});
    }
}

TEST(AddCtnFrm, LeftPressOnTheMessageOrBackgroundMovesTheWindow)
{
    Owner owner;
    TAddCtnFrm form(owner);
    form.show();
    // Only a left press starts a manual drag; a right press leaves the window in place.
    form.MessageLabelMouseDown(Qt::RightButton, QPoint(10, 10));
    EXPECT_EQ(platform::ActiveDrag(&form), platform::DragKind::None);
    form.MessageLabelMouseDown(Qt::LeftButton, QPoint(10, 10));
    EXPECT_EQ(platform::ActiveDrag(&form), platform::DragKind::Manual);
}

TEST(AddCtnFrm, CentredOnItsOwner)
{
    Owner owner;
    QWidget main;
    main.setWindowFlags(Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 600, 400);
    main.show();
    TAddCtnFrm form(owner, &main);
    form.show();
    EXPECT_EQ(form.geometry().center(), main.geometry().center());
    formstest::savePng(form, "add_contact.png");
    // An id with no group chosen makes the step show the incomplete-form message, which is what
    // the second image captures.
    form.SID->setText("carol");
    form.ChStepClick();
    formstest::savePng(form, "add_contact_message.png");
}

TEST(AddRequestFrm, ShowingPutsTheRequesterIntoBothLabels)
{
    Owner owner;
    // The window deletes itself on close, so it is created on the heap. This test never closes it
    // and deletes it explicitly.
    auto* form = new TAddRequestFrm(owner, "carol");
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    for (const char* name : {"AcceptStage", "Label1", "Label2", "Accept", "Deny"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form->Accept->text(), "Accept contact");
    EXPECT_EQ(form->Deny->text(), "Deny contact");
    EXPECT_EQ(form->NotInList, 0);
    // The caption is overwritten with three spellings of the placeholder to show that each one is
    // replaced by the requester.
    form->Label2->setCaption("{USERNAME} and {username}: {Username}");
    form->show();
    EXPECT_EQ(form->Label1->caption(), "carol wants to add you to his/her contact list.");
    EXPECT_EQ(form->Label2->caption(), "carol and carol: carol");
    // NotInList turns from 0 to 1 on showing because Owner does not know carol.
    EXPECT_EQ(form->NotInList, 1);
    delete form;
}

TEST(AddRequestFrm, AcceptingSomeoneNotInTheListOffersToAddThemBack)
{
    Owner owner;
    TAddCtnFrm add(owner);
    owner.add = &add;
    // The step controls are hidden first so the test can see that accepting shows them again.
    add.HideStepControls();
    auto* form = new TAddRequestFrm(owner, "carol");
    QPointer<TAddRequestFrm> alive(form);
    form->show();
    form->Accept->click();
    EXPECT_EQ(owner.sent, std::vector<std::string>{"ACCEPTBUDDY carol"});
    EXPECT_TRUE(add.isVisible());
    EXPECT_EQ(add.SID->text(), "carol");
    EXPECT_TRUE(stepControlsVisible(add));
    // Posted deferred deletes are run by hand; the QPointer goes null only if the request window
    // has destroyed itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(AddRequestFrm, AcceptingSomeoneInTheListOrDenyingOpensNothing)
{
    struct Case {
        const char* user;
        bool accept;
        const char* sent;
    } cases[] = {{"bob", true, "ACCEPTBUDDY bob"}, {"carol", false, "REJECTBUDDY carol"}};
    for (const Case& c : cases) {
        Owner owner;
        TAddCtnFrm add(owner);
        owner.add = &add;
        auto* form = new TAddRequestFrm(owner, c.user);
        QPointer<TAddRequestFrm> alive(form);
        form->show();
        (c.accept ? form->Accept : form->Deny)->click();
        EXPECT_EQ(owner.sent, std::vector<std::string>{c.sent});
        EXPECT_FALSE(add.isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
}

// The request names the user in both lines, drawn whole, above the two buttons.
TEST(AddRequestFrm, LooksFinished)
{
    Owner owner;
    TAddRequestFrm form(owner, "carol");
    // This window lives on the stack, so delete-on-close is turned off to keep close from deleting
    // it a second time.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    formstest::savePng(form, "add_request.png");
    formstest::expectFits(form, "add request");
    EXPECT_EQ(form.Label1->shownText(), "carol wants to add you to his/her contact list.");
    EXPECT_EQ(form.Label2->shownText(), "carol will be able to chat with you and see your online presence.");
    EXPECT_LE(form.Label2->geometry().bottom(), form.Accept->geometry().top());
    EXPECT_TRUE(form.Accept->isVisible() && form.Deny->isVisible());
}
