#pragma once
// The avatar optimizer: shows a chosen picture scaled so that its shorter side is 112 pixels
// and lets the user pick, with one scroll bar, the 112 x 112 square of it that becomes the
// avatar. Continue hands the square to the avatar window.

#include <cstdint>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollBar;

namespace platform {
class Image;
class Label;
class Panel;
} // namespace platform

namespace conversations {

class TAvatarFRM;

class TAvatarOptimizer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 417;
    static constexpr int ClientHeight = 268;

    explicit TAvatarOptimizer(QWidget* parent = nullptr);

    // The avatar window that Continue fills (set by that window).
    void setAvatarWindow(TAvatarFRM* window);

    // Takes a newly chosen picture: scales it, shows it from its top-left corner, cuts the
    // first square and shows the one scroll bar its shape needs (at its first position).
    void ShowPicture(const QImage& picture);

    // Handlers.
    void vertscrollChange();
    void HorzScrollChange();
    void ContinueClick();

    // The side of an avatar (112, set on every new picture), the scaled picture, and the
    // square cut from it.
    int AvatarSize = 112;
    QImage Scaled;
    QImage Cut;

    // Components.
    platform::Label* Label1;
    platform::Label* Label2;
    platform::Label* Label3;
    platform::Panel* Panel1;
    QWidget* View;
    platform::Image* source;
    QScrollBar* vertscroll;
    QScrollBar* HorzScroll;
    platform::Panel* DestFrame;
    platform::Image* dest;
    QPushButton* Continue;

private:
    QPointer<TAvatarFRM> m_avatarWindow;
};

} // namespace conversations
