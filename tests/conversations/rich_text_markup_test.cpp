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
    QTextCursor cursor(&box);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontFamilies({face});
    format.setFontPointSize(size);
    format.setForeground(color);
    cursor.insertText(text, format);
}

const QColor kBlue(0, 64, 128); // 8404992 as the library writes it: $00804000

TEST(RichTextToMarkup, OneFontIsOneSegmentAndTheBoxIsCleared)
{
    QTextDocument box;
    type(box, QStringLiteral("Hello there"), QStringLiteral("Verdana"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;10;$00804000}Hello there");
    EXPECT_TRUE(box.isEmpty());
}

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

TEST(RichTextToMarkup, CharactersAreWindowsAnsi)
{
    QTextDocument box;
    type(box, QStringLiteral("\u20ac\u00e9\u0107") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("!"),
         QStringLiteral("Verdana"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<Verdana;10;$00804000}\x80\xe9?" "?!");
}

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

TEST(RichTextToMarkup, FaceCannotBreakTheHead)
{
    QTextDocument box;
    type(box, QStringLiteral("x"), QStringLiteral("Odd;Face}{<"), 10, kBlue);
    std::string markup;
    ASSERT_TRUE(RichTextToMarkup(box, markup));
    EXPECT_EQ(markup, "{<OddFace<;10;$00804000}x");
}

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
