/*
 * Stores each form setting as a dynamic property on the widget and, after every change, rebuilds
 * the background or the window opacity from all stored values, so the setters can be called in any
 * order. ControlColor resolves a colour through the parent chain.
 */
#include "platform/widgets/form_look.h"

#include <QPalette>
#include <QPixmap>
#include <QVariant>

#include "platform/colors.h"

namespace platform {

namespace {
constexpr const char* kColor = "platformColor";
constexpr const char* kBrush = "platformBrushBitmap";
constexpr const char* kTiles = "platformBrushTiles"; // the brush bitmap as a pixmap
constexpr const char* kAlphaBlend = "platformAlphaBlend";
constexpr const char* kAlphaValue = "platformAlphaBlendValue";

void applyBackground(QWidget* form)
{
    QPalette palette = form->palette();
    // A stored brush pixmap takes precedence over the colour; a pixmap brush tiles from the
    // widget's origin.
    const QPixmap tiles = form->property(kTiles).value<QPixmap>();
    if (!tiles.isNull())
        palette.setBrush(QPalette::Window, QBrush(tiles));
    else
        palette.setBrush(QPalette::Window, ToQColor(ControlColor(form)));
    form->setPalette(palette);
    // Without auto-fill the Window brush of the palette would not be painted behind the form.
    form->setAutoFillBackground(true);
    form->update();
}

void applyOpacity(QWidget* form)
{
    // Example: value 128 gives an opacity of 128 / 255, about 0.5.
    form->setWindowOpacity(AlphaBlend(form) ? AlphaBlendValue(form) / 255.0 : 1.0);
}
} // namespace

void SetFormColor(QWidget* form, TColor color)
{
    SetControlColorProperty(form, color);
    applyBackground(form);
}

void SetFormBrushBitmap(QWidget* form, const QImage& bitmap)
{
    SetFormBrushBitmap(form, bitmap, bitmap.isNull() ? QPixmap() : QPixmap::fromImage(bitmap));
}

void SetFormBrushBitmap(QWidget* form, const QImage& bitmap, const QPixmap& tiles)
{
    form->setProperty(kBrush, bitmap);
    // A null bitmap clears the tiles even if a pixmap was passed, returning to the plain colour.
    form->setProperty(kTiles, bitmap.isNull() ? QPixmap() : tiles);
    applyBackground(form);
}

QImage FormBrushBitmap(const QWidget* form)
{
    return form->property(kBrush).value<QImage>();
}

TColor ControlColor(const QWidget* control)
{
    // The nearest widget with a recorded colour wins, starting with the control itself.
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        const QVariant v = w->property(kColor);
        if (v.isValid())
            return static_cast<TColor>(v.toUInt());
    }
    return clBtnFace;
}

void SetControlColorProperty(QWidget* control, TColor color)
{
    control->setProperty(kColor, static_cast<uint>(color));
}

void SetAlphaBlend(QWidget* form, bool enabled)
{
    form->setProperty(kAlphaBlend, enabled);
    applyOpacity(form);
}

void SetAlphaBlendValue(QWidget* form, int value)
{
    // Out-of-range values are clamped: 300 becomes 255, -5 becomes 0.
    form->setProperty(kAlphaValue, std::clamp(value, 0, 255));
    applyOpacity(form);
}

bool AlphaBlend(const QWidget* form)
{
    return form->property(kAlphaBlend).toBool();
}

int AlphaBlendValue(const QWidget* form)
{
    const QVariant v = form->property(kAlphaValue);
    // An unset value counts as 255, fully opaque.
    return v.isValid() ? v.toInt() : 255;
}

} // namespace platform
