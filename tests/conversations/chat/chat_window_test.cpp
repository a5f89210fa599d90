// The conversation window against a scripted server: opening it, sending with Enter and the
// send button, typing, close and buzz notices, incoming messages and notices, the board's
// links and menu, and the registry's windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "chat_client.h"
#include "support/board_select.h"
#include "conversations/chat/new_chat_frm.h"
#include "conversations/templates/long_time.h"
#include "core/contacts/contact_groups.h"
#include "core/main/contact_commands.h"
#include "platform/clock.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

using chattest::ChatClient;
using chattest::boardText;
using chattest::pressEnter;
using chattest::type;
using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

// A double click through the window, delivered to whatever control lies at the point (near
// the control's right end, clear of the pictures and labels on a contact's background).
void doubleClick(QWidget* control)
{
    QWidget* window = control->window();
    const QPoint at(control->width() - 6, control->height() / 2);
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
}

std::string chatStatus(const TChat& chat)
{
    return chat.ChatStatus->caption().toStdString();
}

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::TContactGroup* friends = client.main.contactGroups().AddGroup("Friends");
        friends->AddContact("bob");
        friends->AddContact("carol");
        client.main.ShowTab("Contacts");
    }
    // Opens bob's window with a double click on his entry; the QSTATUS it asks is skipped.
    TChat& openBob()
    {
        doubleClick(client.main.contactGroups().FindContact("bob")->Background);
        TChat* chat = client.chats.FindChatWindow("bob");
        EXPECT_NE(chat, nullptr);
        EXPECT_EQ(client.waitSent(1).back(), "QSTATUS s2:bob");
        client.mark();
        return *chat;
    }

    FakeImServer server;
    ChatClient client{&server};
};

} // namespace

TEST_F(ChatWindowTest, ADoubleClickOpensTheConversationOnceEnterSendsTheMarkupAndStoppedTyping)
{
    TChat& chat = openBob();
    EXPECT_TRUE(chat.isVisible());
    EXPECT_EQ(chat.Partner, "bob");
    EXPECT_EQ(chat.Kind, "quorvale");
    EXPECT_EQ(chat.destination->caption().toStdString(), "bob");
    EXPECT_EQ(chat.windowTitle().toStdString(), "bob");
    EXPECT_EQ(chat.Members.lines(), (Lines{"alice:1", "bob:2"}));
    EXPECT_EQ(client.calls, (Lines{"avatar bob"}));

    // A second double click, and the menu's entry in other letter case, show the same window.
    doubleClick(client.main.contactGroups().FindContact("bob")->NameLabel);
    client.main.MakeChat("BOB");
    EXPECT_EQ(client.chats.chats().size(), 1u);

    type(chat, QStringLiteral("hello :)"));
    pressEnter(chat);
    EXPECT_EQ(client.sentSinceMark(3), (Lines{"NOTIFY s2 bob:1", "SENDIM s2 bob:" + Head + "hello :)", "NOTIFY s2 bob:0"}));
    EXPECT_TRUE(chat.write->toPlainText().isEmpty());
    // The own message is on the board, the emoticon as its picture.
    const auto& records = chat.transcript().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Sender, "alice");
    EXPECT_EQ(records[0].Direction, 0);
    EXPECT_NE(records[0].Text.find("<img src=\""), std::string::npos) << records[0].Text;
    EXPECT_NE(records[0].Text.find("smile.gif"), std::string::npos);
    EXPECT_NE(boardText(chat).find("hello"), std::string::npos);
}

