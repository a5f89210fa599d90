// Conferences of three whole clients in one process, signed in to the relay IM server: started
// from a private conversation with the conference button, joined from the invitation cards,
// members invited from the invite dialog, messages reaching every member, the joined, left
// and invited notices, the demo bot joining, refusals and their message boxes, and leaving.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/board_shown.h"
#include "app/quorvale_app.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/conferences.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "html/viewer/html_view.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/widgets/image.h"
#include "support/demo_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using conversations::TChat;
using conversations::TInvitationCard;
using testsupport::DemoServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

// A whole client with a program folder of its own that signs in to the relay at start-up.
class AppClient {
public:
    AppClient(int port, const std::string& user) : m_user(user)
    {
        platform::IniFile config(m_folder.file(QStringLiteral("Config.ini")));
        config.writeString("ImServers", "PrimaryHost", "127.0.0.1");
        config.writeInteger("ImServers", "PrimaryPort", port);
        config.writeString("AutoLogin", "Enabled", "1");
        config.writeString("AutoLogin", "Username", user);
        config.writeString("AutoLogin", "Password",
                           QCryptographicHash::hash("secret", QCryptographicHash::Md5).toHex().toStdString());
        app::StartupOptions options;
        options.programFolder = m_folder.path();
        options.terminate = [] {};
        options.openUrl = [](const std::string&) {};
        options.listenForMessages = false;
        m_app = std::make_unique<app::QuorvaleApp>(std::move(options));
        m_app->Start();
        // The splash timer's 2000 ms are up.
        QMetaObject::invokeMethod(m_app->loadFrm()->Timer, "timeout", Qt::DirectConnection);
    }

    core::TMainFrm& main() const { return *m_app->mainFrm(); }
    conversations::ChatWindows& chats() const { return *m_app->chatWindows(); }
    conversations::Conferences& conferences() const { return *m_app->conferences(); }
    TChat* window(const std::string& key) const { return chats().FindChatWindow(key); }
    TChat* waitWindow(const std::string& key) const
    {
        waitUntil([&] { return window(key) != nullptr; });
        return window(key);
    }
    TInvitationCard* waitCard(const std::string& conference) const
    {
        waitUntil([&] { return conferences().FindInvitationCard(conference) != nullptr; });
        return conferences().FindInvitationCard(conference);
    }
    bool hasContacts(std::initializer_list<const char*> users) const
    {
        for (const char* user : users)
            if (!main().contactGroups().FindContact(user))
                return false;
        return true;
    }
    // Types text into a window's writing box and presses Enter.
    static void say(TChat& chat, const QString& text)
    {
        QTest::keyClicks(chat.write, text);
        QTest::keyClick(chat.write, Qt::Key_Return);
    }

private:
    std::string m_user;
    testsupport::TempProgramFolder m_folder{testsupport::TempProgramFolder::Seed::Defaults};
    std::unique_ptr<app::QuorvaleApp> m_app;
};

std::string boardText(TChat& chat) { return testsupport::boardTextJoined(chat); }

bool shows(TChat& chat, const std::string& text)
{
    return waitUntil([&] { return boardText(chat).find(text) != std::string::npos; });
}

// The received messages of a window as "sender: text".
bool hasMessage(const TChat& chat, const std::string& sender, const std::string& text)
{
    for (const auto& record : chat.transcript().records())
        if (record.Templated == 1 && record.Direction == 1 && record.Sender == sender &&
            record.Text.find(text) != std::string::npos)
            return true;
    return false;
}

Lines items(const QListWidget* list)
{
    Lines names;
    for (int i = 0; i < list->count(); ++i)
        names.push_back(list->item(i)->text().toStdString());
    return names;
}

