// Writing in a conversation window as a user does, against a scripted server: where the caret
// is when the window becomes active and where keys typed on the board go, the typing notices
// around what is and is not sent, the font the tools show being the font that is sent, names
// "Chat with..." accepts, what the board shows of what did not go out, messages too long for
// the partner, lines the server sends with no sender, and the tool tips of the buttons.
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolTip>

#include "chat_client.h"
#include "conversations/chat/new_chat_frm.h"
#include "conversations/emoticons/emoticon_button.h"
#include "conversations/emoticons/emoticon_panel.h"
#include "core/protocol/chat_protocol.h"
#include "platform/colors.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/image.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/panel.h"
#include "support/form_png.h"
#include "support/image_ink.h"
#include "support/type_text.h"

using chattest::ChatClient;
using chattest::pressEnter;
using chattest::type;
using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

// Makes window the active window, as a click on its title or Alt+Tab does.
void activate(QWidget& window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
}

class ChatWriting : public ::testing::Test {
protected:
    TChat& openBob()
    {
        client.main.MakeChat("bob");
        TChat* chat = client.chats.FindChatWindow("bob");
        EXPECT_NE(chat, nullptr);
        client.waitSent(1);
        client.mark();
        // The pause that ends typing does not come by itself in these tests.
        chat->WritingTimer->setInterval(60 * 60 * 1000);
        return *chat;
    }
    // The lines sent since the client's mark, once count have come and a round trip through
    // the server has shown that no more came.
    Lines sentSinceMark(std::size_t count)
    {
        client.sentSinceMark(count);
        client.sentSoFar();
        return client.sentSinceMark();
    }

    FakeImServer server;
    ChatClient client{&server};
};

} // namespace

TEST_F(ChatWriting, ActivatingAWindowPutsTheCaretInTheBoxAndKeysOnTheBoardGoThere)
{
    activate(client.main);
    // A message opens a window while the user is elsewhere: it takes nothing from them.
    client.receive({"SENDIM s3 bob:" + Head + "are you there?"});
    TChat* chat = client.waitChat("bob");
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->transcript().records().size() == 2; }));
    activate(client.main);

    // The user comes to the window and answers at once.
    activate(*chat);
    EXPECT_EQ(QApplication::focusWidget(), chat->write);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("yes"));
    EXPECT_EQ(chat->write->toPlainText().toStdString(), "yes");

    struct Case {
        const char* name;
        QWidget* focus;  // what has the focus when the user leaves the window
        QWidget* caret;  // where it is when the user comes back
    };
    QWidget* boardChild = chat->board->findChildren<QWidget*>().isEmpty() ? chat->board
                                                                          : chat->board->findChildren<QWidget*>().first();
    const Case cases[] = {
        {"the board", chat->board, chat->write},
        {"a part of the board", boardChild, chat->write},
        {"the send button", chat->SendBtn_over, chat->write},
        {"the font box", chat->FontBox, chat->FontBox},
    };
    for (const Case& c : cases) {
        c.focus->setFocusPolicy(c.focus->focusPolicy() == Qt::NoFocus ? Qt::ClickFocus : c.focus->focusPolicy());
        c.focus->setFocus(Qt::MouseFocusReason);
        activate(client.main);
        activate(*chat);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == c.caret || c.caret->isAncestorOf(focus)) << c.name << " " << (focus ? focus->objectName().toStdString() + " " + focus->metaObject()->className() : "none");
    }

    // Keys typed while the board has the focus are written in the box; commands stay with the
    // board, and so does a flood of them.
    chat->board->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" sure"));
    EXPECT_EQ(chat->write->toPlainText().toStdString(), "yes sure");
    EXPECT_EQ(QApplication::focusWidget(), chat->write);
    chat->board->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(chat->write->toPlainText().toStdString(), "yes sure");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(chat->write->toPlainText().toStdString(), "yes sur");
}

