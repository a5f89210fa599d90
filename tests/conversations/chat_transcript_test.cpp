/*
 * Tests ChatTranscript, which keeps a list of records and ends each add with one last-line record.
 * BuildDocument then renders the header, each record through the environment's templates (with or
 * without timestamps) and the footer. The Transcript fixture uses a small environment of bracketed
 * templates and a fixed clock. DefaultEnvironment loads the real Default environment from a
 * temporary program folder and writes per-contact selection files to exercise LoadEnvironment.
 * Other tests cover removal by key, the bounds on record count and text bytes, and LongTimeString.
 */
#include <gtest/gtest.h>

#include "conversations/templates/chat_transcript.h"
#include "conversations/templates/long_time.h"
#include "core/config/data_folders.h"
#include "support/temp_program_folder.h"

namespace conversations {
namespace {

using core::TChatEnvironment;

// A small environment whose rendering is easy to read.
TChatEnvironment smallEnvironment(const std::string& name = "Small")
{
    TChatEnvironment env;
    env.header = "[head]";
    env.footer = "[foot]";
    env.sent = "<s {SENDER}|{DATA}|{TIMESTAMP}>";
    env.received = "<r {SENDER}|{DATA}|{TIMESTAMP}>";
    // The notice templates spell their placeholder in several ways, and the expectations "<n
    // note>" and "<sn small small>" show each spelling is filled. In message text, only
    // {TIMESTAMP} is replaced.
    env.notice = "<n {notice}>";
    env.smallnotice = "<sn {NOTICE} {Notice}>";
    env.rawline = "<raw {line}>";
    env.name = name;
    env.lastline = "<a name=\"last\">";
    env.confirmation = "<c {NOTICE} {confirm_name}>";
    return env;
}

class Transcript : public ::testing::Test {
protected:
    QTime m_time{9, 5, 3};
    TChatEnvironment m_global = smallEnvironment();
    // Declared after m_time and m_global so both exist when the transcript is built. The
    // transcript uses m_global itself, not a snapshot, as UsesTheGlobalEnvironmentAsItIsNow shows.
    ChatTranscript m_chat{m_global, [this] { return m_time; }};
    const std::string m_stamp = LongTimeString(QTime(9, 5, 3));
};

TEST_F(Transcript, EveryAddEndsWithOneLastLine)
{
    m_chat.AddMessage("alice", "hi", 0);
    m_chat.AddNotice("note", "");
    m_chat.AddSmallNotice("small");
    m_chat.AddConfirmation("sure?", "voicechat");
    m_chat.AddRawLine("raw");
    m_chat.AddMessage("bob", "yo", 1);
    const auto& records = m_chat.records();
    // Six adds give seven records because each add moves the single last-line record to the end
    // instead of adding another.
    ASSERT_EQ(records.size(), 7u);
    int lastLines = 0;
    for (const TChatLine& record : records)
        lastLines += record.Text == m_global.lastline;
    EXPECT_EQ(lastLines, 1);
    EXPECT_EQ(records.back().Text, m_global.lastline);
    EXPECT_EQ(records.back().Templated, 0);
    // A message keeps its raw text, sender and clock time, with Templated set so it is rendered
    // only at build time. The Id is copied from the record because only its order is checked.
    EXPECT_EQ(records[0], (TChatLine{"hi", "", "alice", m_time, 0, 1, records[0].Id}));
    // Every record has a serial number of its own, in the order of the adds.
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_LT(records[i - 1].Id, records[i].Id);
    // Notices, unlike messages, are stored already rendered through their template.
    EXPECT_EQ(records[1].Text, "<n note>");
    EXPECT_EQ(records[2].Text, "<sn small small>");
    EXPECT_EQ(records[3].Text, "<c sure? voicechat>");
    // The confirmation keeps its key so that RemoveMessages can find it later.
    EXPECT_EQ(records[3].Key, "voicechat");
    EXPECT_EQ(records[4].Text, "<raw raw>");
    EXPECT_EQ(records[5], (TChatLine{"yo", "", "bob", m_time, 1, 1, records[5].Id}));
}

TEST_F(Transcript, DocumentIsHeaderRecordsFooter)
{
    m_chat.AddMessage("alice", "<font>hi</font>", 0);
    m_chat.AddMessage("bob", "yo", 1);
    // The third argument of AddMessage picks the sent (0) or received (1) template. Without
    // stamps, {TIMESTAMP} becomes empty, as in "|hi|>", and message markup is kept as given.
    EXPECT_EQ(m_chat.BuildDocument(false), "[head]<s alice|<font>hi</font>|><r bob|yo|><a name=\"last\">[foot]");
    EXPECT_EQ(m_chat.BuildDocument(true),
              "[head]<s alice|<font>hi</font>|" + m_stamp + "><r bob|yo|" + m_stamp + "><a name=\"last\">[foot]");
}

TEST_F(Transcript, TimeStampInTheMessageTextIsReplacedToo)
{
    // Inside message text, only the exact spelling {TIMESTAMP} is replaced, and it is removed when
    // stamps are off. {SENDER} and lowercase {timestamp} stay literal.
    m_chat.AddMessage("bob", "at {TIMESTAMP} {SENDER} {timestamp}", 1);
    EXPECT_EQ(m_chat.BuildDocument(true), "[head]<r bob|at " + m_stamp + " {SENDER} {timestamp}|" + m_stamp + "><a name=\"last\">[foot]");
    EXPECT_EQ(m_chat.BuildDocument(false).find("{TIMESTAMP}"), std::string::npos);
}

TEST_F(Transcript, SenderIsShownAsText)
{
    // The sender is HTML-escaped (<, >, & and " become entities) while the data is not.
    m_chat.AddMessage("<img src=x>&\"", "hi", 1);
    EXPECT_EQ(m_chat.BuildDocument(false), "[head]<r &lt;img src=x&gt;&amp;&quot;|hi|><a name=\"last\">[foot]");
}

TEST_F(Transcript, RemoveMessagesByKey)
{
    m_chat.AddConfirmation("voice?", "voicechat");
    m_chat.AddMessage("alice", "one", 0);
    m_chat.AddNotice("voice started", "voicechat");
    m_chat.AddNotice("other", "VoiceChat");
    m_chat.AddMessage("bob", "two", 1);
    // Key matching is case-sensitive: the "VoiceChat" notice survives while the confirmation and
    // notice keyed "voicechat" go.
    m_chat.RemoveMessages("voicechat");
    std::vector<std::string> texts;
    for (const TChatLine& record : m_chat.records())
        texts.push_back(record.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "<n other>", "two", m_global.lastline}));
    // An empty key removes nothing, although messages carry an empty key.
    m_chat.RemoveMessages("");
    EXPECT_EQ(m_chat.records().size(), 4u);
    m_chat.ClearMessages();
    EXPECT_TRUE(m_chat.records().empty());
    // After ClearMessages, not even the last line remains, so the document is header plus footer.
    EXPECT_EQ(m_chat.BuildDocument(true), "[head][foot]");
}

