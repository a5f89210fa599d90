/*
 * Tests the debugger console form, whose log starts with a fixed header in bold. addLine appends
 * text as it stands, so markup shows literally. addConsoleLine colours and styles only its own
 * line. Lines typed into Imessage go through the session given by setSession: they are only logged
 * and cleared while the socket is not active, written with CRLF once connected, and fed to the
 * protocol parser after "@OUTPUT" turns output mode on. The last tests check that the log is
 * bounded in characters and in lines, cuts long lines between characters and drops the oldest
 * lines first.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "core/forms/console_log.h"
#include "core/forms/debug_frm.h"
#include "platform/text.h"
#include "forms_fixture.h"
#include "platform/colors.h"
#include "platform/widgets/panel.h"
#include "support/wait.h"

using core::TDebugFrm;

namespace {

// The exact text the log holds after construction. Its trailing newline leaves an eighth, empty
// block, so the first appended line is block 8 and shows in logText as "\n" plus the line.
const std::string kHeader =
    "Quorvale Messenger BETA version (build 3)\n"
    "The debugger lists all commands sent and received by this client.\n"
    "This information can be useful for Quorvale support staff if \n"
    "you're having problems with this software \n"
    "\n"
    "____________________________________________________\n"
    "\n";

// Sends Return through QTest rather than calling the handler, so the form's own key handling
// decides what happens to the text.
void typeLine(TDebugFrm& form, const QString& text)
{
    form.Imessage->setText(text);
    QTest::keyClick(form.Imessage, Qt::Key_Return);
}

// The format of the character at position pos of the log.
QTextCharFormat formatAt(QTextEdit* edit, int pos)
{
    QTextCursor c(edit->document());
    c.setPosition(pos);
    // Selecting one character forward leaves the cursor after it, and charFormat reports the
    // character before the cursor, so the result is the format at pos rather than pos - 1.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
}

} // namespace

TEST(DebugFrm, ComponentsAndTheBoldHeader)
{
    TDebugFrm form;
    EXPECT_EQ(form.windowTitle(), "Debugger");
    EXPECT_EQ(form.findChild<QTextEdit*>("log"), form.log);
    EXPECT_EQ(form.findChild<QLineEdit*>("Imessage"), form.Imessage);
    EXPECT_TRUE(form.log->isReadOnly());
    EXPECT_EQ(form.log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Output mode is off until "@OUTPUT" is typed.
    EXPECT_FALSE(form.outputMode());
    // Eight header lines: the last one is the second empty line.
    EXPECT_EQ(form.logText(), kHeader);
    EXPECT_EQ(form.log->document()->blockCount(), 8);
    EXPECT_EQ(formatAt(form.log, 0).fontWeight(), QFont::Bold);
    // Position 200 still lies inside the header, so bold covers the whole header and not just its
    // first character.
    EXPECT_EQ(formatAt(form.log, 200).fontWeight(), QFont::Bold);
}

TEST(DebugFrm, LinesAreAppendedPlainAndConsoleLinesStyleOnlyTheirOwnText)
{
    TDebugFrm form;
    // The tags must come back unchanged in logText below, which shows addLine does not read them
    // as rich text.
    form.addLine("<-- QSTATUS 12 bob 1:Busy <b>not markup</b>");
    form.addConsoleLine("*** Looking up host im.example port 5000", 0x008000, true);
    form.addLine("*** Disconnected from server");
    // The flags after the colour are bold, italic and underline, as the checks on the styled block
    // show.
    form.addConsoleLine("italic", 0x0000FF, false, true, true);

    EXPECT_EQ(form.logText(), kHeader + "\n<-- QSTATUS 12 bob 1:Busy <b>not markup</b>\n"
                                        "*** Looking up host im.example port 5000\n"
                                        "*** Disconnected from server\nitalic");
    QTextDocument* doc = form.log->document();
    // The header fills blocks 0 to 7, so the four added lines are blocks 8 to 11.
    const QTextBlock plain = doc->findBlockByNumber(8);
    const QTextBlock green = doc->findBlockByNumber(9);
    const QTextBlock after = doc->findBlockByNumber(10);
    const QTextBlock styled = doc->findBlockByNumber(11);
    EXPECT_EQ(formatAt(form.log, plain.position()).fontWeight(), QFont::Normal);
    EXPECT_EQ(formatAt(form.log, green.position()).fontWeight(), QFont::Bold);
    // A block's length counts its separator, so position + length - 2 is the last visible
    // character: the colour reaches the end of the line.
    EXPECT_EQ(formatAt(form.log, green.position() + green.length() - 2).foreground().color(), QColor(0, 0x80, 0));
    EXPECT_EQ(formatAt(form.log, after.position()).fontWeight(), QFont::Normal);
    // The plain line after a styled one takes neither its bold nor its green, so styling does not
    // leak into later text.
    EXPECT_NE(formatAt(form.log, after.position()).foreground().color(), QColor(0, 0x80, 0));
    const QTextCharFormat s = formatAt(form.log, styled.position());
    EXPECT_TRUE(s.fontItalic());
    EXPECT_TRUE(s.fontUnderline());
    EXPECT_EQ(s.fontWeight(), QFont::Normal);
    EXPECT_EQ(s.foreground().color(), QColor(0xFF, 0, 0)); // TColor 0x0000FF is red
}

TEST(DebugFrm, ALineWithItsLineEndGivesAnEmptyLineAfterIt)
{
    TDebugFrm form;
    // The trailing CRLF becomes a line break of its own, so the next line follows an empty line.
    form.addLine("AUTH 0 alice:abc\r\n");
    form.addLine("next");
    EXPECT_EQ(form.logText(), kHeader + "\nAUTH 0 alice:abc\n\nnext");
}

TEST(DebugFrm, TypedLineWhileNotConnectedIsLoggedAndClearedButNotSent)
{
    formstest::SessionHost host;
    TDebugFrm form;
    // The host's socket is never opened, so a typed line has no connection to go out on.
    form.setSession(&host.protocol, &host.socket);
    typeLine(form, "QSTATUS 1:bob");
    EXPECT_EQ(form.logText(), kHeader + "\n--> QSTATUS 1:bob");
    EXPECT_TRUE(form.Imessage->text().isEmpty());
    EXPECT_EQ(host.socket.writeCount(), 0u);
    // Other keys do nothing.
    form.Imessage->setText("x");
    // Only Return acts; Tab leaves the input as it was.
    form.ImessageKeyDown(Qt::Key_Tab);
    EXPECT_EQ(form.Imessage->text(), "x");
}

TEST(DebugFrm, TypedLineIsSentAsItStandsOnTheConnection)
{
    testsupport::FakeImServer server;
    server.stall();
    formstest::SessionHost host;
    host.connectTo(server);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.socket.Active(); }));
    TDebugFrm form;
    form.setSession(&host.protocol, &host.socket);
    // The double blank and the colon must reach the server untouched: the line is written as it
    // stands, with only CRLF added.
    typeLine(form, "QSTATUS 5 a b:raw text with  two blanks");
    // The write reaches the server asynchronously, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.last().received.empty(); }));
    EXPECT_EQ(server.last().received, "QSTATUS 5 a b:raw text with  two blanks\r\n");
    EXPECT_NE(form.logText().find("\n--> QSTATUS 5 a b:raw text with  two blanks"), std::string::npos);
}

TEST(DebugFrm, OutputModeFeedsTypedLinesToTheParser)
{
    formstest::SessionHost host;
    TDebugFrm form;
    // With console set, the host's debugLog echoes what the parser logs into this form; that is
    // where the "<--" line comes from.
    host.console = &form;
    form.setSession(&host.protocol, &host.socket);
    std::vector<std::string> seen;
    host.protocol.handlers().add("QSTATUS", [&](const core::TQuorvalePacket& p) {
        seen.push_back(p.Session + "|" + p.ParamList.at(0) + "|" + p.ParamList.at(1) + "|" + p.Data);
    });

    // "@OUTPUT" only switches the mode on; the checks below show it is neither logged nor cleared.
    typeLine(form, "@OUTPUT");
    EXPECT_TRUE(form.outputMode());
    EXPECT_EQ(form.Imessage->text(), "@OUTPUT"); // neither logged nor cleared
    EXPECT_EQ(form.logText(), kHeader);

    // Parsed as if received: session 77, parameters "bob" and "1", and the data after the colon.
    typeLine(form, "QSTATUS 77 bob 1:Be Right Back...");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "77|bob|1|Be Right Back...");
    // The parser echoes it as received, then the console marks it as typed.
    EXPECT_EQ(form.logText(), kHeader + "\n<-- QSTATUS 77 bob 1:Be Right Back...\n<-->> QSTATUS 77 bob 1:Be Right Back...");
    EXPECT_EQ(form.Imessage->text(), "QSTATUS 77 bob 1:Be Right Back..."); // kept
    // Parsing the typed line sets the current session, and nothing is written to the socket.
    EXPECT_EQ(host.protocol.currentSession(), "77");
    EXPECT_EQ(host.socket.writeCount(), 0u);

    // The mode stays on for the rest of the run.
    typeLine(form, "QSTATUS 78 carol 0:");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(DebugFrm, InputFollowsTheWidthOfTheLog)
{
    TDebugFrm form;
    form.show();
    // Resized after show so the layout is checked at its final size.
    form.resize(700, 300);
    EXPECT_EQ(form.Imessage->width(), form.log->width());
    EXPECT_EQ(form.log->width(), 700);
    // QRect bottom is top + height - 1, so a height of 300 gives 299: the panel reaches the bottom
    // edge.
    EXPECT_EQ(form.Panel1->geometry().bottom(), 299);
    // The log ends right above Panel1, with no gap or overlap.
    EXPECT_EQ(form.log->geometry().bottom() + 1, form.Panel1->y());
    form.addConsoleLine("*** Connecting to host im.example at port 5000", 0x005E00, true);
    form.addLine("--> CHALLENGE 0:");
    form.addLine("<-- CHALLENGE 0:8a7d6c5b");
    formstest::savePng(form, "debug.png");
}

// A server can send lines of a megabyte: the console shows the start of each and says how much
// it left out, and keeps at most its bound of characters, the newest lines last.
TEST(DebugFrm, TheLogIsBoundedInCharactersAndLongLinesAreCut)
{
    TDebugFrm form;
    // One mebibyte of text behind a four-character prefix.
    const std::string huge = "<-- " + std::string(1024 * 1024, 'x');
    form.addLine(huge);
    const QTextBlock last = form.log->document()->lastBlock();
    EXPECT_EQ(last.text().left(core::ConsoleMaxLineChars), QString::fromStdString(huge.substr(0, core::ConsoleMaxLineChars)));
    // The suffix counts what was left out: huge.size() - ConsoleMaxLineChars, which is 1048576 + 4
    // - ConsoleMaxLineChars.
    EXPECT_EQ(last.text().mid(core::ConsoleMaxLineChars),
              QStringLiteral(" [... %1 more characters]").arg(huge.size() - core::ConsoleMaxLineChars));

    const std::string wide(core::ConsoleMaxLineChars, 'y');
    // Fifty more full-width lines than ConsoleMaxChars can hold, so trimming must happen.
    const int lines = core::ConsoleMaxChars / core::ConsoleMaxLineChars + 50;
    for (int i = 0; i < lines; ++i)
        form.addLine(std::to_string(i) + wide.substr(std::to_string(i).size()));
    QTextDocument* doc = form.log->document();
    EXPECT_LE(doc->characterCount(), core::ConsoleMaxChars);
    // Whole lines are trimmed, so the document may sit up to about two lines below the bound, but
    // no lower.
    EXPECT_GT(doc->characterCount(), core::ConsoleMaxChars - 2 * core::ConsoleMaxLineChars);
    EXPECT_TRUE(doc->lastBlock().text().startsWith(QString::number(lines - 1)));
    EXPECT_EQ(form.logText().find("Quorvale Messenger BETA"), std::string::npos) << "the oldest lines went first";
}

// A long line in any script is cut in characters: an emoji (two UTF-16 units) is never cut in
// half, and what is left out is counted in characters.
TEST(DebugFrm, LongLinesAreCutBetweenCharacters)
{
    // The emoji is one character of two UTF-16 units; the Cyrillic letter is two UTF-8 bytes but
    // one UTF-16 unit.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QString cyrillic = QString::fromUtf8("\xd0\x96");
    struct Case {
        const char* name;
        QString line;
        QString shown;
    };
    const Case cases[] = {
        {"emoji", emoji.repeated(core::ConsoleMaxLineChars + 10),
         emoji.repeated(core::ConsoleMaxLineChars) + QStringLiteral(" [... 10 more characters]")},
        {"odd start", QStringLiteral("a") + emoji.repeated(core::ConsoleMaxLineChars),
         QStringLiteral("a") + emoji.repeated(core::ConsoleMaxLineChars - 1) + QStringLiteral(" [... 1 more characters]")},
        {"two-byte letters", cyrillic.repeated(core::ConsoleMaxLineChars + 3),
         cyrillic.repeated(core::ConsoleMaxLineChars) + QStringLiteral(" [... 3 more characters]")},
        // Emoji that fit in characters but not in UTF-16 units are kept whole, with nothing cut.
        {"fits in characters", emoji.repeated(core::ConsoleMaxLineChars), emoji.repeated(core::ConsoleMaxLineChars)},
    };
    // A fresh form for each case, so the last block holds only that case's line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDebugFrm form;
        // addLine takes bytes, so the line is passed as UTF-8.
        form.addLine(platform::ToUtf8(c.line));
        EXPECT_EQ(form.log->document()->lastBlock().text(), c.shown);
    }
}

TEST(DebugFrm, TheLogKeepsItsNewestLinesUpToItsBound)
{
    TDebugFrm form;
    for (int i = 0; i < core::ConsoleMaxLines + 10; ++i)
        form.addLine(std::to_string(i));
    QTextDocument* doc = form.log->document();
    EXPECT_EQ(doc->blockCount(), core::ConsoleMaxLines);
    EXPECT_EQ(doc->lastBlock().text(), QString::number(core::ConsoleMaxLines + 9));
    EXPECT_EQ(doc->firstBlock().text(), QString::number(10));
    // Nor does it keep the lines added and trimmed as a history of undo steps.
    EXPECT_FALSE(doc->isUndoAvailable());
    EXPECT_EQ(doc->availableUndoSteps(), 0);
}
