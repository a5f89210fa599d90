/*
 * Holds sections stacked top to bottom and answers point, text and position queries by asking them
 * in order until one answers. LayoutDocument runs each section through the cell's one indent
 * manager, recording its top, width and whether indents clear after it. Draw skips sections
 * outside the clip using a running row index, built lazily and dropped by layout and moves.
 */
#include "html/document/cell.h"

#include <algorithm>
#include <limits>

#include "html/document/section_list.h"

namespace html {

TCell::TCell(TSectionList* Master) : MasterList(Master), IMgr(std::make_unique<IndentManager>()) {}

TCell::~TCell() = default;

TSectionBase* TCell::Add(std::unique_ptr<TSectionBase> Section)
{
    // Finish runs before the list takes the section, and SetParent runs afterwards on the pointer
    // the list hands back, since Section has been moved from by then.
    Section->Finish();
    TSectionBase* s = TFreeList<TSectionBase>::Add(std::move(Section));
    s->SetParent(MasterList);
    return s;
}

void TCell::UpdateFonts()
{
    for (const auto& s : *this)
        s->UpdateFonts();
}

TSectionBase* TCell::FindSectionAtPosition(int Posn, int& TopPos, int& Index) const
{
    // A section holds the half-open range [FirstPosition, FirstPosition + TextLength): with
    // FirstPosition 10 and TextLength 5 it holds 10 to 14, not 15; TopPos stays untouched when
    // none matches.
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Items(i);
        if (Posn >= s->FirstPosition && Posn < s->FirstPosition + s->TextLength) {
            TopPos = s->FirstPosition;
            Index = i;
            return s;
        }
    }
    Index = -1;
    return nullptr;
}

bool TCell::holdsRow(const TSectionBase& s, int Y)
{
    // With TopY 100, FlowHeight 20 and PaintHeight 50 the section holds rows 100 to 149, so a
    // float painting below its flow is still asked.
    return Y >= s.TopY && Y < s.TopY + std::max(s.FlowHeight, s.PaintHeight);
}

bool TCell::GetURL(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& ATitle)
{
    // Sections stack without overlapping, except a floating table, which paints beside the
    // sections after it: each section that holds the row is asked until one answers.
    for (const auto& s : *this)
        if (holdsRow(*s, Y) && s->UrlAtPoint(X, Y, UrlTarg, FormControl, ATitle))
            return true;
    return false;
}

bool TCell::PtInObject(int X, int Y, ViewerObject*& Obj, int& IX, int& IY)
{
    for (const auto& s : *this)
        if (holdsRow(*s, Y) && s->ObjectAtPoint(X, Y, Obj, IX, IY))
            return true;
    return false;
}

