/*
 * Wires the main window's borderless chrome to MouseEvents signals and handles them. The
 * constructor runs the three bind steps once; each binding connects a control's MouseEvents with
 * this object as context, so the connection ends when MainChrome is destroyed, and runs its
 * handler inside platform::guarded. Image buttons are pairs of pictures at one place: moving over
 * the normal picture shows its hover picture and hides its neighbours, leaving the hover picture
 * puts the normal one back, and clicks are taken on the hover picture. Moves and resizes are
 * handed to the window system after any mouse grab is released, and maximising by the button is
 * tracked through m_normalGeometry.
 */
#include "core/main/main_chrome.h"

#include <utility>

#include <QMenu>
#include <QUrl>

#include "core/contacts/contact_groups.h"
#include "core/main/contact_commands.h"
#include "core/main/main_frm.h"
#include "core/update/about_frm.h"
#include "html/viewer/html_view.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/window.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "platform/shell.h"

namespace core {

using platform::MouseEvents;

namespace {

// The handler is moved into the lambda, and context ties the connection's lifetime to that object.
void onClick(QWidget* control, QObject* context, std::function<void()> handler)
{
    QObject::connect(MouseEvents::of(control), &MouseEvents::click, context,
                     [handler = std::move(handler)] { platform::guarded(handler); });
}

void onLeftPress(QWidget* control, QObject* context, std::function<void()> handler)
{
    QObject::connect(MouseEvents::of(control), &MouseEvents::mouseDown, context,
                     [handler = std::move(handler)](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                         // Only the left button runs the handler; other presses are dropped.
                         if (button == Qt::LeftButton)
                             platform::guarded(handler);
                     });
}

} // namespace

void ScrollBy(QWidget* client, int dx, int dy)
{
    // Only direct children move, their own children going with them. Example: a press on the left
    // arrow gives dx -35, so every control of the strip shifts 35 pixels left.
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->move(control->pos() + QPoint(dx, dy));
}

MainChrome::MainChrome(TMainFrm& form) : m_form(form)
{
    setObjectName(QStringLiteral("MainChrome"));
    bindTitleBar();
    bindStrips();
    bindDrops();
}

void MainChrome::bindHover(const HoverRule& rule)
{
    // The rule is captured by value, so its lists outlive the argument bindHover was called with.
    connect(MouseEvents::of(rule.trigger), &MouseEvents::mouseMove, this, [rule] {
        platform::guarded([&] {
            for (QWidget* w : rule.show)
                w->show();
            for (QWidget* w : rule.hide)
                w->hide();
        });
    });
}

void MainChrome::bindLeave(QWidget* hover, QWidget* normal)
{
    connect(MouseEvents::of(hover), &MouseEvents::mouseLeave, this, [hover, normal] {
        platform::guarded([&] {
            hover->hide();
            normal->show();
        });
    });
}

void MainChrome::bindTitleBar()
{
    TMainFrm& f = m_form;
    // Each title button shows its own hover picture and hides the other two, so moving straight
    // from one button to the next does not leave the previous hover picture up.
    bindHover({f.Minimize, {f.MinimizeOn}, {f.MaximizeOn, f.CloseOn}});
    bindHover({f.Maximize, {f.MaximizeOn}, {f.CloseOn, f.MinimizeOn}});
    bindHover({f.CloseWin, {f.CloseOn}, {f.MaximizeOn, f.MinimizeOn}});
    bindHover({f.MainTitleIMG, {}, {f.MaximizeOn}});
    bindLeave(f.MinimizeOn, f.Minimize);
    bindLeave(f.MaximizeOn, f.Maximize);
    bindLeave(f.CloseOn, f.CloseWin);
    onClick(f.MinimizeOn, this, [this] { MinimizeOnClick(); });
    onClick(f.MaximizeOn, this, [this] { MaximizeOnClick(); });
    onClick(f.CloseOn, this, [this] { CloseOnClick(); });
    onClick(f.IMmenu, this, [this] { IMmenuClick(); });

    // Both the caption and the title picture act as drag grips; the press position is local to the
    // grip, so it is mapped to the screen before the move starts.
    for (QWidget* grip : {static_cast<QWidget*>(f.caption), static_cast<QWidget*>(f.MainTitleIMG)}) {
        connect(MouseEvents::of(grip), &MouseEvents::mouseDown, this,
                [this, grip](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
                    platform::guarded([&] { CaptionMouseDown(button, grip->mapToGlobal(pos)); });
                });
    }
    using namespace platform::sys_command;
    // Each edge maps to its size command; the footer sizes from the bottom-right corner.
    for (auto [edge, command] : {std::pair{static_cast<QWidget*>(f.WinSideR), SizeRight},
                                 std::pair{static_cast<QWidget*>(f.WinSideL), SizeLeft},
                                 std::pair{static_cast<QWidget*>(f.WindowFooter), SizeBottomRight}}) {
        connect(MouseEvents::of(edge), &MouseEvents::mouseDown, this,
                [this, edge = edge, command = command](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
                    platform::guarded([&] { FrameMouseDown(command, button, edge->mapToGlobal(pos)); });
                });
    }
}

void MainChrome::bindStrips()
{
    TMainFrm& f = m_form;
    // Hovering one strip button shows its hover picture and puts the other button's normal picture
    // back.
    bindHover({f.ContactsBtn, {f.ContactsBtnOver, f.IRCBTN}, {f.IRCBTNOver, f.ContactsBtn}});
    bindHover({f.IRCBTN, {f.IRCBTNOver, f.ContactsBtn}, {f.IRCBTN, f.ContactsBtnOver}});
    // The strip's own moves only: those over its buttons reach it too, as the buttons leave
    // them to their parent.
    QWidget* strip = f.NavBar->client();
    connect(MouseEvents::of(strip), &MouseEvents::mouseMove, this,
            [this, strip](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint pos) {
                // childAt is null only over the strip's bare surface, so moves over a button are
                // ignored here.
                if (!strip->childAt(pos))
                    platform::guarded([this] { NavBarMouseMove(); });
            });
    bindLeave(f.ContactsBtnOver, f.ContactsBtn);
    bindLeave(f.IRCBTNOver, f.IRCBTN);
    onClick(f.ContactsBtnOver, this, [this] { ContactsBtnOverClick(); });
    onClick(f.IRCBTNOver, this, [this] { IRCBTNOverClick(); });
    onLeftPress(f.NavLeft, this, [this] { NavLeftMouseDown(); });
    onLeftPress(f.NavRight, this, [this] { NavRightMouseDown(); });

    // Moving over Image1 puts both tool buttons back to their normal pictures.
    bindHover({f.addctn, {f.addctn_on, f.addgr}, {f.addctn, f.addgr_on}});
    bindHover({f.addgr, {f.addgr_on, f.addctn}, {f.addgr, f.addctn_on}});
    bindHover({f.Image1, {f.addctn, f.addgr}, {f.addctn_on, f.addgr_on}});
    bindLeave(f.addctn_on, f.addctn);
    bindLeave(f.addgr_on, f.addgr);
    onClick(f.addctn_on, this, [this] { addctn_onClick(); });
    onClick(f.addgr_on, this, [this] { addgr_onClick(); });

    // A link of the advertisement opens its target, its picture the home page.
    f.Adverts->OnHotSpotClick = [this](QObject*, const std::string& target, bool& handled) {
        openUrl(target);
        handled = true;
    };
    f.Adverts->OnImageClick = [this](QObject*, html::TImageObj*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        AdvertsClick();
    };

    // The own picture opens the window that changes it.
    f.Avatar->setCursor(Qt::PointingHandCursor);
    onClick(f.Avatar, this, [this] {
        if (m_form.links().showAvatarWindow)
            m_form.links().showAvatarWindow();
    });
}

void MainChrome::bindDrops()
{
    TMainFrm& f = m_form;
    ControlDrag& drag = f.contactGroups().Drag();
    // A picture dropped on the IRC page or on the window's own surface brings the IRC quick
    // connect panel to the drop point.
    for (QWidget* target : {static_cast<QWidget*>(f.TabIrc), static_cast<QWidget*>(&f)}) {
        // Only a platform::Image dragged in is accepted; the drop point is mapped from the
        // sender's coordinates through the screen into the panel's parent.
        drag.setDropTarget(
            target, [](QWidget*, QWidget* source, QPoint) { return qobject_cast<platform::Image*>(source) != nullptr; },
            [this](QWidget* sender, QWidget*, QPoint pos) {
                QWidget* panel = m_form.IRCqconnectPanel;
                panel->move(panel->parentWidget()->mapFromGlobal(sender->mapToGlobal(pos)));
            });
    }
    // A panel dropped on the contact list stays where it was dropped.
    drag.setDropTarget(
        f.ContactList->client(),
        [](QWidget*, QWidget* source, QPoint) { return qobject_cast<platform::Panel*>(source) != nullptr; },
        [](QWidget* sender, QWidget* source, QPoint pos) {
            // A source with no parent has no coordinate space to move in, so it stays put.
            if (source->parentWidget())
                source->move(source->parentWidget()->mapFromGlobal(sender->mapToGlobal(pos)));
        });
}

void MainChrome::CaptionMouseDown(Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton)
        return;
    // A widget still holding the mouse would keep the drag's events, so the grab is released
    // before the window system takes the press.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Dragging a maximised window by its caption takes it out of the maximised state first,
    // at its normal size, with the pointer at the same place across the caption.
    if (maximised()) {
        const QRect maximisedRect = m_form.geometry();
        restore();
        // Example: a maximised window at x 0 and 1600 wide, pointer at x 800, normal width 400:
        // across is 800 * 400 / 1600 = 200, so the window's left becomes 600 and the pointer stays
        // mid-caption. A zero width gives 0 rather than a division by zero.
        const int across = maximisedRect.width() > 0
            ? (globalPos.x() - maximisedRect.x()) * m_form.width() / maximisedRect.width()
            : 0;
        m_form.move(globalPos.x() - across, maximisedRect.y());
        // The window system would start the move from the maximised place.
        platform::ManualMove(&m_form, globalPos);
        return;
    }
    platform::SendSysCommand(&m_form, platform::sys_command::Move, globalPos);
}

