// Text in every script between two whole clients, alice and bob, signed in to the relay IM
// server on the loopback: typed and pasted messages, status texts, group and display names,
// old cp1252 settings and archive records, and hostile bytes from the wire.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include "app/app_client.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/archive/message_archive.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_group.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_item.h"
#include "html/viewer/html_view.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/widgets/label.h"
#include "support/board_shown.h"
#include "support/demo_server.h"
#include "support/form_png.h"
#include "support/type_text.h"
#include "support/wait.h"
#include "two_clients.h"

using apptest::sentBy;
using apptest::SignedInClient;
using apptest::chatOf;
using apptest::chats;
using apptest::onlineEntry;
using conversations::TChat;
using testsupport::DemoServer;
using testsupport::boardText;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

constexpr int Wait = apptest::ConversationWait;

// "Привет, Καλημέρα, 你好, مرحبا, 😀" as UTF-8 bytes.
const std::string Greeting =
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
    "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1, "
    "\xe4\xbd\xa0\xe5\xa5\xbd, "
    "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, "
    "\xf0\x9f\x98\x80";

QString q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// The data of the lines user got from the server of that command, without session tokens.
Lines receivedBy(const DemoServer& server, const std::string& user, const std::string& command)
{
    Lines out;
    for (const std::string& line : server.linesTo(user)) {
        const auto packet = testsupport::DemoPacket::parse(line);
        if (packet.command == command)
            out.push_back(packet.data);
    }
    return out;
}

class TextEndToEnd : public apptest::TwoClients {
protected:
    TextEndToEnd() : TwoClients(DemoServer::sampleAccounts()) {}

    // Sends bytes as a line of alice's connection, as a client of another make might.
    void aliceSendsRaw(const std::string& line)
    {
        alice->main().IMclient().SendText(line + "\r\n");
    }
};

} // namespace

// alice types the greeting key by key, bob pastes it back: the wire carries the exact UTF-8
// bytes, each board holds the characters and each archive reads them back.
TEST_F(TextEndToEnd, AGreetingInFiveScriptsTravelsBothWaysWhole)
{
    alice->main().MakeChat("bob");
    TChat* a = chatOf(*alice, "bob");
    ASSERT_NE(a, nullptr);
    testsupport::typeText(a->write, q(Greeting));
    EXPECT_EQ(platform::ToUtf8(a->write->toPlainText()), Greeting);
    QTest::keyClick(a->write, Qt::Key_Return);
    const std::string markup = "{<Verdana;10;$00804000}" + Greeting;
    ASSERT_TRUE(waitUntil([&] { return !sentBy(server, "alice", "SENDIM").empty(); }, Wait));
    EXPECT_EQ(sentBy(server, "alice", "SENDIM"), Lines{"SENDIM bob:" + markup});
    ASSERT_TRUE(waitUntil([&] { return !receivedBy(server, "bob", "SENDIM").empty(); }, Wait));
    EXPECT_EQ(receivedBy(server, "bob", "SENDIM"), Lines{markup});

    TChat* b = chatOf(*bob, "alice");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !b->transcript().records().empty(); }, Wait));
    EXPECT_NE(b->transcript().records().front().Text.find(Greeting), std::string::npos)
        << b->transcript().records().front().Text;
    EXPECT_NE(boardText(*b).find(Greeting), std::string::npos) << boardText(*b);

    // bob pastes it back, with a second line.
    QApplication::clipboard()->setText(q(Greeting + "\n\xe2\x80\x94 bob"));
    QTest::keyClick(b->write, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(b->write, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sentBy(server, "bob", "SENDIM").empty(); }, Wait));
    const Lines fromBob = sentBy(server, "bob", "SENDIM");
    ASSERT_EQ(fromBob.size(), 1u);
    EXPECT_NE(fromBob[0].find(Greeting), std::string::npos) << fromBob[0];
    EXPECT_NE(fromBob[0].find("\xe2\x80\x94 bob"), std::string::npos) << fromBob[0];
    EXPECT_TRUE(platform::IsValidUtf8(fromBob[0]));
    ASSERT_TRUE(waitUntil([&] { return boardText(*a).find("\xe2\x80\x94 bob") != std::string::npos; }, Wait))
        << boardText(*a);
    EXPECT_NE(boardText(*a).find(Greeting), std::string::npos) << boardText(*a);
    testsupport::saveFormPng(*a, "text_chat_alice.png");
    testsupport::saveFormPng(*b, "text_chat_bob.png");

    // Both archives read the greeting back, each side's twice.
    for (SignedInClient* c : {alice.get(), bob.get()}) {
        conversations::TArchiveFrm& archive = *c->client.app->archiveFrm();
        const std::string partner = c == alice.get() ? "bob" : "alice";
        // Each side writes a message to its archive when it arrives or is sent.
        ASSERT_TRUE(waitUntil([&] {
            archive.ShowContact(partner);
            return archive.items().size() == 2;
        }, Wait)) << archive.items().size();
        for (const auto& item : archive.items())
            EXPECT_NE(item.Text.find(Greeting), std::string::npos) << item.Text;
    }
}

