#pragma once
// ThtmlTable: a TABLE of a document, one section of the cell that holds it. It owns its rows of
// table cells and an optional caption, turns column and row spans into a regular grid, works
// out column widths from the cells' narrowest and widest widths and their pixel or percentage
// WIDTHs, row heights from the cells' contents, row spans and the table's HEIGHT, places the
// grid (left, centred, right, or floating beside the text) and paints backgrounds, borders and
// the cells' contents.
//
// Coordinates follow the section base: layout in document rows, cell contents laid out at the
// document rows they occupy. Hit tests take and give X in the columns the document was last
// painted at, as the paragraphs in the cells do: the cell under a point is found where the
// table was drawn, and the point reaches it unchanged.

#include <array>
#include <memory>
#include <vector>

#include "html/document/section_base.h"
#include "html/sections/cell_obj.h"
#include "html/sections/table_sizes.h"
#include "html/utils/attribute_list.h"
#include "platform/canvas.h"
#include "platform/exception.h"

namespace html {

// A layout error of the viewer ("Table has too many Columns").
class EProcessError : public platform::Exception {
public:
    using Exception::Exception;
};

// One TR: its cells in column order. An entry may be empty (nullptr) where a column span
// covers the grid; where a span covers a place that needs a stand-in (a row span coming down
// from above, or the rest of a block spanning rows and columns) the entry is the table's one
// dummy cell (spans 0), with the row span of that place kept in the entry.
class TCellList {
public:
    // Reads BGCOLOR, the colour given to the row's cells that have none.
    explicit TCellList(const TAttributeList& L);
    TCellList() = default;

    platform::TColor BackgroundColour = 0;
    bool HasBackground = false;

    // Appends a cell (nullptr: an empty entry).
    TCellObj* Add(std::unique_ptr<TCellObj> Cell);
    void Insert(int Index, std::unique_ptr<TCellObj> Cell);
    // A place covered by a span: Dummy is the table's dummy cell, not owned.
    void InsertCovered(int Index, TCellObj* Dummy, int RowSpan);
    int Count() const { return int(m_cells.size()); }
    // Checked access; nullptr for an empty entry.
    TCellObj* Items(int Index) const;
    // The row span of an entry: a cell's own, a covered place's kept one, 0 when empty.
    int RowSpanAt(int Index) const;
    // Cuts an entry's row span to at most Max.
    void CutRowSpan(int Index, int Max);

private:
    struct Entry {
        TCellObj* Cell = nullptr;
        std::unique_ptr<TCellObj> Owned;
        int CoverRowSpan = 0;
    };
    const Entry& entry(int Index) const;
    std::vector<Entry> m_cells;
};

class ThtmlTable : public TSectionBase {
public:
    static constexpr int kMaxColumns = 200;
    // Pixel sizes the document asks for are taken up to this.
    static constexpr int kMaxPixels = tablesizes::kMaxPixels;

    // Justify is the alignment of the text around the table (1 left, 2 centre, 3 right);
    // Container the cell the table goes into; Level the list level handed to the indent
    // manager at each layout.
    ThtmlTable(TSectionList* Master, int Justify, TCell* Container, const TAttributeList& L, int Level = 0);
    ~ThtmlTable() override;

    std::vector<std::unique_ptr<TCellList>> Rows;
    std::unique_ptr<TCellObj> Caption;
    bool Initialized = false;
    bool Border = false;
    bool CaptionOnTop = true;
    int Placement = 1;  // 1 left, 2 centre, 3 right
    bool Floats = false; // ALIGN=LEFT or RIGHT: text flows beside the table
    int ColumnCount = 0;
    int GridWidth = 0;
    int OuterWidth = 0; // the grid or the caption's minimum, whichever is wider
    int RequestedWidth = 0;
    bool WidthIsPercent = false;
    int RequestedHeight = 0;
    bool HeightIsPercent = false;
    bool HasPixelWidthCells = false;
    int CellPadding = 1;
    int CellSpacing = 2;
    int CaptionMinWidth = 0;
    // The widths of the columns after layout (ColumnCount of them); during layout room for
    // every column a table may have.
    std::vector<int> ColumnWidths;
    std::vector<int> ColumnShares; // tenths of a percent; kept during layout only
    int HSpace = 5;
    int VSpace = 0;
    int Indent = 0; // the grid's X relative to the holding cell
    int DrawX = 0;  // the grid's screen position at the last paint
    bool HasBackground = false;
    platform::TColor BackgroundColour = 0;
    bool HasBorderColour = false;
    platform::TColor BorderColour = 0;
    TCell* Container;

