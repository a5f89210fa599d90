#pragma once
// IndentManagerBasic: left and right indents caused by list levels and floating images while
// a cell is laid out. X values are relative to the edges; a YB of 9999999 means open.

#include "html/utils/free_list.h"

namespace html {

// Image alignment: top, middle, bottom, and floating left or right.
enum AlignmentType { ATop = 0, AMiddle = 1, ABottom = 2, ALeft = 3, ARight = 4 };

struct IndentRec {
    int X = 0;
    int YT = 0;
    int YB = 0;
    int ID = 0; // list level; 0 for an image
};

class IndentManagerBasic {
public:
    static constexpr int kOpen = 9999999;

    TFreeList<IndentRec> L; // left indents
    TFreeList<IndentRec> R; // right indents
    int CurrentID = 0;
    int LfEdge = 0;
    int RtEdge = 0;

    void Reset(int Lf, int Rt);
    void Clear();
    // A floating image of width IW and height IH at Y.
    void UpdateTable(int Y, int IW, AlignmentType Align, int IH);
    int LeftIndent(int Y) const;
    int RightIndent(int Y) const;
    int ImageBottom() const;
    void GetClearY(int& CL, int& CR) const;
    int NextLevelY() const;
    void SetLevel(int Y, int Level);
    void SetLevelSmall(int Y, int Level);

private:
    void setLevel(int Y, int Level, int indent);
};

// The indent manager a cell lays its sections out with.
class IndentManager : public IndentManagerBasic {};

} // namespace html
