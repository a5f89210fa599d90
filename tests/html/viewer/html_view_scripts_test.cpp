// The viewer shows text in every script: each case is parsed by the real parser, drawn on the
// paint panel and compared with Qt's own rich-text browser drawing the same HTML in the same
// font; copying what a mouse drag selects gives the text back exactly. Emoji sequences are
// drawn as one glyph each of the colour emoji font.
//
// Set QUORVALE_SHOTS to a folder to keep each case's pair of images (viewer above, browser
// below) for looking at.

#include <algorithm>
#include <string>
#include <vector>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBrowser>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "html/buff_text.h"
#include "platform/emoji.h"
#include "support/image_ink.h"
#include "viewer_fixture.h"

using namespace html;
using viewtest::Viewer;

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 110;

std::vector<TSection*> paragraphs(const Viewer& t)
{
    std::vector<TSection*> out;
    for (const auto& s : t.View->SectionList())
        if (auto* p = dynamic_cast<TSection*>(s.get()); p && p->Len() > 0)
            out.push_back(p);
    return out;
}

// Loads html into t in DejaVu Sans of 12 points; returns its one paragraph (null when it has
// not exactly one, which fails the test).
TSection* loadParagraph(Viewer& t, const std::string& html)
{
    t.View->SetDefFontName("DejaVu Sans");
    t.View->SetDefFontSize(12);
    t.View->LoadFromString(html);
    const auto paras = paragraphs(t);
    EXPECT_EQ(paras.size(), 1u);
    return paras.size() == 1 ? paras[0] : nullptr;
}

// The font of the paragraph's first run as a browser uses it: shaped wherever the script needs it.
QFont shapedFont(const TSection& s)
{
    QFont font = s.Fonts.Items(0)->QtFont();
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

// Pixels that are not (nearly) the white page.
int ink(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) + qGreen(c) + qBlue(c) < 3 * 255 - 120)
                ++n;
        }
    return n;
}

// Qt's rich-text browser showing the same HTML in the same font, grabbed at the same size.
QImage browserImage(const std::string& html, const QFont& font)
{
    QTextBrowser b;
    b.setFrameShape(QFrame::NoFrame);
    b.setFont(font);
    b.document()->setDefaultFont(font);
    b.setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));
    b.resize(kWidth, kHeight);
    b.show();
    return b.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void keepShots(const std::string& name, const QImage& viewer, const QImage& browser)
{
    const QString folder = qEnvironmentVariable("QUORVALE_SHOTS");
    if (folder.isEmpty())
        return;
    QImage both(std::max(viewer.width(), browser.width()), viewer.height() + browser.height() + 4,
                QImage::Format_RGB32);
    both.fill(Qt::gray);
    QPainter p(&both);
    p.drawImage(0, 0, viewer);
    p.drawImage(0, viewer.height() + 4, browser);
    p.end();
    both.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// Characters of Text that Qt's font fallback draws with no glyph (the box), in this font.
int missingGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 g : run.glyphIndexes())
            missing += g == 0 ? 1 : 0;
    return missing;
}

// Selects from the left of the first character to past the last with a mouse drag, copies
// as the board's menu does, and returns the clipboard's text without the closing line end.
std::string dragAndCopy(Viewer& t, int length)
{
    const QPoint from = t.PointOf(0) - QPoint(4, 0);
    QPoint to = t.PointOf(length - 1);
    // past the last character of the last line
    to.setX(kWidth - 4);
    t.Press(from);
    t.Move(to, Qt::LeftButton);
    t.Release(to);
    QGuiApplication::clipboard()->clear();
    t.View->CopyToClipboard();
    std::string copied = platform::ToUtf8(QGuiApplication::clipboard()->text());
    if (copied.size() >= 2 && copied.compare(copied.size() - 2, 2, "\r\n") == 0)
        copied.resize(copied.size() - 2);
    return copied;
}

struct ScriptCase {
    const char* name;
    const char* html; // UTF-8 unless the case says otherwise
    const char* text; // what the paragraph holds and copying gives back
};

class ViewerScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ViewerScripts, DrawsMeasuresAndCopiesCharacters)
{
    const ScriptCase& c = GetParam();
    Viewer t(kWidth, kHeight, true);
    TSection* paragraph = loadParagraph(t, c.html);
    ASSERT_NE(paragraph, nullptr);
    TSection& s = *paragraph;
    EXPECT_EQ(BuffText(s), c.text) << "the paragraph holds the characters";
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(s.Len(), int(text.toUcs4().size())) << "one position per character";