    // Appends a row (the parser's TR); returns it.
    TCellList* AddRow(std::unique_ptr<TCellList> Row);

    // Regularises the grid once: colours handed down, column spans as empty entries, row spans
    // as dummy cells. Raises EProcessError "Table has too many Columns" beyond 200 columns.
    void Initialize();

    void CopyToClipboard() override;
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
    int Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y) override;
    bool UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& Title) override;
    bool ObjectAtPoint(int X, int Y, ViewerObject*& Obj, int& IX, int& IY) override;
    int CursorAtPoint(int X, int Y, int& YPos, int& XPos, bool& InText) override;
    int FindString(int From, const std::string& ToFind, bool MatchCase) override;
    int DocToSourcePos(int DocPos) override;
    int SourceToDocPos(int SourcePos, bool Prev) override;
    bool PositionToPoint(int Cursor, int& X, int& Y) override;
    bool CharAtPosition(int Pos, char32_t& Ch, TSectionBase*& Obj) override;
    void UpdateFonts() override;
    void MeasureWidths(int& Min, int& Max) override;
    void MoveBy(int DY, int DCurs) override;

    // Results of the last layout, for the viewer and tests.
    int GridHeight() const { return m_gridHeight; }
    int CaptionHeight() const { return m_captionHeight; }
    // The X of column C's left edge relative to the grid (0 for the first column).
    int ColumnX(int C) const;
    // The heights of the rows (each includes the cell spacing above its cells).
    const std::vector<int>& RowHeights() const { return m_rowHeights; }
    // A cell's rectangle inside its spacing, in the holding cell's X and document rows.
    QRect CellRect(int Row, int Column) const;
    // The caption's place (empty without a caption).
    QRect CaptionRect() const;

private:
    struct ColumnRange {
        std::array<int, kMaxColumns + 1> Min{};
        std::array<int, kMaxColumns + 1> Max{};
        long long MinTotal = 0;
        long long MaxTotal = 0;
    };

    // A table cell with its grid place, for walking the grid.
    struct Placed {
        TCellObj* Cell;
        int Row;
        int Column;
    };

    bool hasWidth() const { return RequestedWidth > 0; }
    bool hasPercentWidth() const { return WidthIsPercent && RequestedWidth > 0; }
    bool usesPixelMethod() const { return HasPixelWidthCells && !hasWidth(); }
    bool hasCaption() const { return Caption && !Caption->Cell->Empty(); }
    // The real cells (no empty entries, no dummies), row by row.
    std::vector<Placed> cells() const;
    // The distinct column spans of the real cells, ascending.
    std::vector<int> columnSpans() const;
    // The cell's content minimum and maximum plus its padding and spacing.
    void cellRange(TCellObj& Cell, int& Min, int& Max) const;
    void pixelMethod(ColumnRange& R) const;
    void pixelWidths(const ColumnRange& R, int W);
    void percentMethod(ColumnRange& R, int W);
    void specifiedWidths(const ColumnRange& R, int W);
    // Returns false when the widths still have to be fitted between minimum and maximum.
    bool naturalPercentWidths(ColumnRange& R, int W, long long P);
    void fitWidths(const ColumnRange& R, int W);
    void rowHeights(int Y, int Curs);
    // The columns' left edges from the widths.
    void columnEdges();
    int spanWidth(int Column, int Span) const;
    // The cell or caption whose rectangle, where the table was last drawn, holds the point.
    TCellObj* cellAt(int X, int Y) const;
    // The cells in document order: the caption first when it is on top, else last.
    std::vector<TCellObj*> documentOrder() const;
    int contentX(const Placed& P) const;

    int m_level;
    // The holding cell's left edge at the last paint (0 until painted).
    int m_drawnX = 0;
    // The one stand-in for every covered place of the grid (spans 0).
    std::unique_ptr<TCellObj> m_dummy;
    bool m_tooManyColumns = false;
    std::vector<int> m_columnX; // left edges, then the grid's end twice (empty before layout)
    std::vector<int> m_rowHeights;
    std::vector<int> m_rowTops; // document rows
    int m_gridTop = 0;
    int m_gridHeight = 0;
    int m_captionTop = 0;
    int m_captionHeight = 0;
    int m_captionIndent = 0;
};

} // namespace html
