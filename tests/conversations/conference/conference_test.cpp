// Conferences against a scripted server: the conference button turns a conversation into a
// conference, the invite dialog invites contacts, an invitation card joins one, the member
// list follows the joined, left and invited notices, messages go to and come from the
// conference, refusals are told in message boxes that do not block, and closing leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "conversations/chat/chat_client.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "platform/dialogs.h"
#include "platform/message_boxes.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "support/board_select.h"

using chattest::ChatClient;
using conversations::TChat;
using conversations::TConfInvitation;
using conversations::TInvitationCard;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

Lines items(const QListWidget* list)
{
    Lines names;
    for (int i = 0; i < list->count(); ++i)
        names.push_back(list->item(i)->text().toStdString());
    return names;
}

void clickItem(QListWidget* list, const QString& text, bool doubleClick = false)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    const QPoint at = list->visualItemRect(found.first()).center();
    if (doubleClick) {
        // Through the window, as the window system delivers it.
        QWidget* window = list->window();
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(window, at));
    } else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Counts the show and raise requests a window receives.
struct WindowSystemCalls : QObject {
    int shows = 0;
    int raises = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        shows += event->type() == QEvent::Show;
        raises += event->type() == QEvent::ZOrderChange;
        return false;
    }
};

std::string boardText(TChat& chat) { return testsupport::boardTextJoined(chat); }

class ConferenceClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::TContactGroup* friends = client.main.contactGroups().AddGroup("Friends");
        for (const char* user : {"bob", "carol", "dave"})
            friends->AddContact(user);
    }
    // Opens the conversation with contact; the status question it sends is not counted.
    void openChat(const std::string& contact)
    {
        client.mark();
        client.main.MakeChat(contact);
        client.sentSinceMark(1);
        client.mark();
    }
    // bob's conversation turned into the conference conf1 by the server's answer.
    TChat& conference()
    {
        openChat("bob");
        TChat* chat = client.chats.FindChatWindow("bob");
        EXPECT_NE(chat, nullptr);
        QTest::mouseClick(chat->COnference, Qt::LeftButton);
        const std::string initConf = client.sentSinceMark(1).back();
        EXPECT_EQ(initConf.substr(0, 10), "INITCONF s");
        EXPECT_EQ(initConf.substr(initConf.find(':')), ":bob");
        client.receive({"INITCONF s3 bob:conf1"});
        EXPECT_TRUE(waitUntil([&] { return chat->ConferenceFlag == 1; }));
        client.mark();
        return *chat;
    }

    FakeImServer server;
    ChatClient client{&server};
};

class ConferenceTest : public ConferenceClient {
protected:
    platform::DialogScript dialogs;
};

// Without a script: the boxes come on screen as a user sees them.
using ConferenceBoxes = ConferenceClient;

std::vector<QMessageBox*> boxesOnScreen()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

} // namespace

// The copy keys copy a conference board's selection as they do a private one's.
TEST_F(ConferenceTest, CopyKeysCopyTheBoardsSelection)
{
    TChat& chat = conference();
    client.receive({"SENDIM s4 #conf1 carol:" + Head + "from the conference room"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 2; }));
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    testsupport::expectCopyKeysCopyTheBoard(chat, "the conference");
}

