// Conferences of three whole clients in one process on the relay IM server, one of them an
// older client's account named in cp1252 ("J\xF6rg") beside a UTF-8 one ("Жанна") and alice: the
// member list reads every name right and names each back in its bytes, a conference named in
// cp1252 is named back in its bytes on every line, and a refused invitation is told to the
// inviter in one line and can be sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/conferences.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "platform/dialogs.h"
#include "platform/text.h"
#include "support/board_shown.h"
#include "support/demo_server.h"
#include "support/form_png.h"
#include "support/type_text.h"
#include "support/wait.h"
#include "two_clients.h"

using apptest::SignedInClient;
using apptest::chats;
using apptest::sentBy;
using conversations::TChat;
using conversations::TConfInvitation;
using conversations::TInvitationCard;
using testsupport::DemoServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

constexpr int Wait = apptest::ConversationWait;

// Each name as text (UTF-8) and as the bytes its own client signs in with: cp1252 where every
// character has a cp1252 byte, else UTF-8.
struct Name {
    std::string text;
    std::string wire;
};
const Name Jorg{"J\xc3\xb6rg", "J\xf6rg"};
const Name Zhanna{"\xd0\x96\xd0\xb0\xd0\xbd\xd0\xbd\xd0\xb0", "\xd0\x96\xd0\xb0\xd0\xbd\xd0\xbd\xd0\xb0"};
const Name Alice{"alice", "alice"};
// A conference name of the server's in cp1252 ("Köln").
const Name Koeln{"K\xc3\xb6ln", "K\xf6ln"};

const std::string Head = "{<Verdana;10;$00804000}";

QString q(const std::string& utf8) { return platform::FromUtf8(utf8); }

testsupport::DemoContact contact(const Name& name)
{
    testsupport::DemoContact c;
    c.user = name.wire;
    return c;
}

testsupport::DemoAccount account(const Name& name, std::initializer_list<const Name*> contacts)
{
    testsupport::DemoAccount a;
    a.user = name.wire;
    a.password = "secret";
    testsupport::DemoGroup friends;
    friends.name = "Friends";
    for (const Name* c : contacts)
        friends.contacts.push_back(contact(*c));
    a.groups.push_back(friends);
    return a;
}

// alice lists Жанна only: what she sends to Jörg names him in the bytes the server sent her.
std::vector<testsupport::DemoAccount> accounts()
{
    return {account(Alice, {&Zhanna}), account(Jorg, {&Zhanna, &Alice}), account(Zhanna, {&Jorg, &Alice})};
}

Lines items(const QListWidget* list)
{
    Lines names;
    for (int i = 0; i < list->count(); ++i)
        names.push_back(platform::ToUtf8(list->item(i)->text()));
    std::sort(names.begin(), names.end());
    return names;
}

Lines sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

