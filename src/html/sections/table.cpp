/*
 * Lays out and paints an HTML table as one section of a document. A TCellList holds one row's
 * entries, which are owned cells, null entries that continue a column span, and entries pointing
 * at a shared zero-span dummy that mark places covered by a row span. The ThtmlTable constructor
 * reads the table attributes. Initialize inserts those extra entries so that grid indexes line up
 * across rows. LayoutContent then computes column widths, column edges and row heights, places
 * each real cell, and records the positions that Draw and the hit-test, search and position
 * queries read back, so these depend on the most recent layout and, for hit tests, the most recent
 * paint.
 */
#include "html/sections/table.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "html/document/section_list.h"
#include "html/sections/table_sizes.h"
#include "html/utils/html_helpers.h"
#include "html/utils/indent_manager.h"
#include "html/vocabulary/html_vocabulary.h"
#include "platform/text.h"
#include "platform/colors.h"

namespace html {

using platform::MulDiv;

using namespace tablesizes;

namespace {

// Every too-many-columns failure uses this text, including the repeat throw from later Initialize
// calls.
const char* const kTooManyColumns = "Table has too many Columns";

// Null span continuations and the shared dummy, whose ColSpan is 0, fail this test, so only cells
// that hold content count as real.
bool isReal(const TCellObj* c)
{
    return c && c->ColSpan > 0;
}

} // namespace

// ---- TCellList ----

TCellList::TCellList(const TAttributeList& L)
{
    // The row's HasBackground takes the parse result, so an unreadable bgcolor leaves the row
    // without a background of its own.
    if (const TAttribute* a = L.Find(AttrSymb::BgColor))
        HasBackground = ColorFromString(a->Name, BackgroundColour);
}

// The list takes ownership, and the returned raw pointer stays valid while the entry remains in
// the list.
TCellObj* TCellList::Add(std::unique_ptr<TCellObj> Cell)
{
    Insert(Count(), std::move(Cell));
    return m_cells.back().Cell;
}

// Index may equal Count(), which appends. Cell may be null: Initialize inserts null entries for
// column-span continuations, and those entries own nothing.
void TCellList::Insert(int Index, std::unique_ptr<TCellObj> Cell)
{
    if (Index < 0 || Index > Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    Entry e;
    e.Cell = Cell.get();
    e.Owned = std::move(Cell);
    m_cells.insert(m_cells.begin() + Index, std::move(e));
}

// A covered entry points at the shared dummy without owning it, so its row span has to live in the
// entry and not in the cell.
void TCellList::InsertCovered(int Index, TCellObj* Dummy, int RowSpan)
{
    if (Index < 0 || Index > Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    Entry e;
    e.Cell = Dummy;
    e.CoverRowSpan = RowSpan;
    m_cells.insert(m_cells.begin() + Index, std::move(e));
}

// Every indexed accessor goes through this check, so an index outside 0..Count()-1 throws
// EListError.
const TCellList::Entry& TCellList::entry(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return m_cells[std::size_t(Index)];
}

TCellObj* TCellList::Items(int Index) const
{
    return entry(Index).Cell;
}

// An owned cell reports its own RowSpan, and any other entry reports the span stored with the
// entry.
int TCellList::RowSpanAt(int Index) const
{
    const Entry& e = entry(Index);
    return e.Owned ? e.Owned->RowSpan : e.CoverRowSpan;
}

// The entry() call runs only for its bounds check, which throws before the mutable access. For
// example, with Max 2 a span of 5 becomes 2 and a span of 1 stays 1.
void TCellList::CutRowSpan(int Index, int Max)
{
    entry(Index);
    Entry& e = m_cells[std::size_t(Index)];
    if (e.Owned)
        e.Owned->RowSpan = std::min(e.Owned->RowSpan, Max);
    else
        e.CoverRowSpan = std::min(e.CoverRowSpan, Max);
}

// ---- ThtmlTable: attributes and grid ----

ThtmlTable::ThtmlTable(TSectionList* Master, int Justify, TCell* AContainer, const TAttributeList& L, int Level)
    : TSectionBase(Master), Caption(std::make_unique<TCellObj>(Master, 0, TAttributeList())), Placement(Justify),
      Container(AContainer), m_level(Level), m_dummy(std::make_unique<TCellObj>(Master, 0, TAttributeList()))
{
    // Zero spans make isReal reject the dummy, so covered places never appear in cells() and are
    // never drawn.
    m_dummy->ColSpan = 0;
    m_dummy->RowSpan = 0;
    // Placement 1 is left, 2 is centre and 3 is right, and any Justify outside that range falls
    // back to left.
    if (Placement < 1 || Placement > 3)
        Placement = 1;
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Border:
            Border = a->Value > 0;
            break;
        case AttrSymb::CellPadding:
            // A negative padding is ignored, and the value is capped at 50.
            if (a->Value >= 0)
                CellPadding = std::min(a->Value, 50);
            break;
        case AttrSymb::CellSpacing:
            if (a->Value >= 0)
                CellSpacing = std::min(a->Value, 40);
            break;
        case AttrSymb::Width:
            // A percent width is kept in tenths of a percent, so 50% becomes 500 and is later
            // scaled by MulDiv(A, 500, 1000). Any percent value marks WidthIsPercent, but only
            // 1..100 sets the width.
            if (a->Name.find('%') != std::string::npos) {
                if (a->Value >= 1 && a->Value <= 100)
                    RequestedWidth = a->Value * 10;
                WidthIsPercent = true;
            } else {
                RequestedWidth = std::min(a->Value, kMaxPixels);
            }
            break;
        case AttrSymb::Height:
            // A percent height is honoured only when the table sits directly in the master list,
            // with 1..110 allowed. Any other height value is taken as pixels.
            if (a->Name.find('%') != std::string::npos && AContainer && AContainer == Master) {
                if (a->Value >= 1 && a->Value <= 110) {
                    RequestedHeight = a->Value * 10;
                    HeightIsPercent = true;
                }
            } else {
                RequestedHeight = std::min(a->Value, kMaxPixels);
            }
            break;
        case AttrSymb::HSpace:
            // A negative value is capped at -40 before taking its absolute value, so -60 gives 40,
            // 55 gives 40 and -7 gives 7.
            HSpace = std::min(std::abs(std::max(a->Value, -40)), 40);
            break;
        case AttrSymb::VSpace:
            VSpace = std::min(std::abs(std::max(a->Value, -200)), 200);
            break;
        case AttrSymb::Align:
            if (platform::SameText(a->Name, "CENTER")) {
                Placement = 2;
            } else if (platform::SameText(a->Name, "LEFT")) {
                Placement = 1;
                Floats = true;
            } else if (platform::SameText(a->Name, "RIGHT")) {
                Placement = 3;
                Floats = true;
            }
            break;
        case AttrSymb::BgColor:
            if (ColorFromString(a->Name, BackgroundColour))
                HasBackground = true;
            break;
        case AttrSymb::BorderColor:
            if (ColorFromString(a->Name, BorderColour))
                HasBorderColour = true;
            break;
        default:
            break;
        }
    }
    // A border widens the spacing by 2 and makes it at least 1, so a spacing of 0 becomes 2.
    if (Border)
        CellSpacing = std::max(1, CellSpacing + 2);
}

ThtmlTable::~ThtmlTable() = default;

// The table owns the row, and the returned pointer stays valid because the vector holds
// unique_ptrs.
TCellList* ThtmlTable::AddRow(std::unique_ptr<TCellList> Row)
{
    Rows.push_back(std::move(Row));
    return Rows.back().get();
}

void ThtmlTable::Initialize()
{
    // A table that failed once fails again on every later layout, without rebuilding a grid that
    // is already half changed.
    if (Initialized) {
        if (m_tooManyColumns)
            throw EProcessError(kTooManyColumns);
        return;
    }
    Initialized = true;

    // With no colour of its own, the table takes its container owner's background before the
    // colour pass below uses it.
    if (!HasBackground && Container && Container->Owner && Container->Owner->HasBackground) {
        BackgroundColour = Container->Owner->BackgroundColour;
        HasBackground = true;
    }

    // Colours, pixel widths, and the column count before anything is inserted: a row whose
    // spans reach past the last column is refused before its entries are made.
    for (const auto& row : Rows) {
        long long columns = 0;
        for (int i = 0; i < row->Count(); ++i) {
            TCellObj* c = row->Items(i);
            if (!c)
                continue;
            // The row colour is applied before the table colour, so the order of precedence is
            // cell, then row, then table.
            if (row->HasBackground && !c->HasBackground) {
                c->BackgroundColour = row->BackgroundColour;
                c->HasBackground = true;
            }
            if (isPixelWidth(*c))
                HasPixelWidthCells = true;
            if (HasBackground && !c->HasBackground) {
                c->BackgroundColour = BackgroundColour;
                c->HasBackground = true;
            }
            // Each cell counts at least one column even when its ColSpan is 0 or negative. The
            // long long sum keeps huge spans from overflowing before the limit test.
            columns += std::max(1, c->ColSpan);
        }
        if (columns > kMaxColumns) {
            m_tooManyColumns = true;
            throw EProcessError(kTooManyColumns);
        }
    }

    // Column spans: entries after the spanning cell.
    for (const auto& row : Rows) {
        // Walking backward means entries inserted after i never shift a cell that is still to be
        // visited. For example, [A(span 3), B] becomes [A, x, x, B].
        for (int i = row->Count() - 1; i >= 0; --i) {
            TCellObj* c = row->Items(i);
            if (!c || c->ColSpan <= 1)
                continue;
            for (int k = 1; k < c->ColSpan; ++k) {
                // When the spanning cell also spans rows, its continuations carry that row span,
                // so the row-span pass reserves those columns in the rows below too.
                if (c->RowSpan > 1)
                    row->InsertCovered(i + 1, m_dummy.get(), c->RowSpan);
                else
                    row->Insert(i + 1, nullptr);
            }
        }
    }

    // Row spans: covered places in the rows below, cut to the rows that remain.
    const int rowCount = int(Rows.size());
    // Columns are handled left to right, so a row below already has its covered entries at earlier
    // indexes when a later column is reached. The loop ends at the first column that no row
    // reaches.
    for (int col = 0; col <= kMaxColumns; ++col) {
        bool anyRowReaches = false;
        for (int r = 0; r < rowCount; ++r) {
            TCellList& row = *Rows[std::size_t(r)];
            if (col >= row.Count())
                continue;
            anyRowReaches = true;
            if (row.RowSpanAt(col) <= 1)
                continue;
            // For example, with 4 rows a span of 5 starting at row 2 is cut to 2, so the inner
            // loop touches only row 3.
            row.CutRowSpan(col, rowCount - r);
            const int span = row.RowSpanAt(col);
            for (int below = r + 1; below < r + span; ++below) {
                TCellList& other = *Rows[std::size_t(below)];
                // A shorter row is padded with span-0 covered entries so that the next insert
                // lands exactly at col.
                while (other.Count() < col)
                    other.InsertCovered(other.Count(), m_dummy.get(), 0);
                // A row that is already past the column limit is refused before it grows further.
                if (other.Count() >= kMaxColumns + 1) {
                    m_tooManyColumns = true;
                    throw EProcessError(kTooManyColumns);
                }
                // The inserted entry has span 0, so RowSpanAt reports no span when a later row
                // reaches it, and it never starts a row span of its own.
                other.InsertCovered(col, m_dummy.get(), 0);
            }
        }
        if (!anyRowReaches)
            break;
    }

    // ColumnCount is the length of the longest row once all spans are inserted. It is checked
    // again because the row-span pass can lengthen rows.
    ColumnCount = 0;
    for (const auto& row : Rows)
        ColumnCount = std::max(ColumnCount, row->Count());
    if (ColumnCount > kMaxColumns) {
        m_tooManyColumns = true;
        throw EProcessError(kTooManyColumns);
    }
}

// Cells are listed row by row, and Column is the grid index after span insertion, not the cell's
// position in the source.
std::vector<ThtmlTable::Placed> ThtmlTable::cells() const
{
    std::vector<Placed> out;
    for (int r = 0; r < int(Rows.size()); ++r) {
        const TCellList& row = *Rows[std::size_t(r)];
        for (int c = 0; c < row.Count(); ++c)
            if (TCellObj* cell = row.Items(c); isReal(cell))
                out.push_back({cell, r, c});
    }
    return out;
}

// The distinct column spans of the real cells, in ascending order because they are collected in a
// std::set.
std::vector<int> ThtmlTable::columnSpans() const
{
    std::set<int> spans;
    for (const Placed& p : cells())
        spans.insert(p.Cell->ColSpan);
    return {spans.begin(), spans.end()};
}

// Both measured widths are converted with pixels() and get two paddings plus one spacing added.
// Max is raised to Min when it measures smaller.
void ThtmlTable::cellRange(TCellObj& Cell, int& Min, int& Max) const
{
    int mn = 0, mx = 0;
    Cell.Cell->MeasureWidths(mn, mx);
    const int extra = 2 * CellPadding + CellSpacing;
    Min = pixels(mn) + extra;
    Max = std::max(pixels(mx) + extra, Min);
}

// ---- layout ----

void ThtmlTable::columnEdges()
{
    // The edges are prefix sums: widths 50 and 30 give 0, 50, 80, 80. The two trailing slots both
    // hold the total, so ColumnX(ColumnCount) and the slot after it are valid.
    long long x = 0;
    m_columnX.assign(std::size_t(ColumnCount) + 2, 0);
    for (int c = 0; c < ColumnCount; ++c) {
        m_columnX[std::size_t(c)] = clampRow(x);
        x += ColumnWidths[std::size_t(c)];
    }
    m_columnX[std::size_t(ColumnCount)] = m_columnX[std::size_t(ColumnCount) + 1] = clampRow(x);
    // A laid-out table keeps no more than its columns need.
    ColumnWidths.resize(std::size_t(ColumnCount));
    ColumnWidths.shrink_to_fit();
    ColumnShares.clear();
    ColumnShares.shrink_to_fit();
}

int ThtmlTable::ColumnX(int C) const
{
    // Columns past the last start where the grid ends.
    if (m_columnX.empty())
        return 0;
    // The index is clamped, so a negative column gives 0 and any column past the end gives the
    // grid's total width.
    return m_columnX[std::size_t(std::clamp(C, 0, int(m_columnX.size()) - 1))];
}

int ThtmlTable::spanWidth(int Column, int Span) const
{
    // With edges 0, 50, 80, spanWidth(0, 2) is 80 and spanWidth(1, 5) is 30.
    return ColumnX(Column + Span) - ColumnX(Column);
}

void ThtmlTable::rowHeights(int Y, int Curs)
{
    const int rowCount = int(Rows.size());
    const int extra = 2 * CellPadding + CellSpacing;
    // The first round (row span 1) gives every row at least the padding and spacing, also a
    // row whose cells all come down from above.
    m_rowHeights.assign(std::size_t(rowCount), extra);
    // Rounds of growing row span, each row by row: the cells sorted so, one group per round
    // and row.
    std::vector<Placed> all = cells();
    // The stable sort keeps row-major order within each span, so each (span, row) group is
    // contiguous and the inner loop below consumes exactly one group.
    std::stable_sort(all.begin(), all.end(),
                     [](const Placed& a, const Placed& b) { return a.Cell->RowSpan < b.Cell->RowSpan; });
    for (std::size_t i = 0; i < all.size();) {
        const int span = all[i].Cell->RowSpan;
        const int r = all[i].Row;
        int tallest = 0;
        for (; i < all.size() && all[i].Cell->RowSpan == span && all[i].Row == r; ++i) {
            TCellObj& cell = *all[i].Cell;
            // The content width is the span width minus two paddings and one spacing, never below
            // 0.
            cell.Wd = std::max(0, spanWidth(all[i].Column, cell.ColSpan) - 2 * CellPadding - CellSpacing);
            int maxWidth = 0;
            int curs = Curs;
            // This layout only measures height: it runs on a copy of the cursor, and LayoutContent
            // lays the cell out again at its final top.
            cell.Ht = cell.Cell->LayoutDocument(Y, cell.Wd, maxWidth, curs);
            // A requested cell height, less its padding, counts as content height.
            tallest = std::max({tallest, cell.Ht, pixels(cell.RequestedHeight) - 2 * CellPadding});
        }
        // A group whose span runs past the last row changes no heights.
        if (r + span > rowCount)
            continue;
        const long long need = (long long)tallest + extra;
        // A span-1 group sets its row height directly, replacing the starting value.
        if (span == 1) {
            m_rowHeights[std::size_t(r)] = clampRow(need);
            continue;
        }
        long long sum = 0;
        for (int k = r; k < r + span; ++k)
            sum += m_rowHeights[std::size_t(k)];
        // The shortfall is shared evenly, and the last spanned row takes the remainder. For
        // example, rows 20, 20, 20 with a need of 70 give a diff of 10, and become 23, 23, 24.
        if (need > sum) {
            const long long diff = need - sum;
            for (int k = r; k < r + span; ++k)
                m_rowHeights[std::size_t(k)] = clampRow(m_rowHeights[std::size_t(k)] + diff / span);
            m_rowHeights[std::size_t(r + span - 1)] = clampRow(m_rowHeights[std::size_t(r + span - 1)] + diff % span);
        }
    }
}

int ThtmlTable::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    // FirstPosition and Curs are compared at the end to give TextLength.
    FirstPosition = Curs;
    TopY = Y;
    IMgr.SetLevel(Y, m_level);
    // A is the width available at Y between the left indent and the right edge.
    const int A = IMgr.RtEdge - IMgr.LeftIndent(Y);

