/*
 * Mirrors a stored position, minimum, maximum, page and large change into the QScrollBar; every
 * setter compares first and calls apply only on a change.
 */
#include "html/viewer/scroll_bar_32.h"

#include <algorithm>

#include <QSignalBlocker>

#include "platform/widgets/scroll_bar_bands.h"

namespace html {

T32ScrollBar::T32ScrollBar(Qt::Orientation Orientation, QWidget* Parent) : QScrollBar(Orientation, Parent)
{
    // A board's scroll bar is repainted with every showing of the board.
    platform::PaintInBands(this);
    apply();
}

void T32ScrollBar::SetPosition(int Value) { SetParams(Value, m_min, m_max, m_page); }

void T32ScrollBar::SetParams(int APosition, int AMin, int AMax, int APage)
{
    APage = std::max(1, APage);
    if (APosition == m_position && AMin == m_min && AMax == m_max && APage == m_page)
        return;
    m_position = APosition;
    m_min = AMin;
    m_max = AMax;
    m_page = APage;
    apply();
}

void T32ScrollBar::SetLargeChange(int Value)
{
    if (Value == m_largeChange)
        return;
    m_largeChange = Value;
    apply();
}

void T32ScrollBar::apply()
{
    const QSignalBlocker block(this);
    // Maximum counts as a document size, so min 0, max 999 and page 200 give the range 0..800, and
    // last never drops below min when the page exceeds the document. Signals stay blocked so these
    // updates emit no valueChanged.
    const int last = std::max(m_min, m_max - m_page + 1);
    setRange(m_min, last);
    setPageStep(LargeChange());
    setValue(std::clamp(m_position, m_min, last));
}

} // namespace html
