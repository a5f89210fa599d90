// The conversation window in the default theme and in the plain look, and as a conference with
// its member list and dialogs: where its parts sit at its default and smallest sizes, and (with
// QUORVALE_FORM_PNG_DIR set to a folder) pictures of them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "chat_client.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bar_32.h"
#include "platform/window.h"
#include "support/form_png.h"

using chattest::ChatClient;
using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

// Every control of the window that is shown lies inside it, and the named ones do not overlap.
void expectTidy(TChat& chat)
{
    // The window's rectangle is in its own coordinates, with its origin at 0,0, so each control's
    // box below is mapped into that same frame before it is compared.
    const QRect window = chat.rect();
    // Only one of emobtnon and EmoBtn is checked: the one that is visible at the moment, with
    // EmoBtn taken when emobtnon is hidden.
    for (QWidget* w : {static_cast<QWidget*>(chat.board), static_cast<QWidget*>(chat.write),
                       static_cast<QWidget*>(chat.SendBtn_over), static_cast<QWidget*>(chat.FontBox),
                       static_cast<QWidget*>(chat.FontColor), static_cast<QWidget*>(chat.emobtnon->isVisible() ? chat.emobtnon : chat.EmoBtn),
                       static_cast<QWidget*>(chat.destination)}) {
        // mapTo turns the control's top-left corner, given in its parent's frame, into the
        // window's frame. The size stays the same, so r is where the control sits in the window.
        const QRect r(w->mapTo(&chat, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(r)) << w->objectName().toStdString();
    }
    // The same mapping as above, kept as a lambda so the overlap checks read as pairs of boxes.
    const auto box = [&](QWidget* w) { return QRect(w->mapTo(&chat, QPoint(0, 0)), w->size()); };
    EXPECT_FALSE(box(chat.board).intersects(box(chat.write)));
    EXPECT_FALSE(box(chat.board).intersects(box(chat.FontBox)));
    EXPECT_FALSE(box(chat.write).intersects(box(chat.SendBtn_over)));
    // The avatar panel is only held clear of the board while it is shown.
    if (chat.AvatarPanelFrame->isVisible()) {
        EXPECT_FALSE(box(chat.board).intersects(box(chat.AvatarPanelFrame)));
    }
}

} // namespace

TEST(ChatLook, APrivateConversationInTheDefaultTheme)
{
    FakeImServer server;
    ChatClient client(&server);
    TChat& chat = client.openChat("bob");
    chat.move(60, 40);
    // A brace-enclosed prefix that goes before the text of each incoming message line in this
    // test.
    const std::string head = "{<Verdana;10;$00804000}";
    // A message, a status line with its text, then a NOTIFY. The checks below expect them to end
    // as "bob is writing a message" in ChatStatus and "Out for lunch" in StatusLabel.
    client.receive({"SENDIM s3 bob:" + head + "Hi! Did you get the photos? :)", "QSTATUS s4 bob 1:Out for lunch",
                    "NOTIFY s5 bob:1"});
    // receive only writes to the connection and the client handles the lines later. The test
    // therefore waits for the status caption to fill before it checks anything.
    ASSERT_TRUE(waitUntil([&] { return !chat.ChatStatus->caption().isEmpty(); }));
    chat.AddMessage("alice", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">Yes, they are great, thanks</font>", 0);
    chat.AddNotice("bob has invited you to voice chat", "");
    chat.AddSmallNotice("carol has joined the conference");
    chattest::type(chat, QStringLiteral("See you tonight"));

    EXPECT_TRUE(chat.themed());
    // A window opened through openChat comes up at the default size, and the bottom strip then
    // spans the full width along the bottom edge.
    EXPECT_EQ(chat.size(), QSize(TChat::DefaultWidth, TChat::DefaultHeight));
    EXPECT_FALSE(chat.DesktopBottom->isHidden());
    EXPECT_EQ(chat.DesktopBottom->geometry(), QRect(0, chat.height() - TChat::BottomHeight, chat.width(), TChat::BottomHeight));
    EXPECT_FALSE(chat.DesktopBottom->picture().isNull()) << "the theme's bottom picture";
    EXPECT_FALSE(chat.EmoBtn->picture().isNull());
    EXPECT_EQ(chat.ChatStatus->caption().toStdString(), "bob is writing a message");
    EXPECT_EQ(chat.StatusLabel->caption().toStdString(), "Out for lunch");
    expectTidy(chat);
    testsupport::saveFormPng(chat, "chat_default.png");

    // The first click opens the emoticon panel. The second click closes it again, so the resize
    // that follows is checked with the panel shut.
    chat.emobtnonClick();
    EXPECT_TRUE(chat.EmoticonsPanel->isVisible());
    // The panel's bottom edge sits ActionBarHeight below the top of the controls panel.
    EXPECT_EQ(chat.EmoticonsPanel->y() + chat.EmoticonsPanel->height(), TChat::ActionBarHeight + chat.ControlsPanel->y());
    testsupport::saveFormPng(chat, "chat_emoticons.png");
    chat.emobtnonClick();

    // At the smallest size every control must still fit inside the window without overlapping the
    // others.
    chat.resize(TChat::MinWidth, TChat::MinHeight);
    expectTidy(chat);
    testsupport::saveFormPng(chat, "chat_small.png");
}