    int W = A;
    // For example, A of 600 with a RequestedWidth of 500 (50%) gives 300. One spacing is then
    // removed, with 20 as the floor.
    if (hasPercentWidth())
        W = MulDiv(A, RequestedWidth, 1000);
    else if (hasWidth())
        W = RequestedWidth;
    W = std::max(W - CellSpacing, 20);
    const bool specified = hasWidth();

    // Initialize can throw EProcessError here, which ends the layout.
    Initialize();
    ColumnWidths.assign(std::size_t(kMaxColumns) + 1, 0);
    ColumnRange R;
    // Pixel-width cells choose the method only when the table itself has no width.
    if (HasPixelWidthCells && !specified) {
        pixelMethod(R);
        pixelWidths(R, W);
    } else {
        percentMethod(R, W);
        long long P = 0;
        for (int c = 0; c < ColumnCount; ++c)
            P += ColumnShares[c];
        // When the minimum widths already fill W, the columns take their minimums and the table
        // may be wider than W. Natural percent widths are tried only when the shares total
        // 1..1000, and fitWidths is used when they are not tried or are declined.
        if (R.MinTotal >= W)
            for (int c = 0; c < ColumnCount; ++c)
                ColumnWidths[c] = R.Min[c];
        else if (specified)
            specifiedWidths(R, W);
        else if (!(P >= 1 && P <= 1000 && naturalPercentWidths(R, W, P)))
            fitWidths(R, W);
    }

