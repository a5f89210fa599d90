/*
 * A flat emoticon button. setGlyph turns a picture into a pixmap through GlyphOf, which makes the
 * colour of its bottom-left pixel transparent, and setHint keeps the hint and its tool tip. The
 * hover flag set by enterEvent and leaveEvent, together with the pressed state, decides whether
 * paintEvent draws a one-pixel edge. The glyph is drawn centred, or the code from insertText is
 * drawn when there is no glyph.
 */
#include "conversations/emoticons/emoticon_button.h"

#include <QPainter>

#include "platform/text.h"
#include "platform/colors.h"

namespace conversations {

EmoticonButton::EmoticonButton(QWidget* parent) : QAbstractButton(parent)
{
    resize(ButtonWidth, ButtonHeight);
    setFocusPolicy(Qt::NoFocus);
    // WA_Hover makes Qt deliver the enter and leave events that drive the hover edge.
    setAttribute(Qt::WA_Hover);
    // Flat and transparent: the panel shows through around the glyph.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void EmoticonButton::setGlyph(const QImage& glyph)
{
    setGlyph(GlyphOf(glyph));
}

void EmoticonButton::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    update();
}

QPixmap EmoticonButton::GlyphOf(const QImage& picture)
{
    if (picture.isNull())
        return QPixmap();
    // ARGB32 makes each pixel one QRgb word, so setting it to 0 gives full transparency. The
    // colour key is the bottom-left pixel, so every pixel of that colour is dropped, including
    // pixels inside the picture.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent)
                line[x] = 0;
    }
    return QPixmap::fromImage(std::move(image));
}

void EmoticonButton::setHint(const std::string& hint)
{
    m_hint = hint;
    setToolTip(platform::FromUtf8(hint));
}

std::string EmoticonButton::insertText() const
{
    const std::size_t blank = m_hint.find(' ');
    // Example: the hint ":) smile" gives ":) ", and a hint without a blank is returned whole.
    return blank == std::string::npos ? m_hint : m_hint.substr(0, blank + 1);
}

void EmoticonButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void EmoticonButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void EmoticonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const bool down = isDown();
    // A flat button shows its edge only under the pointer: raised, or lowered while pressed.
    if (m_hover || down) {
        const QColor light = platform::ToQColor(platform::clBtnHighlight);
        const QColor dark = platform::ToQColor(platform::clBtnShadow);
        painter.setPen(down ? dark : light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(down ? light : dark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    const int shift = down ? 1 : 0;
    if (!m_glyph.isNull()) {
        const QSize size = m_glyph.deviceIndependentSize().toSize();
        // The glyph is centred and shifted one pixel while pressed: a 19×19 glyph on a 30×22
        // button is drawn at (5, 1), or at (6, 2) while down. The clip below keeps it off the
        // one-pixel edge.
        const QPoint at((r.width() - size.width()) / 2 + shift, (r.height() - size.height()) / 2 + shift);
        painter.setClipRect(r.adjusted(1, 1, -1, -1));
        painter.drawPixmap(at, m_glyph);
        return;
    }
    painter.setPen(platform::ToQColor(platform::clBtnText));
    painter.drawText(r.translated(shift, shift), Qt::AlignCenter, platform::FromUtf8(insertText()).trimmed());
}

} // namespace conversations
