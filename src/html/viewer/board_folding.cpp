// Folding the parts of a ShowParts document that lie far from the rows shown.
//
// A conversation board holds thousands of records, and a laid-out record (its table, cells,
// paragraphs, font runs and lines) takes many times the bytes of its text. Only the records
// near the rows shown need all that: every other part keeps its HTML and, in place of each of
// its sections, a TFoldedSection with the section's place. A folded part is read again from
// its checkpoint (the parser's state where it begins, which the board keeps anyway for
// in-place updates) before it is drawn, hit, selected or laid out for another width; read
// again it lays out to the same rows and text positions, so nothing after it moves.
//
// A part folds only when it can be read again alone: it has no anchors, forms or maps, no
// floats reach into it or out of it, no picture of it is still on its way, and it lies outside
// the selection.

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QTimer>

#include "html/objects/font_obj.h"
#include "html/parser/html_document_parse.h"
#include "html/sections/folded_section.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"

namespace html {

namespace {

// Rows kept laid out above and below those shown, in screens.
constexpr int kScreensKept = 1;
// How long parts stay unfolded after a whole layout.
constexpr std::int64_t kFoldingHoldMs = 1000;

} // namespace

bool THtmlView::foldable(std::size_t K) const
{
    const Board& b = m_board;
    if (m_foldingBroken || !b.Valid || K >= b.Parts.size() || b.Parts[K].Folded)
        return false;
    const TCheckpointPlace at = checkpointPlace(K);
    const TCheckpointPlace next = checkpointPlace(K + 1);
    if (!b.Checkpoints[K].State->Valid || !b.Checkpoints[K + 1].State->Valid || next.Sections <= at.Sections ||
        next.Sections > m_list->Count() || next.Forms != at.Forms || next.Maps != at.Maps ||
        next.AnchorCount != at.AnchorCount)
        return false;
    if (at.Sections > 0 && !m_list->Items(at.Sections - 1)->IndentsClearAfter)
        return false;
    if (!m_list->Items(next.Sections - 1)->IndentsClearAfter)
        return false;
    return !partSelected(K);
}

std::pair<int, int> THtmlView::partText(std::size_t K) const
{
    const TSectionBase* first = m_list->Items(checkpointPlace(K).Sections);
    const TSectionBase* last = m_list->Items(checkpointPlace(K + 1).Sections - 1);
    return {first->FirstPosition, last->FirstPosition + last->TextLength};
}

bool THtmlView::partSelected(std::size_t K) const
{
    if (m_list->SelectionEnd <= m_list->SelectionStart)
        return false;
    const auto [from, to] = partText(K);
    return m_list->SelectionStart <= to && m_list->SelectionEnd >= from;
}

int THtmlView::rowSlack() const { return 2 * m_workMarginHeight + 64; }

void THtmlView::foldPart(std::size_t K)
{
    const TCheckpointPlace at = checkpointPlace(K);
    const TCheckpointPlace next = checkpointPlace(K + 1);
    if (m_list->LinkUnderMouse || m_list->ImageUnderMouse)
        m_list->LeaveControl();
    // The stand-ins take the sections' places; the sections go at the end and are freed.
    const int end = m_list->Count();
    for (int i = at.Sections; i < next.Sections; ++i) {
        m_list->Add(std::make_unique<TFoldedSection>(m_list.get(), *m_list->Items(i)));
        m_list->SwapSections(i, m_list->Count() - 1);
    }
    m_list->RemoveRange(end, m_list->Count(), m_list->Forms.Count(), m_list->Forms.Count(), m_list->Maps.Count(),
                        m_list->Maps.Count());
    m_board.Parts[K].Folded = true;
    ++m_board.FoldedParts;
}

bool THtmlView::unfoldPart(std::size_t K, bool LayOut)
{
    Board& b = m_board;
    TShownPart& part = b.Parts[K];
    const TCheckpointPlace at = checkpointPlace(K);
    const TCheckpointPlace next = checkpointPlace(K + 1);
    const int count = next.Sections - at.Sections;
    const TSectionBase* lastStandIn = m_list->Items(next.Sections - 1);
    const int bottom = lastStandIn->TopY + lastStandIn->FlowHeight;
    const int endCurs = lastStandIn->FirstPosition + lastStandIn->TextLength;

    // The part is read again after the document's end, from its checkpoint, with the tail
    // after it (as the text after its boundary starts the way it did); what the tail makes
    // goes again.
    const TParserCheckpoint from = resumePoint(K);
    const int sections0 = m_list->Count();
    const int forms0 = m_list->Forms.Count();
    const int maps0 = m_list->Maps.Count();
    const std::size_t linksBefore = m_list->LinkList.size();
    const std::string text = part.Html + b.Tail;
    std::vector<TParserCheckpoint> recorded;
    m_parser.RecordCheckpoints({at.Boundary + int(part.Html.size())}, &recorded);
    bool read = false;
    try {
        read = ResumeHtmlText(m_parser, text, at.Boundary, from, m_list.get(), nullptr, nullptr, nullptr,
                              [](const std::string&, TSectionBase*) {});
    } catch (const std::exception&) {
        read = false;
    }
    m_parser.RecordCheckpoints({}, nullptr);
    const bool same = read && recorded.size() == 1 && recorded[0].Valid &&
                      recorded[0].Sections - sections0 == count && recorded[0].Forms == forms0 &&
                      recorded[0].Maps == maps0 && recorded[0].AnchorCount == from.AnchorCount &&
                      recorded[0].SameState(*b.Checkpoints[K + 1].State);
    if (!same) {
        m_list->RemoveRange(sections0, m_list->Count(), forms0, m_list->Forms.Count(), maps0, m_list->Maps.Count());
        return false;
    }
    m_list->RemoveRange(sections0 + count, m_list->Count(), forms0, m_list->Forms.Count(), maps0,
                        m_list->Maps.Count());
    for (int i = 0; i < count; ++i)
        m_list->SwapSections(at.Sections + i, sections0 + i);
    m_list->RemoveRange(sections0, m_list->Count(), forms0, forms0, maps0, maps0);
    part.Folded = false;
    --b.FoldedParts;
    markVisitedLinks(linksBefore);

    if (!LayOut)
        return true;
    int laidBottom = 0, curs = 0, maxWidth = 0;
    m_list->LayoutRange(at.Sections, next.Sections, m_list->LayoutWidth(), laidBottom, curs, maxWidth);
    if (laidBottom != bottom || curs != endCurs) {
        // Not where it was: everything below moves, as after any change of the document.
        layoutFrom(at.Sections);
        m_paintPanel->update();
    }
    return true;
}

std::pair<std::size_t, std::size_t> THtmlView::partsAtRows(int Top, int Bottom) const
{
    const std::size_t n = m_board.Parts.size();
    // The first row of part k (the end of the document for the parts past its sections).
    auto rowOf = [&](std::size_t k) {
        const int index = checkpointPlace(k).Sections;
        return index < m_list->Count() ? m_list->Items(index)->TopY : std::numeric_limits<int>::max();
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
    return {first, std::max(first, lo)};
}

template <class Pick>
void THtmlView::unfoldParts(std::size_t First, std::size_t Last, bool LayOut, Pick Wanted)
{
    if (m_processing || !m_board.Valid || m_board.FoldedParts == 0)
        return;
    for (std::size_t k = First; k < Last; ++k)
        if (m_board.Parts[k].Folded && Wanted(k) && !unfoldPart(k, LayOut)) {
            reloadBoard();
            return;
        }
}

void THtmlView::unfoldRows(int Top, int Bottom)
{
    if (m_board.FoldedParts == 0)
        return;
    const auto [first, last] = partsAtRows(Top, Bottom);
    unfoldParts(first, last, true, [](std::size_t) { return true; });
}

void THtmlView::unfoldShown() { unfoldRows(VScrollPos() - rowSlack(), VScrollPos() + panelHeight() + rowSlack()); }

void THtmlView::unfoldSelection()
{
    unfoldParts(0, m_board.Parts.size(), true, [this](std::size_t k) { return partSelected(k); });
}

void THtmlView::unfoldAll(bool LayOut)
{
    unfoldParts(0, m_board.Parts.size(), LayOut, [](std::size_t) { return true; });
}

void THtmlView::scheduleFolding()
{
    if (m_foldingScheduled || !m_board.Valid)
        return;
    m_foldingScheduled = true;
    const std::int64_t wait = m_foldingHeldUntil - QDateTime::currentMSecsSinceEpoch();
    QTimer::singleShot(int(std::clamp<std::int64_t>(wait, 0, kFoldingHoldMs)), this, [this] {
        m_foldingScheduled = false;
        foldHidden();
    });
}

void THtmlView::holdFolding()
{
    m_foldingHeldUntil = QDateTime::currentMSecsSinceEpoch() + kFoldingHoldMs;
}

void THtmlView::foldHidden()
{
    if (m_processing || !m_board.Valid || m_foldingBroken || !m_list->PendingImages.empty() ||
        m_board.Settings != boardSettings() || m_list->LayoutWidth() != layoutWidth())
        return;
    if (QDateTime::currentMSecsSinceEpoch() < m_foldingHeldUntil) {
        scheduleFolding();
        return;
    }
    const int screen = std::max(1, panelHeight());
    const int top = VScrollPos() - kScreensKept * screen - rowSlack();
    const int bottom = VScrollPos() + (kScreensKept + 1) * screen + rowSlack();
    const auto [first, last] = partsAtRows(top, bottom);
    for (std::size_t k = 0; k < m_board.Parts.size(); ++k)
        if ((k < first || k >= last) && foldable(k))
            foldPart(k);
}

void THtmlView::reloadBoard()
{
    // A part did not read again as it was: the whole document is read again, and nothing of
    // this document folds any more.
    m_foldingBroken = true;
    std::vector<TBoardPart> parts;
    parts.reserve(m_board.Parts.size());
    for (const TShownPart& p : m_board.Parts)
        parts.push_back({p.Id, p.Html});
    const std::string head = m_board.Head, tail = m_board.Tail, reference = m_board.Reference;
    const int position = VScrollPos();
    ShowParts(head, parts, tail, reference, true);
    ScrollTo(position);
}

} // namespace html
