#pragma once
// Window properties of the component library's forms that Qt keeps elsewhere: the colour
// and the brush bitmap of the form's background, and alpha blending.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/canvas.h"

namespace platform {

// The form's Color: its background where no brush bitmap is set, and the colour that
// controls with a parent colour (labels) take.
void SetFormColor(QWidget* form, TColor color);
// The form's brush bitmap: the background is tiled with it from the top-left corner. A null
// image returns to the plain colour.
void SetFormBrushBitmap(QWidget* form, const QImage& bitmap);
// The same with the bitmap already made a pixmap (tiles is bitmap as a pixmap), so forms given
// one picture share one pixmap instead of each converting its own.
void SetFormBrushBitmap(QWidget* form, const QImage& bitmap, const QPixmap& tiles);
QImage FormBrushBitmap(const QWidget* form);

// The Color of a control: the one set on it (forms, panels), else that of its parent, else
// clBtnFace.
TColor ControlColor(const QWidget* control);
// Records the Color of a control (used by the stand-ins; forms use SetFormColor).
void SetControlColorProperty(QWidget* control, TColor color);

// AlphaBlend and AlphaBlendValue: the window's opacity is AlphaBlendValue / 255 while
// AlphaBlend is on, full otherwise.
void SetAlphaBlend(QWidget* form, bool enabled);
void SetAlphaBlendValue(QWidget* form, int value);
bool AlphaBlend(const QWidget* form);
int AlphaBlendValue(const QWidget* form);

} // namespace platform