// The lines an account sent that begin with command and a blank.
Lines sentCommands(const DemoServer& server, const std::string& user, const std::string& command)
{
    Lines lines;
    for (const std::string& line : server.linesFrom(user))
        if (line.rfind(command + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

void clickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

class ConferenceOfThree : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setBotDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
        ASSERT_TRUE(server.listen()) << server.errorText();
        alice = std::make_unique<AppClient>(server.port(), "alice");
        bob = std::make_unique<AppClient>(server.port(), "bob");
        carol = std::make_unique<AppClient>(server.port(), "carol");
        ASSERT_TRUE(waitUntil([&] { return server.isPresent("alice") && server.isPresent("bob") && server.isPresent("carol"); },
                              20000));
        // The contact lists are loaded (the invite dialog offers their names).
        ASSERT_TRUE(waitUntil([&] {
            return alice->hasContacts({"bob", "carol", "dave", "frank", "Bobby"}) && bob->hasContacts({"alice", "carol", "Bobby"}) &&
                   carol->hasContacts({"alice", "bob", "Bobby"});
        }, 20000));
    }
    void TearDown() override
    {
        carol.reset();
        bob.reset();
        alice.reset();
    }

    // alice turns her conversation with bob into a conference with the conference button.
    TChat& aliceStarts()
    {
        alice->main().MakeChat("bob");
        TChat* chat = alice->window("bob");
        EXPECT_NE(chat, nullptr);
        EXPECT_TRUE(chat->COnference->isVisible());
        QTest::mouseClick(chat->COnference, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return chat->ConferenceFlag == 1; }));
        return *chat;
    }
    // alice invites user from the invite dialog of her conference window.
    void aliceInvites(TChat& conference, const QString& user)
    {
        QTest::mouseClick(conference.COnference, Qt::LeftButton);
        conversations::TConfInvitation* dialog = alice->conferences().FindConfInvitation(conference);
        ASSERT_NE(dialog, nullptr);
        clickItem(dialog->AvailableContacts, user);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    }

    DemoServer server{DemoServer::sampleAccounts()};
    platform::DialogScript dialogs;
    std::unique_ptr<AppClient> alice, bob, carol;
};

} // namespace