QListWidgetItem* itemOf(QListWidget* list, const std::string& text)
{
    const QList<QListWidgetItem*> found = list->findItems(q(text), Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

void clickItem(QListWidget* list, const std::string& text)
{
    QListWidgetItem* item = itemOf(list, text);
    ASSERT_NE(item, nullptr) << text;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void doubleClickItem(QListWidget* list, const std::string& text)
{
    QListWidgetItem* item = itemOf(list, text);
    ASSERT_NE(item, nullptr) << text;
    // Through the window, as the window system delivers it.
    QWidget* window = list->window();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                       list->viewport()->mapTo(window, list->visualItemRect(item).center()));
}

bool hasMessage(const TChat& chat, const std::string& sender, const std::string& text)
{
    for (const auto& record : chat.transcript().records())
        if (record.Templated == 1 && record.Direction == 1 && record.Sender == sender &&
            record.Text.find(text) != std::string::npos)
            return true;
    return false;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class OldAndNewClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setBotEnabled(false);
        server.setConferencePrefix(prefix());
        ASSERT_TRUE(server.listen()) << server.errorText();
        alice = std::make_unique<SignedInClient>("127.0.0.1", server.port(), Alice.text);
        jorg = std::make_unique<SignedInClient>("127.0.0.1", server.port(), Jorg.text);
        zhanna = std::make_unique<SignedInClient>("127.0.0.1", server.port(), Zhanna.text);
        // Jörg's client signs in in cp1252, as an older one did.
        ASSERT_TRUE(waitUntil([&] {
            return server.isPresent(Alice.wire) && server.isPresent(Jorg.wire) && server.isPresent(Zhanna.wire);
        }, Wait));
        EXPECT_EQ(jorg->main().UserId, Jorg.text);
        ASSERT_TRUE(waitUntil([&] {
            return listed(*alice, {&Zhanna}) && listed(*jorg, {&Zhanna, &Alice}) && listed(*zhanna, {&Jorg, &Alice});
        }, Wait));
    }
    virtual std::string prefix() const { return "conf"; }

    static bool listed(SignedInClient& client, std::initializer_list<const Name*> users)
    {
        return std::all_of(users.begin(), users.end(),
                           [&](const Name* u) { return client.main().contactGroups().FindContact(u->text) != nullptr; });
    }
    static conversations::Conferences& conferences(SignedInClient& client) { return *client.client.app->conferences(); }
    static TInvitationCard* waitCard(SignedInClient& client, const std::string& conference)
    {
        waitUntil([&] { return conferences(client).FindInvitationCard(conference) != nullptr; }, Wait);
        return conferences(client).FindInvitationCard(conference);
    }
    static TChat* waitConference(SignedInClient& client, const std::string& conference)
    {
        waitUntil([&] { return chats(client).FindConference(conference) != nullptr; }, Wait);
        return chats(client).FindConference(conference);
    }
    // starter turns its conversation with partner into a conference with the conference button.
    static TChat& starts(SignedInClient& starter, const Name& partner)
    {
        starter.main().MakeChat(partner.text);
        TChat* chat = chats(starter).FindChatWindow(partner.text);
        EXPECT_NE(chat, nullptr);
        QTest::mouseClick(chat->COnference, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return chat->ConferenceFlag == 1; }, Wait));
        return *chat;
    }
    // The invite dialog of a conference window, shown with its button.
    static TConfInvitation& inviteDialog(SignedInClient& client, TChat& conference)
    {
        QTest::mouseClick(conference.COnference, Qt::LeftButton);
        TConfInvitation* dialog = conferences(client).FindConfInvitation(conference);
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    static void invite(TConfInvitation& dialog, const Name& user)
    {
        clickItem(dialog.AvailableContacts, user.text);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    }
    static void say(TChat& chat, const std::string& text)
    {
        testsupport::typeText(chat.write, q(text));
        QTest::keyClick(chat.write, Qt::Key_Return);
    }

    DemoServer server{accounts()};
    platform::DialogScript dialogs;
    std::unique_ptr<SignedInClient> alice, jorg, zhanna;
};

class ConferenceNamedInCp1252 : public OldAndNewClients {
protected:
    std::string prefix() const override { return Koeln.wire; }
};

} // namespace