// A conversation is found by its partner's name without regard to case, in any script: asking
// for "\xd0\xb4\xd0\x98\xd0\x9c\xd0\x90" brings back the window of "\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0".
TEST_F(TextEndToEnd, AConversationIsFoundWithoutRegardToCaseInAnyScript)
{
    const std::string dima = "\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0";
    alice->main().MakeChat(dima);
    TChat* first = chatOf(*alice, dima);
    ASSERT_NE(first, nullptr);
    const std::size_t open = chats(*alice).chats().size();
    alice->main().MakeChat("\xd0\xb4\xd0\x98\xd0\x9c\xd0\x90");
    EXPECT_EQ(chats(*alice).chats().size(), open);
    EXPECT_EQ(chats(*alice).FindChatWindow("\xd0\x94\xd0\x98\xd0\x9c\xd0\x90"), first);
    EXPECT_EQ(first->Partner, dima);
    // A name that differs by more than case is another conversation.
    EXPECT_EQ(chats(*alice).FindChatWindow("\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0\xd0\xb0"), nullptr);
}

// Status texts typed into the status box, and group and display names, in mixed scripts go to
// the server as UTF-8 and come back to the lists as the same characters.
TEST_F(TextEndToEnd, StatusGroupAndDisplayNamesRoundTripThroughTheServer)
{
    const std::string status = "\xd0\x9d\xd0\xb0 \xce\xb4\xce\xbf\xcf\x85\xce\xbb\xce\xb5\xce\xb9\xce\xac "
                               "\xe5\xbf\x99 \xf0\x9f\x8e\x89";
    QLineEdit* box = alice->main().StatusMsg->lineEdit();
    box->clear();
    testsupport::typeText(box, q(status));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server.account("alice")->status == status; }, Wait))
        << server.account("alice")->status;
    core::TContactItem* aliceAtBob = onlineEntry(*bob, "alice");
    ASSERT_NE(aliceAtBob, nullptr);
    ASSERT_TRUE(waitUntil([&] { return aliceAtBob->StatusText() == status; }, Wait)) << aliceAtBob->StatusText();
    EXPECT_EQ(aliceAtBob->StatusLabel->caption(), q(status));

    // A new group, then its new name; the contact list shows what the server answered.
    const std::string group = "\xd0\x94\xd1\x80\xd1\x83\xd0\xb7\xd1\x8c\xd1\x8f \xe6\x9c\x8b\xe5\x8f\x8b";
    const std::string renamed = "\xce\xa6\xce\xaf\xce\xbb\xce\xbf\xce\xb9 \xd8\xa3\xd8\xb5\xd8\xaf\xd9\x82\xd8\xa7\xd8\xa1 \xf0\x9f\x98\x80";
    alice->main().protocol().SendAddGroup(group);
    ASSERT_TRUE(waitUntil([&] { return alice->main().contactGroups().FindGroup(group) != nullptr; }, Wait));
    EXPECT_NE(server.account("alice")->groups.back().name.find(group), std::string::npos);
    alice->main().protocol().SendRnGroup(group, renamed);
    ASSERT_TRUE(waitUntil([&] { return alice->main().contactGroups().FindGroup(renamed) != nullptr; }, Wait));
    EXPECT_EQ(server.account("alice")->groups.back().name, renamed);
    EXPECT_EQ(alice->main().contactGroups().FindGroup(renamed)->Caption->caption(), q(renamed));

    // A display name for bob.
    const std::string display = "\xd0\x91\xd0\xbe\xd0\xb1 \xe9\xae\x91\xe5\x8b\x83 \xf0\x9f\x90\xbb";
    alice->main().protocol().SendSetBuddy("bob", "displayname", display);
    core::TContactItem* bobAtAlice = alice->main().contactGroups().FindContact("bob");
    ASSERT_NE(bobAtAlice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bobAtAlice->NameText() == display; }, Wait)) << bobAtAlice->NameText();
    EXPECT_EQ(server.account("alice")->findContact("bob")->displayName, display);
    EXPECT_EQ(alice->main().contactData().UserValue("bob", "displayname"), display);
    testsupport::saveFormPng(alice->main(), "text_contacts_alice.png");
    testsupport::saveFormPng(bob->main(), "text_contacts_bob.png");
}

