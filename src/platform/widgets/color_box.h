#pragma once
// The component library's colour box: a drop-down list of the sixteen fixed colours, each shown
// as a swatch, with a last entry "Custom..." that asks for any other colour. The box shows the
// selected colour; a colour that is not in the list is added before "Custom..." when selected.

#include <QComboBox>

#include "platform/canvas.h"

namespace platform {

class ColorBox final : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);

    TColor selected() const;
    // Selects color (adding it to the list when it is not there); emits no signal.
    void setSelected(TColor color);

signals:
    // The user chose a colour from the list or through "Custom...".
    void colorSelected(platform::TColor color);

private:
    void activatedAt(int index);
    int indexOf(TColor color) const;
    int addColor(TColor color);

    int m_current = 0;
};

} // namespace platform