// Жанна's conference with Jörg is joined by alice: the member list the server sends her holds a
// cp1252 name beside a UTF-8 one. Each reads right on her card and in her list, the invite
// dialog counts Жанна in, and a double click on each opens a conversation whose lines name the
// member in the bytes the server sent.
TEST_F(OldAndNewClients, AMemberListOfOldAndNewClientsReadsRightAndNamesEachMemberInItsBytes)
{
    TChat& z = starts(*zhanna, Jorg);
    const std::string id = z.ConferenceId;
    TInvitationCard* jorgsCard = waitCard(*jorg, id);
    ASSERT_NE(jorgsCard, nullptr);
    QTest::mouseClick(jorgsCard->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return z.Members.indexOf(Jorg.text) >= 0; }, Wait));

    invite(inviteDialog(*zhanna, z), Alice);
    TInvitationCard* card = waitCard(*alice, id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !card->chatters->text().isEmpty(); }, Wait));
    EXPECT_EQ(platform::ToUtf8(card->chatters->text()), Zhanna.text + " " + Jorg.text);
    const Lines answers = server.linesTo(Alice.wire);
    EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [&](const std::string& line) {
        return line.ends_with(":" + Zhanna.wire + " " + Jorg.wire);
    })) << "the server names both in their own bytes";

    testsupport::saveFormPng(*card, "conference_old_clients_card.png");
    QTest::mouseClick(card->Button1, Qt::LeftButton);
    TChat* a = waitConference(*alice, id);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(waitUntil([&] { return a->ConfChatters->count() == 3; }, Wait));
    EXPECT_EQ(items(a->ConfChatters), sorted({Alice.text, Jorg.text, Zhanna.text}));
    TConfInvitation& dialog = inviteDialog(*alice, *a);
    EXPECT_EQ(items(dialog.ActiveContacts), sorted({Alice.text, Jorg.text, Zhanna.text}));
    EXPECT_EQ(items(dialog.AvailableContacts), Lines{});
    testsupport::saveFormPng(dialog, "conference_old_clients_dialog.png");
    testsupport::saveFormPng(*a, "conference_old_clients_members.png");
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);

    // A double click on each member, a message typed to each: every line names the member in
    // the bytes the server sent for them.
    for (const Name* member : {&Jorg, &Zhanna}) {
        SCOPED_TRACE(member->text);
        doubleClickItem(a->ConfChatters, member->text);
        TChat* chat = apptest::chatOf(*alice, member->text);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->ConferenceFlag, 0);
        const std::size_t before = sentBy(server, Alice.wire, "SENDIM").size();
        say(*chat, "hallo " + member->text);
        ASSERT_TRUE(waitUntil([&] { return sentBy(server, Alice.wire, "SENDIM").size() > before; }, Wait));
        const Lines sent = sentBy(server, Alice.wire, "SENDIM");
        EXPECT_EQ(sent.back(), "SENDIM " + member->wire + ":" + Head + "hallo " + member->text);
        const Lines asked = sentBy(server, Alice.wire, "QSTATUS");
        EXPECT_NE(std::find(asked.begin(), asked.end(), "QSTATUS:" + member->wire), asked.end());
    }
    TChat* atJorg = apptest::chatOf(*jorg, Alice.text);
    ASSERT_NE(atJorg, nullptr);
    ASSERT_TRUE(waitUntil([&] { return hasMessage(*atJorg, Alice.text, "hallo " + Jorg.text); }, Wait));
    TChat* atZhanna = apptest::chatOf(*zhanna, Alice.text);
    ASSERT_NE(atZhanna, nullptr);
    ASSERT_TRUE(waitUntil([&] { return hasMessage(*atZhanna, Alice.text, "hallo " + Zhanna.text); }, Wait));
    EXPECT_TRUE(dialogs.asked().empty());
}

// Jörg's server names its conferences in cp1252. Every line about the conference, from each of
// the three clients, names it in those bytes: the invitation, the member lists, the join, the
// messages and notices, and leaving; and every client takes part in it.
TEST_F(ConferenceNamedInCp1252, EveryLineAboutItNamesItInTheServersBytes)
{
    TChat& j = starts(*jorg, Alice);
    const std::string id = Koeln.wire + "1";
    EXPECT_EQ(j.ConferenceId, id);
    EXPECT_EQ(j.Partner, "#" + Koeln.text + "1");
    EXPECT_EQ(j.windowTitle().toStdString(), "Conference - alice");

    TInvitationCard* card = waitCard(*alice, id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !card->chatters->text().isEmpty(); }, Wait));
    EXPECT_EQ(platform::ToUtf8(card->chatters->text()), Jorg.text);
    QTest::mouseClick(card->Button1, Qt::LeftButton);
    TChat* a = waitConference(*alice, id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Partner, "#" + Koeln.text + "1");
    ASSERT_TRUE(waitUntil([&] { return a->ConfChatters->count() == 2; }, Wait));
    ASSERT_TRUE(waitUntil([&] { return testsupport::boardTextJoined(j).find("alice has joined the conference") != std::string::npos; }, Wait));

    // Jörg invites Жанна, who joins.
    invite(inviteDialog(*jorg, j), Zhanna);
    TInvitationCard* zhannasCard = waitCard(*zhanna, id);
    ASSERT_NE(zhannasCard, nullptr);
    QTest::mouseClick(zhannasCard->Button1, Qt::LeftButton);
    TChat* z = waitConference(*zhanna, id);
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(waitUntil([&] { return z->ConfChatters->count() == 3 && a->ConfChatters->count() == 3; }, Wait));

    // Messages reach the others.
    say(*a, "Gr\xc3\xbc\xc3\x9f" "e aus " + Koeln.text);
    say(*z, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    ASSERT_TRUE(waitUntil([&] {
        return hasMessage(j, Alice.text, "aus " + Koeln.text) && hasMessage(*z, Alice.text, "aus " + Koeln.text) &&
               hasMessage(j, Zhanna.text, "\xd0\x9f\xd1\x80") && hasMessage(*a, Zhanna.text, "\xd0\x9f\xd1\x80");
    }, Wait));

    // alice leaves; the others see her go.
    QPointer<TChat> leaving = a;
    leaving->close();
    ASSERT_TRUE(waitUntil([&] { return testsupport::boardTextJoined(*z).find("alice has left the conference") != std::string::npos; }, Wait));
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }, Wait));

    // What each client sent about the conference named it in the server's bytes.
    struct Expected {
        const Name* who;
        const char* command;
        std::string line;
    };
    const Expected expected[] = {
        {&Jorg, "INVITECONF", "INVITECONF " + id + ":" + Zhanna.wire},
        {&Alice, "CONFCHATTERS", "CONFCHATTERS:" + id},
        {&Alice, "JOINCONF", "JOINCONF " + Jorg.wire + ":" + id},
        {&Zhanna, "JOINCONF", "JOINCONF " + Jorg.wire + ":" + id},
        {&Alice, "SENDIM", "SENDIM #" + id + ":" + Head + "Gr\xc3\xbc\xc3\x9f" "e aus " + Koeln.text},
        {&Zhanna, "SENDIM", "SENDIM #" + id + ":" + Head + "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {&Alice, "LEAVECONF", "LEAVECONF:" + id},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.line);
        const Lines sent = sentBy(server, e.who->wire, e.command);
        EXPECT_NE(std::find(sent.begin(), sent.end(), e.line), sent.end()) << ::testing::PrintToString(sent);
    }
    // Notices to the conference (typing) name it so too.
    for (const Name* who : {&Alice, &Zhanna}) {
        for (const std::string& notice : sentBy(server, who->wire, "NOTIFY")) {
            if (notice.rfind("NOTIFY #", 0) == 0) {
                EXPECT_EQ(notice.substr(0, 8 + id.size()), "NOTIFY #" + id) << notice;
            }
        }
    }
    EXPECT_TRUE(dialogs.asked().empty());
}