void MainChrome::FrameMouseDown(unsigned sysCommand, Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton)
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    platform::SendSysCommand(&m_form, sysCommand, globalPos);
}

void MainChrome::MinimizeOnClick()
{
    // The minimised flag is added to the other state bits, so a maximised window comes back
    // maximised.
    m_form.setWindowState(m_form.windowState() | Qt::WindowMinimized);
    // Hidden into the notification area (kept on the task bar when there is none).
    m_form.ApplicationEvents1Minimize();
}

bool MainChrome::maximised() const
{
    // True when the window system reports the state or while the button's maximise holds its saved
    // geometry.
    return m_form.isMaximized() || m_normalGeometry.isValid();
}

void MainChrome::MaximizeOnClick()
{
    if (maximised()) {
        restore();
        return;
    }
    // The work area, not the whole screen: panels and task bar stay uncovered. The window
    // system may not take a borderless window's maximised state, so the size and place are
    // set here, and the normal ones kept to come back to.
    m_normalGeometry = m_form.geometry();
    m_form.setGeometry(platform::WorkArea(&m_form));
    m_form.setWindowState(m_form.windowState() | Qt::WindowMaximized);
}

void MainChrome::restore()
{
    // std::exchange puts back the saved rectangle and invalidates it in one step, so maximised()
    // turns false afterwards.
    m_form.setWindowState(m_form.windowState() & ~Qt::WindowMaximized);
    if (m_normalGeometry.isValid())
        m_form.setGeometry(std::exchange(m_normalGeometry, QRect()));
}

