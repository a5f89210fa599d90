#pragma once
// One button of the emoticon panel: a flat, transparent speed button showing an emoticon's
// first frame as its glyph, with a hint shown as its tool tip. The hint starts with the
// emoticon's code and a blank, which is what a click types.

#include <string>

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

namespace conversations {

class EmoticonButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 30;
    static constexpr int ButtonHeight = 22;

    explicit EmoticonButton(QWidget* parent = nullptr);

    // The glyph; pixels of the colour of its bottom-left pixel are drawn transparent. A null
    // image leaves the button without glyph: it then shows its code as text.
    void setGlyph(const QImage& glyph);
    // A glyph made before by GlyphOf (buttons showing one picture share its pixmap).
    void setGlyph(const QPixmap& glyph);
    // The picture as a glyph: the colour of its bottom-left pixel left out.
    static QPixmap GlyphOf(const QImage& picture);
    const QPixmap& glyph() const { return m_glyph; }

    // UTF-8 hint; also the tool tip.
    void setHint(const std::string& hint);
    const std::string& hint() const { return m_hint; }
    // The hint up to and including its first blank: the code and one blank.
    std::string insertText() const;

    QSize sizeHint() const override { return QSize(ButtonWidth, ButtonHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_glyph;
    std::string m_hint;
    bool m_hover = false;
};

} // namespace conversations
