#include "html/append_document/folded_section.h"

namespace html {

TFoldedSection::TFoldedSection(TSectionList* AList, const TSectionBase& Original) : TSectionBase(AList)
{
    FlowHeight = Original.FlowHeight;
    PaintHeight = Original.PaintHeight;
    TopY = Original.TopY;
    FirstPosition = Original.FirstPosition;
    TextLength = Original.TextLength;
    DrawY = Original.DrawY;
    LaidOutWidth = Original.LaidOutWidth;
    IndentsClearAfter = Original.IndentsClearAfter;
}

int TFoldedSection::LayoutContent(int Y, IndentManager&, int& MaxWidth, int& Curs)
{
    TopY = Y;
    FirstPosition = Curs;
    Curs += TextLength;
    // The width stays the one recorded.
    MaxWidth = LaidOutWidth;
    return FlowHeight;
}

} // namespace html
