// Folding the parts of an append document that lie far from the rows shown.
//
// A conversation board holds thousands of records, and a laid-out record (its table, cells,
// paragraphs, font runs and lines) takes many times the bytes of its text. Only the records
// near the rows shown need all that: every other part keeps its HTML and, in place of each of
// its sections, a TFoldedSection with the section's place. A folded part is read again from
// its checkpoint (the parser's state where it begins, which the document keeps anyway for
// in-place updates) before it is drawn, hit, selected or laid out for another width; read
// again it lays out to the same rows and text positions, so nothing after it moves.
//
// A part folds only when it can be read again alone: it has no anchors, forms or maps, no
// floats reach into it or out of it, no picture of it is still on its way, and it lies outside
// the selection.

#include <algorithm>

#include <QTimer>

#include "html/append_document/append_document.h"
#include "html/append_document/folded_section.h"
#include "html/document/section_list.h"
#include "html/viewer/html_view.h"

namespace html {

namespace {

// Rows kept laid out above and below those shown, in screens.
constexpr int kScreensKept = 1;

} // namespace

bool AppendDocument::foldable(std::size_t K) const
{
    const TSectionList& l = list();
    if (m_foldingBroken || !m_valid || K >= m_parts.size() || m_parts[K].Folded)
        return false;
    const Place at = place(K);
    const Place next = place(K + 1);
    if (!m_checkpoints[K].State->Valid || !m_checkpoints[K + 1].State->Valid || next.Sections <= at.Sections ||
        next.Sections > l.Count() || next.Forms != at.Forms || next.Maps != at.Maps ||
        next.AnchorCount != at.AnchorCount)
        return false;
    if (at.Sections > 0 && !l.Items(at.Sections - 1)->IndentsClearAfter)
        return false;
    if (!l.Items(next.Sections - 1)->IndentsClearAfter)
        return false;
    return !partSelected(K);
}

std::pair<int, int> AppendDocument::partText(std::size_t K) const
{
    const TSectionBase* first = list().Items(place(K).Sections);
    const TSectionBase* last = list().Items(place(K + 1).Sections - 1);
    return {first->FirstPosition, last->FirstPosition + last->TextLength};
}

bool AppendDocument::partSelected(std::size_t K) const
{
    const TSectionList& l = list();
    if (l.SelectionEnd <= l.SelectionStart || place(K + 1).Sections <= place(K).Sections)
        return false;
    const auto [from, to] = partText(K);
    return l.SelectionStart <= to && l.SelectionEnd >= from;
}

void AppendDocument::foldPart(std::size_t K)
{
    TSectionList& l = list();
    const Place at = place(K);
    const Place next = place(K + 1);
    if (l.LinkUnderMouse || l.ImageUnderMouse)
        l.LeaveControl();
    // The stand-ins take the sections' places; the sections go at the end and are freed.
    const int end = l.Count();
    for (int i = at.Sections; i < next.Sections; ++i) {
        l.Add(std::make_unique<TFoldedSection>(&l, *l.Items(i)));
        l.SwapSections(i, l.Count() - 1);
    }
    l.RemoveRange(end, l.Count(), l.Forms.Count(), l.Forms.Count(), l.Maps.Count(), l.Maps.Count());
    m_parts[K].Folded = true;
    ++m_foldedParts;
}

bool AppendDocument::unfoldPart(std::size_t K)
{
    TSectionList& l = list();
    ShownPart& part = m_parts[K];
    const Place at = place(K);
    const Place next = place(K + 1);
    const int count = next.Sections - at.Sections;

    // The part is read again after the document's end, from its checkpoint, with the tail
    // after it (as the text after its boundary starts the way it did); what the tail makes
    // goes again.
    const TParserCheckpoint from = resumePoint(K);
    const int sections0 = l.Count();
    const int forms0 = l.Forms.Count();
    const int maps0 = l.Maps.Count();
    const std::size_t linksBefore = l.LinkList.size();
    const std::string text = part.Html + m_tail;
    std::vector<TParserCheckpoint> recorded;
    const bool read =
        m_view.ReadOn(text, at.Boundary, from, {at.Boundary + int(part.Html.size())}, recorded, -1);
    const bool same = read && recorded.size() == 1 && recorded[0].Valid &&
                      recorded[0].Sections - sections0 == count && recorded[0].Forms == forms0 &&
                      recorded[0].Maps == maps0 && recorded[0].AnchorCount == from.AnchorCount &&
                      recorded[0].SameState(*m_checkpoints[K + 1].State);
    if (!same) {
        l.RemoveRange(sections0, l.Count(), forms0, l.Forms.Count(), maps0, l.Maps.Count());
        return false;
    }
    l.RemoveRange(sections0 + count, l.Count(), forms0, l.Forms.Count(), maps0, l.Maps.Count());
    for (int i = 0; i < count; ++i)
        l.SwapSections(at.Sections + i, sections0 + i);
    l.RemoveRange(sections0, l.Count(), forms0, forms0, maps0, maps0);
    part.Folded = false;
    --m_foldedParts;
    m_view.MarkVisitedLinks(linksBefore);
    return true;
}

bool AppendDocument::unfoldParts(std::size_t First, std::size_t Last)
{
    for (std::size_t k = First; k < Last && m_foldedParts > 0; ++k)
        if (m_parts[k].Folded && !unfoldPart(k))
            return false;
    return true;
}

void AppendDocument::foldFar(std::size_t First, std::size_t Last)
{
    if (m_view.Processing() || !m_valid || m_foldingBroken || !list().PendingImages.empty() ||
        m_look != m_view.Look() || list().LayoutWidth() != m_view.LayoutWidth())
        return;
    const int screen = std::max(1, m_view.PanelHeight());
    const int scroll = m_view.VScrollPos();
    const int slack = m_view.RowSlack();
    const auto [near, nearEnd] =
        partsAtRows(scroll - kScreensKept * screen - slack, scroll + (kScreensKept + 1) * screen + slack);
    for (std::size_t k = First; k < Last; ++k)
        if ((k < near || k >= nearEnd) && foldable(k))
            foldPart(k);
}

void AppendDocument::scheduleFolding()
{
    if (m_valid && !m_foldTimer->isActive())
        m_foldTimer->start(0);
}

void AppendDocument::foldHidden() { foldFar(0, m_parts.size()); }

void AppendDocument::reloadWhole()
{
    // Nothing of this document folds any more.
    m_foldingBroken = true;
    std::vector<DocumentPart> parts;
    parts.reserve(m_parts.size());
    for (const ShownPart& p : m_parts)
        parts.push_back({p.Id, p.Html});
    const std::string head = m_head, tail = m_tail, reference = m_reference;
    const int position = m_view.VScrollPos();
    Show(head, parts, tail, reference, true);
    m_view.ScrollTo(position);
}

} // namespace html