    columnEdges();
    // The grid width is the last column edge plus one trailing spacing, the gap after the last
    // cell.
    GridWidth = clampRow((long long)CellSpacing + ColumnX(ColumnCount));
    int capMin = 0, capMax = 0;
    Caption->Cell->MeasureWidths(capMin, capMax);
    CaptionMinWidth = pixels(capMin);
    // When a caption is wider at its minimum than the grid, the outer width follows the caption.
    OuterWidth = std::max(GridWidth, hasCaption() ? CaptionMinWidth : 0);

    // The floating table's cells sit VSpace below its top, where they are drawn.
    long long y = (long long)Y + (Floats ? VSpace : 0);
    // Row heights are measured at this y, and the cells are laid out again at their final tops
    // further down.
    rowHeights(int(y), Curs);

    long long flow = 0;
    m_captionHeight = 0;
    int capWidth = 0;
    // A caption on top is laid out before the rows and pushes the grid down.
    if (hasCaption() && CaptionOnTop) {
        m_captionTop = int(y);
        m_captionHeight = Caption->Cell->LayoutDocument(int(y), OuterWidth, capWidth, Curs);
        flow += m_captionHeight;
        y += m_captionHeight;
    }

    const int rowCount = int(Rows.size());
    // Extra height goes evenly to each row, and the last row absorbs the rounding so the total
    // equals the target. For example, a target of 100 with rows 20 and 30 gives add 25, then 45
    // and 55.
    if (RequestedHeight > 0 && rowCount > 0) {
        long long target = RequestedHeight;
        if (HeightIsPercent) {
            const QWidget* panel = ParentSectionList ? ParentSectionList->PaintPanel : nullptr;
            const int client = panel ? panel->height() : 0;
            const int margin = ParentSectionList ? ParentSectionList->MarginHeight : 0;
            // A percent height is taken from the paint panel's height less its margins, and with
            // no panel that height counts as 0.
            target = MulDiv(client - 2 * margin - CellSpacing - 3, RequestedHeight, 1000);
        }
        long long sum = 0;
        for (int h : m_rowHeights)
            sum += h;
        if (sum < target) {
            const long long add = (target - sum) / rowCount;
            long long others = 0;
            for (int r = 0; r + 1 < rowCount; ++r) {
                m_rowHeights[std::size_t(r)] += int(add);
                others += m_rowHeights[std::size_t(r)];
            }
            m_rowHeights[std::size_t(rowCount - 1)] = clampRow(target - others);
        }
    }

