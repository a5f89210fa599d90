#pragma once
// The main window's own title bar and frame and its strips: moving and sizing the borderless
// window by its caption and edges, the image buttons (a normal and a hover picture at the same
// place, swapped as the mouse moves), the title buttons' commands, the page navigation strip,
// the contact-list tools, the advertisement link, and the drops the window's pages take.

#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace core {

class TMainFrm;

class MainChrome final : public QObject {
    Q_OBJECT
public:
    // Pixels the navigation strip's contents move per press of its arrows.
    static constexpr int NavStep = 35;

    explicit MainChrome(TMainFrm& form);

    // A press on the caption or the title picture moves the window (a maximised window comes
    // back to its normal size under the pointer first); a press on a side or the footer sizes
    // it. Only the left button does anything.
    void CaptionMouseDown(Qt::MouseButton button, QPoint globalPos);
    void FrameMouseDown(unsigned sysCommand, Qt::MouseButton button, QPoint globalPos);

    // The title buttons, clicked on their hover pictures, and the menu button. The maximise
    // button toggles: it fills the work area, and a second click brings back the size and
    // place the window had.
    void MinimizeOnClick();
    void MaximizeOnClick();
    void CloseOnClick();
    void IMmenuClick();

    // The navigation strip.
    void ContactsBtnOverClick();
    void IRCBTNOverClick();
    void NavBarMouseMove();
    void NavLeftMouseDown();
    void NavRightMouseDown();

    // The contact-list tools.
    void addctn_onClick();
    void addgr_onClick();

    // The advertisement: the product's home page.
    void AdvertsClick();

    // Whether the window is maximised (by its own button or by the window system).
    bool maximised() const;

private:
    // Back to the normal state, at the size and place the window had before its maximise
    // button was clicked.
    void restore();
    // Moving over trigger shows the controls of show and hides those of hide.
    struct HoverRule {
        QWidget* trigger;
        std::vector<QWidget*> show;
        std::vector<QWidget*> hide;
    };
    void bindHover(const HoverRule& rule);
    // Leaving a hover picture puts its normal picture back.
    void bindLeave(QWidget* hover, QWidget* normal);
    void bindTitleBar();
    void bindStrips();
    void bindDrops();
    // Opens a web address with the client's opener (the desktop's when none is set).
    void openUrl(const std::string& url);

    TMainFrm& m_form;
    // The geometry to come back to while maximised by the button (invalid otherwise).
    QRect m_normalGeometry;
};

// Moves every control of the scroll box's client by dx, dy.
void ScrollBy(QWidget* client, int dx, int dy);

} // namespace core