TEST_F(ChatWindowTest, NothingButBlanksAndLineBreaksIsNotSentAndLineBreaksTravelAsBlanks)
{
    TChat& chat = openBob();
    chat.WritingTimer->setInterval(60 * 60 * 1000);
    for (const QString& text : {QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("   ")}) {
        chat.write->setPlainText(text);
        pressEnter(chat);
    }
    chat.write->setPlainText(QStringLiteral("\n \n"));
    chat.SendBtn_over->click();
    EXPECT_TRUE(chat.transcript().records().empty());

    // A pasted text of three lines goes out as one line.
    chat.write->clear();
    chat.write->insertPlainText(QStringLiteral("\nfirst\nsecond\r\nthird"));
    chat.SendBtn_over->click();
    const Lines lines = client.sentSinceMark(3);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "SENDIM s2 bob:" + Head + "first second third");
    EXPECT_EQ(lines.back(), "NOTIFY s2 bob:0");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

TEST_F(ChatWindowTest, AMessageThatCannotBeSentSaysSoAndStaysInTheBox)
{
    TChat& chat = openBob();
    client.setArchive(true);
    client.main.IMclient().Close();
    ASSERT_TRUE(waitUntil([&] { return !client.main.IMclient().Active(); }));
    type(chat, QStringLiteral("are you there?"));
    pressEnter(chat);
    EXPECT_EQ(chat.write->toPlainText().toStdString(), "are you there?");
    const auto& records = chat.transcript().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Templated, 0);
    EXPECT_NE(records[0].Text.find("was not sent"), std::string::npos);
    EXPECT_FALSE(QDir(client.folder.file(QStringLiteral("profiles/alice/archive/bob"))).exists() &&
                 !QDir(client.folder.file(QStringLiteral("profiles/alice/archive/bob"))).isEmpty());
}

TEST_F(ChatWindowTest, TypingNoticesBelongToEachWindow)
{
    TChat& bob = openBob();
    client.main.MakeChat("carol");
    TChat& carol = *client.chats.FindChatWindow("carol");
    client.sentSinceMark(1);
    client.mark();
    bob.WritingTimer->setInterval(20);
    carol.WritingTimer->setInterval(60 * 60 * 1000);

    type(carol, QStringLiteral("x"));
    type(bob, QStringLiteral("y"));
    EXPECT_EQ(client.sentSinceMark(2), (Lines{"NOTIFY s2 carol:1", "NOTIFY s2 bob:1"})) << "one window's notice does not hide the other's";
    // Bob's window stops after its pause; carol's is still typing.
    EXPECT_EQ(client.sentSinceMark(3).back(), "NOTIFY s2 bob:0");
    EXPECT_FALSE(bob.Typing);
    EXPECT_TRUE(carol.Typing);
    EXPECT_FALSE(bob.WritingTimer->isActive()) << "no second stop without a new start";
    client.sentSoFar();
    EXPECT_EQ(client.sentSinceMark().size(), 3u);

    // With typing notices off, nothing is sent for typing.
    client.main.settings().notifyMessage = false;
    type(bob, QStringLiteral("z"));
    ASSERT_TRUE(waitUntil([&] { return !bob.WritingTimer->isActive(); })) << "the pause after the key";
    client.sentSoFar();
    EXPECT_EQ(client.sentSinceMark().size(), 3u);
}

TEST_F(ChatWindowTest, AStopWithoutAnyMessageYetLeavesNoHalfSentence)
{
    // The partner pressed Enter on an empty box: "writing", then its end, before any message.
    TChat& bob = openBob();
    client.receive({"NOTIFY s4 bob:1"});
    ASSERT_TRUE(waitUntil([&] { return !chatStatus(bob).empty(); }));
    EXPECT_EQ(chatStatus(bob), "bob is writing a message");
    client.receive({"NOTIFY s5 bob:0"});
    ASSERT_TRUE(waitUntil([&] { return chatStatus(bob) != "bob is writing a message"; }));
    EXPECT_EQ(chatStatus(bob), "");
    // Once a message has come, the end of the writing says when.
    client.receive({"SENDIM s6 bob:" + Head + "hi", "NOTIFY s7 bob:1", "NOTIFY s8 bob:0"});
    ASSERT_TRUE(waitUntil([&] { return !chatStatus(bob).empty() && !bob.LastMessageTime.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return chatStatus(bob).rfind("Last message", 0) == 0; }));
    EXPECT_EQ(chatStatus(bob), "Last message was received " + bob.LastMessageTime);
}