TEST_F(ConferenceOfThree, StartedInvitedJoinedTalkedAndLeft)
{
    TChat& a = aliceStarts();
    const Lines initConf = sentCommands(server, "alice", "INITCONF");
    ASSERT_EQ(initConf.size(), 1u);
    EXPECT_EQ(initConf[0].substr(initConf[0].find(':')), ":bob");
    EXPECT_EQ(initConf[0].find(' ', 9), std::string::npos) << initConf[0];
    const std::string key = a.Partner;
    ASSERT_EQ(key.rfind("#conf", 0), 0u) << key;
    const std::string id = key.substr(1);
    EXPECT_EQ(a.windowTitle().toStdString(), "Conference - bob");
    // bob has not accepted yet: alice's list holds only her.
    EXPECT_EQ(items(a.ConfChatters), (Lines{"alice"}));

    // bob's card names alice and the members; accepting opens his conference window.
    TInvitationCard* card = bob->waitCard(id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->PearLabel->text().toStdString(), "alice");
    ASSERT_TRUE(waitUntil([&] { return card->chatters->text() == QStringLiteral("alice"); }));
    QTest::mouseClick(card->Button1, Qt::LeftButton);
    TChat* b = bob->waitWindow(key);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->windowTitle().toStdString(), "Conference - alice");
    ASSERT_TRUE(waitUntil([&] { return b->ConfChatters->count() == 2; }));
    EXPECT_EQ(b->Members.lines(), (Lines{"alice", "bob"}));
    EXPECT_TRUE(bob->conferences().invitationCards().empty());
    ASSERT_TRUE(shows(a, "bob has joined the conference"));
    EXPECT_EQ(a.Members.lines(), (Lines{"alice", "bob"}));
    EXPECT_EQ(items(a.ConfChatters), (Lines{"alice", "bob"}));

    // carol is invited from alice's dialog; bob is told; carol's card lists both.
    aliceInvites(a, QStringLiteral("carol"));
    ASSERT_TRUE(waitUntil([&] { return a.Invited.lines() == Lines{"carol"}; }));
    ASSERT_TRUE(shows(*b, "alice has invited carol to the conference"));
    TInvitationCard* carolsCard = carol->waitCard(id);
    ASSERT_NE(carolsCard, nullptr);
    ASSERT_TRUE(waitUntil([&] { return carolsCard->chatters->text() == QStringLiteral("alice bob"); }));
    QTest::mouseClick(carolsCard->Button1, Qt::LeftButton);
    TChat* c = carol->waitWindow(key);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitUntil([&] { return c->ConfChatters->count() == 3; }));
    EXPECT_EQ(items(c->ConfChatters), (Lines{"alice", "bob", "carol"}));
    ASSERT_TRUE(shows(a, "carol has joined the conference"));
    ASSERT_TRUE(shows(*b, "carol has joined the conference"));
    EXPECT_TRUE(a.Invited.lines().empty());
    EXPECT_EQ(a.ConfChatters->count(), 3);

    // Messages reach every other member.
    AppClient::say(a, QStringLiteral("hello all"));
    AppClient::say(*c, QStringLiteral("hi <both>"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(*b, "alice", "hello all") && hasMessage(*c, "alice", "hello all"); }));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(a, "carol", "hi &lt;both&gt;") && hasMessage(*b, "carol", "hi &lt;both&gt;"); }));
    EXPECT_FALSE(hasMessage(a, "alice", "hello all"));
    const Lines sendIm = sentCommands(server, "alice", "SENDIM");
    ASSERT_FALSE(sendIm.empty());
    EXPECT_EQ(sendIm.back().substr(sendIm.back().find(' ', 7)), " " + key + ":" + Head + "hello all");

    // bob leaves by closing his window: LEAVECONF, and the others see him go.
    QPointer<TChat> leaving = b;
    leaving->close();
    ASSERT_TRUE(waitUntil([&] { return !sentCommands(server, "bob", "LEAVECONF").empty(); }));
    const std::string leave = sentCommands(server, "bob", "LEAVECONF").back();
    EXPECT_EQ(leave.substr(leave.find(':')), ":" + id);
    for (const std::string& notice : sentCommands(server, "bob", "NOTIFY"))
        EXPECT_NE(notice.substr(notice.find(':')), ":3") << notice;
    ASSERT_TRUE(shows(a, "bob has left the conference"));
    ASSERT_TRUE(shows(*c, "bob has left the conference"));
    EXPECT_EQ(items(a.ConfChatters), (Lines{"alice", "carol"}));
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }));
    EXPECT_EQ(bob->window(key), nullptr);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(ConferenceOfThree, TheBotJoinsAndRefusalsAreToldWithoutBlocking)
{
    TChat& a = aliceStarts();
    const std::string key = a.Partner;
    const std::string id = key.substr(1);

    // bob refuses: his card goes and he joins nothing.
    TInvitationCard* card = bob->waitCard(id);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->Button2, Qt::LeftButton);
    EXPECT_TRUE(bob->conferences().invitationCards().empty());

    // dave is no account of the server: he cannot be invited.
    aliceInvites(a, QStringLiteral("dave"));
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() == 1; }));
    EXPECT_EQ(dialogs.asked()[0].text, "dave could not be invited to conference");
    EXPECT_FALSE(dialogs.asked()[0].modal);

    // The demo bot accepts an invitation.
    aliceInvites(a, QStringLiteral("Bobby"));
    ASSERT_TRUE(shows(a, "Bobby has joined the conference"));
    EXPECT_NE(a.Members.indexOf("Bobby"), -1);

    // A second invitation to carol while her card is open shows the same card and asks for
    // nothing more.
    aliceInvites(a, QStringLiteral("carol"));
    TInvitationCard* carolsCard = carol->waitCard(id);
    ASSERT_NE(carolsCard, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !carolsCard->chatters->text().isEmpty(); }));
    const auto invitations = [&] {
        const auto lines = server.linesTo("carol");
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("INVF", 0) == 0; });
    };
    const auto before = invitations();
    alice->main().protocol().SendInviteConf(key, "carol");
    ASSERT_TRUE(waitUntil([&] { return invitations() == before + 1; }));
    QTest::qWait(200);
    EXPECT_EQ(sentCommands(server, "carol", "CONFCHATTERS").size(), 1u);
    EXPECT_EQ(carol->conferences().invitationCards().size(), 1u);
    EXPECT_EQ(carol->conferences().FindInvitationCard(id), carolsCard);

    // alice leaves; with nobody but the bot in it the conference ends, and carol's accepting
    // comes too late.
    QPointer<TChat> leaving = &a;
    leaving->close();
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return !sentCommands(server, "alice", "LEAVECONF").empty(); }));
    QTest::mouseClick(carolsCard->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogs.asked().size() == 2; }));
    EXPECT_EQ(dialogs.asked()[1].text, "Could not join channel " + id);
    EXPECT_FALSE(dialogs.asked()[1].modal);
    EXPECT_EQ(carol->window(key), nullptr);
    EXPECT_TRUE(carol->chats().chats().empty());
}
