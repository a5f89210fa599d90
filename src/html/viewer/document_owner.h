#pragma once
// DocumentOwner: what keeps the document a viewer shows, when that is not the viewer itself
// but something that changes the document in place, part by part (a conversation board: see
// AppendDocument). Parts of such a document may stand in folded, keeping only their place, or
// still be laid out for an earlier width; the viewer tells its owner before it needs them.

namespace html {

class DocumentOwner {
public:
    virtual ~DocumentOwner() = default;
    // The document rows [Top, Bottom) are about to be drawn or hit.
    virtual void RowsWanted(int Top, int Bottom) = 0;
    // The selection's text is about to be read.
    virtual void SelectionWanted() = 0;
    // Every part is about to be needed whole (all selected, new colours or fonts). LaidOutNext:
    // the viewer lays the whole document out right after.
    virtual void AllWanted(bool LaidOutNext) = 0;
    // The document is to be laid out for Width (the fonts and margins are those it was laid
    // out with): true when the owner does it, the rows shown first; false leaves the whole
    // layout to the viewer.
    virtual bool LayOut(int Width) = 0;
    // The rows shown moved or a selection ended.
    virtual void ViewMoved() = 0;
    // The viewer's document was replaced or cleared: what the owner kept of it is gone.
    virtual void DocumentReplaced() = 0;
};

} // namespace html