TEST_F(ChatWindowTest, ThePartnersPresenceShowsInTheConversationAndTheList)
{
    TChat& bob = openBob();
    core::TContactItem* entry = client.main.contactGroups().FindContact("bob");
    ASSERT_NE(entry, nullptr);
    const auto caption = [&] { return bob.StatusLabel->caption().toStdString(); };
    client.receive({"QSTATUS s4 bob 1:<i>Out</i> \xe5\x8d\x88\xe9\xa5\xad"});
    ASSERT_TRUE(waitUntil([&] { return !caption().empty(); }));
    EXPECT_EQ(caption(), "<i>Out</i> \xe5\x8d\x88\xe9\xa5\xad");
    EXPECT_EQ(entry->StatusText(), "<i>Out</i> \xe5\x8d\x88\xe9\xa5\xad");
    // Signed out: neither the conversation nor the list keeps what bob said while online.
    client.receive({"QSTATUS s5 bob 0:"});
    ASSERT_TRUE(waitUntil([&] { return caption() == "Offline"; }));
    EXPECT_EQ(entry->StatusText(), "");
    client.receive({"QSTATUS s6 bob 1:Available"});
    ASSERT_TRUE(waitUntil([&] { return caption() == "Available"; }));
    EXPECT_EQ(entry->StatusText(), "Available");
    // The connection to the server ends: the conversation no longer says "Available".
    server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !client.main.IMclient().Active(); }));
    EXPECT_TRUE(waitUntil([&] { return caption() == "Offline"; }));
}

TEST_F(ChatWindowTest, AMessageKeptByTheServerShowsWhenItWasWritten)
{
    const QTime written = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime().time();
    struct Case {
        std::string stamp;
        bool taken; // the stamp's time is the message's time
    };
    const Case cases[] = {
        {"20260102T030405Z", true},
        {"20260102T030405", false},   // no zone
        {"20261302T030405Z", false},  // month 13
        {"2026-01-02T03:04Z", false},
        {"<b>20260102T030405Z</b>", false},
        {std::string(5000, '9'), false},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp.substr(0, 40));
        const QTime before = QTime::currentTime();
        client.receive({"SENDIM s3 bob " + c.stamp + ":" + Head + "kept " + std::to_string(count)});
        ++count;
        TChat* chat = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chat = client.chats.FindChatWindow("bob");
            return chat && chat->transcript().records().size() == std::size_t(count) + 1;
        }));
        const QTime shown = chat->transcript().records()[std::size_t(count) - 1].Time;
        if (c.taken) {
            EXPECT_EQ(shown, written);
        } else {
            EXPECT_GE(shown, before.addMSecs(-before.msec()));
            EXPECT_LE(shown, QTime::currentTime());
        }
        EXPECT_EQ(chat->LastMessageTime, conversations::LongTimeString(shown));
    }
}

