/*
 * A combo box whose colour entries carry the colour as an unsigned number in their item data, with
 * a final "Custom..." entry that has no data; that missing data is how every method tells it
 * apart. m_current holds the index of the confirmed colour, so selected() reads it and a cancelled
 * colour dialog can go back to it. Swatch icons come from an icon engine that draws the colour
 * each time it is asked for a picture.
 */
#include "platform/widgets/color_box.h"

#include <QApplication>
#include <QColorDialog>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include "platform/colors.h"

namespace platform {

namespace {

// The list order of the fixed entries; the first one, black, is selected at construction.
constexpr TColor kFixedColors[] = {clBlack, clMaroon, clGreen, clOlive, clNavy,   clPurple, clTeal, clGray,
                                   clSilver, clRed,   clLime,  clYellow, clBlue,  clFuchsia, clAqua, clWhite};

constexpr QSize kSwatchSize(16, 12);

// A colour's swatch: the colour with a grey edge. It is drawn when it is shown rather than
// kept as a picture per entry (every colour box of every window lists the same colours), and
// comes out as the picture of QIcon(pixmap) would: the same size, smaller only to fit, and
// in the other modes what the style makes of it.
class SwatchEngine final : public QIconEngine {
public:
    explicit SwatchEngine(TColor color) : m_color(color) {}

    // Gives the native 16x12 unless the requested size is smaller, then scales keeping the ratio:
    // a request of 8x8 gives 8x6.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize actual = kSwatchSize;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(kSwatchSize);
        pixmap.fill(ToQColor(m_color));
        {
            QPainter painter(&pixmap);
            painter.setPen(QColor(0x70, 0x70, 0x70));
            // The rectangle ends one pixel short of each edge so the one-pixel pen stays inside
            // the pixmap.
            painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
        }
        const QSize actual = actualSize(size, mode, state);
        if (actual != pixmap.size())
            pixmap = pixmap.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Disabled, active and selected looks come from the style; a null result from the style
        // leaves the plain swatch.
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!generated.isNull())
                pixmap = generated;
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The size is multiplied by the device pixel ratio so on high-DPI screens the swatch is
        // made at device pixels before drawing into the logical rectangle.
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {kSwatchSize}; }
    QString key() const override { return QStringLiteral("platform-swatch"); }
    QIconEngine* clone() const override { return new SwatchEngine(m_color); }

private:
    TColor m_color;
};

QIcon swatch(TColor color)
{
    return QIcon(new SwatchEngine(color));
}

} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent)
{
    // Matches the icon size to the swatch so it is shown unscaled.
    setIconSize(kSwatchSize);
    for (TColor color : kFixedColors)
        addColor(color);
    addItem(QStringLiteral("Custom..."));
    setCurrentIndex(0);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ColorBox::activatedAt);
}

TColor ColorBox::selected() const
{
    // Reads m_current rather than the current index, so while "Custom..." is highlighted or its
    // dialog is open the previous colour is still reported.
    return static_cast<TColor>(itemData(m_current).toUInt());
}

void ColorBox::setSelected(TColor color)
{
    // Lookup and storage both use the colour as ColorToRGB returns it.
    color = ColorToRGB(color);
    int index = indexOf(color);
    if (index < 0)
        index = addColor(color);
    m_current = index;
    setCurrentIndex(index);
}

int ColorBox::indexOf(TColor color) const
{
    // The last entry is "Custom..." and is left out of the search.
    for (int i = 0; i < count() - 1; ++i)
        if (itemData(i).isValid() && static_cast<TColor>(itemData(i).toUInt()) == color)
            return i;
    return -1;
}

int ColorBox::addColor(TColor color)
{
    // Before "Custom..." once that entry exists.
    const int at = count() > 0 && !itemData(count() - 1).isValid() ? count() - 1 : count();
    insertItem(at, swatch(color), QString(), QVariant::fromValue(static_cast<uint>(color)));
    return at;
}

void ColorBox::activatedAt(int index)
{
    // A cancelled dialog gives an invalid colour; the display goes back to m_current and no signal
    // is sent.
    if (!itemData(index).isValid()) {
        const QColor chosen = QColorDialog::getColor(ToQColor(selected()), this);
        if (!chosen.isValid()) {
            setCurrentIndex(m_current);
            return;
        }
        // setSelected adds the chosen colour when it is new and updates m_current.
        setSelected(QColorToColor(chosen));
    } else {
        m_current = index;
    }
    // Sent also when the colour chosen is the one already selected.
    emit colorSelected(selected());
}

} // namespace platform
