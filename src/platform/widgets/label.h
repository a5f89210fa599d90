#pragma once
// The component library's label: a caption drawn in the label's font. Not transparent, it
// first fills its rectangle with its colour, which is its parent's colour unless one is set;
// transparent, it draws only the text over what lies behind. With AutoSize (the default) the
// label takes the size of its caption whenever the caption or font changes. The caption is
// plain text, never markup.

#include <optional>

#include <QString>
#include <QWidget>

#include "platform/canvas.h"
#include "platform/widgets/align.h"

namespace platform {

class MouseEvents;

class Label final : public QWidget {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    // The fill colour: the label's own, or its parent's (ParentColor) when none is set.
    TColor color() const;
    void setColor(TColor color);
    // The text colour (the font's colour; default clWindowText).
    TColor fontColor() const { return m_fontColor; }
    void setFontColor(TColor color);

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wordWrap);
    // Horizontal (left, centre, right) and vertical (top, centre, bottom) placement of the text.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    // A single-line caption wider than the label (its maximum width holds it back) is drawn
    // cut with an ellipsis where the mode says, instead of clipped (ElideNone, the default).
    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn: the caption, or its elided form.
    QString shownText() const;

    Align align() const { return GetAlign(this); }
    void setAlign(Align align) { SetAlign(this, align); }

    MouseEvents* mouse();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void adjustBounds();
    int textFlags() const;

    QString m_caption;
    bool m_transparent = false;
    std::optional<TColor> m_color;
    TColor m_fontColor;
    bool m_autoSize = true;
    bool m_wordWrap = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
};

// A transparent label named name showing caption at a point, as large as its caption.
Label* CaptionLabel(QWidget* parent, const char* name, const QString& caption, QPoint at, bool bold = false);
// A transparent label named name showing caption word-wrapped inside bounds.
Label* TextBlockLabel(QWidget* parent, const char* name, const QString& caption, QRect bounds,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

} // namespace platform