TEST_F(Transcript, KeepsABoundedNumberOfRecords)
{
    // kMaxRecords+10 messages (0 to kMaxRecords+9) are added. The bound counts the last line, so
    // kMaxRecords-1 messages remain, and the eleven oldest (0 to 10) go, leaving "11" first.
    for (int i = 0; i < int(ChatTranscript::kMaxRecords) + 10; ++i)
        m_chat.AddMessage("bob", std::to_string(i), 1);
    const auto& records = m_chat.records();
    ASSERT_EQ(records.size(), ChatTranscript::kMaxRecords);
    EXPECT_EQ(records.front().Text, "11");
    EXPECT_EQ(records[records.size() - 2].Text, std::to_string(ChatTranscript::kMaxRecords + 9));
    EXPECT_EQ(records.back().Text, m_global.lastline);
}

TEST_F(Transcript, UsesTheGlobalEnvironmentAsItIsNow)
{
    m_chat.AddMessage("bob", "x", 1);
    // Records are rendered against the environment as it is when BuildDocument runs, not as it was
    // at the add.
    m_global.received = "<R {DATA}>";
    EXPECT_EQ(m_chat.BuildDocument(false), "[head]<R x><a name=\"last\">[foot]");
}

// The real default environment of the program folder.
class DefaultEnvironment : public ::testing::Test {
protected:
    testsupport::TempProgramFolder m_folder{testsupport::TempProgramFolder::Seed::Defaults};
    TChatEnvironment m_global = core::LoadChatEnvironment(m_folder.path(), "Default");
    ChatTranscript m_chat{m_global, [] { return QTime(14, 30, 0); }};

