// The IRC windows against a scripted server: a join opens the channel's window and the names
// fill its nick list, joins and parts update it, topics, modes and messages reach it escaped,
// private messages open windows of their own (capped), Enter and the send button cut the text
// into lines of at most 100 characters, and closing a channel window leaves the channel.
#include <algorithm>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "support/board_select.h"
#include "support/board_shown.h"
#include "support/type_text.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/nick_list.h"
#include "html/viewer/html_view.h"
#include "irc/irc_test_client.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

using conversations::TChat;
using irctest::Session;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

std::string crlf(std::initializer_list<std::string> lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// The rows of the nick list once its changes are shown.
Lines nicks(const TChat& chat)
{
    EXPECT_TRUE(waitUntil([&] { return !chat.IrcNicksPending(); }));
    Lines names;
    for (int i = 0; i < chat.UserList->count(); ++i)
        names.push_back(chat.UserList->item(i)->text().toStdString());
    return names;
}

// The count of rows of the nick list once its changes are shown.
int rows(const TChat& chat)
{
    EXPECT_TRUE(waitUntil([&] { return !chat.IrcNicksPending(); }));
    return chat.UserList->count();
}

// The board's text with its line breaks taken out (lines wrap where the window is narrow).
std::string boardText(TChat& chat) { return testsupport::boardTextJoined(chat); }

std::string caption(const platform::Label* label)
{
    return label->caption().toStdString();
}

void typeIn(TChat& chat, const std::string& text)
{
    chat.write->clear();
    QTest::keyClicks(chat.write, QString::fromStdString(text));
    QTest::keyClick(chat.write, Qt::Key_Return);
}

void typeInCommandBox(irctest::TestClient& client, const std::string& text)
{
    client.main.IRCcommand->setText(QString::fromStdString(text));
    QTest::keyClick(client.main.IRCcommand, Qt::Key_Return);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The markup of the board's records, one after the other.
std::string recordsHtml(const TChat& chat)
{
    std::string html;
    for (const auto& record : chat.transcript().records())
        html += record.Text + "\n";
    return html;
}

// A session on a server that announced "@" and "+" as its nick prefixes, in #chan.
struct InChannel : Session {
    InChannel()
    {
        serve(crlf({":srv 005 alice PREFIX=(ov)@+ CHANTYPES=# :are supported by this server", ":alice!a@h JOIN :#chan"}));
        chat = client.window("#chan");
        EXPECT_NE(chat, nullptr);
        // The window opens with the user's own join; the tests read what comes after it.
        EXPECT_NE(chat->transcript().records().front().Text.find(">You have joined #chan</font>"), std::string::npos);
        chat->ClearMessages();
    }
    // The lines the client sent after the given count of them.
    Lines sentSince(std::size_t count) const
    {
        const Lines all = sentAfterRegistration();
        return count >= all.size() ? Lines{} : Lines(all.begin() + static_cast<std::ptrdiff_t>(count), all.end());
    }
    TChat* chat = nullptr;
};

} // namespace

TEST(IrcWindows, JoiningOpensTheChannelWindowAndTheNamesFillItsNickListOnce)
{
    InChannel s;
    TChat& chat = *s.chat;
    EXPECT_TRUE(chat.isVisible());
    EXPECT_EQ(chat.Kind, "irc");
    EXPECT_EQ(chat.Partner, "#chan");
    EXPECT_EQ(chat.windowTitle().toStdString(), "#chan");
    EXPECT_EQ(caption(chat.destination), "#chan");
    EXPECT_TRUE(chat.ircChannel());
    EXPECT_TRUE(chat.ChatterPanel->isVisible());
    EXPECT_TRUE(chat.UserList->isVisible());
    EXPECT_FALSE(chat.ConfChatters->isVisible());
    // No fonts, emoticons, buzz, actions, status line or picture in an IRC window.
    for (QWidget* w : std::initializer_list<QWidget*>{chat.FontBox, chat.FontSize, chat.EmoBtn, chat.buzzbtn, chat.COnference,
                                                      chat.SendFile, chat.Audio, chat.ChatStatus, chat.AvatarPanelFrame})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(chat.FontColor->isVisible());
    EXPECT_EQ(chat.FontOptions->x(), chat.EmoBtn->x());

    s.serve(crlf({":srv 332 alice #chan :Welcome & <enjoy>", ":srv 353 alice = #chan :@alice +bob carol",
                  ":srv 353 alice = #chan :carol +bob dave", ":srv 366 alice #chan :End of NAMES list"}));
    // Operators first, then voiced nicks, then the others, each by name.
    EXPECT_EQ(nicks(chat), (Lines{"@alice", "+bob", "carol", "dave"}));
    EXPECT_EQ(caption(chat.ChatterCount), "4 users");
    // The topic reply is shown whole and as text.
    EXPECT_EQ(caption(chat.StatusLabel), "Welcome & <enjoy>");
    EXPECT_TRUE(chat.StatusLabel->isVisible());
    // A names reply with a new mode for a listed nick changes its entry.
    s.serve(crlf({":srv 353 alice = #chan :@carol"}));
    EXPECT_EQ(nicks(chat), (Lines{"@alice", "@carol", "+bob", "dave"}));

    // Joins add a nick with a line, parts take it away (whatever its mode symbol) with a line.
    // With or without the ":" before the channel.
    s.serve(crlf({":erin!e@h JOIN :#chan", ":bob!b@h PART #chan :bye", ":zed!z@h PART #chan", ":frank!f@h JOIN #chan",
                  ":gina!g@h JOIN #chan", ":gina!g@h PART :#chan"}));
    EXPECT_EQ(nicks(chat), (Lines{"@alice", "@carol", "dave", "erin", "frank"}));
    const std::string text = boardText(chat);
    EXPECT_NE(text.find("erin has joined #chan"), std::string::npos) << text;
    EXPECT_NE(text.find("bob has left #chan"), std::string::npos) << text;
    EXPECT_EQ(text.find("zed"), std::string::npos) << text;
    EXPECT_NE(text.find("frank has joined #chan"), std::string::npos) << text;
    EXPECT_NE(text.find("gina has left #chan"), std::string::npos) << text;
    EXPECT_EQ(caption(chat.ChatterCount), "5 users");
    // The join line is in the IRC font and the join colour.
    EXPECT_NE(recordsHtml(chat).find("<font face=\"Verdana\" size=\"2\" color=\"#008000\">erin has joined #chan</font>"),
              std::string::npos)
        << recordsHtml(chat);

    // Joining again (after a reconnect): the names that follow make the list anew.
    s.serve(crlf({":alice!a@h JOIN :#chan", ":srv 353 alice = #chan :@alice gina"}));
    EXPECT_EQ(nicks(chat), (Lines{"@alice", "gina"}));
    EXPECT_EQ(s.client.windows.windows().size(), 1u);
}

// Every member of the largest channels is listed; a server that names more than that fills
// the list to its bound and no further.
TEST(IrcWindows, TheNickListIsBounded)
{
    InChannel s;
    std::string bytes;
    const int lines = TChat::MaxNicks / 100 + 2;
    for (int line = 0; line < lines; ++line) {
        std::string names;
        for (int i = 0; i < 100; ++i)
            names += " n" + std::to_string(line * 100 + i);
        bytes += ":srv 353 alice = #chan :" + names.substr(1) + "\r\n";
    }
    bytes += ":srv 366 alice #chan :End of NAMES list\r\n";
    // Sent in parts, each handled before the next goes: first the members of one of the
    // largest channels (50,000), all of them listed; then a server that names more.
    constexpr int Largest = 50000;
    std::size_t largest = 0;
    for (int line = 0; line < Largest / 100; ++line)
        largest = bytes.find("\r\n", largest) + 2;
    s.serve(bytes.substr(0, largest));
    EXPECT_EQ(rows(*s.chat), Largest);
    s.serve(bytes.substr(largest));
    EXPECT_EQ(rows(*s.chat), TChat::MaxNicks);
    // A part still finds its nick.
    s.serve(crlf({":n0!u@h PART #chan"}));
    EXPECT_EQ(rows(*s.chat), TChat::MaxNicks - 1);
}

// A netsplit: many members quit and join again in one burst. The list holds the right members
// at once; its rows follow in one change per batch, never one per nick, so a burst costs the
// view a sort per batch instead of moving every row after each nick.
TEST(IrcWindows, ANetsplitReachesTheNickListInBatches)
{
    InChannel s;
    std::string names;
    for (int i = 0; i < 400; ++i)
        names += (i % 50 == 0 ? " @m" : " m") + std::to_string(i);
    s.serve(crlf({":srv 353 alice = #chan :@alice" + names, ":srv 366 alice #chan :End of NAMES list"}));
    ASSERT_EQ(rows(*s.chat), 401);
    QAbstractItemModel* model = s.chat->UserList->model();
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy sorted(model, &QAbstractItemModel::layoutChanged);
    std::string bytes;
    // 300 quit (m0 an operator among them), 200 of them come back, m100 and m101 twice.
    for (int i = 0; i < 300; ++i)
        bytes += ":m" + std::to_string(i) + "!u@h QUIT :irc.one irc.two\r\n";
    for (int i = 100; i < 300; ++i)
        bytes += ":m" + std::to_string(i) + "!u@h JOIN #chan\r\n";
    bytes += ":m100!u@h QUIT :again\r\n:m100!u@h JOIN #chan\r\n:M101!u@h JOIN #chan\r\n";
    s.serve(bytes);
    // What the list holds follows every line.
    EXPECT_FALSE(s.chat->IrcHasNick("m0"));
    EXPECT_FALSE(s.chat->IrcHasNick("m99"));
    EXPECT_TRUE(s.chat->IrcHasNick("m100"));
    EXPECT_EQ(caption(s.chat->ChatterCount), "301 users");
    const Lines shown = nicks(*s.chat);
    ASSERT_EQ(shown.size(), 301u);
    // In order: the operators, then the others by name; each member once.
    Lines expected{"@alice"};
    for (int i = 300; i < 400; i += 50)
        expected.push_back("@m" + std::to_string(i));
    Lines others;
    for (int i = 100; i < 400; ++i)
        if (i < 300 || i % 50 != 0)
            others.push_back(i == 101 ? "M101" : "m" + std::to_string(i));
    std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).toUpper() < QString::fromStdString(b).toUpper();
    });
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(shown, expected);
    // 302 quits and 202 joins: the rows changed in a few batches.
    EXPECT_LE(removed.count(), 10);
    EXPECT_LE(inserted.count() + removed.count(), 250);
    EXPECT_GE(sorted.count(), 1);
    EXPECT_LE(sorted.count(), 10);
}

