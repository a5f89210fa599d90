/*
 * Keeps a viewer's document built as a head, a list of parts and a tail. A later Show that drops
 * parts from the front and appends parts at the end can then edit the shown sections in place
 * instead of reloading. A full load records one parser checkpoint per boundary: the head's end and
 * each part's end. An in-place edit resumes parsing from the checkpoint before the tail.
 * Checkpoint positions stay as recorded, while m_dropped holds what has been cut from the front
 * since and place() subtracts it. Folding and layout run later from single-shot timers, and every
 * entry point does nothing while the state is invalid or busy or the viewer is processing.
 */
#include "html/append_document/append_document.h"

#include <algorithm>
#include <limits>

#include <QTimer>

#include "html/document/section_list.h"
#include "html/viewer/html_view.h"
#include "platform/exception.h"

namespace html {

AppendDocument::AppendDocument(THtmlView& View)
    : m_view(View), m_foldTimer(std::make_unique<QTimer>()), m_layoutTimer(std::make_unique<QTimer>())
{
    m_foldTimer->setObjectName(QStringLiteral("AppendDocumentFolding"));
    m_foldTimer->setSingleShot(true);
    QObject::connect(m_foldTimer.get(), &QTimer::timeout, m_foldTimer.get(),
                     [this] { platform::guarded([this] { foldHidden(); }); });
    m_layoutTimer->setObjectName(QStringLiteral("AppendDocumentLayout"));
    m_layoutTimer->setSingleShot(true);
    QObject::connect(m_layoutTimer.get(), &QTimer::timeout, m_layoutTimer.get(),
                     [this] { platform::guarded([this] { layOutStep(); }); });
    m_view.SetDocumentOwner(this);
}

AppendDocument::~AppendDocument()
{
    // Folded parts are only stand-ins, which the viewer cannot show alone.
    if (m_valid && m_foldedParts > 0)
        m_view.Clear();
    m_view.SetDocumentOwner(nullptr);
}

TSectionList& AppendDocument::list() const { return m_view.SectionList(); }

void AppendDocument::reset()
{
    m_valid = false;
    m_head.clear();
    m_tail.clear();
    m_reference.clear();
    m_parts.clear();
    m_checkpoints.clear();
    m_dropped = Place();
    m_look.clear();
    m_foldedParts = 0;
    m_foldTimer->stop();
    // Both timers stop so no deferred folding or layout runs against a document this object no
    // longer describes.
    m_layoutTimer->stop();
}

void AppendDocument::DocumentReplaced() { reset(); }

void AppendDocument::Show(const std::string& Head, const std::vector<DocumentPart>& Parts, const std::string& Tail,
                         const std::string& Reference, bool Reload)
{
    if (m_view.Processing())
        return;
    // An in-place attempt needs the same head, tail and reference; if it fails after editing, it
    // leaves m_valid false and the full load below follows.
    if (!Reload && m_valid && Head == m_head && Tail == m_tail && Reference == m_reference &&
        showInPlace(Parts) == InPlace::Shown)
        return;
    m_head = Head;
    m_tail = Tail;
    m_reference = Reference;
    loadWhole(Parts);
}

void AppendDocument::loadWhole(const std::vector<DocumentPart>& Parts)
{
    // Copies, because the load resets this object and clears the members before they are restored
    // below.
    const std::string head = m_head, tail = m_tail, reference = m_reference;
    std::string doc = head;
    std::vector<int> boundaries;
    boundaries.reserve(Parts.size() + 1);
    // Boundaries are byte offsets where the head and each part end: a 10-byte head and parts of 5
    // and 7 bytes give 10, 15, 22.
    boundaries.push_back(int(doc.size()));
    for (const DocumentPart& p : Parts) {
        doc += p.Html;
        boundaries.push_back(int(doc.size()));
    }
    doc += tail;
    // Offsets are kept as int, so past half the int range no boundaries are passed.
    if (doc.size() > std::size_t(std::numeric_limits<int>::max() / 2))
        boundaries.clear();
    // The load tells the owner its document was replaced: what it kept goes.
    std::vector<TParserCheckpoint> recorded = m_view.LoadRecording(doc, reference, boundaries);
    doc = std::string();
    // Without one checkpoint per boundary the document stays shown but this object stays invalid,
    // so the next Show loads whole again.
    if (recorded.size() != Parts.size() + 1)
        return;
    for (TParserCheckpoint& cp : recorded)
        appendCheckpoint(std::move(cp));
    m_head = head;
    m_tail = tail;
    m_reference = reference;
    m_width = list().LayoutWidth();
    for (const DocumentPart& p : Parts)
        m_parts.push_back({p.Id, p.Html, false, m_width});
    m_look = m_view.Look();
    m_valid = true;
    scheduleFolding();
}

void AppendDocument::appendCheckpoint(TParserCheckpoint&& Cp)
{
    Checkpoint ref;
    ref.At = {Cp.Boundary, Cp.Sections, Cp.Forms, Cp.Maps, Cp.AnchorCount};
    const TParserCheckpoint* last = m_checkpoints.empty() ? nullptr : m_checkpoints.back().State.get();
    // Equal parser state is shared through one pointer, so runs of unchanged parts store the state
    // once; each checkpoint keeps its own positions.
    if (last && last->SameState(Cp) && last->BodyTags == Cp.BodyTags &&
        (!Cp.HasSection || last->SectionFont == Cp.SectionFont))
        ref.State = m_checkpoints.back().State;
    else
        ref.State = std::make_shared<const TParserCheckpoint>(std::move(Cp));
    m_checkpoints.push_back(std::move(ref));
}

TParserCheckpoint AppendDocument::resumePoint(std::size_t K) const
{
    TParserCheckpoint from = *m_checkpoints[K].State;
    const Place at = place(K);
    from.Boundary = at.Boundary;
    from.Sections = at.Sections;
    from.Forms = at.Forms;
    from.Maps = at.Maps;
    from.AnchorCount = at.AnchorCount;
    return from;
}

AppendDocument::Place AppendDocument::place(std::size_t K) const
{
    // Checkpoint 0 is the head's end, before every dropped part, so only later ones are shifted: a
    // recorded section index of 40 with 25 sections dropped becomes 15.
    Place p = m_checkpoints[K].At;
    if (K > 0) {
        const Place& d = m_dropped;
        p.Boundary -= d.Boundary;
        p.Sections -= d.Sections;
        p.Forms -= d.Forms;
        p.Maps -= d.Maps;
        p.AnchorCount -= d.AnchorCount;
    }
    return p;
}

AppendDocument::InPlace AppendDocument::showInPlace(const std::vector<DocumentPart>& Parts)
{
    TSectionList& l = list();
    if (!m_view.EditableInPlace() || m_look != m_view.Look())
        return InPlace::LoadWhole;
    // The new ids: the old ones from index j on, then new ones.
    const std::size_t n = m_parts.size();
    const std::size_t m = Parts.size();
    std::size_t j = n;
    // Finds where the new list starts in the old one: old ids A B C D and new C D E give j = 2 and
    // kept = 2, while an unknown first id gives j = n and drops every old part.
    if (m > 0)
        for (std::size_t i = 0; i < n; ++i)
            if (m_parts[i].Id == Parts[0].Id) {
                j = i;
                break;
            }
    const std::size_t kept = n - j;
    if (m < kept)
        return InPlace::LoadWhole;
    // Kept parts are compared by id and byte size only, since the recorded boundary offsets are
    // sums of those sizes.
    for (std::size_t i = 0; i < kept; ++i)
        if (Parts[i].Id != m_parts[j + i].Id || Parts[i].Html.size() != m_parts[j + i].Html.size())
            return InPlace::LoadWhole;
    if (j == 0 && kept == m)
        return InPlace::LoadWhole; // nothing changed: the document is shown again whole, as a load would
    // A cut or resume point must fall at the first section or where the previous section clears
    // its indents.
    auto clearBefore = [&](int index) { return index == 0 || l.Items(index - 1)->IndentsClearAfter; };
    const TParserCheckpoint& head = *m_checkpoints[0].State;
    const Place headAt = place(0);
    const Place lastAt = place(n);
    const Place dropAt = place(j);
    if (!head.Valid || !m_checkpoints[n].State->Valid || !clearBefore(lastAt.Sections) || lastAt.Sections > l.Count())
        return InPlace::LoadWhole;
    // Dropping parts: what follows reads the same after the head as after the dropped parts,
    // and no BODY tag in the parts (which acts only on an empty document) could tell.
    if (j > 0 && (!m_checkpoints[j].State->SameState(head) || m_checkpoints[n].State->BodyTags != head.BodyTags ||
                  !clearBefore(headAt.Sections) || !clearBefore(dropAt.Sections)))
        return InPlace::LoadWhole;
    std::string text;
    for (std::size_t i = kept; i < m; ++i)
        text += Parts[i].Html;
    text += m_tail;
    if (text.size() < 2 || text[0] != '<' || text[1] == '!')
        return InPlace::LoadWhole;

    THtmlView::Edit edit(m_view);
    // From here on the document is changed: unless it all goes through, a full load follows.
    m_valid = false;
    // The tail goes, then the dropped parts; the kept parts move up.
    l.RemoveRange(lastAt.Sections, l.Count(), lastAt.Forms, l.Forms.Count(), lastAt.Maps, l.Maps.Count());
    const int tailTag = int(n) + 1;
    const int dropped = int(j);
    // With n = 4 parts and j = 2 dropped, tags 1, 2 and 5 and above are removed, tags 3 and 4
    // become 1 and 2, and tag 0 stays.
    m_view.Anchors().Filter([&](int tag) { return tag >= tailTag || (tag >= 1 && tag <= dropped); },
                            [&](int tag) { return tag > dropped ? tag - dropped : tag; });
    if (j > 0) {
        int y0 = 0, c0 = 0, yj = 0, cj = 0;
        l.StartOf(headAt.Sections, y0, c0);
        l.StartOf(dropAt.Sections, yj, cj);
        int droppedBytes = 0;
        for (std::size_t i = 0; i < j; ++i) {
            droppedBytes += int(m_parts[i].Html.size());
            m_foldedParts -= m_parts[i].Folded ? 1 : 0;
        }
        l.RemoveRange(headAt.Sections, dropAt.Sections, headAt.Forms, dropAt.Forms, headAt.Maps, dropAt.Maps);
        // The kept sections move up by the distance between the head's end and the first kept
        // part, closing the gap the dropped parts left.
        l.MoveFrom(headAt.Sections, y0 - yj, c0 - cj);
        // The checkpoints of the dropped parts go; those after them keep what they recorded.
        m_dropped.Boundary += droppedBytes;
        m_dropped.Sections += dropAt.Sections - headAt.Sections;
        m_dropped.Forms += dropAt.Forms - headAt.Forms;
        m_dropped.Maps += dropAt.Maps - headAt.Maps;
        m_dropped.AnchorCount += dropAt.AnchorCount - headAt.AnchorCount;
        // Checkpoints 1..j go and the old checkpoint j becomes index 1; its state was checked
        // equal to the head's above.
        m_checkpoints.erase(m_checkpoints.begin() + 1, m_checkpoints.begin() + 1 + std::ptrdiff_t(j));
    }
    m_parts.erase(m_parts.begin(), m_parts.begin() + std::ptrdiff_t(j));

    // The appended parts and the tail are read on from the checkpoint before the tail.
    const TParserCheckpoint from = resumePoint(m_checkpoints.size() - 1);
    std::vector<int> boundaries;
    int at = from.Boundary;
    for (std::size_t i = kept; i < m; ++i) {
        at += int(Parts[i].Html.size());
        boundaries.push_back(at);
    }
    const std::size_t linksBefore = l.LinkList.size();
    std::vector<TParserCheckpoint> added;
    // New anchor tags continue after the kept parts, starting at kept + 1.
    const bool read = m_view.ReadOn(text, from.Boundary, from, boundaries, added, int(kept) + 1);
    if (!read || added.size() != m - kept || (j > 0 && m_view.BodyTagsRead() != from.BodyTags))
        return InPlace::LoadWhole;
    for (TParserCheckpoint& cp : added) {
        // New checkpoints are stored in recorded coordinates, so the dropped amounts are added
        // back for place() to take off again.
        cp.Boundary += m_dropped.Boundary;
        cp.Sections += m_dropped.Sections;
        cp.Forms += m_dropped.Forms;
        cp.Maps += m_dropped.Maps;
        cp.AnchorCount += m_dropped.AnchorCount;
        appendCheckpoint(std::move(cp));
    }
    for (std::size_t i = kept; i < m; ++i)
        m_parts.push_back({Parts[i].Id, Parts[i].Html, false, m_width});
    if (!edit.Finish(from.Sections, linksBefore))
        return InPlace::LoadWhole;
    m_valid = true;
    ++m_inPlaceUpdates;
    scheduleFolding();
    return InPlace::Shown;
}

std::pair<std::size_t, std::size_t> AppendDocument::partsAtRows(int Top, int Bottom) const
{
    const TSectionList& l = list();
    const std::size_t n = m_parts.size();
    // The first row of part k (the end of the document for the parts past its sections).
    auto rowOf = [&](std::size_t k) {
        const int index = place(k).Sections;
        return index < l.Count() ? l.Items(index)->TopY : std::numeric_limits<int>::max();
    };
    std::size_t lo = 0, hi = n;
    // First part ending below Top: its successor starts below Top.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (rowOf(mid + 1) <= Top)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t first = lo;
    hi = n;
    // First part starting at or below Bottom.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (rowOf(mid) < Bottom)
            lo = mid + 1;
        else
            hi = mid;
    }
    // With parts starting at rows 0, 100, 200, 300 and the tail at 400, Top 150 and Bottom 250
    // give parts 1 up to but not including 3.
    return {first, std::max(first, lo)};
}

