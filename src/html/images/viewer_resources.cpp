/*
 * Builds the per-screen drawing resources that viewers share: the colour depth class, the
 * 256-entry palette for 8-bit screens, placeholder and error pictures with a mask, and five drawn
 * cursors. Shared hands out a single instance while any holder keeps it alive, guarded by a mutex.
 * Cursor images and hot spots are paired by index, and each QCursor is built on first request.
 */
#include "html/images/viewer_resources.h"

#include <mutex>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <QScreen>

#include "html/utils/transparency.h"

namespace html {

namespace {

QImage defaultPicture()
{
    // A small framed landscape: the picture shown until an image is there.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(192, 192, 192));
    QPainter p(&img);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(QColor(166, 202, 240));
    p.drawRect(1, 2, 13, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QPoint(10, 5), 2, 2);
    p.setBrush(QColor(0, 128, 0));
    p.drawPolygon(QPolygon({QPoint(2, 13), QPoint(6, 7), QPoint(9, 10), QPoint(11, 8), QPoint(14, 13)}));
    return img;
}

QImage errorPicture()
{
    // A page with a red cross: an image that cannot be found.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::white);
    p.drawRect(2, 1, 11, 13);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(5, 5, 10, 11);
    p.drawLine(10, 5, 5, 11);
    return img;
}

QImage errorMask()
{
    // White (transparent) around the page, black over it.
    QImage mask = NewMask(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (!(x >= 2 && x <= 13 && y >= 1 && y <= 14))
                mask.setPixel(x, y, 1);
    return mask;
}

void drawArrowHead(QPainter& p, int cx, int cy, bool up)
{
    // The tip lies 6 pixels above or below (cx, cy), over a 10-pixel-wide base.
    const int d = up ? -1 : 1;
    p.drawPolygon(QPolygon({QPoint(cx, cy + d * 6), QPoint(cx - 5, cy), QPoint(cx + 5, cy)}));
}

} // namespace

ViewerResources::ViewerResources(int screenDepth)
{
    m_colors.ColorBits = ColorBitsForDepth(screenDepth);
    if (m_colors.ColorBits == 8)
        m_colors.Palette = BuildSharedPalette();
    m_defaultBitmap = defaultPicture();
    m_errorBitmap = errorPicture();
    m_errorMask = errorMask();
}

ViewerResources::~ViewerResources() = default;

std::shared_ptr<ViewerResources> ViewerResources::Shared()
{
    static std::mutex lock;
    // Only a weak reference is kept, so the resources are freed when the last holder lets go. The
    // next call then builds them again for the current screen.
    static std::weak_ptr<ViewerResources> current;
    std::lock_guard<std::mutex> guard(lock);
    if (auto existing = current.lock())
        return existing;
    int depth = 24;
    // Without a GUI application, such as in a console process, the depth defaults to 24.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            depth = screen->depth();
    auto made = std::make_shared<ViewerResources>(depth);
    current = made;
    return made;
}

int ViewerResources::ColorBitsForDepth(int depth)
{
    // Depths 5 to 8 count as 8: 16 gives 24, 8 gives 8 and 1 gives 4.
    if (depth < 5)
        return 4;
    if (depth > 8)
        return 24;
    return 8;
}

QList<QRgb> ViewerResources::BuildSharedPalette()
{
    // The twenty static colours of the system palette at both ends.
    static const QRgb kLow[10] = {qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0),
                                  qRgb(0, 0, 128), qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                                  qRgb(192, 220, 192), qRgb(166, 202, 240)};
    static const QRgb kHigh[10] = {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),
                                   qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255),
                                   qRgb(0, 255, 255), qRgb(255, 255, 255)};
    // The fixed colours fill slots 0 to 9 and 246 to 255, leaving 10 to 245 for the cube and
    // greys.
    QList<QRgb> palette(256, qRgb(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        palette[i] = kLow[i];
        palette[246 + i] = kHigh[i];
    }
    static const int kLevels[6] = {55, 115, 165, 205, 235, 255};
    int n = 10;
    // The 6 x 6 x 6 cube less white gives 215 colours, in slots 10 to 224; white is already slot
    // 255.
    for (int r : kLevels)
        for (int g : kLevels)
            for (int b : kLevels)
                if (!(r == 255 && g == 255 && b == 255))
                    palette[n++] = qRgb(r, g, b);
    // Greys 135 to 250 step by 5, skipping 165, 205 and 235, which the cube already holds. The
    // remaining 21 fill slots 225 to 245 exactly.
    for (int i = 1; i <= 24; ++i)
        if (i != 7 && i != 15 && i != 21)
            palette[n++] = qRgb(5 * i + 130, 5 * i + 130, 5 * i + 130);
    return palette;
}

QImage ViewerResources::CursorImage(int Index)
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Index 3 draws both arrow heads, 4 only the upper one and 5 only the lower. Other indices
    // leave the image transparent.
    switch (Index) {
    case 1: {
        // A pointing hand, index finger up.
        QPainterPath hand;
        hand.addRoundedRect(QRectF(6, 1, 4, 12), 2, 2);   // index finger
        hand.addRoundedRect(QRectF(4, 11, 14, 10), 3, 3); // palm and curled fingers
        hand.addRoundedRect(QRectF(1, 12, 5, 6), 2, 2);   // thumb
        p.drawPath(hand.simplified());
        p.drawLine(10, 12, 10, 15);
        p.drawLine(13, 12, 13, 15);
        break;
    }
    case 2:
        // A thin text cursor.
        p.drawLine(4, 1, 4, 17);
        p.drawLine(2, 1, 6, 1);
        p.drawLine(2, 17, 6, 17);
        break;
    case 3:
    case 4:
    case 5:
        p.drawEllipse(QPoint(15, 15), 10, 10);
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(15, 15), 1, 1);
        if (Index != 5)
            drawArrowHead(p, 15, 10, true);
        if (Index != 4)
            drawArrowHead(p, 15, 20, false);
        break;
    default:
        break;
    }
    return img;
}

QPoint ViewerResources::CursorHotSpot(int Index)
{
    switch (Index) {
    case 1: return {8, 1};
    case 2: return {4, 9};
    case 3: case 4: case 5: return {15, 15};
    default: return {0, 0};
    }
}

QCursor ViewerResources::Cursor(int Index) const
{
    if (Index < 1 || Index > 5)
        return QCursor(Qt::ArrowCursor);
    // Index 1 maps to slot 0; a slot is filled once and reused afterwards.
    auto& slot = m_cursors[std::size_t(Index - 1)];
    if (!slot) {
        const QPoint hot = CursorHotSpot(Index);
        slot = QCursor(QPixmap::fromImage(CursorImage(Index)), hot.x(), hot.y());
    }
    return *slot;
}

} // namespace html
