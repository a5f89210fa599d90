/*
 * Gathers window helpers: a rounded-rectangle mask built row by row, moving and sizing a window
 * through the window system or by following the mouse, flash state kept in window properties,
 * bringing a window forward, keeping windows on the screen's work area, and a tray icon wrapper.
 * Manual drags and the work-area keeper are event filters on the application that are found again
 * by object name, so each window has at most one drag and the application at most one keeper. Drag
 * following and tray activation run inside guarded.
 */
#include "platform/window.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/text.h"
#include "platform/exception.h"

namespace platform {

// ---- window region ----

QRegion RoundRectRegion(const QRect& rect, int ellipseWidth, int ellipseHeight)
{
    // An empty rectangle gives an empty region.
    if (rect.isEmpty())
        return QRegion();
    // Corner ellipses cannot be larger than the rectangle.
    const int ew = std::clamp(ellipseWidth, 0, rect.width());
    const int eh = std::clamp(ellipseHeight, 0, rect.height());
    // A corner ellipse under 2 pixels in either direction leaves the plain rectangle.
    if (ew < 2 || eh < 2)
        return QRegion(rect);
    const double rx = ew / 2.0;
    const double ry = eh / 2.0;
    const int cornerRows = eh / 2;
    // The middle band has no rounding; each corner row is then added at the top and mirrored at
    // the bottom. For example, with a 100x50 rectangle and a 20x20 ellipse, rx = ry = 10 and there
    // are 10 corner rows: row 0 has dy 0.95 and is inset 7, so it is 86 wide, while row 9 is inset
    // 0.
    QRegion region(rect.adjusted(0, cornerRows, 0, -cornerRows));
    for (int i = 0; i < cornerRows; ++i) {
        // Distance of the row's middle from the ellipse's centre line, as a fraction of ry.
        const double dy = (ry - (i + 0.5)) / ry;
        const double inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        const int in = static_cast<int>(std::lround(inset));
        const int width = rect.width() - 2 * in;
        // Rows narrowed to nothing are skipped.
        if (width <= 0)
            continue;
        region += QRect(rect.left() + in, rect.top() + i, width, 1);
        region += QRect(rect.left() + in, rect.bottom() - i, width, 1);
    }
    return region;
}

void SetRoundRectRegion(QWidget* widget, const QRect& rect, int ellipseWidth, int ellipseHeight)
{
    if (!widget)
        return;
    widget->setMask(RoundRectRegion(rect, ellipseWidth, ellipseHeight));
    widget->update();
}

// ---- moving and sizing ----

namespace {

// The object name marks a running manual drag as a child of its window, so startDrag and
// ActiveDrag can find it.
constexpr const char* kDragName = "platformManualDrag";

// Follows the mouse until the left button is released: moves or sizes one window.
class ManualDrag final : public QObject {
public:
    // The drag is parented to the window and filters the whole application, so it sees mouse moves
    // even off the window.
    ManualDrag(QWidget* window, Qt::Edges edges, QPoint pressGlobal)
        : QObject(window), m_window(window), m_edges(edges), m_start(pressGlobal), m_startGeometry(window->geometry())
    {
        setObjectName(QLatin1String(kDragName));
        qApp->installEventFilter(this);
    }
    ~ManualDrag() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        // The window is gone, so the drag ends.
        if (!m_window) {
            finish();
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            // A move with the left button up means the release was missed, so the drag ends.
            if (!(me->buttons() & Qt::LeftButton)) {
                finish();
                return false;
            }
            guarded([&] { follow(me->globalPosition().toPoint()); });
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                finish();
            return false;
        default:
            return false;
        }
    }

private:
    void follow(QPoint global)
    {
        // The offset from the press is applied to the starting geometry, not step by step, so
        // small moves never add up to drift.
        const QPoint d = global - m_start;
        const QRect g0 = m_startGeometry;
        if (m_edges == Qt::Edges()) {
            m_window->move(g0.topLeft() + d);
            return;
        }
        const QSize minSize = m_window->minimumSize().expandedTo(QSize(1, 1));
        QRect g = g0;
        // For example, with a left edge of 100, a right edge of 399 and a minimum width of 50, the
        // left edge stops at 350 however far it is dragged.
        if (m_edges & Qt::LeftEdge)
            g.setLeft(std::min(g0.left() + d.x(), g0.right() - minSize.width() + 1));
        if (m_edges & Qt::RightEdge)
            g.setRight(std::max(g0.right() + d.x(), g0.left() + minSize.width() - 1));
        if (m_edges & Qt::TopEdge)
            g.setTop(std::min(g0.top() + d.y(), g0.bottom() - minSize.height() + 1));
        if (m_edges & Qt::BottomEdge)
            g.setBottom(std::max(g0.bottom() + d.y(), g0.top() + minSize.height() - 1));
        m_window->setGeometry(g);
    }

