/*
 * Adds text to preformatted paragraphs, lays them out and measures them. Text runs are decoded
 * with the code page of the most recent font and appended. Layout hands non-empty text to the
 * general paragraph layout, then reports the whole text's width plus the last line's indent.
 * MeasureWidths treats the whole text as one unbreakable width, capping only the minimum.
 */
#include "html/sections/preformatted.h"

#include <algorithm>

#include "html/utils/run_text.h"

namespace html {

namespace {
// Min is the whole text's width, capped at this so one long line cannot demand more.
constexpr int kMaxMinWidth = 2000;
} // namespace

TPreFormated::TPreFormated(TSectionList* AList, int ALevel, const TMyFont& AFont, const TUrlTarget& AnURL,
                           TFontStyles Style, int VShift)
    : TSection(AList, ALevel, AFont, AnURL, 1, Style, VShift)
{
}

void TPreFormated::AddTextRun(const TokenObj& Token, bool)
{
    // Empty runs are ignored, and once the text is longer than kMaxLength further runs are
    // dropped.
    if (Token.S.empty() || Len() > kMaxLength)
        return;
    std::u32string s;
    std::vector<int> idx;
    // The decoding uses the code page of the last font in Fonts; idx receives the source positions
    // for appendChars.
    DecodeRunText(Token.S, Token.I, Fonts.Items(Fonts.Count() - 1)->TheFont().CodePage(), s, idx);
    appendChars(s, idx);
}

int TPreFormated::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    // An empty paragraph still takes one font-size of height and sets the indent level at its row,
    // with no lines and zero width.
    if (Len() == 0) {
        FirstPosition = Curs;
        TopY = Y;
        TextLength = 0;
        Lines.clear();
        IMgr.SetLevel(Y, ListLevel);
        FlowHeight = SectionFont.Size();
        PaintHeight = FlowHeight;
        MaxWidth = 0;
        return FlowHeight;
    }
    TSection::LayoutContent(Y, IMgr, MaxWidth, Curs);
    MaxWidth = FindTextWidth(0, Len(), false) + (Lines.empty() ? 0 : Lines.back().LineIndent);
    return FlowHeight;
}

void TPreFormated::MeasureWidths(int& Min, int& Max)
{
    if (Len() == 0) {
        Min = Indent;
        Max = Indent;
        return;
    }
    const int w = FindTextWidth(0, Len(), false) + Indent;
    // For example, text 2500 wide with an indent of 20 gives Min 2000 and Max 2520.
    Min = std::min(w, kMaxMinWidth);
    Max = w;
}

} // namespace html