TEST_F(ChatWindowTest, IncomingMessagesOpenTheWindowAndNoticesShowInIt)
{
    client.main.contactData().SetUserValue("dave", "displayname", "<b>Dave</b>");
    client.receive({"SENDIM s3 dave:" + Head + "hi <there> & you :)"});
    TChat* chat = client.waitChat("dave");
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !chat->transcript().records().empty(); }));
    const auto& message = chat->transcript().records().front();
    EXPECT_EQ(message.Direction, 1);
    EXPECT_EQ(message.Sender, "dave");
    EXPECT_NE(message.Text.find("hi &lt;there&gt; & you"), std::string::npos) << message.Text;
    EXPECT_FALSE(chat->LastMessageTime.empty());
    EXPECT_NE(boardText(*chat).find("hi <there> & you"), std::string::npos);

    // While the user is in another window, a message makes the window flash until it is active.
    client.main.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return client.main.isActiveWindow(); }));
    client.receive({"SENDIM s3 dave:" + Head + "again"});
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 3; }));
    EXPECT_TRUE(chat->FlashTimer->isActive());
    chat->FlashTimer->setInterval(10);
    ASSERT_TRUE(waitUntil([&] { return platform::WindowFlashState(chat).alerts > 0; }));
    chat->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !chat->FlashTimer->isActive(); }));
    EXPECT_FALSE(platform::WindowFlashState(chat).highlighted);

    client.receive({"NOTIFY s4 dave:1"});
    ASSERT_TRUE(waitUntil([&] { return !chatStatus(*chat).empty(); }));
    EXPECT_EQ(chatStatus(*chat), "<b>Dave</b> is writing a message") << "a display name is shown as text";
    client.receive({"NOTIFY s5 dave:0"});
    ASSERT_TRUE(waitUntil([&] { return chatStatus(*chat).rfind("Last message", 0) == 0; }));
    EXPECT_EQ(chatStatus(*chat), "Last message was received " + chat->LastMessageTime);

    client.receive({"QSTATUS s6 dave 1:Out <for> lunch"});
    ASSERT_TRUE(waitUntil([&] { return !chat->StatusLabel->caption().isEmpty(); }));
    EXPECT_EQ(chat->StatusLabel->caption().toStdString(), "Out <for> lunch");

    client.receive({"NOTIFY s7 dave:3"});
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 4; }));
    EXPECT_NE(boardText(*chat).find("dave has closed the conversation window"), std::string::npos);

    // Notices for someone without a window open none (a notice for dave behind them shows
    // that they were handled).
    client.receive({"NOTIFY s8 erin:1", "NOTIFY s9 erin:5", "NOTIFY s10 dave:1"});
    ASSERT_TRUE(waitUntil([&] { return chatStatus(*chat) == "<b>Dave</b> is writing a message"; }));
    EXPECT_EQ(client.chats.FindChatWindow("erin"), nullptr);
}

TEST_F(ChatWindowTest, ABlockedSenderIsLoggedAndDropped)
{
    client.main.settings().profile.blockList->add("spam");
    client.receive({"SENDIM s3 spam:" + Head + "buy now", "SENDIM s4 bob:" + Head + "hi"});
    ASSERT_NE(client.waitChat("bob"), nullptr);
    EXPECT_EQ(client.chats.FindChatWindow("spam"), nullptr);
    EXPECT_TRUE(client.consoleHas("*** Blocked spam"));
}

TEST_F(ChatWindowTest, BuzzShakesOnceInFiveSeconds)
{
    TChat& chat = openBob();
    const QPoint home = chat.pos();
    chat.buzzbtnon->show();
    QTest::mouseClick(chat.buzzbtnon, Qt::LeftButton);
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"NOTIFY s2 bob:5"}));
    EXPECT_TRUE(chat.BuzzTimer->isActive());
    // A notice behind the partner's buzz shows that the buzz was handled.
    client.receive({"NOTIFY s3 bob:5", "NOTIFY s4 bob:1"});
    ASSERT_TRUE(waitUntil([&] { return chatStatus(chat) == "bob is writing a message"; })) << chatStatus(chat);
    const auto buzzes = std::count_if(chat.transcript().records().begin(), chat.transcript().records().end(),
                                      [](const auto& r) { return r.Text.find("BUZZ!") != std::string::npos; });
    EXPECT_EQ(buzzes, 1);
    ASSERT_TRUE(waitUntil([&] { return !chat.BuzzTimer->isActive(); }));
    EXPECT_EQ(chat.pos(), home) << "the window comes back to its place";

    // A buzz from the partner more than five seconds later shakes again.
    chat.LastBuzz -= TChat::BuzzQuietSeconds;
    client.receive({"NOTIFY s4 bob:5"});
    ASSERT_TRUE(waitUntil([&] { return chat.BuzzTimer->isActive(); }));
}

