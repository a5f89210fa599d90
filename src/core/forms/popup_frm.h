#pragma once
// A pop-up notice: a small borderless window that slides in from the right (10 pixels every
// 10 ms), stays for 3000 ms, fades out (15 steps of alpha every 100 ms) and is then removed.
//
// The timers are ordinary QTimers; their handlers are public so tests step the animation
// without waiting. Showing the window runs FormShow, which starts the slide from the place its
// creator gave it (move() before show(), or setTop() while shown).
//
// The notice keeps its own place: every step of the slide puts it at the left it has come to
// and at its own top, never where the window system last said it was. A window system places a
// new window where it likes when the window is first mapped (a window asked for beside the
// screen, as the slide's start is, is put somewhere on the screen, at the top for some), and
// reads of the window's position taken then would carry that place into the slide. So the
// slide also starts with the notice's last column on the work area, where window managers
// leave a window.

#include <string>

#include <QWidget>

class QFrame;
class QTimer;

namespace platform {
class Image;
class Label;
} // namespace platform

namespace core {

class TPopupFrm;

// The owner of the pop-up notices (the main window): it keeps the list of notices and the
// slide-in target they share.
class PopupHost {
public:
    virtual ~PopupHost() = default;
    // The left position every notice slides to.
    virtual int& popupTargetLeft() = 0;
    // Unlists this very notice (two notices may carry the same text) and frees it. Called
    // from the notice's own timer handler, so the notice must be freed with deleteLater().
    virtual void RemovePopup(TPopupFrm* popup) = 0;
};

class TPopupFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 262;
    static constexpr int FormHeight = 38;
    static constexpr int SlideStep = 10;
    static constexpr int FadeStep = 15;

    // Without a host the notice keeps its own target and deletes itself at the end.
    explicit TPopupFrm(PopupHost* host = nullptr);

    // The notice's text (UTF-8), shown by PopupText.
    void setText(const std::string& text);
    std::string text() const;
    int targetLeft() const;
    // The top the notice keeps (its row of the stack); moved there at once when shown.
    void setTop(int top);
    int top() const { return m_top; }

    // Handlers.
    void FormShow();
    void Timer0Timer();
    void Timer1Timer();
    void Timer2Timer();

    // Components.
    platform::Image* BG;
    platform::Image* Image1;
    platform::Label* PopupText;
    QFrame* Bevel1;
    QFrame* Bevel2;
    QFrame* Bevel3;
    QFrame* Bevel4;
    QTimer* Timer0;
    QTimer* Timer1;
    QTimer* Timer2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int& target();
    // Moves the window to the notice's place.
    void place();

    PopupHost* m_host;
    int m_ownTarget = 0;
    // Where the notice is meant to be: the left of the slide's step, and its top.
    int m_left = 0;
    int m_top = 0;
    bool m_placed = false;
    bool m_removed = false;
};

} // namespace core