    m_gridTop = int(y);
    m_rowTops.assign(std::size_t(rowCount), 0);
    for (int r = 0; r < rowCount; ++r) {
        m_rowTops[std::size_t(r)] = clampRow(y);
        const TCellList& row = *Rows[std::size_t(r)];
        for (int c = 0; c < row.Count(); ++c) {
            TCellObj* cell = row.Items(c);
            if (!isReal(cell))
                continue;
            long long height = 0;
            // A cell's VSize is the sum of the heights of the rows it spans, limited to the rows
            // that exist.
            for (int k = r; k < std::min(rowCount, r + cell->RowSpan); ++k)
                height += m_rowHeights[std::size_t(k)];
            cell->VSize = clampRow(height);
            const int room = cell->VSize - cell->Ht - 2 * CellPadding - CellSpacing;
            // VertAlign 1 centres the content, 2 pushes it to the bottom, and any other value
            // keeps it at the top. For example, VSize 60, Ht 30, padding 2 and spacing 2 leave
            // room 24, giving a centred indent of 12.
            cell->YIndent = cell->VertAlign == 1 ? room / 2 : cell->VertAlign == 2 ? room : 0;
            cell->YIndent = std::max(0, cell->YIndent);
            int maxWidth = 0;
            // This final layout advances Curs, so cursor positions run through the cells in
            // row-major order.
            cell->Ht = cell->Cell->LayoutDocument(
                clampRow(y + CellSpacing + CellPadding + cell->YIndent), cell->Wd, maxWidth, Curs);
        }
        y += m_rowHeights[std::size_t(r)];
        flow += m_rowHeights[std::size_t(r)];
    }
    flow += CellSpacing;
    y += CellSpacing;
    // The grid height leaves out a top caption, whose height is already in flow.
    m_gridHeight = clampRow(flow - m_captionHeight);
    if (hasCaption() && !CaptionOnTop) {
        m_captionTop = clampRow(y);
        m_captionHeight = Caption->Cell->LayoutDocument(m_captionTop, OuterWidth, capWidth, Curs);
        flow += m_captionHeight;
    }