TEST_F(ChatWindowTest, ClosingSendsTheCloseNoticeAndReleasesTheWindow)
{
    TChat& chat = openBob();
    QPointer<TChat> guard(&chat);
    QTest::mouseClick(chat.CloseWin, Qt::LeftButton);
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"NOTIFY s2 bob:3"}));
    EXPECT_TRUE(client.chats.chats().empty());
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));

    // Without the close option the notice is not sent; a new message opens a new window.
    client.main.settings().notifyClose = false;
    client.main.MakeChat("bob");
    client.chats.FindChatWindow("bob")->close();
    client.receive({"SENDIM s3 bob:" + Head + "back"});
    TChat* again = client.waitChat("bob");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(client.sentSinceMark(3), (Lines{"NOTIFY s2 bob:3", "QSTATUS s2:bob", "QSTATUS s3:bob"}));
}

TEST_F(ChatWindowTest, AWindowOfOfflineMessagesStaysListedAndIsReused)
{
    client.main.MakeChat("bob", 1);
    TChat* chat = client.chats.FindChatWindow("bob");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle().toStdString(), "Offline messages");
    chat->close();
    EXPECT_FALSE(chat->isVisible());
    ASSERT_EQ(client.chats.chats().size(), 1u);
    client.receive({"SENDIM s3 bob:" + Head + "while you were away"});
    ASSERT_TRUE(waitUntil([&] { return chat->isVisible(); }));
    EXPECT_EQ(client.chats.FindChatWindow("bob"), chat);
}

TEST_F(ChatWindowTest, WindowsOpenedByTheNetworkAreCapped)
{
    for (std::size_t i = 0; i < conversations::ChatWindows::MaxNetworkWindows + 2; ++i)
        client.receive({"SENDIM s3 user" + std::to_string(i) + ":" + Head + "hi"});
    const std::string last = "user" + std::to_string(conversations::ChatWindows::MaxNetworkWindows + 1);
    ASSERT_TRUE(waitUntil([&] { return client.consoleHas("a message from " + last); }, 60000));
    EXPECT_EQ(client.chats.chats().size(), conversations::ChatWindows::MaxNetworkWindows);
    EXPECT_EQ(client.main.popups().size(), 2u);
    // The user can still open conversations.
    client.main.MakeChat("bob");
    EXPECT_EQ(client.chats.chats().size(), conversations::ChatWindows::MaxNetworkWindows + 1);
}

TEST_F(ChatWindowTest, TheContactMenuAndChatWithOpenConversations)
{
    chrometest::ChromeClient& c = client;
    emit c.main.contactGroups().FindContact("carol")->Background->customContextMenuRequested(QPoint(1, 1));
    c.main.ContactsMenu->hide();
    c.main.contactCommands().SendInstantMessage->trigger();
    EXPECT_NE(client.chats.FindChatWindow("carol"), nullptr);

    conversations::TNewChatFrm dialog([&](const std::string& name) { client.main.MakeChat(name, 0); });
    dialog.show();
    QTest::keyClicks(dialog.InputName, QStringLiteral("d"));
    EXPECT_FALSE(dialog.Chat->isEnabled());
    QTest::keyClick(dialog.InputName, Qt::Key_Return);
    EXPECT_EQ(client.chats.chats().size(), 1u) << "one character opens nothing";
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.InputName, QStringLiteral("ave"));
    EXPECT_TRUE(dialog.Chat->isEnabled());
    QTest::keyClick(dialog.InputName, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(client.chats.FindChatWindow("dave"), nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.InputName->text().isEmpty());
}

