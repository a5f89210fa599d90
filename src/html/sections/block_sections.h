#pragma once
// The small sections the parser puts between paragraphs: the space of a paragraph break,
// the space around a heading, the horizontal rule, and a paragraph that ended empty.

#include "html/document/section_base.h"
#include "html/utils/attribute_list.h"
#include "platform/canvas.h"

namespace html {

// A vertical gap of 14 rows at the default font size of 12, scaled with that size.
class TParagraphSpace : public TSectionBase {
public:
    explicit TParagraphSpace(TSectionList* AList);
    void CopyToClipboard() override;
    void ApplyListSettings() override;
};

// The gap before and after a heading: 16, 12, 10, 8, 6, 4 rows for levels 1 to 6 (8 for
// any other level) at the default font size of 12, scaled with that size.
class THeadingSpace : public TSectionBase {
public:
    THeadingSpace(TSectionList* AList, int ALevel);
    int HeadingLevel;
    void CopyToClipboard() override;
    void ApplyListSettings() override;
};

// A paragraph that ended without text, objects or a CLEAR, outside any list: it takes no
// room and answers no question, but its layout still returns the indent manager to list
// level 0 at its row, as the paragraph would. It stands in for the paragraph so that the
// many empty ones a document makes (between tables, around cells) cost a few bytes each.
class TEmptyParagraph : public TSectionBase {
public:
    using TSectionBase::TSectionBase;
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
};

// The HR rule.
class THorzLine : public TSectionBase {
public:
    // SIZE 1..20, ALIGN, WIDTH (pixels or percent), COLOR and NOSHADE.
    THorzLine(TSectionList* AList, const TAttributeList& L);

    int VSize = 2;            // thickness
    int Width = -1;           // -1: the full width less 10 pixels each side
    bool AsPercent = false;
    platform::TColor Color = 0;
    bool NoShade = false;
    bool UseColor = false;
    int Align = 2;            // 1 left, 2 centre, 3 right

    void CopyToClipboard() override;
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
    int Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y) override;
    void ApplyListSettings() override;
    void MeasureWidths(int& Min, int& Max) override;

    // The rule's ends from the cell's left, as the last layout found them.
    void RuleEnds(int& Left, int& Right) const;

private:
    int m_left = 0;  // the indents at the rule's row, from the cell's left
    int m_right = 0;
};

} // namespace html