// Bytes that are not UTF-8 from another client (a cp1252 client, or a hostile one) are shown as
// text; a status text of 30,000 characters is shown cut to the label's 256 characters.
TEST_F(TextEndToEnd, HostileBytesFromTheWireAreShownAsText)
{
    core::TContactItem* aliceAtBob = onlineEntry(*bob, "alice");
    ASSERT_NE(aliceAtBob, nullptr);
    struct Case {
        const char* name;
        std::string sent;
        std::string shown;
    };
    const Case cases[] = {
        {"old cp1252 client", "Caf\xe9 \x80 5 \x93ok\x94", "Caf\xc3\xa9 \xe2\x82\xac 5 \xe2\x80\x9cok\xe2\x80\x9d"},
        {"UTF-8", "\xd0\x9e\xd0\xba \xe5\xa5\xbd", "\xd0\x9e\xd0\xba \xe5\xa5\xbd"},
        // Valid sequences mixed with a cut one, a lone continuation byte and an overlong form: the
        // line is read as cp1252 as a whole, every byte a character.
        {"broken UTF-8", "\xd0\x9e\xd0\xba \xe4\xbd \xbf \xc0\xaf",
         "\xc3\x90\xc5\xbe\xc3\x90\xc2\xba \xc3\xa4\xc2\xbd \xc2\xbf \xc3\x80\xc2\xaf"},
        {"markup", "<b>bold</b> &amp; <img src=x>", "<b>bold</b> &amp; <img src=x>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aliceSendsRaw("STATUS s99 1:" + c.sent);
        ASSERT_TRUE(waitUntil([&] { return aliceAtBob->StatusText() == c.shown; }, Wait)) << aliceAtBob->StatusText();
        EXPECT_EQ(bob->main().contactData().UserValue("alice", "status"), c.shown);
    }

    // A message of broken bytes opens a window whose board shows them as text.
    aliceSendsRaw("SENDIM s99 bob:{<Verdana;10;clBlack}\xd0\x9e\xd0\xba \xe4\xbd!");
    TChat* b = chatOf(*bob, "alice");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !b->transcript().records().empty(); }, Wait));
    EXPECT_TRUE(platform::IsValidUtf8(b->transcript().records().front().Text));
    EXPECT_NE(boardText(*b).find("\xc3\xa4\xc2\xbd!"), std::string::npos) << boardText(*b);

    // 30,000 characters of two bytes each (the relay server takes lines up to 64 KiB).
    std::string longStatus;
    for (int i = 0; i < 30000; ++i)
        longStatus += "\xd0\x96";
    aliceSendsRaw("STATUS s99 1:" + longStatus);
    ASSERT_TRUE(waitUntil([&] { return aliceAtBob->StatusText().size() == 512; }, Wait)) << aliceAtBob->StatusText().size();
    EXPECT_EQ(aliceAtBob->StatusText(), longStatus.substr(0, 512));
    EXPECT_EQ(aliceAtBob->StatusLabel->caption().size(), core::TContactItem::MaxStatusChars);
    EXPECT_EQ(bob->main().contactData().UserValue("alice", "status").size(), longStatus.size());
    testsupport::saveFormPng(bob->main(), "text_contacts_long_status.png");
    // The connection lives on.
    aliceSendsRaw("STATUS s99 1:back");
    ASSERT_TRUE(waitUntil([&] { return aliceAtBob->StatusText() == "back"; }, Wait));
}