    // Left placement keeps an indent of 0, centre splits the free width, and right pushes the
    // table to the edge.
    Indent = 0;
    if (OuterWidth < A) {
        if (Placement == 2)
            Indent = (A - OuterWidth) / 2;
        else if (Placement == 3)
            Indent = A - OuterWidth;
    }
    Indent += IMgr.LeftIndent(Y);
    m_captionIndent = Indent;
    // The grid is centred inside the outer width when a caption makes the table wider than the
    // grid.
    Indent += (OuterWidth - GridWidth) / 2;
    MaxWidth = OuterWidth;
    TextLength = Curs - FirstPosition;

    // A floating table reserves its width plus HSpace in the indent manager and returns 0, so the
    // text that follows flows beside it. PaintHeight keeps the real height, including VSpace above
    // and below.
    if (Floats) {
        flow += 2LL * VSpace;
        FlowHeight = clampRow(flow);
        IMgr.UpdateTable(Y, OuterWidth + HSpace + 1, Placement == 3 ? ARight : ALeft, FlowHeight);
        PaintHeight = FlowHeight;
        FlowHeight = 0;
        return 0;
    }
    FlowHeight = clampRow(flow);
    PaintHeight = FlowHeight;
    return FlowHeight;
}

// ---- drawing ----

int ThtmlTable::contentX(const Placed& P) const
{
    // The content x is relative to the table's drawn X, just inside the cell's leading spacing and
    // padding.
    return Indent + ColumnX(P.Column) + CellSpacing + CellPadding;
}