TEST_F(ConferenceTest, TheConferenceButtonTurnsTheConversationIntoTheConference)
{
    client.main.MakeChat("bob");
    TChat* bobWindow = client.chats.FindChatWindow("bob");
    ASSERT_NE(bobWindow, nullptr);
    EXPECT_TRUE(bobWindow->COnference->isVisible());
    TChat& chat = conference();
    EXPECT_EQ(client.sent().at(1), "INITCONF s2:bob");
    EXPECT_EQ(&chat, bobWindow);
    EXPECT_EQ(chat.Partner, "#conf1");
    EXPECT_EQ(chat.Kind, "quorvale");
    EXPECT_EQ(chat.windowTitle().toStdString(), "Conference - bob");
    EXPECT_EQ(chat.destination->caption().toStdString(), "Conference - bob");
    EXPECT_TRUE(chat.ChatStatus->caption().isEmpty());
    // bob is invited; the list shows him once he has joined.
    EXPECT_EQ(chat.Members.lines(), (Lines{"alice"}));
    EXPECT_EQ(chat.Invited.lines(), (Lines{"bob"}));
    EXPECT_EQ(items(chat.ConfChatters), (Lines{"alice"}));
    EXPECT_EQ(chat.ChatterCount->caption().toStdString(), "1 member");

    EXPECT_TRUE(chat.ChatterPanel->isVisible());
    EXPECT_TRUE(chat.ConfChatters->isVisible());
    EXPECT_FALSE(chat.UserList->isVisible());
    EXPECT_FALSE(chat.AvatarPanelFrame->isVisible());
    EXPECT_FALSE(chat.SendFile->isVisible());
    EXPECT_TRUE(bobWindow->COnference->isVisible());
    EXPECT_EQ(chat.Archive, nullptr);
    // The conference is found by its key; bob's next message opens a new private window.
    EXPECT_EQ(client.chats.FindChatWindow("#conf1"), &chat);
    EXPECT_EQ(client.chats.FindChatWindow("bob"), nullptr);

    // Messages go to the conference and come from its members.
    chattest::type(chat, QStringLiteral("hello all"));
    chattest::pressEnter(chat);
    const Lines sent = client.sentSinceMark(3);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SENDIM s3 #conf1:" + Head + "hello all"), sent.end());
    client.receive({"SENDIM s4 #conf1 carol:" + Head + "hi <b>there</b>"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 3; }));
    EXPECT_EQ(chat.transcript().records()[1].Sender, "carol");
    EXPECT_NE(boardText(chat).find("hi <b>there</b>"), std::string::npos);
    // A message for a conference without a window goes nowhere.
    client.receive({"SENDIM s5 #conf2 carol:" + Head + "lost", "SENDIM s6 bob:" + Head + "private"});
    ASSERT_TRUE(waitUntil([&] { return client.chats.FindChatWindow("bob") != nullptr; }));
    EXPECT_EQ(client.chats.FindChatWindow("#conf2"), nullptr);
}

TEST_F(ConferenceTest, NoConferenceWithOneselfAndNoneWithoutAConnection)
{
    openChat("alice");
    TChat& self = *client.chats.FindChatWindow("alice");
    dialogs.ok();
    QTest::mouseClick(self.COnference, Qt::LeftButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "You cannot initialize a conference with yourself");

    openChat("bob");
    TChat& bob = *client.chats.FindChatWindow("bob");
    client.main.IMclient().Close();
    ASSERT_TRUE(waitUntil([&] { return !client.main.IMclient().Active(); }));
    QTest::mouseClick(bob.COnference, Qt::LeftButton);
    EXPECT_NE(boardText(bob).find("The conference was not started: you are not connected to the server."), std::string::npos);
    EXPECT_EQ(client.sentSinceMark(), Lines{});
    EXPECT_EQ(bob.ConferenceFlag, 0);
}

