// Messages of a private conversation go to the user's archive when the switch is on, and read
// back as text in the archive window, whatever letter case the server writes a name in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QDateTime>
#include <QTreeWidget>

#include "chat_client.h"
#include "conversations/archive/archive_frm.h"

using chattest::ChatClient;
using conversations::TArchiveFrm;
using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

struct Archived {
    std::string sender;
    bool received;
    std::string text; // a piece of the message HTML
};

void expectArchive(ChatClient& client, const std::string& contact, const std::vector<Archived>& expected)
{
    TArchiveFrm archive(client.folder.path(), [&] { return client.main.UserId; },
                        std::as_const(client.main).settings().chatEnvironment);
    archive.ShowContact(contact);
    ASSERT_EQ(archive.items().size(), expected.size()) << contact;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(archive.items()[i].Sender, expected[i].sender) << i;
        EXPECT_EQ(archive.items()[i].Received, expected[i].received) << i;
        EXPECT_NE(archive.items()[i].Text.find(expected[i].text), std::string::npos) << archive.items()[i].Text;
    }
}

} // namespace

TEST(ChatArchive, BothDirectionsAreArchivedAndReadBackWhenTheSwitchIsOn)
{
    FakeImServer server;
    ChatClient client(&server);
    client.setArchive(true);
    client.receive({"SENDIM s3 bob:" + Head + "first from bob"});
    TChat* chat = client.waitChat("bob");
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 2; }));
    chattest::type(*chat, QStringLiteral("answer from alice"));
    chattest::pressEnter(*chat);
    ASSERT_EQ(chat->transcript().records().size(), 3u);
    // Notices are not messages.
    chat->AddNotice("not archived", "");
    expectArchive(client, "bob", {{"bob", true, "first from bob"}, {"alice", false, "answer from alice"}});

    // Off: nothing more is written.
    client.setArchive(false);
    client.receive({"SENDIM s4 bob:" + Head + "off the record"});
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 5; }));
    expectArchive(client, "bob", {{"bob", true, "first from bob"}, {"alice", false, "answer from alice"}});
}

TEST(ChatArchive, ANameInOtherLetterCaseGoesToTheExistingFolderAndReadsBackAsText)
{
    FakeImServer server;
    ChatClient client(&server);
    client.setArchive(true);
    // An earlier conversation archived as "Carol".
    client.main.MakeChat("Carol");
    client.chats.FindChatWindow("Carol")->AddMessage("Carol", "earlier words", 1);
    client.chats.FindChatWindow("Carol")->close();

    // The server now writes the name in capitals.
    client.receive({"SENDIM s3 CAROL:" + Head + "shouting hello"});
    TChat* chat = client.waitChat("CAROL");
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 2; }));
    expectArchive(client, "Carol", {{"Carol", true, "earlier words"}, {"Carol", true, "shouting hello"}});
}

namespace {

// The process runs in a time zone of its own for the life of the object (a zone without
// daylight saving, so that the offset is the same all year).
class TimeZone {
public:
    explicit TimeZone(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// The archive keeps the local time of each message, which is what the archive window shows,
// in a zone east and one west of Greenwich.
TEST(ChatArchive, MessagesAreArchivedAtTheLocalTimeTheArchiveWindowShows)
{
    for (const char* zone : {"QRV-05:30", "QRV+07"}) {
        const TimeZone local(zone);
        FakeImServer server;
        ChatClient client(&server);
        client.setArchive(true);
        client.receive({"SENDIM s3 bob:" + Head + "what time is it?"});
        TChat* chat = client.waitChat("bob");
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 2; }));
        const QDateTime now = QDateTime::currentDateTime();
        TArchiveFrm archive(client.folder.path(), [&] { return client.main.UserId; },
                            std::as_const(client.main).settings().chatEnvironment);
        archive.ShowContact("bob");
        ASSERT_EQ(archive.items().size(), 1u) << zone;
        const QDateTime archived = archive.items()[0].Time;
        // The wall-clock time of the message, whatever zone the stored value is read in.
        const QDateTime wall(archived.date(), archived.time());
        const QDateTime here(now.date(), now.time());
        EXPECT_LE(std::abs(wall.secsTo(here)), 120) << zone << ": archived " << archived.toString().toStdString()
                                                     << ", local time " << now.toString().toStdString();
    }
}
