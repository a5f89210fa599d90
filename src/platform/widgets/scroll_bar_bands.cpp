#include "platform/widgets/scroll_bar_bands.h"

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace platform {
namespace {

class BandedScrollBarStyle final : public QProxyStyle {
public:
    // Key: the application style's name, which the proxy makes its own copy of.
    explicit BandedScrollBarStyle(const QString& key) : QProxyStyle(key) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
        if (!bar || !painter || bar->rect.isEmpty()) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Each band is painted on an image of its own, then put in place: the style clips some
        // parts itself, so a clip of the painter's would not hold it to the band.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QRect whole = bar->rect;
        const bool vertical = bar->orientation == Qt::Vertical;
        const int length = vertical ? whole.height() : whole.width();
        const QSize bandSize = vertical ? QSize(whole.width(), ScrollBarBand) : QSize(ScrollBarBand, whole.height());
        const QSize pixels = (QSizeF(bandSize) * ratio).toSize();
        if (m_band.size() != pixels || m_band.devicePixelRatio() != ratio) {
            m_band = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_band.setDevicePixelRatio(ratio);
        }
        for (int at = 0; at < length; at += ScrollBarBand) {
            const int size = std::min(ScrollBarBand, length - at);
            const QRect band = vertical ? QRect(whole.x(), whole.y() + at, whole.width(), size)
                                        : QRect(whole.x() + at, whole.y(), size, whole.height());
            m_band.fill(Qt::transparent);
            {
                QPainter onBand(&m_band);
                onBand.setRenderHints(painter->renderHints());
                onBand.translate(-band.topLeft());
                QProxyStyle::drawComplexControl(control, option, &onBand, widget);
            }
            painter->drawImage(band.topLeft(), m_band, QRect(QPoint(0, 0), (QSizeF(band.size()) * ratio).toSize()));
        }
    }

private:
    mutable QImage m_band;
};

} // namespace

void PaintInBands(QScrollBar* bar)
{
    // Made once for the application and deleted with it; a later application makes its own.
    static QPointer<QStyle> shared;
    if (!shared) {
        auto* style = new BandedScrollBarStyle(QApplication::style()->name());
        style->setParent(QCoreApplication::instance());
        shared = style;
    }
    bar->setStyle(shared);
}

} // namespace platform