// Hostile lists: a names reply of 50,000 nicks, each line followed by an end of names, and a
// churn of new nicks that run into each other. The view is sorted a bounded number of times
// (not once per line) and the list ends as the lines say.
TEST(IrcWindows, ANamesFloodAndNickChurnSortTheListABoundedNumberOfTimes)
{
    InChannel s;
    QSignalSpy sorted(s.chat->UserList->model(), &QAbstractItemModel::layoutChanged);
    constexpr int Lines353 = 500;
    QElapsedTimer clock;
    clock.start();
    // In parts, each handled before the next goes.
    for (int part = 0; part < 5; ++part) {
        std::string bytes;
        for (int line = part * Lines353 / 5; line < (part + 1) * Lines353 / 5; ++line) {
            std::string names;
            for (int i = 0; i < 100; ++i)
                names += " " + std::string(i % 7 == 0 ? "+" : "") + "f" + std::to_string(line * 100 + i);
            bytes += ":srv 353 alice = #chan :" + names.substr(1) + "\r\n:srv 366 alice #chan :End of NAMES list\r\n";
        }
        s.serve(bytes);
    }
    EXPECT_EQ(rows(*s.chat), 50000);
    const qint64 elapsed = clock.elapsed();
    // At most one sort per conversations::NickList::FlushMs of work, and far fewer than lines.
    EXPECT_LE(sorted.count(), elapsed / conversations::NickList::FlushMs + 2);
    EXPECT_LT(sorted.count(), Lines353 / 4);

    // Nick churn: renames in a ring, onto a listed nick (it stands for that one), back and forth.
    std::string churn;
    for (int round = 0; round < 50; ++round)
        churn += ":f1!u@h NICK :tmp\r\n:f2!u@h NICK f1\r\n:tmp!u@h NICK :f2\r\n";
    churn += ":f3!u@h NICK :f4\r\n";
    s.serve(churn);
    EXPECT_TRUE(s.chat->IrcHasNick("f1"));
    EXPECT_TRUE(s.chat->IrcHasNick("f2"));
    EXPECT_FALSE(s.chat->IrcHasNick("tmp"));
    EXPECT_FALSE(s.chat->IrcHasNick("f3"));
    EXPECT_EQ(rows(*s.chat), 49999);
    const Lines shown = nicks(*s.chat);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "f4"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "f3"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "tmp"), 0);
    EXPECT_EQ(caption(s.chat->ChatterCount), "49999 users");
}

