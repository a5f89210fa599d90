#pragma once
// TFoldedSection: what is left of a section of a long document while it is far from the rows
// shown. It keeps the place its section was laid out at (rows, text positions, widths) and
// nothing else: it draws nothing and answers no question. The viewer reads the section again
// from the document's text before anything needs more than its place.

#include "html/document/section_base.h"

namespace html {

class TFoldedSection : public TSectionBase {
public:
    // Keeps the laid-out place of Original, which it stands in for.
    TFoldedSection(TSectionList* AList, const TSectionBase& Original);
    // Takes the same room again at Y (the width is the one it was laid out for).
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
};

} // namespace html
