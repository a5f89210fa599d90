#include "platform/widgets/color_box.h"

#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/colors.h"

namespace platform {

namespace {

constexpr TColor kFixedColors[] = {clBlack, clMaroon, clGreen, clOlive, clNavy,   clPurple, clTeal, clGray,
                                   clSilver, clRed,   clLime,  clYellow, clBlue,  clFuchsia, clAqua, clWhite};

QIcon swatch(TColor color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x70, 0x70, 0x70));
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(16, 12));
    for (TColor color : kFixedColors)
        addColor(color);
    addItem(QStringLiteral("Custom..."));
    setCurrentIndex(0);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ColorBox::activatedAt);
}

TColor ColorBox::selected() const
{
    return static_cast<TColor>(itemData(m_current).toUInt());
}

void ColorBox::setSelected(TColor color)
{
    color = ColorToRGB(color);
    int index = indexOf(color);
    if (index < 0)
        index = addColor(color);
    m_current = index;
    setCurrentIndex(index);
}

int ColorBox::indexOf(TColor color) const
{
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
    if (!itemData(index).isValid()) {
        const QColor chosen = QColorDialog::getColor(ToQColor(selected()), this);
        if (!chosen.isValid()) {
            setCurrentIndex(m_current);
            return;
        }
        setSelected(QColorToColor(chosen));
    } else {
        m_current = index;
    }
    emit colorSelected(selected());
}

} // namespace platform
