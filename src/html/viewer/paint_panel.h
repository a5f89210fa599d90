#pragma once
// TPaintPanel: the surface a viewer draws its document on. It paints the tiled or plain
// background of the area to repaint, then lets the viewer draw the document over it, and
// hands its mouse, double-click and drag-and-drop events to the viewer.

#include <QWidget>

class QPainter;

namespace html {

class THtmlView;

class TPaintPanel : public QWidget {
public:
    explicit TPaintPanel(THtmlView* Viewer);

    // Fills Clip with the document background: the background picture tiled so that the
    // pattern moves with the document, or the background colour.
    void DrawBackground(QPainter& Canvas, const QRect& Clip);
    // Drops and drag-overs reach the viewer's handlers only while accepted.
    void SetDropForwarding(bool On);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool tileBackground(QPainter& Canvas, const QRect& Clip);

    THtmlView* m_viewer;
    bool m_painting = false;
};

} // namespace html
