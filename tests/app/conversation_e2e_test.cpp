// Two whole clients in one process, alice and bob, signed in to the relay IM server on the
// loopback: a conversation as the users hold it, through the contact list, the keys of the
// writing box and the buttons of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "support/board_shown.h"
#include "app/app_client.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conferences.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_item.h"
#include "core/forms/debug_frm.h"
#include "core/forms/login_frm.h"
#include "core/main/main_menus.h"
#include "html/viewer/html_view.h"
#include "platform/ini_file.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "support/demo_server.h"
#include "support/type_text.h"
#include "support/wait.h"
#include "two_clients.h"

using apptest::SignedInClient;
using apptest::chatOf;
using apptest::chats;
using apptest::onlineEntry;
using apptest::sendTo;
using conversations::TChat;
using testsupport::DemoServer;
using apptest::sentBy;
using testsupport::boardText;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

constexpr int Wait = apptest::ConversationWait;

std::vector<testsupport::DemoAccount> accounts()
{
    auto list = DemoServer::sampleAccounts();
    for (auto& account : list)
        if (account.user == "alice")
            account.findContact("bob")->displayName = "<b>Bob</b>";
    return list;
}

// A double click through the window at a spot of control clear of its pictures and labels.
void doubleClick(QWidget* control)
{
    QWidget* window = control->window();
    const QPoint at(control->width() - 6, control->height() / 2);
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
}

// Signs the client in as user through "Sign In As..." and the login window, as a user types it.
void signInAs(SignedInClient& client, const QString& user)
{
    client.main().menus().MenuSignIn->trigger();
    core::TLoginFrm& login = client.client.login();
    ASSERT_TRUE(login.isVisible());
    login.LoginID->clear();
    login.Password->clear();
    QTest::keyClicks(login.LoginID, user);
    QTest::keyClicks(login.Password, QStringLiteral("secret"));
    QTest::keyClick(login.Password, Qt::Key_Return);
}

class Conversation : public apptest::TwoClients {
protected:
    Conversation() : TwoClients(accounts()) {}
};

} // namespace

TEST_F(Conversation, AliceAndBobChatThroughTheirWindows)
{
    // alice double-clicks bob and writes in two colours, with a smiley.
    doubleClick(alice->main().contactGroups().FindContact("bob")->Background);
    TChat* a = chatOf(*alice, "bob");
    ASSERT_NE(a, nullptr);
    QTest::keyClicks(a->write, QStringLiteral("hello :)"));
    a->FontColor->setSelected(platform::clRed);
    emit a->FontColor->colorSelected(platform::clRed);
    QTest::keyClicks(a->write, QStringLiteral(" there"));
    QTest::keyClick(a->write, Qt::Key_Return);
    const std::string markup = "{<Verdana;10;$00804000}hello :){<Verdana;10;clRed} there";
    ASSERT_TRUE(waitUntil([&] { return !sentBy(server, "alice", "SENDIM").empty(); }, Wait));
    EXPECT_EQ(sentBy(server, "alice", "SENDIM"), Lines{"SENDIM bob:" + markup});
    ASSERT_TRUE(waitUntil([&] { return sentBy(server, "alice", "NOTIFY").size() >= 2; }, Wait));
    EXPECT_EQ(sentBy(server, "alice", "NOTIFY"), (Lines{"NOTIFY bob:1", "NOTIFY bob:0"}));

    // bob's window opens with the message, the smiley as its picture.
    TChat* b = chatOf(*bob, "alice");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitUntil([&] { return b->transcript().records().size() == 2; }, Wait));
    const auto& received = b->transcript().records().front();
    EXPECT_EQ(received.Sender, "alice");
    EXPECT_NE(received.Text.find("Emoticons/default/smile.gif"), std::string::npos) << received.Text;
    EXPECT_NE(received.Text.find("color=\"Red\""), std::string::npos) << received.Text;
    EXPECT_NE(boardText(*b).find("hello"), std::string::npos);
    // The picture is drawn: the smiley's yellow is on the board.
    const QImage board = b->board->grab().toImage();
    bool yellow = false;
    for (int y = 0; y < board.height() && !yellow; ++y)
        for (int x = 0; x < board.width() && !yellow; ++x) {
            const QColor c = board.pixelColor(x, y);
            yellow = c.red() > 200 && c.green() > 170 && c.blue() < 90;
        }
    EXPECT_TRUE(yellow);

    // bob types: alice sees it, with bob's display name shown as text.
    QTest::keyClicks(b->write, QStringLiteral("hi"));
    ASSERT_TRUE(waitUntil([&] { return !a->ChatStatus->caption().isEmpty(); }, Wait));
    EXPECT_EQ(a->ChatStatus->caption().toStdString(), "<b>Bob</b> is writing a message");
    // A pasted text of two lines arrives as one.
    QApplication::clipboard()->setText(QStringLiteral(" and\nbye"));
    QTest::keyClick(b->write, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(b->write, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return a->transcript().records().size() == 3; }, Wait));
    EXPECT_EQ(a->transcript().records()[1].Sender, "bob");
    EXPECT_NE(boardText(*a).find("hi and bye"), std::string::npos) << boardText(*a);
    ASSERT_TRUE(waitUntil([&] { return a->ChatStatus->caption().startsWith(QStringLiteral("Last message")); }, Wait));

    // With typing notices off, bob's keys send none.
    const std::size_t notices = sentBy(server, "bob", "NOTIFY").size();
    bob->main().settings().notifyMessage = false;
    QTest::keyClicks(b->write, QStringLiteral("quiet"));
    apptest::waitWritten(server, bob->main(), "bob");
    EXPECT_EQ(sentBy(server, "bob", "NOTIFY").size(), notices);
    b->write->clear();

    // alice buzzes: bob's window shakes and shows it.
    QTest::mouseClick(a->buzzbtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return boardText(*b).find("BUZZ!") != std::string::npos; }, Wait));

    // bob closes his window: alice is told.
    QTest::mouseClick(b->CloseWin, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return boardText(*a).find("bob has closed the conversation window") != std::string::npos; }, Wait));

    // Both archives read the conversation back.
    conversations::TArchiveFrm& aliceArchive = *alice->client.app->archiveFrm();
    aliceArchive.ShowContact("bob");
    ASSERT_EQ(aliceArchive.items().size(), 2u);
    EXPECT_EQ(aliceArchive.items()[0].Sender, "alice");
    EXPECT_NE(aliceArchive.items()[0].Text.find("there"), std::string::npos);
    EXPECT_EQ(aliceArchive.items()[1].Sender, "bob");
    EXPECT_NE(aliceArchive.items()[1].Text.find("hi and bye"), std::string::npos);
    conversations::TArchiveFrm& bobArchive = *bob->client.app->archiveFrm();
    bobArchive.ShowContact("ALICE");
    ASSERT_EQ(bobArchive.items().size(), 2u);
    EXPECT_EQ(bobArchive.items()[0].Sender, "alice");
    EXPECT_TRUE(bobArchive.items()[0].Received);
}