// "Writing" (NOTIFY 1) is always followed by its end (NOTIFY 0) when nothing is sent; an empty
// box sends neither, whether Enter or the send button is pressed.
TEST_F(ChatWriting, AWritingNoticeIsEndedWhenNothingIsSent)
{
    TChat& chat = openBob();
    // A text longer than the partner's session takes in one line (with blanks, so the box can
    // lay it out).
    const QString tooLong = QString(QStringLiteral("abcdefg ")).repeated(static_cast<int>(core::TChatProtocol::MaxLineLength / 8 + 1));
    struct Case {
        const char* name;
        std::function<void()> act;
        Lines expected;
    };
    const Case cases[] = {
        // Nothing to send: nothing is sent, as with the send button.
        {"Enter on an empty box", [&] { pressEnter(chat); }, {}},
        {"Enter on one blank", [&] { type(chat, QStringLiteral(" ")); pressEnter(chat); },
         {"NOTIFY s2 bob:1", "NOTIFY s2 bob:0"}},
        {"Enter on two blanks", [&] { type(chat, QStringLiteral("  ")); pressEnter(chat); },
         {"NOTIFY s2 bob:1", "NOTIFY s2 bob:0"}},
        {"Enter on blank lines",
         [&] {
             type(chat, QStringLiteral(" "));
             pressEnter(chat, Qt::ShiftModifier);
             pressEnter(chat);
         },
         {"NOTIFY s2 bob:1", "NOTIFY s2 bob:0"}},
        {"the send button on an empty box", [&] { QTest::mouseClick(chat.SendBtn_over, Qt::LeftButton); }, {}},
        {"the send button on blanks",
         [&] {
             type(chat, QStringLiteral("  "));
             QTest::mouseClick(chat.SendBtn_over, Qt::LeftButton);
         },
         {"NOTIFY s2 bob:1", "NOTIFY s2 bob:0"}},
        {"a message", [&] { type(chat, QStringLiteral("hi")); pressEnter(chat); },
         {"NOTIFY s2 bob:1", "SENDIM s2 bob:" + Head + "hi", "NOTIFY s2 bob:0"}},
        {"a pasted message too long for the partner",
         [&] {
             QApplication::clipboard()->setText(tooLong);
             QTest::keyClick(chat.write, Qt::Key_V, Qt::ControlModifier);
             pressEnter(chat);
         },
         {"NOTIFY s2 bob:1", "NOTIFY s2 bob:0"}},
    };
    for (const Case& c : cases) {
        chat.write->clear();
        client.mark();
        c.act();
        EXPECT_EQ(sentSinceMark(c.expected.size()), c.expected) << c.name;
        EXPECT_FALSE(chat.Typing) << c.name;
    }
}

// A message the partner's session could not take is refused here, with a notice: the text
// stays in the box and the board shows no message.
TEST_F(ChatWriting, AMessageTooLongForThePartnerIsRefusedWithANotice)
{
    TChat& chat = openBob();
    const std::size_t room = core::TChatProtocol::MaxLineLength - 1024;
    struct Case {
        std::size_t bytes;
        bool sent;
    };
    for (const Case c : {Case{1000, true}, Case{room - 4096, true}, Case{core::TChatProtocol::MaxLineLength + 8, false}}) {
        QString text(QStringLiteral("0123456 ").repeated(static_cast<int>(c.bytes / 8)));
        chat.write->setPlainText(text);
        const std::size_t records = chat.transcript().records().size();
        client.mark();
        QTest::mouseClick(chat.SendBtn_over, Qt::LeftButton);
        const Lines lines = sentSinceMark(c.sent ? 3 : 2);
        const bool sendim = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SENDIM", 0) == 0; });
        EXPECT_EQ(sendim, c.sent) << c.bytes;
        // One record more (two for the first: the last line comes with it).
        ASSERT_EQ(chat.transcript().records().size(), records == 0 ? 2 : records + 1) << c.bytes;
        const auto& added = chat.transcript().records()[chat.transcript().records().size() - 2];
        if (c.sent) {
            EXPECT_EQ(added.Templated, 1) << c.bytes;
            EXPECT_TRUE(chat.write->toPlainText().isEmpty()) << c.bytes;
        } else {
            EXPECT_EQ(added.Templated, 0) << c.bytes;
            EXPECT_NE(added.Text.find("too long"), std::string::npos) << added.Text.substr(0, 200);
            EXPECT_EQ(chat.write->toPlainText().size(), text.size()) << "the text stays to be cut and sent";
            if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR"))
                chat.grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/chat_too_long.png");
        }
    }
}