// An old program folder: a Config.ini written in cp1252 with a Latin-1 user name, who signs in
// as that name, and an archive day whose first record an older version wrote in cp1252.
TEST(TextFromOldFiles, Cp1252ConfigAndArchiveRecordReadRight)
{
    const std::string jorg = "J\xc3\xb6rg";
    DemoServer server{DemoServer::sampleAccounts()};
    server.setBotEnabled(false);
    testsupport::DemoAccount account;
    account.user = jorg;
    account.password = "secret";
    testsupport::DemoContact bob;
    bob.user = "bob";
    testsupport::DemoGroup friends;
    friends.name = "Freunde";
    friends.contacts.push_back(bob);
    account.groups.push_back(friends);
    ASSERT_TRUE(server.addAccount(account));
    ASSERT_TRUE(server.listen());

    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    apptest::Client client{folder};
    client.set("ImServers", "PrimaryHost", "127.0.0.1");
    client.set("ImServers", "PrimaryPort", std::to_string(server.port()));
    client.set("AutoLogin", "Enabled", "1");
    client.set("AutoLogin", "Username", "@user@");
    client.set("AutoLogin", "Password", apptest::SecretDigest);
    client.set("AutoLogin", "Invisible", "0");
    client.set("IRCsettings", "RealName", "@name@");
    // The name lines as an old version wrote them: cp1252.
    QByteArray config = folder.read(QStringLiteral("Config.ini"));
    config.replace("Username=@user@", "Username=J\xf6rg");
    config.replace("RealName=@name@", "RealName=J\xf6rg M\xfcller \x80");
    folder.write(QStringLiteral("Config.ini"), config);
    ASSERT_FALSE(platform::IsValidUtf8(config.toStdString()));

    // An archive day with bob, written before: one cp1252 record, one UTF-8 record.
    const QString root = folder.file(QStringLiteral("profiles/") + q(jorg) + QStringLiteral("/archive"));
    ASSERT_TRUE(QDir().mkpath(root));
    {
        conversations::TMessageArchive day(root, conversations::TMessageArchive::ModeWrite, QDate(2025, 3, 14), "bob");
        day.AppendRecord(0, conversations::ArchiveSeconds(QDateTime(QDate(2025, 3, 14), QTime(9, 30))),
                         "Gr\xfc\xdf" "e aus K\xf6ln \x80");
        day.AppendRecord(1, conversations::ArchiveSeconds(QDateTime(QDate(2025, 3, 14), QTime(9, 31))),
                         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    }

    client.start({}, false);
    client.timerFires();
    EXPECT_EQ(client.main().settings().autoLoginUser, jorg);
    // The sign-in goes with the name in UTF-8, and the server knows that name.
    ASSERT_TRUE(waitUntil([&] { return server.isPresent(jorg); }, Wait));
    EXPECT_EQ(client.main().UserId, jorg);

    conversations::TArchiveFrm& archive = *client.app->archiveFrm();
    archive.ShowContact("BOB");
    ASSERT_EQ(archive.items().size(), 2u);
    EXPECT_EQ(archive.items()[0].Text, "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x82\xac");
    EXPECT_EQ(archive.items()[0].Sender, "bob");
    EXPECT_EQ(archive.items()[1].Text, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    EXPECT_EQ(archive.items()[1].Sender, jorg);

    // A later write keeps the name and turns the file into UTF-8.
    client.set("General", "StayOnTop", "0");
    const QByteArray after = folder.read(QStringLiteral("Config.ini"));
    EXPECT_TRUE(platform::IsValidUtf8(after.toStdString()));
    EXPECT_TRUE(after.contains("Username=J\xc3\xb6rg\r\n"));
    EXPECT_TRUE(after.contains("RealName=J\xc3\xb6rg M\xc3\xbcller \xe2\x82\xac\r\n"));
}