// Whatever the server sends is shown as text: nicks, channels, topics, modes and messages,
// and a "{<" in a message opens no segment of its own.
TEST(IrcWindows, EverythingFromTheServerIsEscaped)
{
    InChannel s;
    TChat& chat = *s.chat;
    const std::string hostile = "<b>bold</b> & \"q\" {<Arial;20;clRed}big";
    s.serve(crlf({":e<v>l!u@h PRIVMSG #chan :" + hostile, ":o&p!u@h TOPIC #chan :" + hostile,
                  ":x\"y!u@h MODE #chan +b <x>!*@*", ":j<i>n!u@h JOIN #chan", ":srv 353 alice = #chan :<i>n"}));
    const auto& records = chat.transcript().records();
    ASSERT_GE(records.size(), 5u);
    const std::string escaped = "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; {&lt;Arial;20;clRed}big";
    // The message: one segment in the received head's font, the text escaped.
    EXPECT_EQ(records[0].Sender, "e<v>l");
    EXPECT_EQ(records[0].Direction, 1);
    EXPECT_EQ(records[0].Text, "<font color=\"#004080\" face=\"Verdana\" size=\"2\">" + escaped + "</font>");
    EXPECT_NE(records[1].Text.find("o&amp;p changes topic to " + escaped), std::string::npos) << records[1].Text;
    EXPECT_NE(records[2].Text.find("x&quot;y sets mode: +b &lt;x&gt;!*@*</font>"), std::string::npos) << records[2].Text;
    EXPECT_NE(records[2].Text.find("color=\"#800080\""), std::string::npos) << records[2].Text;
    EXPECT_NE(records[3].Text.find("j&lt;i&gt;n has joined #chan"), std::string::npos) << records[3].Text;
    // Shown as the server wrote it.
    const std::string text = boardText(chat);
    EXPECT_NE(text.find("e<v>l says:"), std::string::npos) << text;
    EXPECT_NE(text.find(hostile), std::string::npos) << text;
    EXPECT_NE(text.find("o&p changes topic to " + hostile), std::string::npos) << text;
    EXPECT_NE(text.find("x\"y sets mode: +b <x>!*@*"), std::string::npos) << text;
    EXPECT_EQ(caption(chat.StatusLabel), hostile);
    EXPECT_EQ(nicks(chat), (Lines{"<i>n", "j<i>n"}));
    EXPECT_EQ(chat.windowTitle().toStdString(), "#chan");
    // A channel name is text too.
    s.serve(crlf({":k!u@h JOIN #a<b>&c"}));
    TChat* odd = s.client.window("#a<b>&c");
    ASSERT_NE(odd, nullptr);
    EXPECT_NE(odd->transcript().records().front().Text.find("k has joined #a&lt;b&gt;&amp;c</font>"), std::string::npos);
    EXPECT_EQ(odd->windowTitle().toStdString(), "#a<b>&c");
}

