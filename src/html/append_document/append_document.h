#pragma once
// AppendDocument: a document made of a head, parts in order and a tail (a conversation board is
// one: one part a record), shown by a viewer and kept up to date in place. Appending parts reads and
// lays out only the new parts and the tail; dropping the oldest removes their sections and moves
// the rest up. Parts far from the rows shown fold to stand-ins that keep only their place (see
// append_document_folding.cpp). A new width lays out the rows shown first and the other parts a bounded
// share at a time once the event loop turns (see append_document_layout.cpp).
//
// The viewer stays generic: the document reaches it through its calls for documents changed in
// place (THtmlView::LoadRecording, ReadOn, Edit, ...) and hears from it as its DocumentOwner.
// The document must not outlive its viewer.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/parser/html_parser.h"
#include "html/viewer/document_owner.h"

class QTimer;

namespace html {

class THtmlView;
class TSectionList;

// One part of the document: an id that names it across showings, and its HTML.
struct DocumentPart {
    std::uint64_t Id;
    std::string Html;
};

class AppendDocument final : public DocumentOwner {
public:
    explicit AppendDocument(THtmlView& View);
    ~AppendDocument() override;
    AppendDocument(const AppendDocument&) = delete;
    AppendDocument& operator=(const AppendDocument&) = delete;

    // Shows Head + every part's Html in order + Tail, exactly as the viewer's LoadFromString of
    // that concatenation with Reference shows it. When Reload is false and Head, Tail and
    // Reference are those of the last showing, and the ids are the last ids with some leading
    // ones dropped and/or new ones appended, the document is updated in place. Whenever the
    // result could differ from a full load (a part leaves the parser in another state than it
    // found it, floats reach across parts, ...) the concatenation is loaded whole.
    void Show(const std::string& Head, const std::vector<DocumentPart>& Parts, const std::string& Tail,
              const std::string& Reference, bool Reload);
    // How many showings updated the document in place so far.
    int InPlaceUpdates() const { return m_inPlaceUpdates; }
    // How many parts are folded now.
    int FoldedParts() const { return m_valid ? m_foldedParts : 0; }
    // How many parts are still laid out for an earlier width (the layout steps take them).
    int PartsToLayOut() const;
    THtmlView& View() const { return m_view; }

    // DocumentOwner
    void RowsWanted(int Top, int Bottom) override;
    void SelectionWanted() override;
    void AllWanted(bool LaidOutNext) override;
    bool LayOut(int Width) override;
    void ViewMoved() override;
    void DocumentReplaced() override;

private:
    // What a showing in place came to.
    enum class InPlace { Shown, LoadWhole };
    // Where a checkpoint lies in the document: the parts of it that a drop moves.
    struct Place {
        int Boundary = 0, Sections = 0, Forms = 0, Maps = 0, AnchorCount = 0;
    };
    // A checkpoint as the document keeps it: its place, and the parser state there, shared with
    // the checkpoint before when the two states are alike (as between records they are).
    struct Checkpoint {
        Place At;
        std::shared_ptr<const TParserCheckpoint> State;
    };
    // One part shown: its id, its HTML (read again when a folded part is shown), whether its
    // sections are folded into stand-ins, and the width its layout is for.
    struct ShownPart {
        std::uint64_t Id = 0;
        std::string Html;
        bool Folded = false;
        int Width = 0;
    };

    void reset();
    void loadWhole(const std::vector<DocumentPart>& Parts);
    InPlace showInPlace(const std::vector<DocumentPart>& Parts);
    void appendCheckpoint(TParserCheckpoint&& Cp);
    // Checkpoint k's place in the document as it stands.
    Place place(std::size_t K) const;
    // The state a parse resumes from at checkpoint k: the state recorded there, at its place.
    TParserCheckpoint resumePoint(std::size_t K) const;
    TSectionList& list() const;
    // The parts [First, Last) whose sections meet the rows [Top, Bottom).
    std::pair<std::size_t, std::size_t> partsAtRows(int Top, int Bottom) const;

    // Folding (append_document_folding.cpp).
    bool foldable(std::size_t K) const;
    void foldPart(std::size_t K);
    // Reads part k again in place of its stand-ins, not laid out yet; false when it does not
    // read again as it was.
    bool unfoldPart(std::size_t K);
    // Unfolds the folded parts among [First, Last); false when one did not read again.
    bool unfoldParts(std::size_t First, std::size_t Last);
    std::pair<int, int> partText(std::size_t K) const;
    bool partSelected(std::size_t K) const;
    // Folds the parts among [First, Last) far from the rows shown.
    void foldFar(std::size_t First, std::size_t Last);
    void scheduleFolding();
    void foldHidden();
    // A part did not read again as it was: the whole document is read again.
    void reloadWhole();

    // Layout for a new width (append_document_layout.cpp).
    bool partsIndependent() const;
    // Lays out the parts [First, Last) for the current width below the part before them and
    // moves what follows; false when the document had to be laid out whole.
    bool layOutParts(std::size_t First, std::size_t Last);
    // Lays out the head and the tail (sections outside every part) for the current width.
    void layOutEnds();
    // The folded or stale parts meeting the rows [Top, Bottom) are read and laid out.
    void makeRowsReady(int Top, int Bottom);
    // Lays out the stale parts from the top until about Bytes of their HTML or Parts of them
    // are done; false when the document was laid out or read again whole instead.
    bool layOutStale(std::size_t Bytes, std::size_t Parts);
    void layOutStep();
    void layOutWhole();
    // The viewer takes the document's size.
    void publishSize();
    bool stale(std::size_t K) const { return m_parts[K].Width != m_width; }

    THtmlView& m_view;
    bool m_valid = false;
    std::string m_head, m_tail, m_reference;
    std::deque<ShownPart> m_parts;
    // Checkpoint k: after the head and k parts (the last one: before the tail). Their places
    // are kept as recorded: past the first, m_dropped is what the parts dropped since took from
    // them, so a drop changes none of the others.
    std::deque<Checkpoint> m_checkpoints;
    Place m_dropped;
    // The viewer's look the document was made with.
    std::vector<std::int64_t> m_look;
    // The width the document is being laid out for.
    int m_width = 0;
    int m_foldedParts = 0;
    int m_inPlaceUpdates = 0;
    bool m_foldingBroken = false;
    bool m_busy = false;
    std::unique_ptr<QTimer> m_foldTimer;
    std::unique_ptr<QTimer> m_layoutTimer;
};

} // namespace html
