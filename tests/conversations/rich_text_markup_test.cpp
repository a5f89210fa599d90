/*
 * Checks RichTextToMarkup, which turns the writing box's QTextDocument into markup and clears the
 * box when it succeeds. type() appends text with an explicit character format, as the font
 * controls would. The tests check one segment per font change, escaped angle brackets and CRLF
 * line ends, UTF-8 for every character, and the fallback colour for unformatted text. They also
 * check that a face cannot break the head and that refused texts leave the box untouched.
 */
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "conversations/format/message_formatter.h"
#include "conversations/format/rich_text_markup.h"

namespace conversations {
namespace {

// Types text into the box at its end in the given font, as the writing box does after the
// font controls have set the selection font.
void type(QTextDocument& box, const QString& text, const QString& face, int size, const QColor& color)
{
    // The cursor moves to End, so each call appends after earlier runs. The format set here is
    // what the conversion reads back per run.
    QTextCursor cursor(&box);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontFamilies({face});
    format.setFontPointSize(size);
    format.setForeground(color);
    cursor.insertText(text, format);
}

const QColor kBlue(0, 64, 128); // 8404992 as the library writes it: $00804000

// Success clears the box, which is checked after the markup.
TEST(RichTextToMarkup, OneFontIsOneSegmentAndTheBoxIsCleared)
{
    QTextDocument box;
    type(box, QStringLiteral("Hello there"), QStringLiteral("Verdana"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;10;$00804000}Hello there");
    EXPECT_TRUE(box.isEmpty());
}

// "ab" and "cd" share a font and merge. A change in size, face or colour opens a head.
// QColor(0x12, 0x34, 0x56) is written "$00563412", with the blue byte first.
TEST(RichTextToMarkup, EachFontChangeOpensASegment)
{
    QTextDocument box;
    type(box, QStringLiteral("ab"), QStringLiteral("Arial"), 12, Qt::red);
    type(box, QStringLiteral("cd"), QStringLiteral("Arial"), 12, Qt::red);
    type(box, QStringLiteral("ef"), QStringLiteral("Arial"), 14, Qt::red);
    type(box, QStringLiteral("g"), QStringLiteral("Tahoma"), 14, Qt::red);
    type(box, QStringLiteral("h"), QStringLiteral("Tahoma"), 14, QColor(0x12, 0x34, 0x56));
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Arial;12;clRed}abcd{<Arial;14;clRed}ef{<Tahoma;14;clRed}g{<Tahoma;14;$00563412}h");
}

// A typed "\n" becomes "\r\n". The options leave startFont unset, yet the head alone sets the font
// tag.
TEST(RichTextToMarkup, AngleBracketsAreEscapedAndLinesEndInCrLf)
{
    QTextDocument box;
    type(box, QStringLiteral("<b>bold</b>\nsecond"), QStringLiteral("Verdana"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;10;$00804000}&lt;b&gt;bold&lt;/b&gt;\r\nsecond");
    // Shown as typed, not as bold.
    MessageFormatOptions options;
    options.allowEmoticons = false;
    options.highlightUrl = false;
    EXPECT_EQ(FormatMessageHtml(options, markup),
              "<font color=\"#004080\" face=\"Verdana\" size=\"2\">&lt;b&gt;bold&lt;/b&gt;\r\nsecond</font>");
}

// Each case is typed in the same font, so only the text after the head differs. A character built
// with fromUcs4 must come out as one four-byte sequence.
TEST(RichTextToMarkup, EveryCharacterTravelsAsUtf8)
{
    struct Case {
        QString typed;
        std::string text;
    };
    const Case cases[] = {
        {QStringLiteral("\u20ac\u00e9\u0107") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("!"),
         "\xe2\x82\xac\xc3\xa9\xc4\x87\xf0\x9f\x98\x80!"},
        {QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1, "
                           "\xe4\xbd\xa0\xe5\xa5\xbd, \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, \xf0\x9f\x98\x80"),
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1, "
         "\xe4\xbd\xa0\xe5\xa5\xbd, \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, \xf0\x9f\x98\x80"},
        // A combining mark stays with its letter; a flag of two regional indicators stays whole.
        {QString::fromUtf8("e\xcc\x81 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"), "e\xcc\x81 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"},
        // Hostile: markup characters in other scripts are only text; angle brackets are escaped.
        {QString::fromUtf8("\xef\xbc\x9c" "b\xef\xbc\x9e<\xd0\xb1>"), "\xef\xbc\x9c" "b\xef\xbc\x9e&lt;\xd0\xb1&gt;"},
    };
    for (const Case& c : cases) {
        QTextDocument box;
        type(box, c.typed, QStringLiteral("Verdana"), 10, kBlue);
        std::string markup;
        ASSERT_TRUE(RichTextToMarkup(box, markup));
        EXPECT_EQ(markup, "{<Verdana;10;$00804000}" + c.text) << c.text;
    }
}

// Text with no foreground of its own gets clWindowText, unless a colour is passed as the third
// argument. The first call cleared the box, so the text is inserted again.
TEST(RichTextToMarkup, TextWithoutColourHasTheBoxColour)
{
    QTextDocument box;
    box.setDefaultFont(QFont(QStringLiteral("Verdana"), 11));
    QTextCursor(&box).insertText(QStringLiteral("plain"));
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;11;clWindowText}plain");

    QTextCursor(&box).insertText(QStringLiteral("plain"));
    ASSERT_TRUE(RichTextToMarkup(box, markup, 8404992));
    EXPECT_EQ(markup, "{<Verdana;11;$00804000}plain");
}

// ";", "{" and "}" are removed from the face, leaving "OddFace<". The head still ends at its own
// "}".
TEST(RichTextToMarkup, FaceCannotBreakTheHead)
{
    QTextDocument box;
    type(box, QStringLiteral("x"), QStringLiteral("Odd;Face}{<"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<OddFace<;10;$00804000}x");
}

// An empty box, a single blank, a text starting with a newline, and a lone newline are refused.
// Each clears markup to empty and leaves the box as it was.
TEST(RichTextToMarkup, RefusedTextsLeaveTheBox)
{
    for (const QString& text : {QString(), QStringLiteral(" "), QStringLiteral("\nlater"), QStringLiteral("\n")}) {
        QTextDocument box;
        if (!text.isEmpty())
            type(box, text, QStringLiteral("Verdana"), 10, kBlue);
        std::string markup = "old";
        EXPECT_FALSE(RichTextToMarkup(box, markup)) << text.toStdString();
        EXPECT_TRUE(markup.empty());
        EXPECT_EQ(box.toPlainText(), text);
    }
    // Two blanks are text.
    QTextDocument box;
    type(box, QStringLiteral("  "), QStringLiteral("Verdana"), 10, kBlue);
    std::string markup;
    EXPECT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;10;$00804000}  ");
}

} // namespace
} // namespace conversations
