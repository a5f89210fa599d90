/*
 * Keeps the indent records a cell's layout queries row by row. Floating images (UpdateTable) and
 * list levels (SetLevel) add records whose X is an offset from LfEdge or RtEdge; LeftIndent and
 * RightIndent take the deepest record covering a row. Closing a level turns its records into ID 0
 * records, which ImageBottom and GetClearY then count like images. Reset keeps the records; Clear
 * empties them.
 */
#include "html/utils/indent_manager.h"

#include <algorithm>

#include "html/utils/html_helpers.h"

namespace html {

void IndentManagerBasic::Reset(int Lf, int Rt)
{
    LfEdge = Lf;
    RtEdge = Rt;
    CurrentID = 0;
}

void IndentManagerBasic::Clear()
{
    L.Clear();
    R.Clear();
}

void IndentManagerBasic::UpdateTable(int Y, int IW, AlignmentType Align, int IH)
{
    // X includes the indent in force, so images stack: with LfEdge 10, an indent of 40 at Y and IW
    // 100, X is 130 and LeftIndent then returns 140.
    if (Align == ALeft)
        L.Emplace(IndentRec{LeftIndent(Y) - LfEdge + IW, Y, Y + IH, 0});
    else if (Align == ARight)
        R.Emplace(IndentRec{RightIndent(Y) - RtEdge - IW, Y, Y + IH, 0});
}

int IndentManagerBasic::LeftIndent(int Y) const
{
    int x = 0;
    // YT is inclusive and YB exclusive.
    for (const auto& r : L)
        if (r->YT <= Y && Y < r->YB)
            x = std::max(x, r->X);
    return LfEdge + x;
}

int IndentManagerBasic::RightIndent(int Y) const
{
    int x = 0;
    // Right offsets are zero or negative, so the smallest is the deepest.
    for (const auto& r : R)
        if (r->YT <= Y && Y < r->YB)
            x = std::min(x, r->X);
    return RtEdge + x;
}

int IndentManagerBasic::ImageBottom() const
{
    int bottom = 0;
    for (const auto* list : {&L, &R})
        for (const auto& r : *list)
            if (r->ID == 0)
                bottom = std::max(bottom, r->YB);
    return bottom;
}

void IndentManagerBasic::GetClearY(int& CL, int& CR) const
{
    auto clearOf = [](const TFreeList<IndentRec>& list) {
        int y = -1;
        for (const auto& r : list)
            if (r->ID == 0)
                y = std::max(y, r->YB);
        // One past the lowest bottom, or 0 with no ID 0 records.
        return y + 1;
    };
    CL = clearOf(L);
    CR = clearOf(R);
}

int IndentManagerBasic::NextLevelY() const
{
    int levelX = 0;
    for (const auto& r : L)
        if (r->ID == CurrentID)
            levelX = r->X;
    int y = -1;
    for (const auto& r : L)
        if (r->X > levelX)
            y = std::max(y, r->YB);
    return y + 1;
}

void IndentManagerBasic::setLevel(int Y, int Level, int indent)
{
    if (Level > CurrentID) {
        // Each new level sees those just opened, since an open record covers Y: without images,
        // going from level 0 to 2 gives X 35 then 70.
        for (int id = CurrentID + 1; id <= Level; ++id)
            L.Emplace(IndentRec{LeftIndent(Y) - LfEdge + indent, Y, kOpen, id});
    } else if (Level < CurrentID) {
        for (const auto& r : L) {
            if (r->ID > Level) {
                // Closed levels end at the row before Y.
                r->ID = 0;
                r->YB = Y - 1;
            }
        }
    }
    CurrentID = Level;
}

void IndentManagerBasic::SetLevel(int Y, int Level) { setLevel(Y, Level, ListIndent); }
void IndentManagerBasic::SetLevelSmall(int Y, int Level) { setLevel(Y, Level, 15); }

} // namespace html