TEST_F(ConferenceTest, TheInviteDialogInvitesContactsNotInTheConference)
{
    TChat& chat = conference();
    QTest::mouseClick(chat.COnference, Qt::LeftButton);
    TConfInvitation* dialog = client.conferences.FindConfInvitation(chat);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Conference Invitation");
    // bob, invited with the conference, is waited for until he joins.
    EXPECT_EQ(items(dialog->ActiveContacts), (Lines{"alice"}));
    EXPECT_EQ(items(dialog->AvailableContacts), (Lines{"carol", "dave"}));
    EXPECT_EQ(items(dialog->PendingChatters), (Lines{"bob"}));
    EXPECT_FALSE(dialog->Button1->isEnabled());
    EXPECT_FALSE(dialog->Button2->isEnabled());

    clickItem(dialog->AvailableContacts, QStringLiteral("carol"));
    EXPECT_TRUE(dialog->Button1->isEnabled());
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"INVITECONF s3 conf1:carol"}));
    EXPECT_EQ(items(dialog->PendingChatters), (Lines{"bob", "carol"}));
    EXPECT_EQ(items(dialog->AvailableContacts), (Lines{"dave"}));
    EXPECT_FALSE(dialog->Button1->isEnabled());

    // The server's answers: carol is invited, dave could not be.
    client.receive({"INVITECONF s4 conf1 carol:1", "INVITECONF s5 conf1 dave:0"});
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() == 1; }));
    EXPECT_EQ(chat.Invited.lines(), (Lines{"bob", "carol"}));
    EXPECT_EQ(dialogs.asked()[0].text, "dave could not be invited to conference");
    EXPECT_FALSE(dialogs.asked()[0].modal);

    // The button shows the same dialog, filled anew.
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    QTest::mouseClick(chat.COnference, Qt::LeftButton);
    EXPECT_EQ(client.conferences.confInvitations().size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(items(dialog->PendingChatters), (Lines{"bob", "carol"}));
    EXPECT_EQ(items(dialog->AvailableContacts), (Lines{"dave"}));

    // Closing the conference leaves it (no close notice) and frees its dialog.
    QPointer<TConfInvitation> gone = dialog;
    QPointer<TChat> window = &chat;
    client.mark();
    window->close();
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"LEAVECONF s5:conf1"}));
    EXPECT_TRUE(client.conferences.confInvitations().empty());
    ASSERT_TRUE(waitUntil([&] { return gone.isNull() && window.isNull(); }));
    EXPECT_EQ(client.chats.FindChatWindow("#conf1"), nullptr);
}