TEST(ChatLook, ThePlainLookHasTheSystemFrameAndNoPictures)
{
    FakeImServer server;
    ChatClient client(&server);
    // The look is switched off before the window is opened, so the window is built in the plain
    // look from the start.
    client.main.settings().themed = false;
    TChat& chat = client.openChat("bob");
    EXPECT_FALSE(chat.themed());
    // The plain look keeps the system frame, so the window is not frameless and has no shape mask.
    EXPECT_FALSE(chat.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(chat.DesktopBottom->isHidden());
    EXPECT_TRUE(chat.CloseWin->isHidden());
    EXPECT_TRUE(chat.mask().isEmpty());
    chat.AddMessage("bob", "hello", 1);
    expectTidy(chat);
    testsupport::saveFormPng(chat, "chat_plain.png");
}

TEST(ChatLook, AConferenceWithItsMemberListAndItsDialogs)
{
    FakeImServer server;
    ChatClient client(&server);
    // The five contacts in Friends fill the invitation dialog's list, and the dialog's first row
    // is selected further down.
    core::TContactGroup* friends = client.main.contactGroups().AddGroup("Friends");
    for (const char* user : {"bob", "carol", "dave", "erin", "frank"})
        friends->AddContact(user);
    TChat& chat = client.openChat("bob");
    chat.move(60, 40);
    const std::string head = "{<Verdana;10;$00804000}";
    // INITCONF turns bob's window into conference conf1, and the NOTIFY and SENDIM lines tagged
    // #conf1 belong to it. Once these lines are handled, the wait below expects four members.
    client.receive({"INITCONF s3 bob:conf1", "NOTIFY s4 #conf1 bob:23", "NOTIFY s4 #conf1 bob:21 carol",
                    "NOTIFY s5 #conf1 carol:23",
                    "SENDIM s6 #conf1 carol:" + head + "Hello both! What is the plan for Saturday?",
                    "SENDIM s7 #conf1 bob:" + head + "Hiking, if the weather holds :)", "NOTIFY s8 #conf1 dave:23"});
    ASSERT_TRUE(waitUntil([&] { return chat.Members.count() == 4; }));
    chat.AddMessage("alice", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">Count me in</font>", 0);
    chattest::type(chat, QStringLiteral("I'll bring sandwiches"));

    // The visible member list holds the same four entries as Members.
    EXPECT_EQ(chat.ConfChatters->count(), 4);
    EXPECT_TRUE(chat.COnference->isVisible());
    const auto box = [&](QWidget* w) { return QRect(w->mapTo(&chat, QPoint(0, 0)), w->size()); };
    // The member panel lies beside the board and holds both the list and the member count, and
    // these two do not overlap each other.
    EXPECT_FALSE(box(chat.board).intersects(box(chat.ChatterPanel)));
    EXPECT_TRUE(box(chat.ChatterPanel).contains(box(chat.ConfChatters)));
    EXPECT_TRUE(box(chat.ChatterPanel).contains(box(chat.ChatterCount)));
    EXPECT_FALSE(box(chat.ConfChatters).intersects(box(chat.ChatterCount)));
    EXPECT_FALSE(box(chat.destination).intersects(box(chat.COnference)));
    expectTidy(chat);
    testsupport::saveFormPng(chat, "conference.png");
    // The member panel must also stay clear of the board at the smallest size.
    chat.resize(TChat::MinWidth, TChat::MinHeight);
    expectTidy(chat);
    EXPECT_FALSE(box(chat.board).intersects(box(chat.ChatterPanel)));
    testsupport::saveFormPng(chat, "conference_small.png");

    // A click on the conference button opens the invitation dialog, which the conferences object
    // finds by the window it belongs to.
    QTest::mouseClick(chat.COnference, Qt::LeftButton);
    conversations::TConfInvitation* dialog = client.conferences.FindConfInvitation(chat);
    ASSERT_NE(dialog, nullptr);
    dialog->move(100, 100);
    // A row is selected so the saved picture shows a chosen contact.
    dialog->AvailableContacts->setCurrentRow(0);
    testsupport::saveFormPng(*dialog, "conference_invite.png");

    // An invitation from erin to conf4, followed by the member list of conf4. The card for conf4
    // shows these members in its chatters label.
    client.receive({"INVF s9 erin:conf4", "CONFCHATTERS s10 1 conf4:erin frank grace"});
    ASSERT_TRUE(waitUntil([&] {
        conversations::TInvitationCard* card = client.conferences.FindInvitationCard("conf4");
        return card && !card->chatters->text().isEmpty();
    }));
    conversations::TInvitationCard& card = *client.conferences.FindInvitationCard("conf4");
    for (QWidget* w : card.findChildren<QWidget*>())
        EXPECT_TRUE(card.rect().contains(w->geometry())) << w->objectName().toStdString();
    testsupport::saveFormPng(card, "conference_card.png");
}

// A word wider than the board (pasted hashes, a long link, a row of one letter) breaks between
// its characters: the board never scrolls sideways and keeps every character of the message.
TEST(ChatLook, ALongWordWrapsOnTheBoardInsteadOfScrollingSideways)
{
    const std::string letters(150, 'w');
    std::string digits;
    // The digits repeat 0 to 9, so the 150 characters are "0123456789" fifteen times.
    for (int i = 0; i < 150; ++i)
        digits += char('0' + i % 10);
    const std::string link = "http://example.com/" + std::string(140, 'a');
    // At 20000 characters this word is far wider than the board at any size.
    const std::string hostile(20000, 'W');
    struct Case {
        const char* name;
        std::string text;
        std::string word;
    };
    const Case cases[] = {
        {"one word", letters, letters},
        {"between blanks", "look at " + digits + " please", digits},
        {"a link", link, link},
        {"a flood of one letter", hostile, hostile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImServer server;
        ChatClient client(&server);
        TChat& chat = client.openChat("bob");
        client.receive({"SENDIM s3 bob:{<Verdana;10;$00000000}" + c.text});
        ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() >= 2; }));
        // Each case is checked at both the default and the smallest size.
        for (const QSize size : {QSize(TChat::DefaultWidth, TChat::DefaultHeight), QSize(TChat::MinWidth, TChat::MinHeight)}) {
            chat.resize(size);
            // The board is first allowed to show, then laid out again, so that DocumentWidth
            // matches the size just set.
            ASSERT_TRUE(testsupport::waitBoardShown(chat));
            chat.board->Layout();
            // The document is never wider than the area it is painted in, so there is no sideways
            // scrollbar and no sideways offset.
            EXPECT_LE(chat.board->DocumentWidth(), chat.board->PaintPanel()->width());
            EXPECT_FALSE(chat.board->HScrollBar()->isVisible());
            EXPECT_EQ(chat.board->HScrollPos(), 0);
        }
        // Pictures are saved only for the short cases, which leaves out the 20000-letter flood.
        if (c.text.size() < 1000) {
            chat.resize(TChat::DefaultWidth, TChat::DefaultHeight);
            ASSERT_TRUE(testsupport::waitBoardShown(chat));
            // The file name's digit is the case's index: &c - cases gives 0 to 2 here, for example
            // "chat_long_word_1.png" for the digits case.
            testsupport::saveFormPng(chat, (std::string("chat_long_word_") + char('0' + (&c - cases)) + ".png").c_str());
        }
        // The shown text may break the word into lines. Removing every CR and LF joins the pieces
        // again, so find succeeds only if every character of the word is still shown, in order.
        const std::string shown = testsupport::boardText(chat);
        std::string joined;
        for (char ch : shown)
            if (ch != '\r' && ch != '\n')
                joined += ch;
        EXPECT_NE(joined.find(c.word), std::string::npos);
    }
}

