/*
 * Defines the block sections that carry no text: paragraph and heading gaps, horizontal rules, and
 * the layout of an empty paragraph. Gap and rule heights are sizes at a 12-point default, scaled
 * by the owning list's DefaultSize, and each ApplyListSettings recomputes them when list settings
 * change. THorzLine reads its attributes once in the constructor. LayoutContent then records the
 * usable left and right edges at the rule's row, RuleEnds turns Width and Align into end points,
 * and Draw paints only when the rule's band meets the clip rectangle. Copying a selection across
 * these sections adds a line break.
 */
#include "html/sections/block_sections.h"

#include <QPainter>

#include "html/document/section_list.h"
#include "html/utils/indent_manager.h"
#include "html/utils/sel_text.h"
#include "html/vocabulary/html_vocabulary.h"
#include "platform/text.h"
#include "platform/colors.h"

namespace html {

namespace {

// Without a list, 12 is used, which leaves the MulDiv scaling unchanged: 14 * 12 / 12 = 14.
int defaultSize(const TSectionList* list) { return list ? list->DefaultSize : 12; }

void copyLineEnd(TSectionList* list)
{
    // Adds a CR LF to the copied selection, but only while a selection copier is present.
    if (list && list->SelectionCopier)
        list->SelectionCopier->AddText("\r\n", 2);
}

} // namespace

// ---- spaces --------------------------------------------------------------------------------

TParagraphSpace::TParagraphSpace(TSectionList* AList) : TSectionBase(AList) { ApplyListSettings(); }

void TParagraphSpace::CopyToClipboard() { copyLineEnd(ParentSectionList); }

// A 14-unit gap at a default size of 12; at a default size of 24 it becomes 28.
void TParagraphSpace::ApplyListSettings() { FlowHeight = platform::MulDiv(14, defaultSize(ParentSectionList), 12); }

THeadingSpace::THeadingSpace(TSectionList* AList, int ALevel) : TSectionBase(AList), HeadingLevel(ALevel)
{
    ApplyListSettings();
}

void THeadingSpace::CopyToClipboard() { copyLineEnd(ParentSectionList); }

void THeadingSpace::ApplyListSettings()
{
    // Levels 1 to 6 map to 16 down to 4 units at size 12, and other levels get 8. An H2 at a
    // default size of 24 gets 24.
    static const int heights[6] = {16, 12, 10, 8, 6, 4};
    const int rows = HeadingLevel >= 1 && HeadingLevel <= 6 ? heights[HeadingLevel - 1] : 8;
    FlowHeight = platform::MulDiv(rows, defaultSize(ParentSectionList), 12);
}

// ---- horizontal rule -----------------------------------------------------------------------

THorzLine::THorzLine(TSectionList* AList, const TAttributeList& L) : TSectionBase(AList)
{
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Size:
            // Only SIZE values from 1 to 20 are taken; others keep the current VSize.
            if (a->Value >= 1 && a->Value <= 20)
                VSize = a->Value;
            break;
        case AttrSymb::Align: {
            const std::string s = platform::LowerCase(a->Name);
            // Only left and right change Align; center or any other value leaves it as it was.
            if (s == "left")
                Align = 1;
            else if (s == "right")
                Align = 3;
            break;
        }
        case AttrSymb::Width:
            if (a->Value >= 1) {
                // A percentage width sets AsPercent even when it is over 100, but then the
                // previous Width is kept.
                if (a->Name.find('%') != std::string::npos) {
                    AsPercent = true;
                    if (a->Value <= 100)
                        Width = a->Value;
                } else {
                    Width = a->Value;
                }
            }
            break;
        case AttrSymb::Color: {
            platform::TColor c = 0;
            if (ColorFromString(a->Name, c)) {
                Color = c;
                UseColor = true;
            }
            break;
        }
        case AttrSymb::NoShade:
            NoShade = true;
            break;
        default:
            break;
        }
    }
    ApplyListSettings();
}