    const QFont font = shapedFont(s);
    EXPECT_EQ(missingGlyphs(text, font), 0) << "a system font has every glyph";
    // The width the viewer lays out is the width Qt gives the text in that font.
    const int width = s.FindTextWidth(0, s.Len(), true);
    const double expected = QFontMetricsF(font).horizontalAdvance(text.trimmed());
    EXPECT_GT(width, 0);
    EXPECT_NEAR(width, expected, 2 + expected * 0.02);

    const QImage viewer = t.Grab();
    const QImage browser = browserImage(c.html, font);
    keepShots(c.name, viewer, browser);
    const int mine = ink(viewer), theirs = ink(browser);
    EXPECT_GT(mine, theirs / 2) << "drawn as much as the browser draws";
    EXPECT_LT(mine, theirs * 2);

    EXPECT_EQ(dragAndCopy(t, s.Len()), c.text) << "copying gives back the text";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerScripts, ::testing::Values(
    ScriptCase{"Latin", "Plain words, caf\xC3\xA9", "Plain words, caf\xC3\xA9"},
    ScriptCase{"CyrillicGreek", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
               "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"},
    // e, a and n with combining accents (decomposed)
    ScriptCase{"CombiningMarks", "e\xCC\x81t\xC3\xA9 a\xCC\x80 n\xCC\x83o", "e\xCC\x81t\xC3\xA9 a\xCC\x80 n\xCC\x83o"},
    ScriptCase{"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
               "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"},
    ScriptCase{"ArabicSentence", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><font face=\"Verdana\" size=\"2\">\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C \xD9\x83\xD9\x8A\xD9\x81 \xD8\xAD\xD8\xA7\xD9\x84\xD9\x83\xD8\x9F #3</font>",
               "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C \xD9\x83\xD9\x8A\xD9\x81 \xD8\xAD\xD8\xA7\xD9\x84\xD9\x83\xD8\x9F #3"},
    ScriptCase{"ArabicInsideLatin", "Hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 world",
               "Hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 world"},
    ScriptCase{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
               "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"},
    ScriptCase{"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
               "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
    ScriptCase{"Chinese", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C",
               "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"},
    // numeric entities above 255: Cyrillic, Hiragana and an ideograph past 16 bits' worth of 255s
    ScriptCase{"EntitiesAbove255", "&#1087;&#1088;&#1080; &#12354; &#8364;&#8482;",
               "\xD0\xBF\xD1\x80\xD0\xB8 \xE3\x81\x82 \xE2\x82\xAC\xE2\x84\xA2"},
    // hostile: bytes that are not UTF-8 read as Windows-1252, a lone mark, a right-to-left
    // override that must not turn the rest of the line around
    ScriptCase{"MalformedUtf8", "ab\xFF\xC3(\xE4\xBD end", "ab\xC3\xBF\xC3\x83(\xC3\xA4\xC2\xBD end"},
    ScriptCase{"LoneMarks", "\xCC\x81\xCC\x81 x\xCC\x88", "\xCC\x81\xCC\x81 x\xCC\x88"},
    ScriptCase{"Override", "a\xE2\x80\xAE" "bc d", "a\xE2\x80\xAE" "bc d"}));

TEST(ViewerScripts, ChineseWrapsBetweenCharacters)
{
    // Sixty ideographs and no blank: lines break between any two of them, each line as full
    // as the width allows, as Qt's own layout breaks them.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += i % 2 ? "\xE5\xAD\x97" : "\xE4\xB8\xAD";
    Viewer t(kWidth, 400, true);
    t.View->SetDefFontName("DejaVu Sans");
    t.View->SetDefFontSize(12);
    t.View->LoadFromString(text);
    const auto paras = paragraphs(t);
    ASSERT_EQ(paras.size(), 1u);
    TSection& s = *paras[0];
    ASSERT_EQ(s.Len(), 60);
    ASSERT_GE(s.Lines.size(), 2u);
    const QFont font = s.Fonts.Items(0)->QtFont();
    int chars = 0;
    const int oneChar = s.FindTextWidth(0, 1, false);
    // The room of a line: the view less the margins, its border and at most a scroll bar.
    const int hi = kWidth - 1 - 2 * t.View->MarginWidth();
    const int lo = hi - 2 - 20;
    for (std::size_t i = 0; i < s.Lines.size(); ++i) {
        const LineRec& l = s.Lines[i];
        const int w = s.FindTextWidth(l.Start, l.Ln, false);
        EXPECT_LE(w, hi) << "line " << i;
        if (i + 1 < s.Lines.size()) {
            EXPECT_GT(w + oneChar, lo) << "line " << i << " is full";
        }
        chars += l.Ln;
    }
    EXPECT_EQ(chars, 60);
    // Qt's layout of the same text, at a width that holds as many characters as the viewer's
    // first line, breaks it into as many lines.
    const int avail = s.FindTextWidth(0, s.Lines[0].Ln, false) + oneChar / 2;
    QTextLayout layout(QString::fromUtf8(text.data(), qsizetype(text.size())), font);
    layout.beginLayout();
    int qtLines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(avail);
        ++qtLines;
    }
    layout.endLayout();
    EXPECT_EQ(int(s.Lines.size()), qtLines);
    // A table cell of Chinese narrows to one character, as a cell of words narrows to a word.
    int mn = 0, mx = 0;
    s.MeasureWidths(mn, mx);
    EXPECT_LE(mn, 2 * oneChar);
    EXPECT_GE(mx, 60 * oneChar - 2);
}