TEST_F(ConferenceTest, AnAcceptedInvitationCardJoinsTheConference)
{
    client.mark();
    client.receive({"INVF s3 bob:conf7"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf7") != nullptr; }));
    TInvitationCard* card = client.conferences.FindInvitationCard("conf7");
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->windowTitle().toStdString(), "Conference Invitation");
    EXPECT_EQ(card->PearLabel->text().toStdString(), "bob");
    EXPECT_EQ(card->Label1->text().toStdString(), "wants to invite you to a conference");
    EXPECT_EQ(card->Label2->text().toStdString(), "Users already in conference:");
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"CONFCHATTERS s3:conf7"}));
    client.receive({"CONFCHATTERS s4 1 conf7:bob <i>carol</i>"});
    ASSERT_TRUE(waitUntil([&] { return !card->chatters->text().isEmpty(); }));
    EXPECT_EQ(card->chatters->text().toStdString(), "bob <i>carol</i>");
    EXPECT_EQ(card->chatters->textFormat(), Qt::PlainText);

    // A second invitation to the same conference shows the same card and asks nothing more.
    client.receive({"INVF s5 carol:conf7"});
    ASSERT_TRUE(waitUntil([&] { return client.consoleHas("INVF s5 carol:conf7"); }));
    client.sentSoFar();
    EXPECT_EQ(client.sentSinceMark(), (Lines{"CONFCHATTERS s3:conf7"}));
    EXPECT_EQ(client.conferences.invitationCards().size(), 1u);
    EXPECT_EQ(client.conferences.FindInvitationCard("conf7"), card);

    QPointer<TInvitationCard> accepted = card;
    QTest::mouseClick(card->Button1, Qt::LeftButton);
    EXPECT_EQ(client.sentSinceMark(2).back(), "JOINCONF s5 bob:conf7");
    EXPECT_TRUE(client.conferences.invitationCards().empty());
    ASSERT_TRUE(waitUntil([&] { return accepted.isNull(); }));

    client.receive({"JOINCONF s6 conf7 bob:1"});
    ASSERT_TRUE(waitUntil([&] { return client.chats.FindChatWindow("#conf7") != nullptr; }));
    TChat& chat = *client.chats.FindChatWindow("#conf7");
    EXPECT_TRUE(chat.isVisible());
    EXPECT_EQ(chat.ConferenceFlag, 1);
    EXPECT_EQ(chat.windowTitle().toStdString(), "Conference - bob");
    EXPECT_TRUE(chat.ConfChatters->isVisible());
    EXPECT_EQ(client.sentSinceMark(3).back(), "CONFCHATTERS s6:conf7");
    client.receive({"CONFCHATTERS s7 1 conf7:bob carol alice"});
    ASSERT_TRUE(waitUntil([&] { return chat.ConfChatters->count() == 3; }));
    EXPECT_EQ(chat.Members.lines(), (Lines{"bob", "carol", "alice"}));

    // Joining again (a new invitation accepted) reuses the window and asks for its members anew.
    client.receive({"INVF s8 carol:conf7"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf7") != nullptr; }));
    QTest::mouseClick(client.conferences.FindInvitationCard("conf7")->Button1, Qt::LeftButton);
    client.receive({"JOINCONF s8 conf7 carol:1"});
    EXPECT_EQ(client.sentSinceMark(6).back(), "CONFCHATTERS s8:conf7");
    EXPECT_EQ(client.chats.chats().size(), 1u);
    EXPECT_EQ(chat.windowTitle().toStdString(), "Conference - carol");
}

TEST_F(ConferenceTest, TheMemberListFollowsTheConferenceNotices)
{
    TChat& chat = conference();
    client.receive({"NOTIFY s4 #conf1 bob:21 dave", "NOTIFY s5 #conf1 dave:23", "NOTIFY s6 #conf1 bob:23",
                    "NOTIFY s7 #conf1 bob:24 bob", "NOTIFY s8 #conf1 zed:24 zed", "NOTIFY s9 #conf1 dave:1",
                    "NOTIFY s10 #conf9 erin:23", "NOTIFY s11 #conf1 <b>x</b>:23"});
    ASSERT_TRUE(waitUntil([&] { return chat.Members.indexOf("<b>x</b>") >= 0; }));
    // bob, invited when the conference began, joins and leaves; zed was none.
    EXPECT_EQ(chat.Members.lines(), (Lines{"alice", "dave", "<b>x</b>"}));
    EXPECT_TRUE(chat.Invited.lines().empty());
    const std::string text = boardText(chat);
    for (const char* notice : {"bob has invited dave to the conference", "dave has joined the conference",
                               "bob has left the conference", "zed has left the conference",
                               "<b>x</b> has joined the conference"})
        EXPECT_NE(text.find(notice), std::string::npos) << notice << "\n" << text;
    EXPECT_EQ(chat.transcript().records().size(), 7u);
    EXPECT_EQ(items(chat.ConfChatters), (Lines{"<b>x</b>", "alice", "dave"}));
    EXPECT_EQ(chat.ChatterCount->caption().toStdString(), "3 members");
    EXPECT_EQ(client.chats.chats().size(), 1u);

    // A double click on a member opens a private conversation with that member.
    clickItem(chat.ConfChatters, QStringLiteral("dave"), true);
    TChat* dave = client.chats.FindChatWindow("dave");
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(dave->ConferenceFlag, 0);
    clickItem(chat.ConfChatters, QStringLiteral("alice"), true);
    EXPECT_EQ(client.chats.FindChatWindow("alice"), nullptr);
}

TEST_F(ConferenceTest, RefusalsAndFailuresAreToldWithoutBlocking)
{
    client.mark();
    client.receive({"INVF s3 bob:conf7", "INVF s4 carol:conf8"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.invitationCards().size() == 2; }));
    // Refused, or closed: the card goes, nothing is joined, and the invitation goes back.
    client.sentSinceMark(2);
    QTest::mouseClick(client.conferences.FindInvitationCard("conf7")->Button2, Qt::LeftButton);
    client.conferences.FindInvitationCard("conf8")->close();
    EXPECT_TRUE(client.conferences.invitationCards().empty());
    EXPECT_EQ(client.sentSoFar(), (Lines{"CONFCHATTERS s3:conf7", "CONFCHATTERS s4:conf8", "LEAVECONF s4:conf7",
                                         "LEAVECONF s4:conf8"}));

    client.receive({"INVF s5 bob:conf9"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf9") != nullptr; }));
    QTest::mouseClick(client.conferences.FindInvitationCard("conf9")->Button1, Qt::LeftButton);
    client.receive({"JOINCONF s5 conf9 bob:0", "CONFCHATTERS s6 1 conf9:bob carol"});
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() == 1; }));
    EXPECT_EQ(dialogs.asked()[0].text, "Could not join channel conf9");
    EXPECT_FALSE(dialogs.asked()[0].modal);
    EXPECT_TRUE(client.chats.chats().empty());

    // The partner of a new conference could not be invited.
    TChat& chat = conference();
    client.receive({"INVITECONF s7 conf1 bob:0"});
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() == 2; }));
    EXPECT_EQ(dialogs.asked()[1].text, "bob could not be invited to conference");
    EXPECT_FALSE(dialogs.asked()[1].modal);
    EXPECT_TRUE(chat.Invited.lines().empty());
    EXPECT_EQ(client.sentSinceMark(), Lines{});
}