TEST_F(ChatWindowTest, LinksOpenOnlyWebAndMailAddressesAndWebSearchIsEncoded)
{
    TChat& chat = openBob();
    platform::ShellRecorder shell;
    for (const char* url : {"http://example.com/a", "https://example.com/", "mailto:bob@example.com",
                            "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm"}) {
        bool handled = false;
        chat.boardHotSpotClick(url, handled);
        EXPECT_TRUE(handled) << url;
    }
    ASSERT_EQ(shell.calls().size(), 3u);
    EXPECT_EQ(shell.calls()[0].url.toString().toStdString(), "http://example.com/a");
    EXPECT_EQ(shell.calls()[2].url.toString().toStdString(), "mailto:bob@example.com");

    client.receive({"SENDIM s3 bob:" + Head + "a&b c"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 2; }));
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    chat.board->SelectAll();
    chat.SearchWeb1->trigger();
    ASSERT_EQ(shell.calls().size(), 4u);
    const std::string search = shell.calls()[3].url.toString(QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(search.rfind(TChat::WebSearchUrl, 0), 0u) << search;
    EXPECT_NE(search.find("%22"), std::string::npos) << search;
    EXPECT_NE(search.find("a%26b%20c"), std::string::npos) << search;
}

TEST_F(ChatWindowTest, TheBoardMenuCopiesSavesAndTogglesTimeStamps)
{
    TChat& chat = openBob();
    client.receive({"SENDIM s3 bob:" + Head + "stamp me"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 2; }));
    const std::string time = chat.transcript().records()[0].Time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    EXPECT_NE(chat.BuildDocument().find(time), std::string::npos);

    // A right click on the board opens the menu.
    QWidget* surface = chat.board->childAt(20, 20);
    ASSERT_NE(surface, nullptr);
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(chat.ChatMenu->isVisible());
    chat.ChatMenu->hide();

    chat.Showtimestamps1->trigger();
    EXPECT_FALSE(chat.Showtimestamps1->isChecked());
    EXPECT_EQ(chat.BuildDocument().find(time), std::string::npos);
    EXPECT_EQ(boardText(chat).find(time), std::string::npos);

    chat.Selectall1->trigger();
    chat.Copy1->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("stamp me")));

    platform::DialogScript script;
    const QString file = client.folder.file(QStringLiteral("saved.html"));
    script.file(file);
    chat.SavethischatasHTML1->trigger();
    EXPECT_EQ(client.folder.read(QStringLiteral("saved.html")).toStdString(), chat.BuildDocument());

    chat.Viewchatlogs1->trigger();
    EXPECT_EQ(client.calls.back(), "archive bob");
}

// A selection on the board is copied by the keys the menu shows, not only by the menu.
TEST_F(ChatWindowTest, CopyKeysCopyTheBoardsSelection)
{
    TChat& chat = openBob();
    client.receive({"SENDIM s3 bob:" + Head + "copy me please"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 2; }));
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    testsupport::expectCopyKeysCopyTheBoard(chat, "copy me");
}

// A link far wider than the board breaks between its characters on screen; copied, it is the
// link as sent, in one piece, and a line that ends at a blank still ends the copied line.
TEST_F(ChatWindowTest, CopyingALinkWiderThanTheBoardGivesItBackWhole)
{
    TChat& chat = openBob();
    std::string url = "https://example.com/files/";
    for (int i = 0; url.size() < 205; ++i)
        url += char('a' + i % 26);
    ASSERT_EQ(url.size(), 205u);
    client.receive({"SENDIM s3 bob:" + Head + url});
    client.receive({"SENDIM s3 bob:" + Head + "two words"});
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() == 3; }));
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    chat.Selectall1->trigger();
    chat.Copy1->trigger();
    const std::string copied = platform::ToUtf8(QApplication::clipboard()->text());
    EXPECT_NE(copied.find(url), std::string::npos) << copied;
    EXPECT_NE(copied.find("two words"), std::string::npos) << copied;
}