// The rectangle is in document coordinates, with Indent included but not the paint X. It is empty
// for an out-of-range place, a non-real cell, or a table not yet laid out.
QRect ThtmlTable::CellRect(int Row, int Column) const
{
    if (Row < 0 || Row >= int(Rows.size()) || Row >= int(m_rowTops.size()))
        return {};
    const TCellList& row = *Rows[std::size_t(Row)];
    if (Column < 0 || Column >= row.Count())
        return {};
    const TCellObj* cell = row.Items(Column);
    if (!isReal(cell))
        return {};
    const int left = Indent + ColumnX(Column) + CellSpacing;
    const int top = m_rowTops[std::size_t(Row)] + CellSpacing;
    // One spacing is removed so that the gap between neighbouring cells stays unfilled.
    const int width = spanWidth(Column, cell->ColSpan) - CellSpacing;
    const int height = cell->VSize - CellSpacing;
    return QRect(left, top, std::max(0, width), std::max(0, height));
}

QRect ThtmlTable::CaptionRect() const
{
    if (!hasCaption())
        return {};
    return QRect(m_captionIndent, m_captionTop, OuterWidth, m_captionHeight);
}

int ThtmlTable::Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y)
{
    DrawY = Y;
    // offset maps the document rows stored by layout to screen rows for this paint.
    const long long offset = (long long)Y - TopY; // screen row minus document row
    // Nothing is painted when the table is outside ARect, or when the row count changed since the
    // last layout.
    if (Y > ARect.bottom() || (long long)Y + PaintHeight < ARect.top() || m_rowTops.size() != Rows.size())
        return Y + FlowHeight;
    auto screen = [&](int docRow) { return clampRow(docRow + offset); };

    const platform::TColor pageTColor = ParentSectionList ? ParentSectionList->Background : platform::clBtnFace;
    // cellAt reads this X to map points back into the table's columns.
    m_drawnX = X;
    DrawX = X + Indent;

    auto drawCaption = [&] {
        if (hasCaption())
            Caption->Cell->Draw(Canvas, ARect, IMgrWidth, X + m_captionIndent, screen(m_captionTop));
    };
    if (CaptionOnTop)
        drawCaption();

    const std::vector<Placed> all = cells();
    const QRect grid(X + Indent, screen(m_gridTop), GridWidth, m_gridHeight);
    // The border colour fills the grid with every cell cut out (widened by one pixel when there is
    // a border), so the colour shows only in the spacing.
    if (HasBorderColour) {
        QRegion region(grid.intersected(ARect));
        for (const Placed& p : all) {
            QRect r = CellRect(p.Row, p.Column).translated(X, int(offset));
            if (Border)
                r.adjust(-1, -1, 1, 1);
            region -= QRegion(r);
        }
        Canvas.save();
        Canvas.setClipRegion(region);
        Canvas.fillRect(grid, platform::ToQColor(BorderColour));
        Canvas.restore();
    }

    for (const Placed& p : all) {
        const QRect r = CellRect(p.Row, p.Column).translated(X, int(offset));
        // Cells entirely above or below ARect are skipped.
        if (r.top() > ARect.bottom() + 1 || r.bottom() + 1 < ARect.top())
            continue;
        if (p.Cell->HasBackground) {
            QRect fill = r;
            // The fill is limited vertically to this band, and it is skipped when the band leaves
            // it empty.
            fill.setTop(std::max(fill.top(), -200));
            fill.setBottom(std::min(fill.bottom(), 3000));
            if (fill.isValid())
                Canvas.fillRect(fill, platform::ToQColor(p.Cell->BackgroundColour));
        }
        const int contentTop = m_rowTops[std::size_t(p.Row)] + CellSpacing + CellPadding + p.Cell->YIndent;
        p.Cell->Cell->Draw(Canvas, ARect, IMgrWidth, X + contentX(p), screen(contentTop));
        // Each cell's outline is drawn one pixel outside its rectangle, and the grid outline after
        // all cells uses the other RaisedRect style.
        if (Border)
            RaisedRect(pageTColor, Canvas, r.left() - 1, r.top() - 1, r.right() + 1, r.bottom() + 1, false);
    }
    if (Border && !Rows.empty())
        RaisedRect(pageTColor, Canvas, grid.left(), grid.top(), grid.right(), grid.bottom(), true);

    if (!CaptionOnTop)
        drawCaption();
    return Y + FlowHeight;
}