TEST_F(Conversation, ABlockedSenderReachesNoWindowAndAClientThatIsDownSaysItDidNotSend)
{
    bob->main().settings().profile.blockList->add("alice");
    TChat* a = sendTo(*alice, "bob", QStringLiteral("let me in"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !sentBy(server, "alice", "SENDIM").empty(); }, Wait));
    ASSERT_TRUE(waitUntil([&] { return bob->client.app->debugFrm()->logText().find("*** Blocked alice") != std::string::npos; }, Wait));
    EXPECT_EQ(chats(*bob).FindChatWindow("alice"), nullptr);

    // alice's connection goes: her next message stays in the box with a notice.
    alice->main().IMclient().Close();
    ASSERT_TRUE(waitUntil([&] { return !alice->main().IMclient().Active(); }, Wait));
    QTest::keyClicks(a->write, QStringLiteral("anyone?"));
    QTest::keyClick(a->write, Qt::Key_Return);
    EXPECT_EQ(a->write->toPlainText().toStdString(), "anyone?");
    EXPECT_NE(boardText(*a).find("was not sent"), std::string::npos);
    EXPECT_EQ(sentBy(server, "alice", "SENDIM").size(), 1u);
}

TEST(ConversationWithTheBot, BobbyAnswersTypesAndBuzzes)
{
    DemoServer server{DemoServer::sampleAccounts()};
    server.setBotDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    ASSERT_TRUE(server.listen());
    SignedInClient alice("127.0.0.1", server.port(), "alice");
    alice.main().ShowTab("Contacts");
    alice.main().resize(350, 900);
    ASSERT_NE(onlineEntry(alice, "Bobby"), nullptr);
    doubleClick(alice.main().contactGroups().FindContact("Bobby")->Background);
    TChat* chat = chatOf(alice, "Bobby");
    ASSERT_NE(chat, nullptr);
    QTest::keyClicks(chat->write, QStringLiteral("abc <d>"));
    QTest::keyClick(chat->write, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 3; }, Wait));
    EXPECT_NE(boardText(*chat).find(">d< cba"), std::string::npos) << boardText(*chat);
    // Any script and emoji sequences come back readable: reversed by characters as a reader
    // counts them, not by bytes.
    testsupport::typeText(chat->write, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d \U0001F44D\U0001F3FD"));
    QTest::keyClick(chat->write, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 5; }, Wait));
    EXPECT_NE(boardText(*chat).find("\U0001F44D\U0001F3FD \u597d\u4f60 \u0442\u0435\u0432\u0438\u0440\u041f"), std::string::npos)
        << boardText(*chat);
    QTest::keyClicks(chat->write, QStringLiteral("buzz me"));
    QTest::keyClick(chat->write, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return boardText(*chat).find("BUZZ!") != std::string::npos; }, Wait));
}