    void select(const QByteArray& contents, const QString& partner = QStringLiteral("bob"))
    {
        // The selection file lives at profiles/<own user>/environments/<partner>, and its contents
        // name an environment folder.
        m_folder.write(QStringLiteral("profiles/alice/environments/") + partner, contents);
    }
    void makeEnvironment(const QString& name)
    {
        // An environment with only these two templates, so every other template loads empty.
        m_folder.write(QStringLiteral("Environments/") + name + QStringLiteral("/receivedmessage.html"), "[{SENDER}:{DATA}]");
        m_folder.write(QStringLiteral("Environments/") + name + QStringLiteral("/lastline.html"), "<a name=\"last\"></a>");
    }
};

TEST_F(DefaultEnvironment, RendersAConversation)
{
    ASSERT_FALSE(m_global.received.empty());
    m_chat.AddMessage("alice", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hello</font>", 0);
    m_chat.AddMessage("bob", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hi</font>", 1);
    m_chat.AddNotice("bob has sent you a file", "");
    for (const bool stamps : {false, true}) {
        const std::string html = m_chat.BuildDocument(stamps);
        EXPECT_EQ(html.rfind(m_global.header, 0), 0u);
        EXPECT_EQ(html.substr(html.size() - m_global.footer.size()), m_global.footer);
        EXPECT_NE(html.find("<b>alice</b> says:"), std::string::npos);
        EXPECT_NE(html.find("<b>bob</b> says:"), std::string::npos);
        EXPECT_NE(html.find("<td colspan=\"2\"><font color=\"#004080\" face=\"Verdana\" size=\"2\">hi</font></td>"), std::string::npos);
        EXPECT_NE(html.find("&raquo;</b> bob has sent you a file</font>"), std::string::npos);
        EXPECT_NE(html.find("<a name=\"last\"></a>"), std::string::npos);
        // No placeholder brace may survive the rendering.
        EXPECT_EQ(html.find('{'), std::string::npos);
        EXPECT_EQ(html.find(LongTimeString(QTime(14, 30, 0))) != std::string::npos, stamps);
    }
}

TEST_F(DefaultEnvironment, ConfirmationNamesItsForm)
{
    m_chat.AddConfirmation("bob has invited you to voice chat", "voicechat");
    const std::string html = m_chat.BuildDocument(false);
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"ctarget\" value=\"voicechat\">"), std::string::npos);
    EXPECT_NE(html.find("<b>bob has invited you to voice chat</b>"), std::string::npos);
}

TEST_F(DefaultEnvironment, ContactsOwnEnvironment)
{
    makeEnvironment(QStringLiteral("Plain"));
    select("Plain\r\n");
    m_chat.LoadEnvironment(m_folder.path(), "alice", "bob");
    EXPECT_EQ(m_chat.ownEnvironment().name, "Plain");
    EXPECT_EQ(&m_chat.environment(), &m_chat.ownEnvironment());
    // The loaded templates come back followed by \r\n, as the expected document shows.
    m_chat.AddMessage("bob", "hi", 1);
    // Templates the environment lacks are empty: no header or footer.
    EXPECT_EQ(m_chat.BuildDocument(true), "[bob:hi]\r\n<a name=\"last\"></a>\r\n");
}

