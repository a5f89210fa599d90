// Laying an append document out for a new width, the rows shown first.
//
// A board of thousands of long records takes long to lay out whole, and a window dragged wider
// asks for a new layout every frame. Each record starts and ends where no indents or floats
// reach across, so a record laid out alone below the one before it lies exactly where a
// layout of the whole document puts it, and what follows it only moves. A new width therefore
// lays out the head, the tail and the parts at the rows shown; every other part keeps its
// height for the old width, marked stale, and the stale parts are laid out from the top a
// bounded share of text at a time once the event loop turns, the rows shown staying where
// they are. A stale part that is drawn, hit or selected is laid out first. A document whose parts
// do not stand alone is laid out whole, as any document.

#include <algorithm>

#include <QTimer>

#include "html/append_document/append_document.h"
#include "html/document/section_list.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"

namespace html {

namespace {

// What a layout step reads and lays out at most: the HTML of its parts and their number (a
// part costs some work whatever its size).
constexpr std::size_t kStepBytes = 16 * 1024;
constexpr std::size_t kStepParts = 16;

} // namespace

int AppendDocument::PartsToLayOut() const
{
    if (!m_valid)
        return 0;
    return int(std::count_if(m_parts.begin(), m_parts.end(), [this](const ShownPart& p) { return p.Width != m_width; }));
}

bool AppendDocument::partsIndependent() const
{
    const TSectionList& l = list();
    if (l.Count() == 0 || !l.Items(l.Count() - 1)->IndentsClearAfter)
        return false;
    for (std::size_t k = 0; k <= m_parts.size(); ++k) {
        const int index = place(k).Sections;
        if (index < 0 || index > l.Count() || (index > 0 && !l.Items(index - 1)->IndentsClearAfter))
            return false;
    }
    return true;
}

bool AppendDocument::LayOut(int Width)
{
    if (!m_valid || m_busy || m_view.Processing() || m_look != m_view.Look() || m_parts.empty() ||
        !partsIndependent())
        return false;
    m_busy = true;
    struct Busy {
        bool& flag;
        ~Busy() { flag = false; }
    } busy{m_busy};
    m_width = Width;
    list().SetLayoutWidth(Width);
    layOutEnds();
    const int scroll = m_view.VScrollPos();
    makeRowsReady(scroll - m_view.RowSlack(), scroll + m_view.PanelHeight() + m_view.RowSlack());
    if (!m_valid)
        return true;
    // A small document is laid out whole at once.
    std::size_t staleBytes = 0;
    for (std::size_t k = 0; k < m_parts.size(); ++k)
        staleBytes += stale(k) ? m_parts[k].Html.size() : 0;
    if (staleBytes <= kStepBytes)
        layOutStale(staleBytes + 1, m_parts.size());
    if (!m_valid)
        return true;
    publishSize();
    if (PartsToLayOut() > 0)
        m_layoutTimer->start(0);
    return true;
}

void AppendDocument::layOutEnds()
{
    TSectionList& l = list();
    const int headEnd = place(0).Sections;
    const int tailStart = place(m_parts.size()).Sections;
    int bottom = 0, curs = 0, width = 0, oldBottom = 0, oldCurs = 0;
    l.StartOf(headEnd, oldBottom, oldCurs);
    l.LayoutRange(0, headEnd, m_width, bottom, curs, width);
    l.MoveFrom(headEnd, bottom - oldBottom, curs - oldCurs);
    l.LayoutRange(tailStart, l.Count(), m_width, bottom, curs, width);
}

bool AppendDocument::layOutParts(std::size_t First, std::size_t Last)
{
    TSectionList& l = list();
    const int from = place(First).Sections;
    const int to = place(Last).Sections;
    int oldBottom = 0, oldCurs = 0;
    l.StartOf(to, oldBottom, oldCurs);
    if (!unfoldParts(First, Last)) {
        reloadWhole();
        return false;
    }
    int bottom = 0, curs = 0, width = 0;
    l.LayoutRange(from, to, m_width, bottom, curs, width);
    for (std::size_t k = First; k < Last; ++k)
        m_parts[k].Width = m_width;
    if (to > 0 && !l.Items(to - 1)->IndentsClearAfter) {
        // Floats reach past these parts at this width: what follows is laid out with them.
        layOutWhole();
        return false;
    }
    l.MoveFrom(to, bottom - oldBottom, curs - oldCurs);
    return true;
}

void AppendDocument::layOutWhole()
{
    m_layoutTimer->stop();
    if (!unfoldParts(0, m_parts.size())) {
        reloadWhole();
        return;
    }
    for (ShownPart& p : m_parts)
        p.Width = m_width;
    m_view.LayOutFrom(0);
    m_view.PaintPanel()->update();
}

void AppendDocument::makeRowsReady(int Top, int Bottom)
{
    bool changed = false;
    // Each round lays out at least one part; the rows may then meet parts they did not.
    while (m_valid) {
        const auto [first, last] = partsAtRows(Top, Bottom);
        std::size_t k = first;
        while (k < last && !m_parts[k].Folded && !stale(k))
            ++k;
        if (k == last)
            break;
        std::size_t end = k + 1;
        while (end < last && (m_parts[end].Folded || stale(end)))
            ++end;
        if (!layOutParts(k, end))
            return;
        changed = true;
    }
    if (changed) {
        publishSize();
        m_view.PaintPanel()->update();
    }
}

bool AppendDocument::layOutStale(std::size_t Bytes, std::size_t Parts)
{
    std::size_t k = 0, bytes = 0, parts = 0;
    while (m_valid && k < m_parts.size() && bytes < Bytes && parts < Parts) {
        if (!stale(k)) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < m_parts.size() && stale(end) && (end == k || (bytes < Bytes && parts < Parts))) {
            bytes += m_parts[end++].Html.size();
            ++parts;
        }
        if (!layOutParts(k, end))
            return false;
        foldFar(k, end);
        k = end;
    }
    return m_valid;
}

void AppendDocument::layOutStep()
{
    if (!m_valid)
        return;
    if (m_view.Processing()) {
        m_layoutTimer->start(0);
        return;
    }
    // The rows shown stay where they are.
    const std::int32_t position = m_view.Position();
    if (!layOutStale(kStepBytes, kStepParts))
        return;
    publishSize();
    if (m_view.Position() != position)
        m_view.SetPosition(position);
    if (PartsToLayOut() > 0)
        m_layoutTimer->start(0);
    else
        scheduleFolding();
}

void AppendDocument::publishSize()
{
    const TSectionList& l = list();
    int bottom = 0, curs = 0;
    l.StartOf(l.Count(), bottom, curs);
    // Parts laid out for a wider window count as no wider than this one until laid out again.
    int widest = 0;
    auto widen = [&](int From, int To, bool Stale) {
        for (int i = From; i < To; ++i)
            widest = std::max(widest, Stale ? std::min(l.Items(i)->LaidOutWidth, m_width) : l.Items(i)->LaidOutWidth);
    };
    widen(0, place(0).Sections, false);
    for (std::size_t k = 0; k < m_parts.size(); ++k)
        widen(place(k).Sections, place(k + 1).Sections, stale(k));
    widen(place(m_parts.size()).Sections, l.Count(), false);
    m_view.SetDocumentSize(bottom - l.YValue, widest);
}

} // namespace html