TEST(IrcWindows, AModeLineUsesTheColourSchemeAndTheIrcFont)
{
    InChannel s;
    core::Settings& configured = s.client.main.settings();
    configured.ircColorScheme = platform::StringList({"Modes=#112233", "JoinChannel=#445566", "Modes=#778899"});
    configured.ircFontFace = "Arial";
    configured.ircFontSize = 3;
    s.serve(crlf({":op!o@h MODE #chan +o alice", ":op!o@h MODE #other +o alice", ":dan!d@h JOIN #chan"}));
    const auto& records = s.chat->transcript().records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].Text.find("<font face=\"Arial\" size=\"3\" color=\"#778899\">op sets mode: +o alice</font>"),
              std::string::npos)
        << records[0].Text;
    EXPECT_NE(records[1].Text.find("<font face=\"Arial\" size=\"3\" color=\"#445566\">dan has joined #chan</font>"),
              std::string::npos);
    // The mode lines are on the console too.
    EXPECT_TRUE(s.client.consoleHas(":op!o@h MODE #chan +o alice"));
    EXPECT_EQ(s.client.window("#other"), nullptr);
}

// The copy keys copy a channel board's selection as they do a conversation's.
TEST(IrcWindows, CopyKeysCopyTheBoardsSelection)
{
    InChannel s;
    s.serve(crlf({":carol!c@h PRIVMSG #chan :said in the channel today"}));
    ASSERT_TRUE(waitUntil([&] { return s.chat->transcript().records().size() >= 2; }));
    ASSERT_TRUE(testsupport::waitBoardShown(*s.chat));
    testsupport::expectCopyKeysCopyTheBoard(*s.chat, "in the channel");
}