// ---- questions ----

std::vector<TCellObj*> ThtmlTable::documentOrder() const
{
    // This order is the one used for clipboard copy, search and position mapping: a top caption,
    // then the cells row by row, then a bottom caption.
    std::vector<TCellObj*> out;
    if (hasCaption() && CaptionOnTop)
        out.push_back(Caption.get());
    for (const Placed& p : cells())
        out.push_back(p.Cell);
    if (hasCaption() && !CaptionOnTop)
        out.push_back(Caption.get());
    return out;
}

TCellObj* ThtmlTable::cellAt(int X, int Y) const
{
    // Hit tests need row tops from a layout that matches the current rows.
    if (m_rowTops.size() != Rows.size())
        return nullptr;
    // The rectangles are the holding cell's; the point is in the columns of the last paint.
    const int x = X - m_drawnX;
    // The caption is tested before the cells, and the first rectangle that contains the point
    // wins.
    if (CaptionRect().contains(x, Y))
        return Caption.get();
    for (const Placed& p : cells())
        if (CellRect(p.Row, p.Column).contains(x, Y))
            return p.Cell;
    return nullptr;
}

void ThtmlTable::CopyToClipboard()
{
    for (TCellObj* c : documentOrder())
        c->Cell->CopyToClipboard();
}

bool ThtmlTable::UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& Title)
{
    TCellObj* c = cellAt(X, Y);
    // The cell receives the original X, not the table-relative x.
    return c && c->Cell->GetURL(X, Y, UrlTarg, FormControl, Title);
}