// At the smallest size, in both looks, a long partner name and its status line stay clear of
// the buttons beside them and show whole words, ending in an ellipsis where they are cut.
TEST(ChatLook, TheHeaderStaysClearOfItsButtonsAtTheSmallestSize)
{
    {
        // A short name is shown whole.
        FakeImServer server;
        ChatClient client(&server);
        TChat& chat = client.openChat("bob");
        chat.resize(TChat::MinWidth, TChat::MinHeight);
        // Events are processed so the labels can fit their text to the new width before it is
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(chat.destination->shownText().toStdString(), "bob");
    }
    const std::string name = "maximilian.vandenberghe-longname";
    // Four runs, covering themed and plain looks, each with a private window and a conference.
    for (const bool themed : {true, false}) {
        for (const bool conference : {false, true}) {
            SCOPED_TRACE(std::string(themed ? "themed" : "plain") + (conference ? " conference" : " private"));
            FakeImServer server;
            ChatClient client(&server);
            client.main.settings().themed = themed;
            TChat& chat = client.openChat(name);
            // A conference waits for its button to show. A private window is sent a NOTIFY so that
            // ChatStatus has text to fit.
            if (conference) {
                client.receive({"INITCONF s3 " + name + ":conf1"});
                ASSERT_TRUE(waitUntil([&] { return chat.COnference->isVisible(); }));
            }
            if (!conference) {
                client.receive({"NOTIFY s5 " + name + ":1"});
                ASSERT_TRUE(waitUntil([&] { return !chat.ChatStatus->caption().isEmpty(); }));
            }
            chat.resize(TChat::MinWidth, TChat::MinHeight);
            QCoreApplication::processEvents();
            const auto box = [&](QWidget* w) { return QRect(w->mapTo(&chat, QPoint(0, 0)), w->size()); };
            for (platform::Label* label : {chat.destination, chat.ChatStatus}) {
                // Cut with an ellipsis, never in the middle of a letter.
                const QFontMetrics metrics(label->font());
                // Only labels whose full caption is wider than the label must be cut.
                if (metrics.horizontalAdvance(label->caption()) > label->width()) {
                    // U+2026 is the horizontal ellipsis, which marks where the text was cut.
                    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026))) << label->shownText().toStdString();
                    EXPECT_LE(metrics.horizontalAdvance(label->shownText()), label->width());
                    // More than 8 characters must remain, so a cut label still shows part of the
                    // name and not the ellipsis alone.
                    EXPECT_GT(label->shownText().size(), 8);
                }
                // Every visible picture in the action bar is checked against the label, except
                // ChatHeader.
                for (QWidget* button : chat.ActionBar->findChildren<platform::Image*>()) {
                    if (button == chat.ChatHeader || !button->isVisible())
                        continue;
                    EXPECT_FALSE(box(label).intersects(box(button)))
                        << label->objectName().toStdString() << " under " << button->objectName().toStdString();
                }
                // The label also stays wholly inside the window.
                EXPECT_TRUE(chat.rect().contains(box(label))) << label->objectName().toStdString();
            }
            testsupport::saveFormPng(chat, (std::string("chat_header_") + (themed ? "themed" : "plain") +
                                            (conference ? "_conference" : "_private") + ".png")
                                               .c_str());
        }
    }
}