TEST(IrcWindows, MessagesToTheUserOpenTheSendersWindowAndChannelMessagesTheChannels)
{
    Session s;
    s.serve(crlf({":bob!b@h PRIVMSG alice :hi there", ":carol!c@h PRIVMSG #room :hello room",
                  ":bob!b@h PRIVMSG ALICE :again", ":irc.server PRIVMSG alice :from the server"}));
    TChat* bob = s.client.window("bob");
    TChat* room = s.client.window("#room");
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(room, nullptr);
    EXPECT_NE(s.client.window("irc.server"), nullptr);
    EXPECT_EQ(s.client.windows.windows().size(), 3u);
    // A private window has no nick list and no topic.
    EXPECT_FALSE(bob->ircChannel());
    EXPECT_FALSE(bob->ChatterPanel->isVisible());
    EXPECT_FALSE(bob->StatusLabel->isVisible());
    EXPECT_TRUE(room->ChatterPanel->isVisible());
    // Opened by the network: shown without taking the focus.
    EXPECT_TRUE(bob->OpenedByNetwork);
    EXPECT_TRUE(bob->testAttribute(Qt::WA_ShowWithoutActivating));
    const auto& records = bob->transcript().records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Sender, "bob");
    EXPECT_EQ(records[0].Text, "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hi there</font>");
    EXPECT_EQ(records[1].Sender, "bob");
    EXPECT_EQ(room->transcript().records().at(0).Sender, "carol");
}

TEST(IrcWindows, WindowsTheNetworkOpensAreCapped)
{
    Session s;
    std::string bytes;
    for (std::size_t i = 0; i <= irc::IrcWindows::MaxNetworkWindows; ++i)
        bytes += ":nick" + std::to_string(i) + "!u@h PRIVMSG alice :hello\r\n";
    s.serve(bytes);
    EXPECT_EQ(s.client.windows.windows().size(), irc::IrcWindows::MaxNetworkWindows);
    const std::string last = "nick" + std::to_string(irc::IrcWindows::MaxNetworkWindows);
    EXPECT_EQ(s.client.window(last), nullptr);
    // The message is kept on the console, with a line that says why.
    EXPECT_TRUE(s.client.consoleHas(":" + last + "!u@h PRIVMSG alice :hello"));
    EXPECT_TRUE(s.client.consoleHas("*** Too many IRC windows: the window of " + last + " was not opened"));
    // A join the user did not ask for counts against the cap like any other window.
    s.serve(crlf({":alice!a@h JOIN #forced"}));
    EXPECT_EQ(s.client.window("#forced"), nullptr);
    // Windows the user opens are not counted, and open windows still get their messages.
    s.client.main.IRCcommand->setText(QStringLiteral("/join #mine"));
    QTest::keyClick(s.client.main.IRCcommand, Qt::Key_Return);
    s.serve(crlf({":alice!a@h JOIN #mine", ":nick0!u@h PRIVMSG alice :more"}));
    EXPECT_NE(s.client.window("#mine"), nullptr);
    EXPECT_EQ(s.client.window("nick0")->transcript().records().size(), 3u);
}