TEST(ViewerScripts, ADoubleClickSelectsAWordInAnyScript)
{
    Viewer t(kWidth, kHeight, true);
    t.View->LoadFromString("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5!");
    t.DoubleClick(t.PointOf(8));
    EXPECT_EQ(t.View->GetSelText(), "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5");
}

TEST(ViewerScripts, FindsTextWithoutRegardToCaseInAnyScript)
{
    Viewer t(kWidth, kHeight, true);
    t.View->LoadFromString("abc \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xE4\xBD\xA0\xE5\xA5\xBD");
    const auto paras = paragraphs(t);
    ASSERT_EQ(paras.size(), 1u);
    TSection& s = *paras[0];
    const int base = s.FirstPosition;
    EXPECT_EQ(s.FindString(base, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false), base + 4);
    EXPECT_EQ(s.FindString(base, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true), -1);
    EXPECT_EQ(s.FindString(base, "\xE5\xA5\xBD", true), base + 12);
}

TEST(ViewerScripts, HostileParagraphsAreLaidOutWhole)
{
    // A megabyte with no break opportunity, one of lone combining marks and one of bytes that
    // are not UTF-8: each is laid out (one long line where nothing may break) and its text kept.
    struct Hostile {
        const char* name;
        std::string doc;
        int chars;
        bool oneLine;
    };
    const int n = 1 << 18;
    std::string noBreak, marks, bad;
    for (int i = 0; i < n; ++i) {
        noBreak += "\xC2\xA0" "x"; // no-break spaces between letters
        marks += "\xCC\x81";
        bad += "\xE4\xBD";         // a sequence cut short, again and again
    }
    const Hostile cases[] = {{"no break", noBreak, 2 * n, true}, {"marks", marks, n, true}, {"bad", bad, 2 * n, true}};
    for (const Hostile& c : cases) {
        Viewer t(kWidth, kHeight, true);
        t.View->LoadFromString(c.doc);
        const auto paras = paragraphs(t);
        ASSERT_EQ(paras.size(), 1u) << c.name;
        EXPECT_EQ(paras[0]->Len(), c.chars) << c.name;
        if (c.oneLine) {
            EXPECT_EQ(paras[0]->Lines.size(), 1u) << c.name;
        }
        EXPECT_FALSE(t.Grab().isNull()) << c.name;
    }
}

} // namespace

// ---- emoji ----

namespace {

using testsupport::colourfulPixels;
using testsupport::inkWidth;

struct EmojiCase {
    const char* name;
    const char* text;
};

class ViewerEmoji : public ::testing::TestWithParam<EmojiCase> {};

} // namespace

