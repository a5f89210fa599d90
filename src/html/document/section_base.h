#pragma once
// TSectionBase: what every section of a document (paragraphs, spaces and rules, preformatted
// lines, list items, tables) is to the cell that holds it. A cell drives its sections only
// through the virtual operations below, in this order; each kind overrides what it needs.
//
// Coordinates: layout works in document rows (Y grows down from the top of the document);
// hit tests take document coordinates; drawing takes the screen rows the caller computed.
// Text positions are document character indices.

#include <string>

#include <QRect>

#include "html/utils/url_target.h"

class QPainter;

namespace html {

class IndentManager;
class TFormControlObj;
class TSectionList;
class ViewerObject;

class TSectionBase {
public:
    explicit TSectionBase(TSectionList* AList);
    TSectionBase(const TSectionBase&) = delete;
    TSectionBase& operator=(const TSectionBase&) = delete;
    virtual ~TSectionBase();

    TSectionList* ParentSectionList = nullptr;
    int FlowHeight = 0;     // the vertical space the section takes in its cell
    int PaintHeight = 0;    // the height it paints (a floating table paints more than it takes)
    int TopY = 0;           // its top row, set by layout
    int FirstPosition = 0;  // its first text position
    int TextLength = 0;     // its text length
    int DrawY = 0;          // the row it was last drawn at
    int LaidOutWidth = 0;   // the widest extent its last layout reported
    // Its last layout left its cell's indent manager without indents or floats.
    bool IndentsClearAfter = false;

    // Stores the list and applies its display settings.
    void SetParent(TSectionList* AList);
    // Called as the section joins its cell: a paragraph ends its text there (TSection); the
    // other kinds have nothing to end.
    virtual void Finish() {}

    // 0: adds the selected part of the text to the list's selection collector.
    virtual void CopyToClipboard();
    // 1: lays the section out at Y; returns the height it takes. The base records the first
    // position and its top, paints FlowHeight, and answers the indent manager's width.
    virtual int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs);
    // 2: draws at row Y; returns the row below it.
    virtual int Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y);
    // 3: the link, form control or title under a point.
    virtual bool UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& Title);
    // 4: the image or control under a point, with the point relative to it.
    virtual bool ObjectAtPoint(int X, int Y, ViewerObject*& Obj, int& IX, int& IY);
    // 5: the document index of the character under a point; -1 when none.
    virtual int CursorAtPoint(int X, int Y, int& YPos, int& XPos, bool& InText);
    // 6: the document index of the first occurrence at or after From; -1 when none.
    virtual int FindString(int From, const std::string& ToFind, bool MatchCase);
    // 7: the source position of a document position; -1 when not in this section.
    virtual int DocToSourcePos(int DocPos);
    // 8: the document position of a source position; -1 when not in this section.
    virtual int SourceToDocPos(int SourcePos, bool Prev);
    // 9: where a document position is drawn.
    virtual bool PositionToPoint(int Cursor, int& X, int& Y);
    // 10: the character at a document position, with the section holding it.
    virtual bool CharAtPosition(int Pos, char32_t& Ch, TSectionBase*& Obj);
    // 11: before a new layout: font runs take the list's defaults again.
    virtual void UpdateFonts();
    // 12: takes the list's display settings (default size and the like).
    virtual void ApplyListSettings();
    // 13: the narrowest and widest the section can be laid out.
    virtual void MeasureWidths(int& Min, int& Max);
    // Moves the laid-out section DY rows down and its text DCurs positions on, as if laid out
    // there (sections before it were removed).
    virtual void MoveBy(int DY, int DCurs);
};

} // namespace html