void THorzLine::CopyToClipboard() { copyLineEnd(ParentSectionList); }

void THorzLine::ApplyListSettings()
{
    // At size 12 with VSize 2, the height is 20 - 2 + 2 = 20, so the band grows with the rule's
    // thickness.
    FlowHeight = platform::MulDiv(20, defaultSize(ParentSectionList), 12) - 2 + VSize;
}

int TEmptyParagraph::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    // An empty paragraph takes no height or width and resets the indent level at Y.
    FirstPosition = Curs;
    TopY = Y;
    TextLength = 0;
    IMgr.SetLevel(Y, 0);
    MaxWidth = 0;
    FlowHeight = 0;
    PaintHeight = 0;
    return 0;
}

int THorzLine::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    const int result = TSectionBase::LayoutContent(Y, IMgr, MaxWidth, Curs);
    TextLength = 0;
    // The edges are taken at the row where the rule is centred and are made relative to LfEdge.
    const int row = Y + (FlowHeight - VSize) / 2;
    m_left = IMgr.LeftIndent(row) - IMgr.LfEdge;
    m_right = IMgr.RightIndent(row) - IMgr.LfEdge;
    return result;
}

void THorzLine::RuleEnds(int& Left, int& Right) const
{
    // A negative Width means no width is set, and the rule is inset 10 pixels from each edge. With
    // edges 0 and 400 and a width of 50%, w is 200, and a centred rule runs from 100 to 300.
    if (Width >= 0) {
        const int w = AsPercent ? platform::MulDiv(m_right - m_left, Width, 100) : Width;
        if (Align == 1)
            Left = m_left;
        else if (Align == 3)
            Left = m_right - w;
        else
            Left = m_left + (m_right - m_left - w) / 2;
        Right = Left + w;
    } else {
        Left = m_left + 10;
        Right = m_right - 10;
    }
}

int THorzLine::Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y)
{
    const int result = TSectionBase::Draw(Canvas, ARect, IMgrWidth, X, Y);
    const int yt = Y + (FlowHeight - VSize) / 2;
    // Nothing is drawn when the rule's band lies wholly above or below the clip rectangle.
    if (yt + VSize <= ARect.top() || yt > ARect.bottom())
        return result;
    int left = 0, right = 0;
    RuleEnds(left, right);
    left += X;
    right += X;
    // A zero or negative span draws nothing.
    if (right <= left)
        return result;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    if (UseColor) {
        Canvas.fillRect(QRect(left, yt, right - left, VSize), platform::ToQColor(Color));
    } else {
        // The outline is dark on the top and left and light on the bottom and right. On a white
        // background the light side uses silver. NOSHADE or a 1-bit device draws both sides black.
        const bool mono = Canvas.device() && Canvas.device()->depth() == 1;
        QColor dark = platform::ToQColor(platform::clBtnShadow);
        QColor light;
        const platform::TColor bg = ParentSectionList ? ParentSectionList->Background : platform::clBtnFace;
        if (platform::ColorToRGB(bg) == platform::clWhite)
            light = platform::ToQColor(platform::clSilver);
        else
            light = platform::ToQColor(platform::clBtnHighlight);
        if (NoShade || mono) {
            dark = Qt::black;
            light = Qt::black;
        }
        const int x2 = right - 1;
        const int y2 = yt + VSize - 1;
        Canvas.setPen(dark);
        Canvas.drawLine(left, yt, x2, yt);
        Canvas.drawLine(left, yt, left, y2);
        Canvas.setPen(light);
        Canvas.drawLine(x2, yt, x2, y2);
        Canvas.drawLine(left, y2, x2, y2);
    }
    Canvas.restore();
    return result;
}

void THorzLine::MeasureWidths(int& Min, int& Max)
{
    // Only a fixed pixel width counts toward the minimum and maximum; a percentage or default rule
    // reports 0.
    Min = Width >= 0 && !AsPercent ? Width : 0;
    Max = Min;
}

} // namespace html