void AppendDocument::RowsWanted(int Top, int Bottom)
{
    if (!m_valid || m_busy || m_view.Processing())
        return;
    makeRowsReady(Top, Bottom);
}

void AppendDocument::SelectionWanted()
{
    if (!m_valid || m_busy || m_view.Processing())
        return;
    // The loop checks m_valid on every step and stops at the first layout that fails.
    for (std::size_t k = 0; m_valid && k < m_parts.size(); ++k)
        if ((m_parts[k].Folded || stale(k)) && partSelected(k) && !layOutParts(k, k + 1))
            return;
}

void AppendDocument::AllWanted(bool LaidOutNext)
{
    if (!m_valid || m_busy || m_view.Processing())
        return;
    m_layoutTimer->stop();
    if (LaidOutNext) {
        if (!unfoldParts(0, m_parts.size())) {
            reloadWhole();
            return;
        }
        // Every part is laid out next for the viewer's width.
        m_width = m_view.LayoutWidth();
        for (ShownPart& p : m_parts)
            p.Width = m_width;
        return;
    }
    std::size_t k = 0;
    while (m_valid && k < m_parts.size()) {
        if (!m_parts[k].Folded && !stale(k)) {
            ++k;
            continue;
        }
        // Consecutive folded or stale parts are laid out in one call: flags folded, folded, fine,
        // folded give the runs 0..1 and 3.
        std::size_t end = k + 1;
        while (end < m_parts.size() && (m_parts[end].Folded || stale(end)))
            ++end;
        if (!layOutParts(k, end))
            return;
        k = end;
    }
    // The size is published only after every run succeeded; a failed run returns before this line.
    publishSize();
}

void AppendDocument::ViewMoved() { scheduleFolding(); }

} // namespace html