// The partner reads a message in one line that names the sender, as the server reads it in one
// naming the partner: a message that would fit only without the names is refused here, since
// it would close a connection on the way. With a long name the difference is plain.
TEST_F(ChatWriting, AMessageLeavesRoomInTheLineForBothNames)
{
    const std::string partner = "bob" + std::string(2000, 'b');
    client.main.MakeChat(partner);
    TChat* chat = client.chats.FindChatWindow(partner);
    ASSERT_NE(chat, nullptr);
    chat->WritingTimer->setInterval(60 * 60 * 1000);
    const std::size_t max = core::TChatProtocol::MaxLineLength;
    const std::size_t names = partner.size() + client.main.UserId.size();
    struct Case {
        const char* what;
        std::size_t markup; // bytes of the message as sent (its font head and its text)
        bool sent;
    };
    const Case cases[] = {
        {"room for both names and the line's own words", max - names - 256, true},
        {"room for the line only without the names", max - names / 2, false},
    };
    for (const Case& c : cases) {
        // Words of eight bytes, so that the box can lay the text out.
        std::string text;
        while (text.size() + Head.size() + 8 <= c.markup)
            text += "0123456 ";
        text += std::string(c.markup - Head.size() - text.size(), 'z');
        chat->write->setPlainText(QString::fromStdString(text));
        client.mark();
        QTest::mouseClick(chat->SendBtn_over, Qt::LeftButton);
        const Lines lines = sentSinceMark(c.sent ? 3 : 2);
        const auto sendim = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SENDIM", 0) == 0; });
        EXPECT_EQ(sendim != lines.end(), c.sent) << c.what;
        if (sendim != lines.end()) {
            EXPECT_EQ(*sendim, "SENDIM s2 " + partner + ":" + Head + text) << c.what;
            // The line the partner reads names the sender instead, and fits its session.
            EXPECT_LE(sendim->size() - partner.size() + client.main.UserId.size() + 2, max) << c.what;
        } else {
            EXPECT_EQ(chat->write->toPlainText().toStdString(), text) << c.what << ": the text stays";
        }
    }
}

// What the tools show is what is sent, however the box was emptied and whatever was put in it.
TEST_F(ChatWriting, TheFontTheToolsShowIsTheFontThatIsSent)
{
    TChat& chat = openBob();
    chat.show();
    activate(chat);
    // The user types a font name into the font box: the focus stays there until Enter.
    chat.FontBox->setFocus(Qt::MouseFocusReason);
    chat.FontBox->lineEdit()->selectAll();
    for (const QChar c : QStringLiteral("Liberation Serif")) {
        QTest::keyClicks(chat.FontBox->lineEdit(), QString(c));
        ASSERT_TRUE(chat.FontBox->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == chat.FontBox)
            << "after " << QString(c).toStdString();
    }
    QTest::keyClick(chat.FontBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), chat.write);
    chat.FontSize->lineEdit()->selectAll();
    QTest::keyClicks(chat.FontSize->lineEdit(), QStringLiteral("14"));
    QTest::keyClick(chat.FontSize->lineEdit(), Qt::Key_Return);
    chat.FontColor->setSelected(platform::clRed);
    emit chat.FontColor->colorSelected(platform::clRed);
    const std::string head = "{<Liberation Serif;14;clRed}";

    chat.emobtnonClick();
    ASSERT_FALSE(chat.emoticons()->buttons().empty());
    conversations::EmoticonButton* smile = chat.emoticons()->buttons().front();
    const std::string code = smile->insertText();
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string text;
    };
    const Case cases[] = {
        {"typed", [&] { type(chat, QStringLiteral("one")); }, "one"},
        {"after Backspace emptied the box",
         [&] {
             type(chat, QStringLiteral("x"));
             QTest::keyClick(chat.write, Qt::Key_Backspace);
             type(chat, QStringLiteral("two"));
         },
         "two"},
        {"after Ctrl+A and Delete",
         [&] {
             type(chat, QStringLiteral("abc"));
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(chat.write, Qt::Key_Delete);
             type(chat, QStringLiteral("three"));
         },
         "three"},
        {"after Ctrl+A in the empty box",
         [&] {
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             type(chat, QStringLiteral("six"));
         },
         "six"},
        {"after Ctrl+A and Backspace",
         [&] {
             type(chat, QStringLiteral("abc"));
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(chat.write, Qt::Key_Backspace);
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             type(chat, QStringLiteral("seven"));
         },
         "seven"},
        {"pasted after Ctrl+A in the empty box",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("eight"));
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(chat.write, Qt::Key_V, Qt::ControlModifier);
         },
         "eight"},
        {"typed after an undo emptied the box",
         [&] {
             type(chat, QStringLiteral("x"));
             QTest::keyClick(chat.write, Qt::Key_Z, Qt::ControlModifier);
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             type(chat, QStringLiteral("nine"));
         },
         "nine"},
        {"an undo that brings back deleted text",
         [&] {
             type(chat, QStringLiteral("ten"));
             QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(chat.write, Qt::Key_Delete);
             QTest::keyClick(chat.write, Qt::Key_Z, Qt::ControlModifier);
         },
         "ten"},
        {"an emoticon from the panel into the empty box",
         [&] {
             chat.emobtnonClick();
             QTest::mouseClick(smile, Qt::LeftButton);
         },
         code.substr(0, code.size() - 1)},
        {"an emoticon after text",
         [&] {
             type(chat, QStringLiteral("four "));
             chat.emobtnonClick();
             QTest::mouseClick(smile, Qt::LeftButton);
         },
         "four " + code.substr(0, code.size() - 1)},
        {"a paste holding another page's font and colour",
         [&] {
             auto* mime = new QMimeData;
             mime->setHtml(QStringLiteral("<font face=\"Impact\" size=\"7\" color=\"#00ff00\">five</font>"));
             mime->setText(QStringLiteral("five"));
             QApplication::clipboard()->setMimeData(mime);
             QTest::keyClick(chat.write, Qt::Key_V, Qt::ControlModifier);
         },
         "five"},
    };
    for (const Case& c : cases) {
        client.mark();
        c.write();
        pressEnter(chat);
        const Lines lines = sentSinceMark(2);
        const auto sendim = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SENDIM", 0) == 0; });
        ASSERT_NE(sendim, lines.end()) << c.name;
        // An emoticon code ends in a blank, which is trimmed with the line's end.
        std::string sent = *sendim;
        while (!sent.empty() && sent.back() == ' ')
            sent.pop_back();
        EXPECT_EQ(sent, "SENDIM s2 bob:" + head + c.text) << c.name;
    }
}

