#pragma once
// Window services of the skinned, borderless windows: the round-rectangle window region,
// moving and sizing by the mouse as the system's caption and frame would, flashing the
// window's task-bar entry, the desktop work area, and the notification-area (tray) icon.
//
// Where the window system cannot be watched headless (flashing, the tray), each service keeps
// a record of what was asked so tests can see it.

#include <cstdint>
#include <string>

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSystemTrayIcon>

class QWidget;

namespace platform {

// ---- window region ----

// The region of a rectangle with rounded corners whose corner ellipses are ellipseWidth by
// ellipseHeight pixels, covering rect (right and bottom edges included).
QRegion RoundRectRegion(const QRect& rect, int ellipseWidth = 30, int ellipseHeight = 30);
// Sets that region as the widget's visible region (QWidget::setMask); the widget is redrawn.
void SetRoundRectRegion(QWidget* widget, const QRect& rect, int ellipseWidth = 30, int ellipseHeight = 30);

// ---- moving and sizing ----

// The system commands the skinned windows send on mouse presses (WM_SYSCOMMAND).
namespace sys_command {
constexpr unsigned SizeLeft = 0xF001;
constexpr unsigned SizeRight = 0xF002;
constexpr unsigned SizeTop = 0xF003;
constexpr unsigned SizeTopLeft = 0xF004;
constexpr unsigned SizeTopRight = 0xF005;
constexpr unsigned SizeBottom = 0xF006;
constexpr unsigned SizeBottomLeft = 0xF007;
constexpr unsigned SizeBottomRight = 0xF008;
constexpr unsigned Move = 0xF012; // move by the caption
} // namespace sys_command

enum class DragKind { None, System, Manual };

// Moves the window with the mouse from a left-button press at pressGlobal. The window system
// does it when it can (QWindow::startSystemMove); otherwise the window follows the mouse until
// the left button is released. Returns how it is done (None for a widget without a window).
DragKind SystemMove(QWidget* window, QPoint pressGlobal);
// The same for sizing from the given edges (a corner is two edges). The manual way keeps the
// window's minimum size and the opposite edges in place.
DragKind SystemResize(QWidget* window, Qt::Edges edges, QPoint pressGlobal);
// Moves the window the manual way only: it follows the mouse until the left button is
// released. For a window whose new place the window system has not taken yet (one just
// brought out of the maximised state under the pointer), which a system move would start from
// its old place.
DragKind ManualMove(QWidget* window, QPoint pressGlobal);
// A WM_SYSCOMMAND code of sys_command on the window; unknown codes do nothing (None).
DragKind SendSysCommand(QWidget* window, unsigned command, QPoint pressGlobal);
// The manual drag in progress on that window, if any.
DragKind ActiveDrag(const QWidget* window);

// ---- flashing ----

// FlashWindow(handle, invert): true draws the window's attention (QApplication::alert until
// the window is activated), false takes the highlight back as far as the system lets us.
void FlashWindow(QWidget* window, bool invert);
// What flashing did to the window: whether it is highlighted now, and how many times
// attention was asked for.
struct FlashState {
    bool highlighted = false;
    int alerts = 0;
};
FlashState WindowFlashState(const QWidget* window);

// ---- bringing a window back ----

// Shows a top-level window in front and gives it the keyboard: a minimised window comes back
// in its normal (or maximised) state, a hidden one is shown.
void BringToFront(QWidget& window);

// ---- work area ----

// The desktop without the task bar and panels: the available geometry of the window's screen
// (of the primary screen when no window is given or it has no screen).
QRect WorkArea(const QWidget* window = nullptr);
// Moves a top-level window back inside the work area of its screen where it reaches past an
// edge (its frame counted when the window system has given it one), and cuts a window larger
// than the area to the area's size.
void KeepInsideWorkArea(QWidget* window);
// From now on every window of the application opens inside the work area: when it is shown, a
// window that has no place of its own yet is centred over the window it belongs to (or over
// the work area), and every window is kept inside the area as KeepInsideWorkArea does. Menus,
// tips, the splash window and tool windows (the sliding notices) place themselves and are left
// alone. Calling it again changes nothing.
void KeepWindowsInsideWorkArea();

// ---- tray icon ----

// The notification-area icon (Shell_NotifyIcon): added with an icon and a tip, removed at the
// end. The left button and the right button are reported as signals; the owner pops up its
// menu itself. Without a system tray (headless) the icon keeps its state and its signals
// still fire when activate() is called.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // The tip holds at most this many characters; longer titles are cut.
    static constexpr int MaxTipLength = 127;

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setIcon(const QIcon& icon);
    QIcon icon() const;
    // UTF-8 text, cut at MaxTipLength characters.
    void setTip(const std::string& tip);
    std::string tip() const { return m_tip; }

    // NIM_ADD and NIM_DELETE. An icon added while the desktop has no notification area
    // appears in the first one that starts.
    void add();
    void remove();
    bool added() const { return m_added; }
    // Whether the desktop has a notification area to show it in.
    static bool available();

    // Reports an activation as the system does (the system tray's own signal comes here).
    void activate(QSystemTrayIcon::ActivationReason reason);

signals:
    // WM_LBUTTONDOWN (513): a click with the left button.
    void leftButtonDown();
    // WM_RBUTTONDOWN (516): the context button, at the cursor position.
    void rightButtonDown(QPoint globalPos);

private:
    QSystemTrayIcon* m_icon;
    std::string m_tip;
    bool m_added = false;
};

} // namespace platform