TEST_F(ConferenceTest, InvitationCardsAreCapped)
{
    for (std::size_t i = 0; i <= conversations::Conferences::MaxInvitationCards; ++i)
        client.receive({"INVF s3 bob:conf" + std::to_string(i)});
    const std::string last = "conf" + std::to_string(conversations::Conferences::MaxInvitationCards);
    ASSERT_TRUE(waitUntil([&] { return client.consoleHas("*** Too many conference invitations"); }));
    EXPECT_EQ(client.conferences.invitationCards().size(), conversations::Conferences::MaxInvitationCards);
    EXPECT_EQ(client.conferences.FindInvitationCard(last), nullptr);
    const Lines sent = client.waitSent(conversations::Conferences::MaxInvitationCards);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("CONFCHATTERS", 0) == 0; }),
              static_cast<long>(conversations::Conferences::MaxInvitationCards));
}

// A window of offline messages kept listed for the next message of its contact becomes an
// ordinary conference window: closing it leaves the conference and the list.
TEST_F(ConferenceTest, AWindowOfOfflineMessagesTurnedConferenceLeavesTheListWhenClosed)
{
    client.main.MakeChat("bob", 1);
    TChat* chat = client.chats.FindChatWindow("bob");
    ASSERT_NE(chat, nullptr);
    ASSERT_EQ(chat->OfflineFlag, 1);
    client.receive({"INITCONF s3 bob:conf5"});
    ASSERT_TRUE(waitUntil([&] { return chat->ConferenceFlag == 1; }));
    EXPECT_EQ(chat->OfflineFlag, 0);
    EXPECT_EQ(chat->windowTitle().toStdString(), "Conference - bob");
    client.mark();
    QPointer<TChat> closing = chat;
    closing->close();
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"LEAVECONF s3:conf5"}));
    EXPECT_TRUE(client.chats.chats().empty());
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));
}