// A second foundry's DejaVu Sans, as fonts of one family from two packages are: a copy of the
// font that names another vendor. The font database then lists the family once per foundry,
// each with the foundry in brackets.
class SecondFoundry {
public:
    SecondFoundry()
    {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray font = file.readAll();
        const auto be = [&](int at, int bytes) {
            quint32 v = 0;
            for (int i = 0; i < bytes; ++i)
                v = v << 8 | quint8(font.at(at + i));
            return v;
        };
        const int tables = int(be(4, 2));
        for (int i = 0; i < tables; ++i) {
            const int record = 12 + 16 * i;
            if (font.mid(record, 4) == "OS/2")
                font.replace(int(be(record + 8, 4)) + 58, 4, "QVTS"); // the vendor of the OS/2 table
        }
        m_id = QFontDatabase::addApplicationFontFromData(font);
    }
    ~SecondFoundry()
    {
        if (m_id >= 0)
            QFontDatabase::removeApplicationFont(m_id);
    }
    SecondFoundry(const SecondFoundry&) = delete;
    SecondFoundry& operator=(const SecondFoundry&) = delete;
    bool installed() const { return m_id >= 0; }

private:
    int m_id = -1;
};

// The first message line sent since the client's mark (empty when none).
std::string sentMessage(ChatClient& client)
{
    client.sentSinceMark(1);
    client.sentSoFar();
    for (const std::string& line : client.sentSinceMark())
        if (line.rfind("SENDIM", 0) == 0)
            return line;
    return {};
}