// bob answers alice the way a user does: her message opens his window, he brings it to the
// front and types at once; an Enter on nothing tells alice he stopped writing. Then alice
// signs in as carol: her conversations as alice close, so nothing of carol's lands in them.
TEST_F(Conversation, TheCaretIsWhereBobTypesAndAnotherSignInClosesAlicesConversations)
{
    TChat* a = sendTo(*alice, "bob", QStringLiteral("ping"));
    ASSERT_NE(a, nullptr);
    TChat* b = chatOf(*bob, "alice");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitUntil([&] { return b->transcript().records().size() == 2; }, Wait));

    // bob comes to the window (the window system activates it) and types.
    b->activateWindow();
    QApplication::setActiveWindow(b);
    ASSERT_TRUE(waitUntil([&] { return b->isActiveWindow(); }, Wait));
    ASSERT_EQ(QApplication::focusWidget(), b->write);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pong"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return a->transcript().records().size() == 3; }, Wait));
    EXPECT_NE(boardText(*a).find("pong"), std::string::npos);

    // An Enter on an empty box sends nothing: alice's window goes on showing the last message.
    b->WritingTimer->setInterval(60 * 60 * 1000);
    ASSERT_TRUE(waitUntil([&] { return a->ChatStatus->caption().startsWith(QStringLiteral("Last message")); }, Wait));
    const Lines notices = sentBy(server, "bob", "NOTIFY");
    QTest::keyClick(b->write, Qt::Key_Return);
    apptest::waitWritten(server, bob->main(), "bob");
    EXPECT_EQ(sentBy(server, "bob", "NOTIFY"), notices);
    EXPECT_TRUE(a->ChatStatus->caption().startsWith(QStringLiteral("Last message")))
        << a->ChatStatus->caption().toStdString();

    // alice signs in as carol with "Sign In As...".
    QPointer<TChat> aliceWindow = a;
    ASSERT_NO_FATAL_FAILURE(signInAs(*alice, QStringLiteral("carol")));
    EXPECT_TRUE(chats(*alice).chats().empty());
    ASSERT_TRUE(waitUntil([&] { return aliceWindow.isNull(); }, Wait));
    ASSERT_TRUE(waitUntil([&] { return alice->main().UserId == "carol" && onlineEntry(*alice, "bob") != nullptr; }, Wait));

    // bob writes to carol: a new window of carol's opens for it.
    TChat* toCarol = sendTo(*bob, "carol", QStringLiteral("hi carol"));
    ASSERT_NE(toCarol, nullptr);
    TChat* c = chatOf(*alice, "bob");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitUntil([&] { return c->transcript().records().size() == 2; }, Wait));
    EXPECT_EQ(boardText(*c).find("ping"), std::string::npos) << "the window is carol's own";
}

// bob is invited to two conferences of alice's: he joins one and leaves the other's card open.
// Then he signs in as carol with "Sign In As...": neither his conference window nor the card
// of bob's is left, and an invitation to carol shows her own card.
TEST_F(Conversation, AnotherSignInClosesThePreviousUsersInvitationCards)
{
    conversations::Conferences& bobsConferences = *bob->client.app->conferences();
    // alice turns a conversation with bob into a conference; its identifier.
    auto startConference = [&](const std::string& partner) -> std::string {
        alice->main().MakeChat(partner);
        TChat* a = chats(*alice).FindChatWindow(partner);
        if (!a)
            return {};
        QTest::mouseClick(a->COnference, Qt::LeftButton);
        waitUntil([&] { return a->ConferenceFlag == 1; }, Wait);
        return a->ConferenceFlag == 1 ? a->Partner.substr(1) : std::string();
    };
    auto cardOf = [&](const std::string& id) {
        waitUntil([&] { return bobsConferences.FindInvitationCard(id) != nullptr; }, Wait);
        return bobsConferences.FindInvitationCard(id);
    };
    const std::string joined = startConference("bob");
    ASSERT_FALSE(joined.empty());
    conversations::TInvitationCard* joinedCard = cardOf(joined);
    ASSERT_NE(joinedCard, nullptr);
    QTest::mouseClick(joinedCard->Button1, Qt::LeftButton);
    QPointer<TChat> conference = chatOf(*bob, "#" + joined);
    ASSERT_FALSE(conference.isNull());

    const std::string open = startConference("bob");
    ASSERT_FALSE(open.empty());
    ASSERT_NE(open, joined);
    QPointer<conversations::TInvitationCard> card = cardOf(open);
    ASSERT_FALSE(card.isNull());
    ASSERT_TRUE(card->isVisible());

    // bob signs in as carol.
    ASSERT_NO_FATAL_FAILURE(signInAs(*bob, QStringLiteral("carol")));
    EXPECT_TRUE(bobsConferences.invitationCards().empty());
    EXPECT_TRUE(card.isNull() || !card->isVisible());
    ASSERT_TRUE(waitUntil([&] { return card.isNull() && conference.isNull(); }, Wait));
    ASSERT_TRUE(waitUntil([&] { return bob->main().UserId == "carol" && onlineEntry(*bob, "alice") != nullptr; }, Wait));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && qobject_cast<conversations::TInvitationCard*>(window)) << "a card is left open";

    // alice's next conference with carol shows carol's own card.
    const std::string later = startConference("carol");
    ASSERT_FALSE(later.empty());
    ASSERT_NE(cardOf(later), nullptr);
    EXPECT_EQ(bobsConferences.invitationCards().size(), 1u);
}