// Jörg refuses Жанна's invitation: Жанна's conference says so in one line, her invite dialog
// (open meanwhile) offers him again, and a second invitation reaches him and is accepted.
TEST_F(OldAndNewClients, ARefusedInvitationIsToldInOneLineAndCanBeSentAgain)
{
    TChat& z = starts(*zhanna, Jorg);
    const std::string id = z.ConferenceId;
    TConfInvitation& dialog = inviteDialog(*zhanna, z);
    EXPECT_EQ(items(dialog.PendingChatters), Lines{Jorg.text});
    EXPECT_EQ(items(dialog.AvailableContacts), Lines{Alice.text});

    TInvitationCard* card = waitCard(*jorg, id);
    ASSERT_NE(card, nullptr);
    QPointer<TInvitationCard> refused = card;
    QTest::mouseClick(card->Button2, Qt::LeftButton);
    EXPECT_TRUE(conferences(*jorg).invitationCards().empty());
    ASSERT_TRUE(waitUntil([&] { return refused.isNull(); }, Wait));

    const std::string line = Jorg.text + " has refused the invitation to the conference";
    ASSERT_TRUE(waitUntil([&] { return testsupport::boardTextJoined(z).find(line) != std::string::npos; }, Wait));
    EXPECT_TRUE(z.Invited.lines().empty());
    EXPECT_EQ(items(dialog.PendingChatters), Lines{});
    EXPECT_EQ(items(dialog.AvailableContacts), sorted({Alice.text, Jorg.text}));
    EXPECT_EQ(chats(*jorg).chats().size(), 0u);
    testsupport::saveFormPng(z, "conference_refused.png");
    testsupport::saveFormPng(dialog, "conference_refused_dialog.png");

    // Invited again: a new card, accepted this time.
    invite(dialog, Jorg);
    EXPECT_EQ(items(dialog.PendingChatters), Lines{Jorg.text});
    TInvitationCard* again = waitCard(*jorg, id);
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return testsupport::boardTextJoined(z).find(Jorg.text + " has joined the conference") != std::string::npos;
    }, Wait));
    EXPECT_EQ(items(z.ConfChatters), sorted({Jorg.text, Zhanna.text}));
    testsupport::saveFormPng(z, "conference_refused_then_joined.png");
    EXPECT_EQ(items(dialog.ActiveContacts), sorted({Jorg.text, Zhanna.text}));
    // One line for the refusal, no box.
    EXPECT_EQ(occurrences(testsupport::boardTextJoined(z), line), 1u);
    EXPECT_TRUE(dialogs.asked().empty());
    const Lines gaveBack = sentBy(server, Jorg.wire, "LEAVECONF");
    EXPECT_EQ(gaveBack, Lines{"LEAVECONF:" + id});
}