void MainChrome::CloseOnClick()
{
    m_form.close();
}

void MainChrome::IMmenuClick()
{
    // Top-level x() and y() are screen positions, so the menu opens 8 pixels in from the window's
    // left, just below the title bar.
    m_form.MainMenu->popup(QPoint(m_form.x() + 8, m_form.y() + m_form.WinHandle->height()));
}

void MainChrome::ContactsBtnOverClick()
{
    m_form.ShowTab("Contacts");
}

void MainChrome::IRCBTNOverClick()
{
    m_form.ShowTab("irc");
}

void MainChrome::NavBarMouseMove()
{
    // Moving over the strip's bare area undoes a Contacts hover that was left showing.
    if (!m_form.ContactsBtnOver->isHidden()) {
        m_form.ContactsBtnOver->hide();
        m_form.ContactsBtn->show();
    }
}

void MainChrome::NavLeftMouseDown()
{
    ScrollBy(m_form.NavBar->client(), -NavStep, 0);
}

void MainChrome::NavRightMouseDown()
{
    ScrollBy(m_form.NavBar->client(), NavStep, 0);
}

void MainChrome::addctn_onClick()
{
    m_form.contactCommands().NewContactClick();
}

void MainChrome::addgr_onClick()
{
    m_form.contactCommands().NewGroupClick();
}

void MainChrome::AdvertsClick()
{
    openUrl(TAboutFRM::HomePage());
}

void MainChrome::openUrl(const std::string& url)
{
    // A link set by the client wins; without one the desktop's opener is asked to open the
    // address.
    if (m_form.links().openUrl)
        m_form.links().openUrl(url);
    else
        platform::ShellExecute("open", url);
}

} // namespace core