// The font list drops down wide enough for every name the system has, none cut short: in the
// first window and in the next one, which is given the width measured for the first.
TEST(ChatLook, TheFontListShowsWholeNames)
{
    FakeImServer server;
    ChatClient client(&server);
    // Both windows live in one client, so carol's window is opened after bob's has measured the
    // font list.
    for (const char* partner : {"bob", "carol"}) {
        SCOPED_TRACE(partner);
        TChat& chat = client.openChat(partner);
        chat.resize(TChat::MinWidth, TChat::MinHeight);
        ASSERT_GT(chat.FontBox->count(), 0);
        QString longest;
        // The list's font is measured because the popup draws its item names in that font.
        const QFontMetrics metrics(chat.FontBox->view()->font());
        // The longest name is chosen by its width in pixels, not by its number of characters.
        for (int i = 0; i < chat.FontBox->count(); ++i)
            if (metrics.horizontalAdvance(chat.FontBox->itemText(i)) > metrics.horizontalAdvance(longest))
                longest = chat.FontBox->itemText(i);
        // This check needs at least one name wider than the closed box. Without one, the popup's
        // width would show nothing.
        ASSERT_GT(metrics.horizontalAdvance(longest), chat.FontBox->width()) << "a name wider than the box";
        chat.FontBox->setCurrentIndex(chat.FontBox->findText(longest));
        chat.FontBox->showPopup();
        QAbstractItemView* list = chat.FontBox->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        const QRect item = list->visualRect(list->currentIndex());
        // The popup must leave at least 8 pixels beyond the widest name, and its item rectangle
        // must fit the whole name.
        EXPECT_GE(list->viewport()->width(), metrics.horizontalAdvance(longest) + 8);
        EXPECT_GE(item.width(), metrics.horizontalAdvance(longest));
        // However wide the names are, the popup stays within the screen's work area.
        EXPECT_LE(list->window()->width(), platform::WorkArea(&chat).width());
        testsupport::savePng(list->window()->grab().toImage(), "chat_font_list.png");
        chat.FontBox->hidePopup();
    }
}
