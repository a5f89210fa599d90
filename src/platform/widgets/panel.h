#pragma once
// The component library's panel: a container filled with its colour (default clBtnFace),
// with an outer and an inner bevel and a centred caption, and the library's Align for
// itself and its children.

#include <QString>
#include <QWidget>

#include "platform/canvas.h"
#include "platform/widgets/align.h"

namespace platform {

class MouseEvents;

class Panel final : public QWidget {
    Q_OBJECT
public:
    enum class Bevel { None, Lowered, Raised };

    explicit Panel(QWidget* parent = nullptr);

    TColor color() const { return m_color; }
    void setColor(TColor color);
    Bevel bevelOuter() const { return m_outer; }
    void setBevelOuter(Bevel bevel);
    Bevel bevelInner() const { return m_inner; }
    void setBevelInner(Bevel bevel);
    // Text in the middle of the panel (Unicode; convert UTF-8 with FromUtf8).
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    Align align() const { return GetAlign(this); }
    void setAlign(Align align) { SetAlign(this, align); }

    MouseEvents* mouse();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TColor m_color;
    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    QString m_caption;
};

} // namespace platform