    void finish()
    {
        qApp->removeEventFilter(this);
        // The name is cleared at once, so the object is no longer found as the window's drag while
        // it waits for deletion.
        setObjectName(QString());
        deleteLater();
    }

    QPointer<QWidget> m_window;
    Qt::Edges m_edges;
    QPoint m_start;
    QRect m_startGeometry;
};

DragKind startDrag(QWidget* widget, Qt::Edges edges, QPoint pressGlobal, bool systemFirst = true)
{
    if (!widget)
        return DragKind::None;
    QWidget* window = widget->window();
    // A drag already running on the window is replaced.
    if (auto* old = window->findChild<QObject*>(QLatin1String(kDragName), Qt::FindDirectChildrenOnly))
        delete old;
    // The system drag is tried first when allowed and the window has a native handle; if the
    // window system refuses, a manual drag takes over.
    if (QWindow* handle = systemFirst ? window->windowHandle() : nullptr) {
        const bool started = edges == Qt::Edges() ? handle->startSystemMove() : handle->startSystemResize(edges);
        if (started)
            return DragKind::System;
    }
    new ManualDrag(window, edges, pressGlobal);
    return DragKind::Manual;
}

} // namespace

DragKind SystemMove(QWidget* window, QPoint pressGlobal)
{
    return startDrag(window, Qt::Edges(), pressGlobal);
}

DragKind ManualMove(QWidget* window, QPoint pressGlobal)
{
    return startDrag(window, Qt::Edges(), pressGlobal, false);
}

DragKind SystemResize(QWidget* window, Qt::Edges edges, QPoint pressGlobal)
{
    // A resize with no edge starts nothing.
    if (edges == Qt::Edges())
        return DragKind::None;
    return startDrag(window, edges, pressGlobal);
}

// Unknown commands return None.
DragKind SendSysCommand(QWidget* window, unsigned command, QPoint pressGlobal)
{
    using namespace sys_command;
    switch (command) {
    case Move:
        return SystemMove(window, pressGlobal);
    case SizeLeft:
        return SystemResize(window, Qt::LeftEdge, pressGlobal);
    case SizeRight:
        return SystemResize(window, Qt::RightEdge, pressGlobal);
    case SizeTop:
        return SystemResize(window, Qt::TopEdge, pressGlobal);
    case SizeTopLeft:
        return SystemResize(window, Qt::TopEdge | Qt::LeftEdge, pressGlobal);
    case SizeTopRight:
        return SystemResize(window, Qt::TopEdge | Qt::RightEdge, pressGlobal);
    case SizeBottom:
        return SystemResize(window, Qt::BottomEdge, pressGlobal);
    case SizeBottomLeft:
        return SystemResize(window, Qt::BottomEdge | Qt::LeftEdge, pressGlobal);
    case SizeBottomRight:
        return SystemResize(window, Qt::BottomEdge | Qt::RightEdge, pressGlobal);
    default:
        return DragKind::None;
    }
}

DragKind ActiveDrag(const QWidget* window)
{
    if (!window)
        return DragKind::None;
    // Only manual drags leave a child behind, so a system drag reports None.
    return window->window()->findChild<QObject*>(QLatin1String(kDragName), Qt::FindDirectChildrenOnly)
        ? DragKind::Manual
        : DragKind::None;
}

// ---- flashing ----

namespace {
constexpr const char* kFlashHighlighted = "platformFlashHighlighted";
constexpr const char* kFlashAlerts = "platformFlashAlerts";
} // namespace

void FlashWindow(QWidget* window, bool invert)
{
    if (!window)
        return;
    QWidget* top = window->window();
    if (invert) {
        // A duration of 0 keeps the alert until the window is activated.
        QApplication::alert(top, 0);
        // Counts the alerts raised on this window.
        top->setProperty(kFlashAlerts, top->property(kFlashAlerts).toInt() + 1);
    }
    // Qt has no call that takes an alert back: it ends when the window is activated.
    top->setProperty(kFlashHighlighted, invert);
}

FlashState WindowFlashState(const QWidget* window)
{
    if (!window)
        return {};
    const QWidget* top = window->window();
    return FlashState{top->property(kFlashHighlighted).toBool(), top->property(kFlashAlerts).toInt()};
}

// ---- bringing a window back ----

void BringToFront(QWidget& window)
{
    // An iconic window only shown stays iconic: nothing on screen changes.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    // Shown, raised and then activated, so the window is on top when it takes focus.
    window.show();
    window.raise();
    window.activateWindow();
}

// ---- work area ----