TEST_F(ChatWindowTest, ThePartnersCachedAvatarShowsAtOnceAndAgainWhenADownloadEnds)
{
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 180, 60));
    QDir().mkpath(client.folder.file(QStringLiteral("cache/Avatars")));
    ASSERT_TRUE(picture.save(client.folder.file(QStringLiteral("cache/Avatars/bob.jpg")), "JPG"));
    TChat& chat = openBob();
    EXPECT_EQ(chat.Avatar->picture().size(), QSize(TChat::AvatarSize, TChat::AvatarSize));
    EXPECT_NEAR(chat.Avatar->picture().pixelColor(50, 50).green(), 180, 12);
    EXPECT_TRUE(chat.AvatarStatus->isHidden());

    picture.fill(QColor(200, 30, 30));
    client.chats.ShowPartnerAvatar("BOB", picture);
    EXPECT_NEAR(chat.Avatar->picture().pixelColor(50, 50).red(), 200, 12);
    // Someone without an open conversation changes nothing.
    client.chats.ShowPartnerAvatar("carol", QImage(10, 10, QImage::Format_RGB32));
    EXPECT_EQ(client.chats.chats().size(), 1u);
}

// A sender named with bidirectional controls, or at great length: the window's title and
// header show the name without the controls and cut, so nothing after it is turned round; the
// conversation stays the sender's.
TEST_F(ChatWindowTest, ASendersNameIsShownWithoutBidiControlsAndCut)
{
    struct Case {
        std::string sender;
        std::string shown;
    };
    const Case cases[] = {
        {"\u202Eevil.exe", "evil.exe"},
        {"a\u2066b\u200Fc", "abc"},
        {std::string(100000, 'x'), std::string(platform::MaxShownNameChars, 'x') + "\u2026"},
    };
    for (const Case& c : cases) {
        client.receive({"SENDIM s3 " + c.sender + ":" + Head + "hi"});
        TChat* chat = client.waitChat(c.sender);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->windowTitle().toStdString(), c.shown);
        EXPECT_EQ(chat->destination->caption().toStdString(), c.shown);
        EXPECT_EQ(chat->Partner, c.sender);
    }
}

// Opening a window is a good part of a turn's work: the read that opened one ends after that
// line, and the lines behind it are handled on a later turn, every one of them, in order.
TEST_F(ChatWindowTest, AReadThatOpensAWindowEndsAfterThatLine)
{
    struct OnShow : QObject {
        ChatClient& client;
        std::vector<std::size_t> openAtShow;
        std::vector<std::size_t> openTheTurnAfter;
        explicit OnShow(ChatClient& c) : client(c) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && dynamic_cast<TChat*>(watched)) {
                openAtShow.push_back(client.chats.chats().size());
                QTimer::singleShot(0, this, [this] { openTheTurnAfter.push_back(client.chats.chats().size()); });
            }
            return false;
        }
    } onShow(client);
    qApp->installEventFilter(&onShow);
    // The read budget is counted on a clock that stands still: only the opened windows end a
    // read, however slow the machine.
    platform::ManualClock still;
    client.main.protocol().setClock(&still);
    // One write: the lines arrive together and one read could take them all. Hostile: a
    // partner name no contact has, and a line that is no command at all between them.
    server.sendNow("SENDIM s3 dave:" + Head + "one\r\nSENDIM s4 erin:" + Head + "two\r\nNOSUCH x\r\n" +
                   "SENDIM s5 dave:" + Head + "three\r\nSENDIM s6 frank:" + Head + "four\r\n");
    ASSERT_TRUE(waitUntil([&] { return onShow.openTheTurnAfter.size() == 3; }));
    qApp->removeEventFilter(&onShow);
    EXPECT_EQ(onShow.openAtShow, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(onShow.openTheTurnAfter, onShow.openAtShow) << "no window opened in the read that opened one";
    for (const auto& [partner, text] : {std::pair{"dave", "one"}, {"erin", "two"}, {"dave", "three"}, {"frank", "four"}}) {
        TChat* chat = client.waitChat(partner);
        ASSERT_NE(chat, nullptr) << partner;
        EXPECT_TRUE(waitUntil([&] { return boardText(*chat).find(text) != std::string::npos; })) << partner << " " << text;
    }
    const std::string dave = boardText(*client.chats.FindChatWindow("dave"));
    EXPECT_LT(dave.find("one"), dave.find("three"));
}
