// THtmlParser, upper half: tables (rows, cells, captions and the text found outside cells).

#include <algorithm>

#include "html/document/section_list.h"
#include "html/parser/html_parser.h"
#include "html/sections/cell_obj.h"
#include "html/sections/section.h"
#include "html/sections/table.h"
#include "platform/text.h"

namespace html {

namespace {

// Maps left, center and right (any case) to 1, 2 and 3. A missing attribute or any other value
// gives dflt.
int horizontalAlign(const TAttribute* a, int dflt)
{
    if (!a)
        return dflt;
    const std::string s = platform::LowerCase(a->Name);
    return s == "left" ? 1 : s == "center" ? 2 : s == "right" ? 3 : dflt;
}

// 0 top, 1 middle, 2 bottom.
int verticalAlign(const TAttribute* a, int dflt)
{
    if (!a)
        return dflt;
    const std::string s = platform::LowerCase(a->Name);
    if (s == "top" || s == "baseline")
        return 0;
    if (s == "middle")
        return 1;
    if (s == "bottom")
        return 2;
    return dflt;
}

// The tokens that end a cell's body; HandleBody stops at them and control returns to the table
// loop.
SymbSet cellEnding()
{
    SymbSet s;
    for (Symb sy : {TableEndSy, TDSy, TDEndSy, TRSy, TREndSy, THSy, THEndSy, CaptionSy, CaptionEndSy})
        s.set(std::size_t(sy));
    return s;
}

} // namespace

void THtmlParser::HandleTable(int level)
{
    // Past either nesting limit, the TABLE tag is skipped and what follows is parsed as ordinary
    // content.
    if (m_tableNesting >= kMaxTableNesting || m_nesting >= kMaxNesting) {
        NextToken(); // read as if the tag were not there
        return;
    }
    ++m_tableNesting;
    // An open link is closed before the table. The saved font depth, style, justification and
    // NoBreak are restored when the table ends.
    HandleAnchorEnd();
    const int fontDepth = FontDepth();
    TCell* outer = m_cell;
    const int savedJustify = Justify;
    const TFontStyles savedStyle = Style;
    const bool savedNoBreak = NoBreak;
    closeSection();
    auto table = std::make_unique<ThtmlTable>(m_master, Justify, outer, Attributes, level);
    std::unique_ptr<TCellList> row;
    int rowAlign = 0;  // none
    int rowVAlign = 1; // middle
    const SymbSet ending = cellEnding();

    // The cell being read ends: its last section goes into it and the outer cell is current.
    auto finishCell = [&] {
        closeSection();
        m_cell = outer;
    };
    // Without an open row, this does nothing.
    auto addRow = [&] {
        if (row)
            table->AddRow(std::move(row));
        row.reset();
    };
    // Each cell and the caption start with the fonts and style the table began with, and with no
    // link open.
    auto resetCellState = [&] {
        HandleAnchorEnd();
        popFontsTo(fontDepth);
        Style = savedStyle;
    };

    NextToken();
    while (Sy != TableEndSy && Sy != EofSy) {
        switch (Sy) {
        case TextSy:
            // Text outside the cells goes above the table.
            finishCell();
            HandleBody(0, ending);
            break;
        case TRSy:
            HandleAnchorEnd();
            finishCell();
            addRow();
            row = std::make_unique<TCellList>(Attributes);
            // 0 means the row gives no alignment, so cells fall back to their own defaults.
            rowAlign = horizontalAlign(attribute(AttrSymb::Align), 0);
            rowVAlign = verticalAlign(attribute(AttrSymb::VAlign), 1);
            NextToken();
            break;
        case TREndSy:
            HandleAnchorEnd();
            finishCell();
            addRow();
            NextToken();
            break;
        case TDSy: case THSy: {
            resetCellState();
            // NOWRAP takes effect only without a WIDTH.
            NoBreak = attribute(AttrSymb::NoWrap) && !attribute(AttrSymb::Width);
            // Whatever was read before the cell (text outside the cells) stays above the table.
            finishCell();
            // A cell with no TR before it gets an implicit row with the default alignments.
            if (!row) {
                row = std::make_unique<TCellList>();
                rowAlign = 0;
                rowVAlign = 1;
            }
            int align;
            // A TH defaults to centred and bold, a TD to left and not bold, unless the row sets an
            // alignment.
            if (Sy == THSy) {
                align = rowAlign ? rowAlign : 2;
                Style |= fsBold;
            } else {
                align = rowAlign ? rowAlign : 1;
                Style &= TFontStyles(~fsBold);
            }
            // The cell's own ALIGN overrides the row. A row with ALIGN=right and a plain TD gives
            // 3; a TH with ALIGN=left gives 1.
            align = horizontalAlign(attribute(AttrSymb::Align), align);
            const int valign = verticalAlign(attribute(AttrSymb::VAlign), rowVAlign);
            // The row owns the cell. m_cell points at the cell's inner cell list, so HandleBody
            // puts the content there.
            TCellObj* cell = row->Add(std::make_unique<TCellObj>(m_master, valign, Attributes));
            m_cell = cell->Cell.get();
            Justify = align;
            skipBlanks();
            NextToken();
            NoParagraphSpace = true;
            HandleBody(0, ending);
            break;
        }
        case TDEndSy: case THEndSy:
            finishCell();
            NextToken();
            break;
        case CaptionSy: {
            resetCellState();
            NoBreak = false;
            finishCell();
            const TAttribute* a = attribute(AttrSymb::Align);
            // The caption goes on top unless ALIGN is "bottom" (any case). Its text is centred.
            table->CaptionOnTop = !(a && platform::SameText(a->Name, "bottom"));
            m_cell = table->Caption->Cell.get();
            Justify = 2;
            NextToken();
            HandleBody(0, ending);
            closeSection();
            m_cell = outer;
            if (Sy == CaptionEndSy)
                NextToken();
            break;
        }
        default:
            // Other tokens between cells are skipped.
            NextToken();
            break;
        }
    }
    // At </TABLE> or end of input, the last cell is closed and the last row added before the table
    // joins the outer cell.
    resetCellState();
    finishCell();
    addRow();
    m_cell = outer;
    outer->Add(std::move(table));
    Style = savedStyle;
    NoBreak = savedNoBreak;
    Justify = savedJustify;
    NextToken();
    m_safeScan = true;
    --m_tableNesting;
}

} // namespace html
