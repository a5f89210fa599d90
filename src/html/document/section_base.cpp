/*
 * Gives every kind of section its default behaviour. Layout records where the section starts and
 * takes FlowHeight rows, and drawing records the row it drew at. Each hit test or lookup answers
 * "none" with false or -1, and MoveBy shifts what layout recorded. Kinds override only what they
 * handle.
 */
#include "html/document/section_base.h"

#include "html/utils/indent_manager.h"

namespace html {

TSectionBase::TSectionBase(TSectionList* AList) : ParentSectionList(AList) {}

TSectionBase::~TSectionBase() = default;

void TSectionBase::SetParent(TSectionList* AList)
{
    ParentSectionList = AList;
    // The list is stored before the settings are applied, so an override reads the new list.
    ApplyListSettings();
}

void TSectionBase::CopyToClipboard() {}

int TSectionBase::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    // The base does not advance Curs, so it adds no text positions. For example, Y 100 with
    // FlowHeight 20 gives TopY 100 and returns 20. With edges 10 and 600, MaxWidth is 590.
    FirstPosition = Curs;
    TopY = Y;
    PaintHeight = FlowHeight;
    MaxWidth = IMgr.RtEdge - IMgr.LfEdge;
    return FlowHeight;
}

int TSectionBase::Draw(QPainter&, const QRect&, int, int, int Y)
{
    DrawY = Y;
    // A section drawn at row 100 with FlowHeight 20 returns 120.
    return Y + FlowHeight;
}

bool TSectionBase::UrlAtPoint(int, int, TUrlTarget&, TFormControlObj*&, std::string&) { return false; }

bool TSectionBase::ObjectAtPoint(int, int, ViewerObject*&, int&, int&) { return false; }

int TSectionBase::CursorAtPoint(int, int, int&, int&, bool&) { return -1; }

int TSectionBase::FindString(int, const std::string&, bool) { return -1; }

int TSectionBase::DocToSourcePos(int) { return -1; }

int TSectionBase::SourceToDocPos(int, bool) { return -1; }

bool TSectionBase::PositionToPoint(int, int&, int&) { return false; }

bool TSectionBase::CharAtPosition(int, char32_t&, TSectionBase*&) { return false; }

// By default, taking the list's defaults again is the same as re-applying its settings.
void TSectionBase::UpdateFonts() { ApplyListSettings(); }

void TSectionBase::ApplyListSettings() {}

void TSectionBase::MeasureWidths(int& Min, int& Max)
{
    Min = 0;
    Max = 0;
}

void TSectionBase::MoveBy(int DY, int DCurs)
{
    // Only positions move; heights, TextLength and LaidOutWidth stay as the last layout left them.
    TopY += DY;
    DrawY += DY;
    FirstPosition += DCurs;
}

} // namespace html
