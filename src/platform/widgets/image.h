#pragma once
// The component library's image control: shows a picture at its top-left corner (or
// centred, or stretched over the control), optionally transparent. It paints no background
// of its own, so its parent shows wherever the picture does not cover.
//
// Transparency follows the library: the picture carries the transparent flag, its
// transparent colour and the colour's mode. In the automatic mode the colour is that of the
// bottom-left pixel; in the fixed mode it is the colour given. A new picture takes the
// control's Transparent property and the automatic mode.
//
// The control remembers the picture it was given (sourcePicture) apart from the one shown,
// so a picture derived from it (a stretched copy) can be made again from the original.

#include <QImage>
#include <QWidget>

#include "platform/canvas.h"
#include "platform/widgets/align.h"

namespace platform {

class MouseEvents;

class Image final : public QWidget {
    Q_OBJECT
public:
    enum class TransparentMode { Auto, Fixed };

    explicit Image(QWidget* parent = nullptr);

    // A new picture (converted to 24 bits); it is shown and becomes the source picture.
    void setPicture(const QImage& picture);
    // Shows a picture made from the source picture; the source stays.
    void setDerivedPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    const QImage& sourcePicture() const { return m_source; }

    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);
    bool center() const { return m_center; }
    void setCenter(bool center);
    // Sizes the control to its picture whenever the picture changes.
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);

    // The Transparent property; it also sets the picture's transparent flag.
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    // Marks the picture transparent with a fixed transparent colour.
    void setTransparentColor(TColor color);
    // Whether the picture is drawn transparently, its mode, and the colour left out
    // (the fixed colour, or the bottom-left pixel in the automatic mode).
    bool pictureTransparent() const { return m_pictureTransparent; }
    TransparentMode transparentMode() const { return m_mode; }
    TColor transparentColor() const;

    Align align() const { return GetAlign(this); }
    void setAlign(Align align) { SetAlign(this, align); }

    MouseEvents* mouse();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pictureChanged();

    QImage m_source;
    QImage m_picture;
    QImage m_masked; // m_picture with the transparent colour left out; made when needed
    bool m_stretch = false;
    bool m_center = false;
    bool m_autoSize = false;
    bool m_transparent = false;
    bool m_pictureTransparent = false;
    TransparentMode m_mode = TransparentMode::Auto;
    TColor m_fixedColor = 0;
};

} // namespace platform
