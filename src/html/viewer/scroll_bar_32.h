#pragma once
// T32ScrollBar: a scroll bar that keeps its own position, minimum, maximum and page, and
// passes them on to the widget only when one of them changes. Maximum counts like a document
// size: the last position the thumb can reach is Max - Page + 1.

#include <QScrollBar>

namespace html {

class T32ScrollBar : public QScrollBar {
public:
    explicit T32ScrollBar(Qt::Orientation Orientation, QWidget* Parent = nullptr);

    int Position() const { return m_position; }
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Page() const { return m_page; }
    void SetPosition(int Value);
    void SetParams(int APosition, int AMin, int AMax, int APage);
    // The step of a page up or down (the page size when not set).
    int LargeChange() const { return m_largeChange > 0 ? m_largeChange : m_page; }
    void SetLargeChange(int Value);

private:
    void apply();

    int m_position = 0;
    int m_min = 0;
    int m_max = 0;
    int m_page = 1;
    int m_largeChange = 0;
};

} // namespace html