// Enter and the send button alike: the text is cut at its line breaks and into pieces of at
// most 100 characters, each a PRIVMSG line echoed on the console; the board shows the text.
TEST(IrcWindows, EnterAndTheSendButtonSendPiecesOfAtMostOneHundredCharacters)
{
    InChannel s;
    TChat& chat = *s.chat;
    const std::size_t before = s.sentAfterRegistration().size();
    const std::string a100(100, 'a'), b100(100, 'b'), c50(50, 'c');
    QTest::keyClicks(chat.write, QString::fromStdString(a100 + b100 + c50));
    QTest::keyClick(chat.write, Qt::Key_Return);
    const Lines expected = {"PRIVMSG #chan :" + a100, "PRIVMSG #chan :" + b100, "PRIVMSG #chan :" + c50};
    ASSERT_TRUE(waitUntil([&] { return s.sentSince(before).size() >= 3; }));
    EXPECT_EQ(s.sentSince(before), expected);
    for (const std::string& line : expected)
        EXPECT_TRUE(s.client.consoleHas(line)) << line;
    EXPECT_TRUE(chat.write->toPlainText().isEmpty());
    const auto& records = chat.transcript().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Sender, "alice");
    EXPECT_EQ(records[0].Direction, 0);
    EXPECT_NE(records[0].Text.find(a100 + b100 + c50), std::string::npos);

    // The send button cuts the same way; empty lines send nothing, blanks-only texts are kept.
    chat.write->setPlainText(QStringLiteral("\n\none\r\n\ntwo\n"));
    chat.SendBtn_over->click();
    chat.write->setPlainText(QStringLiteral("  \n "));
    chat.SendBtn_over->click();
    EXPECT_EQ(chat.write->toPlainText().toStdString(), "  \n ");
    chat.write->clear();
    QTest::keyClicks(chat.write, QString::fromStdString(std::string(150, 'd')));
    chat.SendBtn_over->click();
    ASSERT_TRUE(waitUntil([&] { return s.sentSince(before).size() >= 7; }));
    s.serve("");
    const Lines sent = s.sentSince(before);
    EXPECT_EQ(Lines(sent.begin() + 3, sent.end() - 1),
              (Lines{"PRIVMSG #chan :one", "PRIVMSG #chan :two", "PRIVMSG #chan :" + std::string(100, 'd'),
                     "PRIVMSG #chan :" + std::string(50, 'd')}));
    EXPECT_EQ(chat.transcript().records().size(), 4u);
    // Nothing but whole lines reached the server.
    EXPECT_EQ(s.server.received().find('\r'), std::string::npos);
    EXPECT_EQ(s.server.received().find('\0'), std::string::npos);
}

TEST(IrcWindows, TextTypedWhileDisconnectedStaysInTheBox)
{
    InChannel s;
    s.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().connected(); }));
    const std::size_t before = s.server.received().size();
    QTest::keyClicks(s.chat->write, QStringLiteral("anyone?"));
    QTest::keyClick(s.chat->write, Qt::Key_Return);
    EXPECT_EQ(s.chat->write->toPlainText().toStdString(), "anyone?");
    const std::string text = boardText(*s.chat);
    EXPECT_NE(text.find("Your message was not sent"), std::string::npos) << text;
    EXPECT_EQ(s.server.received().size(), before);
}