TEST_F(ChatWriting, TheFontListNamesEachFamilyOnceByItsPlainNameAndTheWireNeverATaggedOne)
{
    SecondFoundry foundry;
    ASSERT_TRUE(foundry.installed());
    const QStringList tagged = QFontDatabase::families().filter(QStringLiteral("DejaVu Sans ["));
    ASSERT_GE(tagged.size(), 2) << "the database names the family once per foundry";

    TChat& chat = openBob();
    chat.show();
    activate(chat);
    QStringList listed;
    for (int i = 0; i < chat.FontBox->count(); ++i)
        listed.append(chat.FontBox->itemText(i));
    QSet<QString> seen;
    for (const QString& family : listed) {
        EXPECT_FALSE(family.contains(QLatin1String(" ["))) << family.toStdString();
        EXPECT_FALSE(seen.contains(family.toCaseFolded())) << "twice: " << family.toStdString();
        seen.insert(family.toCaseFolded());
    }
    // Every family of the database is there by its plain name.
    for (QString family : QFontDatabase::families()) {
        family = family.left(family.indexOf(QLatin1String(" [")));
        EXPECT_TRUE(listed.contains(family)) << family.toStdString();
    }
    EXPECT_EQ(listed.count(QStringLiteral("DejaVu Sans")), 1);

    // A tagged name typed into the box is sent by its plain name.
    chat.FontBox->setFocus(Qt::MouseFocusReason);
    chat.FontBox->lineEdit()->selectAll();
    QTest::keyClicks(chat.FontBox->lineEdit(), tagged.front());
    QTest::keyClick(chat.FontBox->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(chat.FontBox->currentText(), QStringLiteral("DejaVu Sans"));
    client.mark();
    type(chat, QStringLiteral("tagged"));
    pressEnter(chat);
    EXPECT_EQ(sentMessage(client), "SENDIM s2 bob:{<DejaVu Sans;10;$00804000}tagged");
}

// A face the machine does not have is shown as the face drawn in its place, and the messages
// keep asking for the face chosen, through every edit of the box and a visit to the font box.
TEST_F(ChatWriting, AFaceThatIsNotInstalledShowsTheFaceDrawnAndIsSentAsChosen)
{
    struct Case {
        const char* face;
        const char* partner;
    };
    const Case cases[] = {{"Verdana", "bob"}, {"Quorvale Missing Face", "carol"}, {"Liberation Sans", "dave"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const QString face = QString::fromLatin1(c.face);
        const bool installed = QFontDatabase::families().contains(face);
        client.main.settings().chatFont.face = c.face;
        TChat& chat = client.openChat(c.partner);
        client.sentSoFar();
        chat.WritingTimer->setInterval(60 * 60 * 1000);
        chat.show();
        activate(chat);
        // What the box shows is the family its text is drawn in, one the list offers.
        const QString drawn = QFontInfo(chat.write->font()).family();
        EXPECT_EQ(chat.FontBox->currentText(), drawn);
        EXPECT_GE(chat.FontBox->findText(drawn), 0);
        if (installed) {
            EXPECT_EQ(drawn, face);
            EXPECT_TRUE(chat.FontBox->toolTip().isEmpty());
        } else {
            EXPECT_NE(drawn, face);
            EXPECT_TRUE(chat.FontBox->toolTip().contains(face)) << chat.FontBox->toolTip().toStdString();
        }
        testsupport::saveFormPng(chat, (std::string("chat_font_") + c.partner + ".png").c_str());
        const std::string head = std::string("{<") + c.face + ";10;$00804000}";
        const std::function<void()> edits[] = {
            [&] { type(chat, QStringLiteral("as typed")); },
            [&] {
                QTest::keyClick(chat.write, Qt::Key_A, Qt::ControlModifier);
                type(chat, QStringLiteral("after select all"));
            },
            [&] {
                // Into the font box and out again without choosing anything.
                chat.FontBox->setFocus(Qt::MouseFocusReason);
                chat.write->setFocus(Qt::MouseFocusReason);
                type(chat, QStringLiteral("after the font box"));
            },
        };
        for (const auto& edit : edits) {
            client.mark();
            edit();
            const std::string text = chat.write->toPlainText().toStdString();
            pressEnter(chat);
            EXPECT_EQ(sentMessage(client), "SENDIM s2 " + std::string(c.partner) + ":" + head + text);
        }
    }
}

// "Chat with..." opens a conversation only with a name that can be one, and says in a line
// beside the box why a name is refused.
TEST_F(ChatWriting, ChatWithRefusesNamesNoUserCanHave)
{
    conversations::TNewChatFrm dialog([&](const std::string& name) { client.main.MakeChat(name, 0); });
    struct Case {
        QString typed;
        const char* opened; // the window opened, or null for none
        const char* reason; // the words of the line beside the box; "" for none
    };
    const QString flood = QStringLiteral(":") + QString(20000, QLatin1Char('w'));
    const Case cases[] = {
        {QStringLiteral("dave"), "dave", ""},
        {QStringLiteral("  erin "), "erin", ""},
        {QStringLiteral("Zoë"), "Zoë", ""},
        {QStringLiteral("x"), nullptr, "at least 2 characters"},
        {QStringLiteral("   "), nullptr, "at least 2 characters"},
        // Characters, not UTF-16 units: one emoji is one character, two are a name.
        {QString::fromUtf8("\xf0\x9f\x98\x80"), nullptr, "at least 2 characters"},
        {QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", ""},
        {QStringLiteral("fr ank"), nullptr, "no blanks"},
        {QStringLiteral("gr:ace"), nullptr, "no colons"},
        {QStringLiteral("#conf1:x"), nullptr, "no colons"},
        {QStringLiteral("he\tidi"), nullptr, "no blanks"},
        {QStringLiteral("iv\x01y"), nullptr, "no control characters"},
        {QStringLiteral("ja\x7fke"), nullptr, "no control characters"},
        {QStringLiteral("ka\u202Etel"), nullptr, "no control characters"},
        {QStringLiteral("li\u2028am"), nullptr, "no control characters"},
        // Markup is refused for its blank and never shown; a pasted flood is refused as fast.
        {QStringLiteral("<img width=30000 height=30000>"), nullptr, "no blanks"},
        {flood, nullptr, "no colons"},
    };
    for (const Case& c : cases) {
        dialog.show();
        // Typed, or pasted (control characters come that way).
        dialog.InputName->setFocus();
        QApplication::clipboard()->setText(c.typed);
        QTest::keyClick(dialog.InputName, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(dialog.InputName->text(), c.typed);
        EXPECT_EQ(dialog.Chat->isEnabled(), c.opened != nullptr) << c.typed.toStdString();
        const QString reason = dialog.Reason->text();
        if (*c.reason)
            EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.typed.left(40).toStdString() << ": " << reason.toStdString();
        else
            EXPECT_TRUE(reason.isEmpty()) << c.typed.toStdString() << ": " << reason.toStdString();
        // The line is plain text on one line that shows whole, and the dialog keeps its size.
        EXPECT_EQ(dialog.Reason->textFormat(), Qt::PlainText);
        EXPECT_LE(dialog.Reason->fontMetrics().horizontalAdvance(reason), dialog.Reason->width()) << reason.toStdString();
        EXPECT_EQ(dialog.width(), conversations::TNewChatFrm::ClientWidth);
        if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR") && c.typed == QStringLiteral("gr:ace"))
            dialog.grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/chat_with_refused.png");
        if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR") && c.typed == QStringLiteral("dave"))
            dialog.grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/chat_with_good.png");
        const std::size_t before = client.chats.chats().size();
        QTest::keyClick(dialog.InputName, Qt::Key_Return);
        QTest::mouseClick(dialog.Chat, Qt::LeftButton);
        if (c.opened) {
            EXPECT_NE(client.chats.FindChatWindow(c.opened), nullptr) << c.typed.toStdString();
            EXPECT_FALSE(dialog.isVisible());
        } else {
            EXPECT_EQ(client.chats.chats().size(), before) << c.typed.left(40).toStdString();
            EXPECT_TRUE(dialog.isVisible()) << c.typed.left(40).toStdString();
            dialog.InputName->clear();
        }
    }
}

// The line beside the box follows the typing, key by key; the prompt above it shows whole.
TEST_F(ChatWriting, ChatWithSaysWhyANameIsRefusedAsItIsTyped)
{
    conversations::TNewChatFrm dialog([&](const std::string& name) { client.main.MakeChat(name, 0); });
    dialog.show();
    EXPECT_TRUE(dialog.Reason->text().isEmpty()) << "nothing typed, nothing to say";
    // The prompt is not cut: its wrapped text fits its label, and the label fits the dialog.
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Enter the user name of the person you want to chat with:"));
    EXPECT_LE(dialog.Label1->heightForWidth(dialog.Label1->width()), dialog.Label1->height());
    EXPECT_LE(dialog.Label1->geometry().bottom(), dialog.InputName->geometry().top());
    EXPECT_LE(dialog.Reason->geometry().bottom(), dialog.Chat->geometry().top());
    EXPECT_LE(dialog.Chat->geometry().bottom(), dialog.height());

    struct Step {
        std::variant<QString, Qt::Key> key;
        const char* reason; // the words of the line; "" for none
    };
    const Step steps[] = {
        {QStringLiteral("f"), "at least 2 characters"},
        {QStringLiteral("r"), ""},
        {QStringLiteral(" "), ""}, // blanks around the name are dropped
        {QStringLiteral("a"), "no blanks"},
        {Qt::Key_Backspace, ""},
        {Qt::Key_Backspace, ""},
        {QStringLiteral(":"), "no colons"},
        {Qt::Key_Backspace, ""},
        {Qt::Key_Backspace, "at least 2 characters"},
        {Qt::Key_Backspace, ""},
    };
    for (const Step& s : steps) {
        if (const QString* text = std::get_if<QString>(&s.key))
            QTest::keyClicks(dialog.InputName, *text);
        else
            QTest::keyClick(dialog.InputName, std::get<Qt::Key>(s.key));
        const std::string typed = dialog.InputName->text().toStdString();
        if (*s.reason)
            EXPECT_TRUE(dialog.Reason->text().contains(QLatin1String(s.reason))) << typed << ": " << dialog.Reason->text().toStdString();
        else
            EXPECT_TRUE(dialog.Reason->text().isEmpty()) << typed << ": " << dialog.Reason->text().toStdString();
        EXPECT_EQ(dialog.Chat->isEnabled(), !*s.reason && !typed.empty()) << typed;
    }
}

// The board shows a message only once it went out: a message the connection refused stays in
// the box with a notice. A message line without a sender opens nothing and asks nothing.
TEST_F(ChatWriting, TheBoardShowsOnlyWhatWasSentAndALineWithoutASenderIsDropped)
{
    // A window under a name the server could not route (opened by a caller that did not check).
    client.main.MakeChat("no body", 0);
    TChat* chat = client.chats.FindChatWindow("no body");
    ASSERT_NE(chat, nullptr);
    chat->WritingTimer->setInterval(60 * 60 * 1000);
    type(*chat, QStringLiteral("hello"));
    pressEnter(*chat);
    ASSERT_EQ(chat->transcript().records().size(), 2u);
    EXPECT_EQ(chat->transcript().records()[0].Templated, 0);
    EXPECT_NE(chat->transcript().records()[0].Text.find("was not sent"), std::string::npos);
    EXPECT_EQ(chat->write->toPlainText().toStdString(), "hello");
    for (const std::string& line : client.sent())
        EXPECT_NE(line.rfind("SENDIM", 0), 0u) << line;

    client.waitSent(1);
    client.sentSoFar();
    client.mark();
    client.receive({"SENDIM s3 :" + Head + "who am I?", "SENDIM s4 :", "SENDIM s5 bob:" + Head + "hi"});
    ASSERT_NE(client.waitChat("bob"), nullptr);
    client.sentSinceMark(1);
    client.sentSoFar();
    EXPECT_EQ(client.chats.chats().size(), 2u);
    EXPECT_EQ(client.chats.FindChatWindow(""), nullptr);
    EXPECT_EQ(client.sentSinceMark(), (Lines{"QSTATUS s5:bob"})) << "nothing is asked about a nameless sender";
    EXPECT_TRUE(client.consoleHas("*** A message without a sender was ignored"));
}

// A user off the contact list who writes from an older client comes in cp1252 bytes: the
// window shows the name as text, and every line to that user names them in the bytes the
// server sent, or the server would not find them.
TEST_F(ChatWriting, AStrangerOnAnOlderClientIsAnsweredInTheBytesTheServerSent)
{
    const std::string cp1252 = "J\xF6rg";
    client.waitSent(1);
    client.sentSoFar();
    client.mark();
    client.receive({"SENDIM s5 " + cp1252 + ":" + Head + "hallo"});
    TChat* chat = client.waitChat("J\xC3\xB6rg");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(client.sentSinceMark(1), (Lines{"QSTATUS s5:" + cp1252}));
    chat->WritingTimer->setInterval(60 * 60 * 1000);
    client.mark();
    type(*chat, QStringLiteral("danke"));
    pressEnter(*chat);
    EXPECT_EQ(client.sentSinceMark(3), (Lines{"NOTIFY s5 " + cp1252 + ":1", "SENDIM s5 " + cp1252 + ":" + Head + "danke",
                                              "NOTIFY s5 " + cp1252 + ":0"}));
}

// Every button of the window tells what it does, under the pointer too (its highlighted
// picture); a conference window offers no voice.
TEST_F(ChatWriting, ButtonsShowTheirToolTipsInEveryStateAndConferencesOfferNoVoice)
{
    TChat& chat = openBob();
    chat.show();
    const std::pair<platform::Image*, platform::Image*> buttons[] = {
        {chat.Minimize, chat.MinimizeOn}, {chat.Maximize, chat.MaximizeOn}, {chat.CloseWin, chat.CloseOn},
        {chat.SendFile, chat.SendFileOn}, {chat.Audio, chat.AudioOn},       {chat.COnference, chat.ConferenceOn},
        {chat.EmoBtn, chat.emobtnon},     {chat.buzzbtn, chat.buzzbtnon},
    };
    for (const auto& [normal, hover] : buttons) {
        const std::string name = normal->objectName().toStdString();
        ASSERT_TRUE(normal->isVisible()) << name;
        EXPECT_FALSE(normal->toolTip().isEmpty()) << name;
        // The pointer comes onto the button: the highlighted picture shows, with the same tip.
        const QPointF at = normal->rect().center();
        QMouseEvent move(QEvent::MouseMove, at, normal->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(normal, &move);
        ASSERT_TRUE(waitUntil([&] { return hover->isVisible(); })) << name;
        EXPECT_EQ(hover->toolTip(), normal->toolTip()) << name;
        QHelpEvent help(QEvent::ToolTip, hover->rect().center(), hover->mapToGlobal(hover->rect().center()));
        QApplication::sendEvent(hover, &help);
        EXPECT_TRUE(QToolTip::isVisible()) << name;
        EXPECT_EQ(QToolTip::text(), normal->toolTip()) << name;
        QToolTip::hideText();
        QTest::mouseMove(chat.board, chat.board->rect().center());
        emit platform::MouseEvents::of(hover)->mouseLeave();
    }

    // The server turns the conversation into a conference (even one named like markup).
    client.receive({"INITCONF s3 bob:<b>conf1</b>"});
    ASSERT_TRUE(waitUntil([&] { return chat.ConferenceFlag == 1; }));
    EXPECT_TRUE(chat.Audio->isHidden());
    EXPECT_TRUE(chat.AudioOn->isHidden());
    EXPECT_TRUE(chat.SendFile->isHidden());
    EXPECT_FALSE(chat.COnference->isHidden());
    EXPECT_FALSE(chat.COnference->toolTip().isEmpty());
    if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR"))
        chat.grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/conference_window.png");
}

// A server that stops reading: what waits to be sent stays bounded, and past the bound the
// session is closed with a console line instead of the client holding ever more.
TEST_F(ChatWriting, AServerThatStopsReadingHasItsConnectionClosedPastTheBound)
{
    TChat& chat = openBob();
    server.stopReading();
    const std::string text(256 * 1024, 'x');
    core::TChatProtocol& protocol = client.main.protocol();
    std::int64_t mostUnsent = 0;
    int sent = 0;
    for (; sent < 400 && client.main.IMclient().Active(); ++sent) {
        protocol.SendIM("bob", text);
        mostUnsent = std::max(mostUnsent, client.main.IMclient().PendingWriteBytes());
        // The socket hands what the system takes before the next message.
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(client.main.IMclient().Active()) << sent << " messages of 256 KiB, " << mostUnsent << " bytes unsent";
    EXPECT_LE(mostUnsent, core::TChatProtocol::MaxUnsentBytes);
    EXPECT_TRUE(client.consoleHas("*** The server has not taken"));
    EXPECT_TRUE(client.consoleHas("connection closed"));
    // The window says what it could not send.
    type(chat, QStringLiteral("still there?"));
    pressEnter(chat);
    EXPECT_EQ(chat.write->toPlainText().toStdString(), "still there?");
}

// Emoji typed in the writing box are drawn in the colour emoji font there, one glyph to a
// sequence, and so are they on the board once sent; the text itself is what was typed.
TEST_F(ChatWriting, EmojiAreDrawnInColourInTheBoxAndOnTheBoard)
{
    TChat& chat = openBob();
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumb, skin tone
    const QString heart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");        // heart, emoji selector
    const QString rainbow = QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88");
    for (const QString& emoji : {thumb, heart, rainbow}) {
        chat.write->clear();
        testsupport::typeText(chat.write, emoji);
        EXPECT_EQ(chat.write->toPlainText(), emoji);
        chat.write->clearFocus();
        const QImage box = chat.write->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int em = int(QFontMetricsF(chat.write->font()).height());
        EXPECT_GT(testsupport::colourfulPixels(box), 20) << emoji.toStdString();
        EXPECT_LE(testsupport::inkWidth(box), std::max(em, 16) * 3 / 2) << emoji.toStdString();
    }
    chat.write->clear();
    const auto boardImage = [&] { return chat.board->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const int warmBefore = testsupport::warmPixels(boardImage());
    testsupport::typeText(chat.write, QStringLiteral("ok ") + heart);
    pressEnter(chat);
    ASSERT_TRUE(waitUntil([&] { return chat.transcript().records().size() >= 1; }));
    EXPECT_TRUE(chat.write->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return testsupport::boardText(chat).find("ok \xE2\x9D\xA4") != std::string::npos; }));
    EXPECT_GT(testsupport::warmPixels(boardImage()), warmBefore + 20);
}
