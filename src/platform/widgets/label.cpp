/*
 * Implements a label widget that paints a caption, over a fill of its own or its parent's colour
 * unless transparent, and resizes itself to the caption while AutoSize is on. Setters store a
 * field, then call adjustBounds where the size can change and UpdateInView to request a repaint.
 * adjustBounds measures through sizeHint and, for an aligned label, realigns the parent's
 * children. Painting and measuring share textFlags, so the drawn text follows the same alignment
 * and wrapping as the measurement. CaptionLabel and TextBlockLabel build the two usual setups.
 */
#include "platform/widgets/label.h"

#include <QEvent>
#include <QPainter>

#include "platform/colors.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/view_update.h"

namespace platform {

// adjustBounds already runs here, so a new label with the default AutoSize and an empty caption
// takes its measured size: zero wide and one font line high.
Label::Label(QWidget* parent) : QWidget(parent), m_fontColor(clWindowText)
{
    adjustBounds();
}

MouseEvents* Label::mouse()
{
    return MouseEvents::of(this);
}

void Label::setCaption(const QString& caption)
{
    // The same text again changes nothing (measuring it is what a caption costs).
    if (caption == m_caption && !caption.isEmpty())
        return;
    // An empty caption passes the check above even when unchanged, so setting it again still
    // remeasures and repaints.
    m_caption = caption;
    adjustBounds();
    UpdateInView(this);
}

void Label::setTransparent(bool transparent)
{
    m_transparent = transparent;
    UpdateInView(this);
}

TColor Label::color() const
{
    if (m_color)
        return *m_color;
    // With no colour of its own, a label with a parent reports the parent's control colour, so its
    // fill follows the parent; a label without a parent falls back to clBtnFace.
    return parentWidget() ? ControlColor(parentWidget()) : clBtnFace;
}

void Label::setColor(TColor color)
{
    m_color = color;
    UpdateInView(this);
}

void Label::setFontColor(TColor color)
{
    m_fontColor = color;
    UpdateInView(this);
}

void Label::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    // No repaint is requested here; only the size can change, and adjustBounds applies it when
    // AutoSize is turned on.
    adjustBounds();
}

void Label::setWordWrap(bool wordWrap)
{
    m_wordWrap = wordWrap;
    adjustBounds();
    UpdateInView(this);
}

void Label::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    UpdateInView(this);
}

int Label::textFlags() const
{
    // With the defaults this gives AlignLeft | AlignTop | TextSingleLine.
    return int(m_alignment) | (m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QSize Label::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Wrapped text is measured against the current width with zero height, so boundingRect returns
    // the height the wrapped lines need; a label still zero wide falls through to single-line
    // measuring.
    if (m_wordWrap && width() > 0)
        return metrics.boundingRect(QRect(0, 0, width(), 0), textFlags(), m_caption).size();
    const QString text = m_caption.isEmpty() ? QStringLiteral(" ") : m_caption;
    // An empty caption gives width 0 but one font line of height, so an auto-sized empty label
    // keeps its line.
    return QSize(m_caption.isEmpty() ? 0 : metrics.horizontalAdvance(text), metrics.height());
}

void Label::adjustBounds()
{
    if (!m_autoSize)
        return;
    const QSize hint = sizeHint();
    // A wrapping label keeps its width and takes only the height, since the wrapped height depends
    // on that width.
    if (m_wordWrap)
        resize(width(), hint.height());
    else
        resize(hint);
    // Only an aligned label's size moves its siblings.
    if (QWidget* parent = parentWidget(); parent && GetAlign(this) != Align::None)
        RealignControls(parent);
}

void Label::changeEvent(QEvent* event)
{
    // A new font changes the measured size, so an auto-sized label refits.
    if (event->type() == QEvent::FontChange)
        adjustBounds();
    QWidget::changeEvent(event);
}

bool Label::event(QEvent* event)
{
    // The painting a control asks for when it is shown: none while it is out of view.
    return SkipsUpdateOutOfView(this, event) || QWidget::event(event);
}

void Label::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (!m_transparent)
        painter.fillRect(rect(), ToQColor(color()));
    painter.setFont(font());
    painter.setPen(ToQColor(m_fontColor));
    // shownText is drawn rather than the caption, so an elide mode takes effect here.
    painter.drawText(rect(), textFlags(), shownText());
}

void Label::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    UpdateInView(this);
}

QString Label::shownText() const
{
    if (m_wordWrap || m_elideMode == Qt::ElideNone)
        return m_caption;
    // The label is as wide as its caption's advance when the caption fits (see sizeHint):
    // only a caption held back by the maximum width is cut.
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(m_caption) <= width())
        return m_caption;
    // For example, a caption 120 pixels wide in an 80-wide label is cut to 80 pixels with the
    // ellipsis where the mode puts it.
    return metrics.elidedText(m_caption, m_elideMode, width());
}

Label* CaptionLabel(QWidget* parent, const char* name, const QString& caption, QPoint at, bool bold)
{
    auto* l = new Label(parent);
    l->setObjectName(QLatin1String(name));
    l->setTransparent(true);
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    // The font is made bold before the caption is set, so the size is measured from the bold text.
    l->setCaption(caption);
    l->move(at);
    return l;
}

Label* TextBlockLabel(QWidget* parent, const char* name, const QString& caption, QRect bounds, Qt::Alignment alignment)
{
    auto* l = new Label(parent);
    l->setObjectName(QLatin1String(name));
    l->setTransparent(true);
    // AutoSize is switched off first, so the wrap and caption calls never resize the label; the
    // given bounds then set its size once.
    l->setAutoSize(false);
    l->setWordWrap(true);
    l->setAlignment(alignment);
    l->setCaption(caption);
    l->setGeometry(bounds);
    return l;
}

} // namespace platform