TEST(IrcWindows, ClosingAChannelWindowLeavesTheChannelAndAPrivateWindowNever)
{
    InChannel s;
    s.serve(crlf({":alice!a@h JOIN #second", ":bob!b@h PRIVMSG alice :psst"}));
    TChat* second = s.client.window("#second");
    QPointer<TChat> bob = s.client.window("bob");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(s.client.windows.IrcWindowByIndex(0), s.chat);
    const std::size_t before = s.sentAfterRegistration().size();

    // Closing the first window: the others are still found by their names and reached by
    // their lines (an index taken before the close would now point elsewhere).
    QPointer<TChat> first = s.chat;
    first->close();
    s.serve(crlf({":carol!c@h PRIVMSG #second :still here"}));
    EXPECT_EQ(s.sentSince(before).front(), "PART #chan");
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(s.client.window("#chan"), nullptr);
    EXPECT_EQ(s.client.windows.IrcWindowByIndex(0), second);
    EXPECT_EQ(s.client.windows.IrcWindowByIndex(2), nullptr);
    ASSERT_EQ(second->transcript().records().size(), 3u);
    EXPECT_NE(second->transcript().records()[0].Text.find("You have joined #second"), std::string::npos);
    EXPECT_EQ(second->transcript().records()[1].Sender, "carol");

    bob->close();
    s.serve("");
    EXPECT_EQ(bob, nullptr);
    const Lines sent = s.sentSince(before);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("PART", 0) == 0; }), 1);

    // Disconnected: closing a channel window sends nothing.
    s.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().connected(); }));
    const std::size_t received = s.server.received().size();
    second->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.server.received().size(), received);
    EXPECT_TRUE(s.client.windows.windows().empty());
}

// A channel and a nick in Latin-1 (an older client's or server's bytes) show as text and go
// back as the bytes that came: messages typed to them, the join again after a reconnect, the
// part when the window closes.
TEST(IrcWindows, NamesInLatin1GoBackAsTheBytesThatCame)
{
    InChannel s;
    s.serve(crlf({":alice!a@h JOIN :#caf\xe9", ":J\xf6rg!j@h PRIVMSG alice :hall\xf6 \xd0\x96"}));
    TChat* room = s.client.window("#caf\xc3\xa9");
    TChat* jorg = s.client.window("J\xc3\xb6rg");
    ASSERT_NE(room, nullptr);
    ASSERT_NE(jorg, nullptr);
    EXPECT_NE(boardText(*jorg).find("hall\xc3\xb6 \xd0\x96"), std::string::npos) << boardText(*jorg);

    const std::size_t before = s.sentAfterRegistration().size();
    QTest::keyClicks(jorg->write, QStringLiteral("hi"));
    QTest::keyClick(jorg->write, Qt::Key_Return);
    testsupport::typeText(room->write, QString::fromUtf8("\xc3\xa7" "a va"));
    QTest::keyClick(room->write, Qt::Key_Return);
    s.serve("");
    EXPECT_EQ(s.sentSince(before),
              (Lines{"PRIVMSG J\xf6rg :hi", "PRIVMSG #caf\xe9 :\xc3\xa7" "a va", "PONG :sync" + std::to_string(s.syncs)}));

    // A new connection: the channels are joined again under their own bytes.
    s.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().connected(); }));
    s.client.quickConnect(s.server.host(), s.server.port(), "alice", "pw");
    ASSERT_TRUE(waitUntil([&] { return s.server.connectionCount() == 2 && s.server.lines().size() >= 3; }));
    s.serve(crlf({":srv 001 alice :Welcome"}));
    const Lines joins = s.sentSince(0);
    EXPECT_NE(std::find(joins.begin(), joins.end(), "JOIN #caf\xe9"), joins.end());
    EXPECT_NE(std::find(joins.begin(), joins.end(), "JOIN #chan"), joins.end());

    s.serve(crlf({":alice!a@h JOIN :#caf\xe9"}));
    const std::size_t joined = s.sentAfterRegistration().size();
    room->close();
    s.serve("");
    EXPECT_EQ(s.sentSince(joined).front(), "PART #caf\xe9");
}

