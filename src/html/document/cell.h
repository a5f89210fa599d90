#pragma once
// TCell: an ordered list of sections stacked from top to bottom (the document itself, a table
// cell, a caption). It owns its sections and lays them out with its own indent manager.

#include <memory>
#include <string>
#include <vector>

#include <QRect>

#include "html/document/section_base.h"
#include "html/utils/free_list.h"
#include "html/utils/indent_manager.h"

class QPainter;

namespace html {

class TCellObj;
class TSectionList;

class TCell : public TFreeList<TSectionBase> {
public:
    explicit TCell(TSectionList* Master);
    ~TCell() override;

    TSectionList* MasterList;
    int YValue = 0;      // its top row
    int StartCurs = 0;   // its first text position
    int Len = 0;         // the length of its text
    std::unique_ptr<IndentManager> IMgr;
    // The table cell this cell belongs to (nullptr for the document and other containers); a
    // table inside takes its background from it.
    const TCellObj* Owner = nullptr;

    // Appends a section, which takes the master list's display settings. A paragraph is to be
    // finished by its builder before it is added.
    TSectionBase* Add(std::unique_ptr<TSectionBase> Section);
    void UpdateFonts();
    // The section whose text holds Posn, with its first position and index; nullptr when none.
    TSectionBase* FindSectionAtPosition(int Posn, int& TopPos, int& Index) const;
    // Asks the sections under row Y in turn; the first that finds something answers.
    bool GetURL(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& ATitle);
    bool PtInObject(int X, int Y, ViewerObject*& Obj, int& IX, int& IY);
    // The document index of the character under a point (-1 when none).
    int FindCursor(int X, int Y, int& XR, int& YR, bool& InText);
    // The first section that finds the text answers; -1 when none.
    int FindString(int From, const std::string& ToFind, bool MatchCase);
    // Asks each section (from the last when Prev) until one answers; -1 when none.
    int FindDocPos(int SourcePos, bool Prev);
    bool CursorToXY(int Cursor, int& X, int& Y);
    // Only a position inside the cell's text is looked for.
    bool GetChAtPos(int Pos, char32_t& Ch, TSectionBase*& Obj);
    // Every section whose text overlaps the list's selection copies its part.
    void CopyToClipboard();
    // Lays the sections out from row Y across Width; returns the cell's height, which reaches
    // down to the lowest floating image.
    int LayoutDocument(int Y, int Width, int& MaxWidth, int& Curs);
    // The largest minimum and maximum width of the sections.
    void MeasureWidths(int& Min, int& Max);
    // Draws each section below the previous one, from row Y at X; returns the row below.
    int Draw(QPainter& Canvas, const QRect& ARect, int ClipWidth, int X, int Y);

    // Moves the laid-out cell and its sections DY rows down and DCurs positions on.
    void MoveBy(int DY, int DCurs);
    // The width of the last layout.
    int LayoutWidth() const { return m_width; }
    // The sections are being laid out for Width a range at a time (see TSectionList::LayoutRange).
    void SetLayoutWidth(int Width) { m_width = Width; }

private:
    // The sections whose rows (top to the larger of their two heights) hold Y.
    static bool holdsRow(const TSectionBase& s, int Y);
    int m_width = 0;
    // Laid-out rows: for each section, the lowest row painted by it or any before it.
    void indexRows();
    std::vector<int> m_reach;

protected:
    // The sections or their layout changed: the row index is made again when drawn.
    void forgetRows() { m_reach.clear(); }
};

} // namespace html
