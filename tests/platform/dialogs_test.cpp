/*
 * Tests the dialog helpers in a run with nobody at the screen. A DialogScript queues answers for
 * yes/no, input and file questions and records every box asked; without a script, modal questions
 * are cancelled at once. Further tests cover the non-modal yes/no box with its later callback and
 * the error reporter, which caps how many error boxes are open. They also check plain-text display
 * and word-joiner handling of box texts, filter conversion, input box width and the keyed
 * MessageBoxes queue. Real boxes are found with openBoxes and destroyed with closeAllBoxes between
 * cases, so each check sees only its own boxes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/message_boxes.h"
#include "platform/text_box.h"
#include "support/wait.h"
#include "support/form_png.h"
#include "support/open_boxes.h"

using platform::DialogKind;
using platform::DialogScript;

namespace {

using testsupport::openBoxes;

// Sending the posted DeferredDelete events at once destroys boxes whose closing scheduled their
// deletion, so the next openBoxes call no longer lists them.
void closeAllBoxes()
{
    for (QMessageBox* box : openBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(DialogScript, AnswersModalQuestionsInOrderAndRecordsThem)
{
    DialogScript script;
    // The calls below use up the answers in this order: yes, no, the text alice, a cancel for
    // InputBox, and the file path.
    script.yes().no().input("alice").cancel().file("/tmp/a.jpg");

    EXPECT_TRUE(platform::MessageDlgYesNo("Delete?"));
    EXPECT_FALSE(platform::MessageDlgYesNo("Really?", nullptr, "Title"));
    std::string value = "start";
    EXPECT_TRUE(platform::InputQuery("Block Contact", "Enter the ID of the person:", value));
    EXPECT_EQ(value, "alice");
    // A cancelled InputBox returns its initial text unchanged.
    EXPECT_EQ(platform::InputBox("T", "P", "initial"), "initial"); // cancelled: the initial text
    QString file = "old.jpg";
    EXPECT_TRUE(platform::OpenFileBox("Open", "JPEG Image File (*.jpg)|*.jpg", file));
    EXPECT_EQ(file, "/tmp/a.jpg");

    ASSERT_EQ(script.asked().size(), 5u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::YesNo);
    EXPECT_EQ(script.asked()[1].title, "Title");
    EXPECT_EQ(script.asked()[2].kind, DialogKind::Input);
    EXPECT_EQ(script.asked()[2].title, "Block Contact");
    EXPECT_EQ(script.asked()[2].text, "Enter the ID of the person:");
    // Each record keeps the value the caller passed in before the scripted answer replaced it:
    // start, initial, and old.jpg for the file box.
    EXPECT_EQ(script.asked()[2].value, "start");
    EXPECT_EQ(script.asked()[3].value, "initial");
    EXPECT_EQ(script.asked()[4].kind, DialogKind::OpenFile);
    EXPECT_EQ(script.asked()[4].fileName, "old.jpg");
    // unexpected counts questions asked with no answer queued, and pending counts queued answers
    // never used; both being zero means the script and the calls matched one to one.
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(script.pending(), 0);
    // Scripted questions never create real boxes.
    EXPECT_TRUE(openBoxes().empty());
}

TEST(DialogScript, AFileBoxWithNoFileNamedStartsInTheHomeFolder)
{
    DialogScript script;
    script.cancel().cancel();
    QString none;
    EXPECT_FALSE(platform::OpenFileBox("Send a file to bob", QString(), none));
    EXPECT_FALSE(platform::SaveFileBox("Save this chat as HTML", QString(), none));
    EXPECT_TRUE(none.isEmpty());
    ASSERT_EQ(script.asked().size(), 2u);
    // An empty file name is recorded as the home folder, the folder the box starts in.
    EXPECT_EQ(script.asked()[0].fileName, QDir::homePath());
    EXPECT_EQ(script.asked()[1].fileName, QDir::homePath());
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(script.pending(), 0);
    EXPECT_TRUE(openBoxes().empty());
}

TEST(DialogScript, MessagesTakeNoAnswerAndMissingAnswersAreCancelAndCounted)
{
    DialogScript script;
    script.input("kept for the input box");
    // ShowMessage is recorded but uses up no queued answer, so the input answer is still first in
    // line for InputQuery.
    platform::ShowMessage("bob is already being blocked");
    std::string value;
    EXPECT_TRUE(platform::InputQuery("t", "p", value));
    EXPECT_EQ(value, "kept for the input box");

    // With the queue empty, the yes/no box and the save box are both cancelled: each returns
    // false, file stays keep, and each adds one to unexpected.
    EXPECT_FALSE(platform::MessageDlgYesNo("nothing queued"));
    QString file = "keep";
    EXPECT_FALSE(platform::SaveFileBox("Save", "", file));
    EXPECT_EQ(file, "keep");
    EXPECT_EQ(script.unexpected(), 2);
    ASSERT_EQ(script.asked().size(), 4u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::Message);
    EXPECT_EQ(script.asked()[0].text, "bob is already being blocked");
}

TEST(DialogScript, NestedScriptsRestoreTheOuterOne)
{
    DialogScript outer;
    outer.yes();
    {
        // While the inner script lives it takes the answers and the records; the outer one gets
        // nothing until inner is destroyed, then answers with its own queued yes.
        DialogScript inner;
        inner.no();
        EXPECT_FALSE(platform::MessageDlgYesNo("inner"));
        EXPECT_EQ(outer.asked().size(), 0u);
    }
    EXPECT_TRUE(platform::MessageDlgYesNo("outer"));
    EXPECT_EQ(outer.asked().size(), 1u);
}

TEST(Dialogs, ModalQuestionWithoutScriptIsCancelledHeadless)
{
    // Nobody could press a button here: the box must not wait.
    std::string value = "x";
    // Cancelling leaves value as it was and makes the yes/no question return false.
    EXPECT_FALSE(platform::InputQuery("t", "p", value));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(platform::MessageDlgYesNo("q"));
}

TEST(Dialogs, AskYesNoAnswersLaterThroughTheCallback)
{
    DialogScript script;
    script.yes();
    std::optional<bool> answer;
    // AskYesNo returns at once, and the scripted answer reaches the callback only later, here
    // while waitUntil waits.
    platform::AskYesNo("bob has invited you to voice chat. Do you accept?", [&](bool yes) { answer = yes; });
    // The handler that asked has returned before the answer arrives.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    ASSERT_EQ(script.asked().size(), 1u);
    // The record marks this question as non-modal, unlike the blocking questions above.
    EXPECT_FALSE(script.asked()[0].modal);
}

TEST(Dialogs, AskYesNoCallbackIsDroppedWhenItsContextIsGone)
{
    DialogScript script;
    script.yes();
    bool called = false;
    auto context = std::make_unique<QWidget>();
    // The context ties the callback to that widget: the widget is destroyed before the answer is
    // delivered, so the callback never runs. The two event passes give any queued delivery a
    // chance to run first.
    platform::AskYesNo("q", [&](bool) { called = true; }, context.get());
    context.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(Dialogs, RealNonModalQuestionAnswersWhenAButtonIsClicked)
{
    struct Case {
        QMessageBox::StandardButton button;
        bool expected;
    };
    // With no script the box is a real non-modal one; clicking Yes must answer true and clicking
    // No false.
    for (const Case& c : {Case{QMessageBox::Yes, true}, Case{QMessageBox::No, false}}) {
        std::optional<bool> answer;
        platform::AskYesNo("Are you sure?", [&](bool yes) { answer = yes; }, nullptr, "Quorvale");
        const auto boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(boxes[0]->isModal());
        EXPECT_EQ(boxes[0]->text(), "Are you sure?");
        EXPECT_FALSE(answer.has_value());
        boxes[0]->button(c.button)->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
        // Closing the box between cases keeps the next case's box the only one open.
        closeAllBoxes();
    }
}

// Texts in boxes often hold a name or a refusal a server or peer sent: markup in them is
// shown as written, so a picture or heading it asks for is never shown, whatever box says it.
TEST(Dialogs, BoxesShowMarkupAsText)
{
    // Each text carries markup that would change how a rich-text box looks: headings, images, huge
    // sizes, links, tables and an entity.
    const std::string texts[] = {
        "Could not join channel <h1>Big</h1><img src=\"/usr/share/pixmaps/debian-logo.png\">",
        "<img width=30000 height=30000> has invited you to voice chat. Do you accept?",
        "<b>bob</b> could not be invited to conference",
        "<a href=\"file:///etc/passwd\">click</a> &amp; <table><tr><td>x</td></tr></table>",
    };
    using Show = std::function<void(const std::string&)>;
    // Every way of showing a box, including the error reporter, is checked against every text.
    const std::pair<const char*, Show> kinds[] = {
        {"ShowMessageLater", [](const std::string& t) { platform::ShowMessageLater(t); }},
        {"ShowMessageThen", [](const std::string& t) { platform::ShowMessageThen(t, [] {}, nullptr); }},
        {"AskYesNo", [](const std::string& t) { platform::AskYesNo(t, [](bool) {}, nullptr, "Quorvale"); }},
        {"the error box",
         [](const std::string& t) {
             platform::InstallErrorBoxReporter();
             platform::ReportError(t);
         }},
    };
    for (const auto& [kind, show] : kinds) {
        for (const std::string& text : texts) {
            show(text);
            ASSERT_TRUE(testsupport::waitUntil([] { return !openBoxes().empty(); })) << kind;
            QMessageBox* box = openBoxes().front();
            // Plain text format, together with BoxPlainText giving back the original, shows the
            // markup reached the box as characters and not as rendering.
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << kind << ": " << text;
            EXPECT_EQ(platform::BoxPlainText(box->text()), text) << kind;
            // A box that shows the text as text stays the size of a box.
            EXPECT_LT(box->sizeHint().width(), 2000) << kind << ": " << text;
            EXPECT_LT(box->sizeHint().height(), 1000) << kind << ": " << text;
            closeAllBoxes();
        }
    }
    // Removing the reporter keeps later tests from getting error boxes for the errors they report.
    platform::SetErrorReporter(nullptr);
}

TEST(Dialogs, ErrorBoxReporterShowsNonModalBoxesUpToALimit)
{
    platform::InstallErrorBoxReporter();
    // Three errors more than MaxErrorBoxes are thrown, and only MaxErrorBoxes boxes appear; if the
    // limit were 5, eight throws would leave five boxes.
    for (int i = 0; i < platform::MaxErrorBoxes + 3; ++i)
        platform::guarded([] { throw platform::Exception("Unable to write to /x/Config.ini"); });
    const auto boxes = openBoxes();
    EXPECT_EQ(static_cast<int>(boxes.size()), platform::MaxErrorBoxes);
    EXPECT_EQ(platform::OpenErrorBoxes(), platform::MaxErrorBoxes);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(platform::BoxPlainText(boxes[0]->text()), "Unable to write to /x/Config.ini");
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
    EXPECT_FALSE(boxes[0]->isModal());
    closeAllBoxes();
    // Closing the boxes brings the reporter's count back to zero, so the limit counts boxes open
    // now, not every error ever reported.
    EXPECT_EQ(platform::OpenErrorBoxes(), 0);

    // With a script the error is recorded, not shown.
    {
        DialogScript script;
        // EConvertError goes the same way; with a script active it is recorded as an Error
        // question and no box is shown.
        platform::guarded([] { throw platform::EConvertError("'x' is not a valid integer value"); });
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::Error);
        EXPECT_EQ(script.asked()[0].text, "'x' is not a valid integer value");
        EXPECT_TRUE(openBoxes().empty());
    }
    platform::SetErrorReporter(nullptr);
}

TEST(Dialogs, ErrorFromAnotherThreadIsShownOnTheInterfaceThread)
{
    platform::InstallErrorBoxReporter();
    DialogScript script;
    // The worker has reported and been joined, yet nothing is recorded yet: the report is passed
    // on to the interface thread and recorded only when that thread's events run.
    std::thread worker([] { platform::ReportError("from a worker"); });
    worker.join();
    EXPECT_TRUE(script.asked().empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !script.asked().empty(); }));
    EXPECT_EQ(script.asked()[0].text, "from a worker");
    platform::SetErrorReporter(nullptr);
}

TEST(Dialogs, FilterPairsBecomeQtFilters)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"JPEG Image File (*.jpg)|*.jpg", "JPEG Image File (*.jpg)"},
        {"Pictures|*.jpg;*.jpeg|All files|*.*", "Pictures (*.jpg *.jpeg);;All files (*.*)"},
        {"Images (*.png *.xpm)", "Images (*.png *.xpm)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::QtFilter(c.in), QString(c.out)) << c.in;
}

// The input boxes of the program, shown: each wide enough for its whole title in a bold title
// bar beside the frame's buttons and for its prompt, and answered by typing and Enter.
TEST(InputBox, IsWideEnoughForItsTitleAndPrompt)
{
    struct Case {
        const char* title;
        const char* prompt;
    } cases[] = {{"Create new contact group...", "Enter the name of the group:"},
                 {"Rename this group...", ""},
                 {"Add new irc channel...", "Channel:"},
                 {"Block Contact", "Enter the ID of the person:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::unique_ptr<QInputDialog> box = platform::MakeInputBox(c.title, c.prompt, "");
        box->show();
        QFont bold = box->font();
        bold.setBold(true);
        // The title width in bold, plus three 24-pixel frame buttons and 16 pixels of margin, is
        // the least width allowed; a 200-pixel title needs a box at least 288 wide.
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(QString::fromLatin1(c.title)) + 3 * 24 + 16);
        EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(QString::fromLatin1(c.prompt)) + 16);
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Typing and then pressing Enter in the line edit must accept the dialog with exactly the
        // typed text.
        QTest::keyClicks(edit, QStringLiteral("Family"));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(box->result(), QDialog::Accepted);
        EXPECT_EQ(box->textValue(), "Family");
        // Only the box whose title starts with Create is saved as a picture.
        if (std::string(c.title).rfind("Create", 0) == 0)
            testsupport::saveFormPng(*box, "input_box.png");
    }
}

// Boxes keyed by what they tell: one on screen per key, the newest text in place; at most
// MaxOpen on screen and MaxWaiting waiting (newest kept), the next coming when one closes.
TEST(MessageBoxes, AreOnePerKeyAndBoundedInAll)
{
    platform::MessageBoxes boxes;
    const auto onScreen = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox*>(w) && w->isVisible();
        return count;
    };
    // Visible boxes are counted first, so boxes open from elsewhere do not skew the counts.
    const int before = onScreen();
    // Three rounds over ten keys: a key already on screen or waiting gets its text replaced rather
    // than a second box.
    for (int round = 0; round < 3; ++round)
        for (int key = 0; key < 10; ++key)
            boxes.show("key" + std::to_string(key), "text " + std::to_string(key) + " round " + std::to_string(round));
    EXPECT_EQ(boxes.openCount(), platform::MessageBoxes::MaxOpen);
    EXPECT_EQ(boxes.waitingCount(), platform::MessageBoxes::MaxWaiting);
    EXPECT_EQ(onScreen() - before, static_cast<int>(platform::MessageBoxes::MaxOpen));
    EXPECT_EQ(boxes.openText("key0"), "text 0 round 2");
    // key9 is not on screen, so its open text is empty.
    EXPECT_EQ(boxes.openText("key9"), "");
    // A box closed: the oldest of the newest waiting comes, with its newest text.
    QMessageBox* first = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == "text 0 round 2")
            first = box;
    ASSERT_NE(first, nullptr);
    first->close();
    // Closing key0's box frees a place, and key6, the next waiting key, comes with its round 2
    // text.
    ASSERT_TRUE(testsupport::waitUntil([&] { return boxes.openText("key6") == "text 6 round 2"; }));
    EXPECT_EQ(boxes.openText("key0"), "");
    EXPECT_EQ(boxes.openCount(), platform::MessageBoxes::MaxOpen);
    EXPECT_EQ(boxes.waitingCount(), platform::MessageBoxes::MaxWaiting - 1);
    // A waiting box whose window has gone is not shown.
    {
        QWidget owner;
        // A box whose owner widget is destroyed at the end of the block joins the queue, raising
        // the waiting count back to MaxWaiting.
        boxes.show("owned", "for a window that goes", &owner);
        EXPECT_EQ(boxes.waitingCount(), platform::MessageBoxes::MaxWaiting);
    }
    const auto closeBox = [](const QString& text) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
                box->close();
    };
    // Closing four boxes lets the waiting keys and key9 come in turn; the owned entry never shows
    // because its owner is gone, so the queue empties with three boxes on screen.
    for (int key : {1, 2, 3, 6})
        closeBox(QStringLiteral("text %1 round 2").arg(key));
    ASSERT_TRUE(testsupport::waitUntil([&] { return boxes.waitingCount() == 0 && boxes.openText("key9") == "text 9 round 2"; }));
    EXPECT_EQ(boxes.openCount(), 3u);
    EXPECT_EQ(onScreen() - before, 3);
    EXPECT_EQ(boxes.openText("owned"), "");
}

// A word with a "/" in it (a path, an address) is held together with word joiners at the
// places a line could break inside it; other words, and the text as the program and the
// clipboard know it, are left as they are.
TEST(Dialogs, WordsWithASlashAreKeptWholeOnTheirLine)
{
    // J is the word joiner, U+2060, which forbids a line break where it stands.
    const QString J(QChar(0x2060));
    const struct {
        const char* text;
        QString shown;
    } cases[] = {
        {"the folder /nonexistent/folder does not exist",
         "the folder /" + J + "nonexistent" + J + "/" + J + "folder does not exist"},
        {"see https://x.example/a-b now",
         "see https" + J + ":" + J + "/" + J + "/" + J + "x" + J + "." + J + "example" + J + "/" + J + "a" + J + "-" + J + "b now"},
        {"well-known words stay", "well-known words stay"},
        {"C:\\dir/x", "C" + J + ":" + J + "\\" + J + "dir" + J + "/" + J + "x"},
        {"/\u6587\u4ef6/e\u0301", "/" + J + "\u6587" + J + "\u4ef6" + J + "/" + J + "e\u0301"},
        {"  /  ", "  /  "},
        {"", ""},
        {"<b>bob</b>", "<" + J + "b" + J + ">" + J + "bob" + J + "<" + J + "/" + J + "b" + J + ">"},
    };
    // A joiner goes between every two characters of a word that contains a slash, and never inside
    // a character with its combining accent (e plus U+0301). Words without a slash are left as
    // they are, and so is a slash standing alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::BoxShownText(c.text), c.shown);
        // BoxPlainText removes exactly the joiners and gives back the original text in every case.
        EXPECT_EQ(platform::BoxPlainText(c.shown), c.text);
    }
}

// A failure is a box with the warning icon; Ctrl+C on it copies the text without joiners.
TEST(Dialogs, AWarningHasTheWarningIconAndCopiesItsTextAsGiven)
{
    const std::string text = "Could not write to /nonexistent/folder/e.txt: the folder /nonexistent/folder does not exist";
    platform::ShowWarningLater(text);
    const auto boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);
    QApplication::clipboard()->clear();
    // Ctrl+C copies the text as the caller gave it, with no joiners in it.
    QTest::keyClick(boxes[0], Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, QString::fromStdString(text));
    EXPECT_FALSE(copied.contains(QChar(0x2060)));
    closeAllBoxes();

    DialogScript script;
    // Under a script both warnings are recorded as Warning questions, the one from
    // ShowWarningLater marked non-modal; warnings take no answer, so unexpected stays zero.
    platform::ShowWarning(text);
    platform::ShowWarningLater(text);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::Warning);
    EXPECT_EQ(script.asked()[0].text, text);
    EXPECT_EQ(script.asked()[1].kind, DialogKind::Warning);
    EXPECT_FALSE(script.asked()[1].modal);
    EXPECT_EQ(script.unexpected(), 0);
}