// A sequence is one glyph of the colour font, as wide as Qt's browser draws it in that font, and
// copying gives it back whole.
TEST_P(ViewerEmoji, ASequenceIsOneColourGlyph)
{
    const EmojiCase& c = GetParam();
    Viewer t(kWidth, kHeight, true);
    TSection* paragraph = loadParagraph(t, c.text);
    ASSERT_NE(paragraph, nullptr);
    TSection& s = *paragraph;
    const QString text = QString::fromUtf8(c.text);
    ASSERT_EQ(s.Len(), int(text.toUcs4().size()));
    const QFont font = shapedFont(s);

    const QImage viewer = t.Grab();
    // The browser is given the colour emoji font for the sequence, without the variation
    // selector (which Qt's fallback would hand to a text font).
    const std::u32string chars = text.toStdU32String();
    const std::string drawn = platform::ToUtf8(platform::EmojiDrawnText(chars));
    const QImage browser =
        browserImage(std::string("<span style=\"font-family:'") + platform::ColourEmojiFamily + "'\">" + drawn + "</span>", font);
    keepShots(std::string("Emoji") + c.name, viewer, browser);

    const int em = int(QFontMetricsF(font).height());
    EXPECT_GT(colourfulPixels(viewer), 20) << "drawn in colour";
    EXPECT_GT(colourfulPixels(viewer), colourfulPixels(browser) / 2);
    EXPECT_LE(inkWidth(viewer), em * 3 / 2) << "one glyph wide";
    EXPECT_NEAR(inkWidth(viewer), inkWidth(browser), 3);
    // Laid out as wide as the colour font draws it.
    const double advance = QFontMetricsF(platform::ColourEmojiFont(font)).horizontalAdvance(QString::fromUtf8(drawn));
    EXPECT_NEAR(s.FindTextWidth(0, s.Len(), false), advance, 1.5);

    EXPECT_EQ(dragAndCopy(t, s.Len()), c.text) << "copying gives back the text";
}

INSTANTIATE_TEST_SUITE_P(Sequences, ViewerEmoji, ::testing::Values(
    EmojiCase{"ThumbWithSkinTone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
    EmojiCase{"WomanTechnologist", "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBE\xE2\x80\x8D\xF0\x9F\x92\xBB"},
    EmojiCase{"RainbowFlag", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"},
    EmojiCase{"RedHeart", "\xE2\x9D\xA4\xEF\xB8\x8F"},
    EmojiCase{"Face", "\xF0\x9F\x98\x80"},
    EmojiCase{"Astronaut", "\xF0\x9F\xA7\x91\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x9A\x80"},
    EmojiCase{"Flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
    EmojiCase{"Keycap", "1\xEF\xB8\x8F\xE2\x83\xA3"}),
    [](const ::testing::TestParamInfo<EmojiCase>& info) { return std::string(info.param.name); });

// Emoji among words: the words keep their font and widths; a heart without the emoji selector
// stays text. Hostile chains of joiners, skin tones and selectors lay out in bounded pieces
// and copy back whole.
TEST(ViewerEmoji, AmongWordsAndInHostileChains)
{
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    std::string chain;
    for (int i = 0; i < 500; ++i)
        chain += "\xF0\x9F\x91\xA9\xE2\x80\x8D"; // woman, joiner
    std::string tones;
    for (int i = 0; i < 500; ++i)
        tones += "\xF0\x9F\x8F\xBD";
    const std::string texts[] = {"ok " + thumb + " done \xE2\x9D\xA4", chain, tones,
                                 "a\xEF\xB8\x8F\xE2\x80\x8D b\xE2\x80\x8D\xE2\x80\x8D \xEF\xB8\x8F"};
    for (const std::string& text : texts) {
        Viewer t(kWidth, 2000, true);
        TSection* paragraph = loadParagraph(t, text);
        ASSERT_NE(paragraph, nullptr);
        TSection& s = *paragraph;
        EXPECT_EQ(BuffText(s), text);
        int laidOut = 0;
        for (const LineRec& l : s.Lines)
            laidOut += l.Ln;
        EXPECT_EQ(laidOut, s.Len());
        EXPECT_GT(s.FindTextWidth(0, s.Len(), false), 0);
        EXPECT_FALSE(t.Grab().isNull());
    }
    Viewer t(kWidth, kHeight, true);
    TSection* paragraph = loadParagraph(t, texts[0]);
    ASSERT_NE(paragraph, nullptr);
    TSection& s = *paragraph;
    const QFontMetricsF fm(s.Fonts.Items(0)->QtFont());
    EXPECT_NEAR(s.FindTextWidth(0, 3, false), fm.horizontalAdvance(QStringLiteral("ok ")), 1);
    // "done" after the sequence, in the text font
    EXPECT_NEAR(s.FindTextWidth(6, 4, false), fm.horizontalAdvance(QStringLiteral("done")), 1);
    // the heart with no selector: the text font's heart
    EXPECT_NEAR(s.FindTextWidth(s.Len() - 1, 1, false), fm.horizontalAdvance(QString(QChar(0x2764))), 1);
}