TEST_F(DefaultEnvironment, SelectionsThatLeaveTheGlobalEnvironment)
{
    makeEnvironment(QStringLiteral("Plain"));
    struct Case {
        QByteArray file;
        const char* own;
        const char* partner;
    };
    // Each case must leave the transcript on the global environment with no own name: a file of
    // more than one line, an empty file, an unknown name, names climbing with "..", another
    // partner's file, or user names that are not plain folder names.
    const Case cases[] = {
        {"Plain\r\nDefault\r\n", "alice", "bob"}, // two lines
        {"", "alice", "bob"},                     // no line
        {"Missing\r\n", "alice", "bob"},          // no such environment
        {"../Environments/Plain", "alice", "bob"}, // a name that climbs out
        {"..", "alice", "bob"},
        {"Plain", "alice", "carol"},              // another contact's file
        {"Plain", "../alice", "bob"},             // names that are no folder names
        {"Plain", "alice", "../bob"},
    };
    for (const Case& c : cases) {
        select(c.file);
        // A fresh transcript for each case keeps one case's load from affecting the next.
        ChatTranscript chat(m_global);
        chat.LoadEnvironment(m_folder.path(), c.own, c.partner);
        EXPECT_EQ(&chat.environment(), &m_global) << c.file.toStdString() << " " << c.own << " " << c.partner;
        EXPECT_TRUE(chat.ownEnvironment().name.empty());
    }
    // A single name without a line ending is accepted, so the refusals above come from the
    // contents, not from the folder setup.
    select("Plain");
    ChatTranscript chat(m_global);
    chat.LoadEnvironment(m_folder.path(), "alice", "bob");
    EXPECT_EQ(chat.environment().name, "Plain");
}

TEST(LongTime, LocaleFormatWithoutTimeZone)
{
    // The C locale gives a zero-padded 24-hour time, while the US locale gives a 12-hour time
    // ending in PM. The German format must not include the 't' time-zone specifier.
    EXPECT_EQ(LongTimeString(QTime(9, 5, 3), QLocale::c()), "09:05:03");
    const std::string american = LongTimeString(QTime(21, 5, 3), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(american.rfind("9:05:03", 0), 0u) << american;
    EXPECT_EQ(american.substr(american.size() - 2), "PM") << american;
    EXPECT_FALSE(LongTimeFormat(QLocale(QLocale::German, QLocale::Germany)).contains(QLatin1Char('t')));
}

TEST_F(Transcript, TheOldestRecordsGoOnceTheTextPassesItsBound)
{
    // Three 3 MiB messages pass kMaxBytes together, so adding the third drops the first.
    const std::string big(3 * 1024 * 1024, 'x');
    for (int i = 0; i < 3; ++i)
        m_chat.AddMessage("bob", big + std::to_string(i), 1);
    // 9 MiB of messages: the first went.
    ASSERT_EQ(m_chat.records().size(), 3u);
    EXPECT_EQ(m_chat.records()[0].Text, big + "1");
    EXPECT_LE(m_chat.textBytes(), ChatTranscript::kMaxBytes);
    // A record larger than the bound stays, alone with the last line.
    m_chat.AddMessage("bob", std::string(ChatTranscript::kMaxBytes + 1, 'y'), 1);
    // A record larger than kMaxBytes pushes out every older record but is itself kept.
    ASSERT_EQ(m_chat.records().size(), 2u);
    EXPECT_EQ(m_chat.records()[0].Text.size(), ChatTranscript::kMaxBytes + 1);
    m_chat.RemoveMessages("");
    m_chat.ClearMessages();
    // ClearMessages brings the byte count back to zero.
    EXPECT_EQ(m_chat.textBytes(), 0u);
}

} // namespace
} // namespace conversations