TEST(IrcWindows, AClickOnANickOpensItsPrivateWindow)
{
    InChannel s;
    s.serve(crlf({":srv 353 alice = #chan :@alice +bob"}));
    QListWidget* list = s.chat->UserList;
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("+bob"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    TChat* bob = s.client.window("bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_FALSE(bob->OpenedByNetwork);
    // The user's own nick opens nothing.
    const QList<QListWidgetItem*> own = list->findItems(QStringLiteral("@alice"), Qt::MatchExactly);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(own.first()).center());
    EXPECT_EQ(s.client.windows.windows().size(), 2u);
}


// An error reply goes to the window it names, or else to the window the last command was typed
// in; the console shows it either way. A command typed in the command box takes the replies
// back to the console alone.
TEST(IrcWindows, ErrorRepliesToACommandTypedInAWindowAreShownInThatWindow)
{
    InChannel s;
    s.serve(crlf({":bob!b@h PRIVMSG alice :psst"}));
    TChat& bob = *s.client.window("bob");
    struct Case {
        std::string reply;    // the server's line
        TChat* typedIn;       // where the last command was typed (null: the command box)
        TChat* shownIn;       // the window that shows it (null: none)
        std::string shown;    // its text there
    };
    const Case cases[] = {
        {":srv 461 alice TOPIC :Syntax error", s.chat, s.chat, "TOPIC: Syntax error"},
        {":srv 421 alice FROB :Unknown command", &bob, &bob, "FROB: Unknown command"},
        {":srv 441 alice zed #chan :They aren't on that channel", s.chat, s.chat,
         "zed #chan: They aren't on that channel"},
        // The window an error names comes first.
        {":srv 482 alice #chan :You are not channel operator", &bob, s.chat, "#chan: You are not channel operator"},
        {":srv 401 alice nobody :No such nick", nullptr, nullptr, ""},
        // Hostile: markup, no parameters at all, a bare numeric.
        {":srv 461 alice <b>X</b> :<i>&amp;</i>", s.chat, s.chat, "&lt;b&gt;X&lt;/b&gt;: &lt;i&gt;&amp;amp;&lt;/i&gt;"},
        {":srv 462 alice :You may not reregister", s.chat, s.chat, "You may not reregister"},
        {":srv 499", &bob, &bob, "499"},
    };
    for (const Case& c : cases) {
        if (c.typedIn)
            typeIn(*c.typedIn, "/frob");
        else
            typeInCommandBox(s.client, "/frob");
        const std::string before[] = {recordsHtml(*s.chat), recordsHtml(bob)};
        s.serve(c.reply + "\r\n");
        EXPECT_TRUE(s.client.consoleHas(c.reply)) << c.reply;
        for (TChat* chat : {s.chat, &bob}) {
            const std::string html = recordsHtml(*chat);
            const std::string& was = before[chat == &bob ? 1 : 0];
            const std::string line = s.client.windows.ircLineTag("Errors") + c.shown + "</font>";
            if (chat != c.shownIn)
                EXPECT_EQ(html, was) << c.reply << " in " << chat->Partner;
            else
                EXPECT_EQ(occurrences(html, line), occurrences(was, line) + 1) << c.reply << " in " << chat->Partner;
        }
    }
    // A closed window takes no more replies.
    typeIn(bob, "/frob");
    bob.close();
    s.serve(":srv 421 alice FROB :Unknown command\r\n");
    EXPECT_EQ(s.client.windows.windows().size(), 1u);
}

// Parts show their reason as kicks and quits do; the topic that comes with the user's own join
// (whose line InChannel finds) is a line of the channel's window.
TEST(IrcWindows, PartReasonsOwnJoinsAndTopicsAreShownInTheChannelWindow)
{
    InChannel s;
    TChat& chat = *s.chat;
    s.serve(crlf({":srv 332 alice #chan :Welcome & <enjoy>", ":srv 333 alice #chan bob 1700000000",
                  ":srv 353 alice = #chan :@alice bob carol dave erin",
                  ":bob!b@h PART #chan :see you all tomorrow", ":carol!c@h PART #chan", ":dave!d@h PART #chan :",
                  ":erin!e@h PART #chan :<b>gone</b> & done"}));
    const std::string text = recordsHtml(chat);
    for (const char* line : {">Topic: Welcome &amp; &lt;enjoy&gt;<",
                             ">bob has left #chan (see you all tomorrow)<", ">carol has left #chan<",
                             ">dave has left #chan<", ">erin has left #chan (&lt;b&gt;gone&lt;/b&gt; &amp; done)<"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(nicks(chat), (Lines{"@alice"}));
}