bool ThtmlTable::ObjectAtPoint(int X, int Y, ViewerObject*& Obj, int& IX, int& IY)
{
    TCellObj* c = cellAt(X, Y);
    return c && c->Cell->PtInObject(X, Y, Obj, IX, IY);
}

int ThtmlTable::CursorAtPoint(int X, int Y, int& YPos, int& XPos, bool& InText)
{
    TCellObj* c = cellAt(X, Y);
    // -1 means the point lies in no cell or caption.
    return c ? c->Cell->FindCursor(X, Y, XPos, YPos, InText) : -1;
}

// Each cell is searched from the same From position, and the first match in document order is
// returned.
int ThtmlTable::FindString(int From, const std::string& ToFind, bool MatchCase)
{
    for (TCellObj* c : documentOrder()) {
        const int pos = c->Cell->FindString(From, ToFind, MatchCase);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

int ThtmlTable::DocToSourcePos(int DocPos)
{
    for (TCellObj* c : documentOrder())
        for (const auto& s : *c->Cell) {
            const int pos = s->DocToSourcePos(DocPos);
            if (pos >= 0)
                return pos;
        }
    return -1;
}

int ThtmlTable::SourceToDocPos(int SourcePos, bool Prev)
{
    std::vector<TCellObj*> order = documentOrder();
    // A backward search visits the cells in reverse order, so it meets the later ones first.
    if (Prev)
        std::reverse(order.begin(), order.end());
    for (TCellObj* c : order) {
        const int pos = c->Cell->FindDocPos(SourcePos, Prev);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

bool ThtmlTable::PositionToPoint(int Cursor, int& X, int& Y)
{
    if (m_rowTops.size() != Rows.size())
        return false;
    for (TCellObj* c : documentOrder())
        if (c->Cell->CursorToXY(Cursor, X, Y))
            return true;
    return false;
}

bool ThtmlTable::CharAtPosition(int Pos, char32_t& Ch, TSectionBase*& Obj)
{
    for (TCellObj* c : documentOrder())
        if (c->Cell->GetChAtPos(Pos, Ch, Obj))
            return true;
    return false;
}

void ThtmlTable::MoveBy(int DY, int DCurs)
{
    // The stored positions shift along with the cells, so Draw and cellAt stay consistent without
    // a new layout.
    TSectionBase::MoveBy(DY, DCurs);
    for (int& top : m_rowTops)
        top += DY;
    m_gridTop += DY;
    m_captionTop += DY;
    // Every cell moves alike: they are walked where they are, without a list of them.
    if (hasCaption())
        Caption->Cell->MoveBy(DY, DCurs);
    for (const auto& row : Rows)
        for (int c = 0; c < row->Count(); ++c)
            if (TCellObj* cell = row->Items(c); isReal(cell))
                cell->Cell->MoveBy(DY, DCurs);
}

void ThtmlTable::UpdateFonts()
{
    // Only real cells and the caption are updated; null continuations and covered places have no
    // content of their own.
    for (const auto& row : Rows)
        for (int c = 0; c < row->Count(); ++c)
            if (TCellObj* cell = row->Items(c); isReal(cell))
                cell->Cell->UpdateFonts();
    Caption->Cell->UpdateFonts();
}

} // namespace html