int TCell::FindCursor(int X, int Y, int& XR, int& YR, bool& InText)
{
    for (const auto& s : *this) {
        if (!holdsRow(*s, Y))
            continue;
        // A negative position means this section found no character there, so the next one holding
        // the row is tried.
        const int pos = s->CursorAtPoint(X, Y, YR, XR, InText);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

int TCell::FindString(int From, const std::string& ToFind, bool MatchCase)
{
    for (const auto& s : *this) {
        const int pos = s->FindString(From, ToFind, MatchCase);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

int TCell::FindDocPos(int SourcePos, bool Prev)
{
    if (Prev) {
        for (int i = Count() - 1; i >= 0; --i) {
            const int pos = Items(i)->SourceToDocPos(SourcePos, true);
            if (pos >= 0)
                return pos;
        }
        return -1;
    }
    for (const auto& s : *this) {
        const int pos = s->SourceToDocPos(SourcePos, false);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

bool TCell::CursorToXY(int Cursor, int& X, int& Y)
{
    for (const auto& s : *this)
        if (s->PositionToPoint(Cursor, X, Y))
            return true;
    return false;
}

bool TCell::GetChAtPos(int Pos, char32_t& Ch, TSectionBase*& Obj)
{
    // StartCurs and Len come from the last LayoutDocument or MoveBy; outside that range no section
    // is asked.
    if (Pos < StartCurs || Pos >= StartCurs + Len)
        return false;
    for (const auto& s : *this)
        if (s->CharAtPosition(Pos, Ch, Obj))
            return true;
    return false;
}

void TCell::CopyToClipboard()
{
    if (!MasterList)
        return;
    const int selStart = MasterList->SelectionStart;
    const int selEnd = MasterList->SelectionEnd;
    for (const auto& s : *this) {
        const int first = s->FirstPosition;
        const int last = first + s->TextLength;
        // Half-open overlap: a section covering 10 to 15 copies for a selection from 14 to 20, but
        // not for one from 15 to 20.
        if (first < selEnd && last > selStart)
            s->CopyToClipboard();
    }
}

int TCell::LayoutDocument(int Y, int Width, int& MaxWidth, int& Curs)
{
    IMgr->Clear();
    IMgr->Reset(0, Width);
    m_width = Width;
    YValue = Y;
    StartCurs = Curs;
    int height = 0;
    MaxWidth = 0;
    for (const auto& s : *this) {
        int sectionWidth = 0;
        const int top = Y + height;
        height += s->LayoutContent(top, *IMgr, sectionWidth, Curs);
        s->TopY = top; // where the cell placed it, which drawing goes by
        s->LaidOutWidth = sectionWidth;
        // The flag is set only when no left or right indent and no current id remain after the
        // section; the append document cuts its parts only where this holds.
        s->IndentsClearAfter = IMgr->L.Empty() && IMgr->R.Empty() && IMgr->CurrentID == 0;
        MaxWidth = std::max(MaxWidth, sectionWidth);
    }
    Len = Curs - StartCurs;
    m_reach.clear();
    // Floating images can reach below the stacked sections: sections summing to 200 rows from Y 50
    // with an image ending at row 300 give a height of 250.
    return std::max(height, IMgr->ImageBottom() - Y);
}

void TCell::MoveBy(int DY, int DCurs)
{
    YValue += DY;
    StartCurs += DCurs;
    for (const auto& s : *this)
        s->MoveBy(DY, DCurs);
    m_reach.clear();
}

void TCell::MeasureWidths(int& Min, int& Max)
{
    Min = 0;
    Max = 0;
    for (const auto& s : *this) {
        int mn = 0, mx = 0;
        s->MeasureWidths(mn, mx);
        // Each bound is the largest over the sections, not their sum, since the sections stack.
        Min = std::max(Min, mn);
        Max = std::max(Max, mx);
    }
}

int TCell::Draw(QPainter& Canvas, const QRect& ARect, int ClipWidth, int X, int Y)
{
    IMgr->Reset(X, X + m_width);
    const int n = Count();
    // A size mismatch also covers an index cleared by layout, MoveBy or forgetRows.
    if (m_reach.size() != std::size_t(n))
        indexRows();
    // Sections stack from the cell's top: section i is drawn at Y + (its top - the cell's).
    // Those whose rows (painted ones included) end above the clip and those starting below
    // it are skipped by these positions.
    const long long offset = (long long)Y - YValue;
    const long long clipTop = (long long)ARect.top() - offset;
    const long long clipBottom = (long long)ARect.bottom() - offset;
    // m_reach never decreases, so upper_bound finds the first section reaching below the clip top;
    // with reaches 40, 90, 90, 150 and clipTop 90 drawing starts at the fourth.
    const auto first = std::upper_bound(m_reach.begin(), m_reach.end(), clipTop);
    for (int i = int(first - m_reach.begin()); i < n; ++i) {
        TSectionBase* s = Items(i);
        // Tops rise in order, so the first section starting below the clip ends the loop.
        if (s->TopY > clipBottom)
            break;
        s->Draw(Canvas, ARect, ClipWidth, X, int(s->TopY + offset));
    }
    if (n == 0)
        return Y;
    const TSectionBase* last = Items(n - 1);
    return int(last->TopY + last->FlowHeight + offset);
}

void TCell::indexRows()
{
    // The lowest row reached so far by any section (a floating table paints below its flow).
    m_reach.resize(std::size_t(Count()));
    int reach = std::numeric_limits<int>::min();
    for (int i = 0; i < Count(); ++i) {
        const TSectionBase* s = Items(i);
        reach = std::max(reach, s->TopY + std::max(s->FlowHeight, s->PaintHeight));
        m_reach[std::size_t(i)] = reach;
    }
}

} // namespace html