QRect WorkArea(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to the primary screen; with no screen at all the area is empty.
    return screen ? screen->availableGeometry() : QRect();
}

void KeepInsideWorkArea(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QRect area = WorkArea(window);
    // The frame around the client area: known once the window system has framed the window.
    const QRect frame = window->frameGeometry();
    const QMargins margins(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                           frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
    // For example, a 1920x1040 work area with frame margins of 8, 31, 8 and 8 leaves 1904x1001, so
    // a 1200x1100 window shrinks to 1200x1001.
    const QSize room(area.width() - margins.left() - margins.right(), area.height() - margins.top() - margins.bottom());
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(std::min(window->width(), room.width()), std::min(window->height(), room.height()));
    QRect outer = window->frameGeometry();
    // Right and bottom are pulled in before left and top, so if the frame is still too big its
    // top-left corner stays on the area.
    if (outer.right() > area.right())
        outer.moveRight(area.right());
    if (outer.bottom() > area.bottom())
        outer.moveBottom(area.bottom());
    if (outer.left() < area.left())
        outer.moveLeft(area.left());
    if (outer.top() < area.top())
        outer.moveTop(area.top());
    // The window only moves when its position changes; move places the frame for a top-level
    // window.
    if (outer.topLeft() != window->frameGeometry().topLeft())
        window->move(outer.topLeft());
}

namespace {

// Installs one Filter (an event filter named Filter::Name) on the application; false when
// there is no application or it has one already.
template <class Filter>
bool installApplicationFilter()
{
    QCoreApplication* app = QCoreApplication::instance();
    // An existing filter of the same name stops a second install, so repeated calls are harmless.
    if (!app || app->findChild<Filter*>(QLatin1String(Filter::Name), Qt::FindDirectChildrenOnly))
        return false;
    app->installEventFilter(new Filter(app));
    return true;
}

class WorkAreaKeeper final : public QObject {
public:
    explicit WorkAreaKeeper(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(Name)); }
    static constexpr const char* Name = "platformWorkAreaKeeper";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // Move and Resize handle only windows whose frame was unknown when they were shown.
        if (type != QEvent::Show) {
            // The window system frames a window after it is shown: once the frame is known,
            // the window with its frame is kept on the work area (a window as high as the work
            // area would otherwise lose its lower edge under the frame's title bar).
            if (window->isWindow() && window->property(kFramePending).toBool() &&
                window->frameGeometry() != window->geometry()) {
                window->setProperty(kFramePending, QVariant());
                if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                    KeepInsideWorkArea(window);
            }
            return false;
        }
        // Maximized and full-screen windows are left where the window system puts them.
        if (!window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return false;
        // Popups, tooltips, splash screens, tool windows and the desktop are left alone.
        switch (window->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Tool:
        case Qt::Desktop:
            return false;
        default:
            break;
        }
        if (!window->testAttribute(Qt::WA_Moved)) {
            const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
            const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : WorkArea(window);
            // A window never moved by the program is centred over its visible owner's frame or
            // over the work area. For example, an owner frame at (100,100) of 800x600 has its
            // centre at (499,399), so a 400x300 window moves to (299,249).
            window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
        }
        KeepInsideWorkArea(window);
        // A framed window whose frame is not known yet is marked, so the first Move or Resize
        // after framing fits it again.
        if (!(window->windowFlags() & Qt::FramelessWindowHint) && window->frameGeometry() == window->geometry())
            window->setProperty(kFramePending, true);
        return false;
    }

private:
    static constexpr const char* kFramePending = "platformFramePending";
};

} // namespace

void KeepWindowsInsideWorkArea()
{
    installApplicationFilter<WorkAreaKeeper>();
}

// ---- tray icon ----

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activate(reason); });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
}

QIcon TrayIcon::icon() const
{
    return m_icon->icon();
}

void TrayIcon::setTip(const std::string& tip)
{
    // The stored tip is the UTF-8 text cut by Utf8Left to MaxTipLength, and the icon shows that
    // same text.
    m_tip = std::string(Utf8Left(tip, MaxTipLength));
    m_icon->setToolTip(FromUtf8(m_tip));
}

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add()
{
    m_added = true;
    // Shown whether or not a notification area runs now: Qt docks the icon into one that
    // starts later (a desktop session may start its panel after the program).
    m_icon->show();
}

void TrayIcon::remove()
{
    m_added = false;
    m_icon->hide();
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason)
{
    guarded([&] {
        // A trigger becomes leftButtonDown and a context request becomes rightButtonDown at the
        // cursor; other activation reasons are ignored.
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit leftButtonDown();
            break;
        case QSystemTrayIcon::Context:
            emit rightButtonDown(QCursor::pos());
            break;
        default:
            break;
        }
    });
}

} // namespace platform