// A server that sends what nobody asked for: join answers for conferences the user never
// accepted open nothing (not even up to the cap of windows the network may open), however
// many come.
TEST_F(ConferenceTest, AJoinAnswerNobodyAskedForOpensNoWindow)
{
    for (int i = 0; i < 80; ++i)
        client.receive({"JOINCONF s3 conf" + std::to_string(i) + " <h1>mallory</h1>:" + (i % 2 ? "1" : "0")});
    // An invitation behind them shows, by its card, that they were handled.
    client.receive({"INVF s3 carol:conf99"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf99") != nullptr; }));
    EXPECT_TRUE(client.chats.chats().empty());
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(client.consoleHas("*** A join answer for a conference not asked to join was ignored"));

    // One the user accepted opens its window; a repeated answer for it is not asked for again.
    client.receive({"INVF s4 bob:conf5"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf5") != nullptr; }));
    QTest::mouseClick(client.conferences.FindInvitationCard("conf5")->Button1, Qt::LeftButton);
    // An invitation behind the answers shows, by its card, that they were handled.
    client.receive({"JOINCONF s5 conf5 bob:1", "JOINCONF s6 conf6 bob:1", "INVF s7 carol:conf9"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf9") != nullptr; }));
    EXPECT_NE(client.chats.FindChatWindow("#conf5"), nullptr);
    EXPECT_EQ(client.chats.chats().size(), 1u);
}

// Invitations repeated without end are answered once per card, not once per line; the card on
// screen stays as it is and asks the window system for nothing more.
TEST_F(ConferenceTest, ARepeatedInvitationIsAnsweredOnceAndUpdatedInPlace)
{
    client.mark();
    client.receive({"INVF s3 bob:conf7"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf7") != nullptr; }));
    TInvitationCard* card = client.conferences.FindInvitationCard("conf7");
    EXPECT_TRUE(card->isVisible());
    WindowSystemCalls calls;
    card->installEventFilter(&calls);
    for (int i = 0; i < 2000; ++i)
        client.receive({"INVF s3 " + std::string(i % 2 ? "bob" : "carol") + ":conf7"});
    client.receive({"INVF s3 dave:conf7", "INVF s4 bob:conf8"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf8") != nullptr; }, 20000));
    EXPECT_EQ(card->PearLabel->text(), QStringLiteral("bob"));
    EXPECT_EQ(calls.shows, 0);
    EXPECT_EQ(calls.raises, 0);
    client.sentSinceMark(2);
    client.sentSoFar();
    EXPECT_EQ(client.sentSinceMark(), (Lines{"CONFCHATTERS s3:conf7", "CONFCHATTERS s4:conf8"}));
    EXPECT_EQ(client.conferences.invitationCards().size(), 2u);
}

// A member list of 100,000 names (repeats in other letter case among them) fills the list
// with the first distinct names up to its bound, in the order given.
TEST_F(ConferenceTest, AHugeMemberListKeepsTheFirstDistinctNamesUpToItsBound)
{
    TChat& chat = conference();
    std::string names;
    Lines expected;
    for (int i = 0; i < 100000; ++i) {
        const std::string name = "user" + std::to_string(i / 2);
        // Every name comes twice, the second time in capitals.
        names += (i % 2 ? "USER" + std::to_string(i / 2) : name) + (i % 7 == 0 ? "  " : " ");
        if (i % 2 == 0 && expected.size() < static_cast<std::size_t>(TChat::MaxMembers))
            expected.push_back(name);
    }
    client.receive({"CONFCHATTERS s4 1 conf1:" + names});
    ASSERT_TRUE(waitUntil([&] { return chat.ConfChatters->count() == TChat::MaxMembers; }, 20000));
    EXPECT_EQ(chat.Members.lines(), expected);
    EXPECT_EQ(chat.ChatterCount->caption().toStdString(), std::to_string(TChat::MaxMembers) + " members");
}

// An inviter named like markup is shown on the card as written.
TEST_F(ConferenceTest, TheInvitersNameIsShownOnTheCardAsText)
{
    const std::string inviter = "<h1>mallory</h1><img/src=\"/usr/share/pixmaps/debian-logo.png\">";
    client.receive({"INVF s3 " + inviter + ":conf7"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf7") != nullptr; }));
    TInvitationCard* card = client.conferences.FindInvitationCard("conf7");
    for (QLabel* label : card->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(card->PearLabel->text().toStdString(), inviter);
    EXPECT_EQ(card->width(), TInvitationCard::FormWidth);
}

// Another user signs in: the cards of the one before close, however many a server sent, and
// a join answer for a card that user accepted opens nothing for the new one.
TEST_F(ConferenceTest, ClosingTheCardsOfTheUserBeforeForgetsTheirJoins)
{
    constexpr std::size_t cap = conversations::Conferences::MaxInvitationCards;
    for (std::size_t i = 0; i <= cap; ++i)
        client.receive({"INVF s3 <img width=30000 height=30000>:conf" + std::to_string(i)});
    ASSERT_TRUE(waitUntil([&] { return client.consoleHas("*** Too many conference invitations"); }));
    ASSERT_EQ(client.conferences.invitationCards().size(), cap);
    std::vector<QPointer<TInvitationCard>> cards(client.conferences.invitationCards().begin(),
                                                 client.conferences.invitationCards().end());
    // The first one accepted: its join answer is awaited. The cards' member questions are all
    // in before the mark, so only what the click sends follows it.
    client.sentSoFar();
    client.mark();
    QTest::mouseClick(client.conferences.FindInvitationCard("conf0")->Button1, Qt::LeftButton);
    EXPECT_EQ(client.sentSinceMark(1).back().substr(0, 8), "JOINCONF");

    client.mark();
    client.conferences.CloseInvitationCards();
    EXPECT_TRUE(client.conferences.invitationCards().empty());
    for (const QPointer<TInvitationCard>& card : cards)
        EXPECT_TRUE(card.isNull() || !card->isVisible());
    ASSERT_TRUE(waitUntil([&] { return std::all_of(cards.begin(), cards.end(), [](const auto& c) { return c.isNull(); }); }));

    // The answer for the card accepted before opens no window; nothing was sent for the cards.
    client.receive({"JOINCONF s5 conf0 bob:1"});
    ASSERT_TRUE(waitUntil([&] { return client.consoleHas("*** A join answer for a conference not asked to join was ignored"); }));
    client.sentSoFar();
    EXPECT_TRUE(client.chats.chats().empty());
    EXPECT_TRUE(client.sentSinceMark().empty());

    // An invitation to the new user shows a card of its own and asks for its members.
    client.receive({"INVF s6 bob:conf1"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf1") != nullptr; }));
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"CONFCHATTERS s6:conf1"}));
}

// A server that refuses invitation after invitation opens one box for the conference, which
// shows the newest refusal; the boxes on screen stay within their bound.
TEST_F(ConferenceBoxes, RefusalsWithoutEndOpenOneBoxPerConferenceAndReason)
{
    conference();
    for (int i = 0; i < 2000; ++i)
        client.receive({"INVITECONF s7 conf1 u" + std::to_string(i) + ":0"});
    const std::string key = "invite conf1";
    ASSERT_TRUE(waitUntil([&] {
        return client.conferences.boxes().openText(key) == "u1999 could not be invited to conference";
    }, 60000));
    EXPECT_EQ(client.conferences.boxes().openCount(), 1u);
    EXPECT_EQ(boxesOnScreen().size(), 1u);
    // A refused join is another reason: its own box, beside the first.
    client.receive({"INVF s8 bob:conf9"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("conf9") != nullptr; }));
    QTest::mouseClick(client.conferences.FindInvitationCard("conf9")->Button1, Qt::LeftButton);
    client.receive({"JOINCONF s9 conf9 bob:0"});
    ASSERT_TRUE(waitUntil([&] { return client.conferences.boxes().openText("join conf9") == "Could not join channel conf9"; }));
    EXPECT_EQ(boxesOnScreen().size(), 2u);
    EXPECT_LE(boxesOnScreen().size(), platform::MessageBoxes::MaxOpen);
}

// A name of a million characters is cut before it reaches the box: the box's text and width
// stay those of a long name.
TEST_F(ConferenceBoxes, AHugeNameIsCutBeforeItReachesTheBox)
{
    conference();
    const std::string huge(1000000, 'n');
    client.receive({"INVITECONF s7 conf1 " + huge + ":0"});
    ASSERT_TRUE(waitUntil([&] { return !client.conferences.boxes().openText("invite conf1").empty(); }, 60000));
    const std::vector<QMessageBox*> boxes = boxesOnScreen();
    ASSERT_EQ(boxes.size(), 1u);
    const QString text = boxes.front()->text();
    EXPECT_TRUE(text.startsWith(QString(platform::MaxShownNameChars, QLatin1Char('n')) + QChar(0x2026)));
    EXPECT_LE(text.size(), static_cast<qsizetype>(platform::MaxShownNameChars + 64));
    EXPECT_LE(boxes.front()->sizeHint().width(), boxes.front()->screen()->availableGeometry().width());
}
