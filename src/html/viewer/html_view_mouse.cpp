// THtmlView: the mouse on the document (selections, link activation, image and right-click
// events, hover), middle-button panning, the auto-scroll loop and the word under a point.

#include <algorithm>
#include <cstdlib>

#include <QTimer>

#include "html/document/image_obj.h"
#include "html/document/input_controls.h"
#include "html/images/viewer_resources.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bar_32.h"
#include "html/viewer/word_at.h"

namespace html {

namespace {

// Turns mouse events on the paint panel into selection, link following, image and right-click
// callbacks, hover tracking and middle-button panning. A left press sets the selection anchor,
// moves extend the selection from it, and the release makes the last extension and follows the
// link under the pointer when nothing is selected. Dragging past the top or bottom edge, or
// panning past kPanThreshold, starts m_autoScrollTimer; AutoScrollStep makes each step and stops
// the timer once the drag or pan is over. m_midDown, m_selecting and m_leftButtonDown carry state
// between the handlers, and points pass through docPoint before any list hit test.
constexpr int kLinkCursor = 1;
// These numbers select cursors from m_resources->Cursor, as kLinkCursor does.
constexpr int kTextCursor = 2;
constexpr int kPanCursor = 3;
constexpr int kPanUpCursor = 4;
constexpr int kPanDownCursor = 5;
// Least interval in milliseconds between auto-scroll steps.
constexpr int kAutoScrollMs = 100;
// Rows the pointer must move from the middle-press row before panning scrolls.
constexpr int kPanThreshold = 20;

} // namespace

void THtmlView::setPanelCursor(const QCursor& Cursor) { m_paintPanel->setCursor(Cursor); }

void THtmlView::endPanning()
{
    m_midDown = false;
    setPanelCursor(QCursor(Qt::ArrowCursor));
}

// Starts the timer once; calls while posted do nothing. The last step time is backdated by
// kAutoScrollMs so the first AutoScrollStep scrolls at once instead of waiting a full interval.
void THtmlView::postAutoScroll()
{
    if (m_autoScrollPosted)
        return;
    m_autoScrollPosted = true;
    m_lastAutoScrollMs = m_clock->nowMs() - kAutoScrollMs;
    m_autoScrollTimer->start();
}

// Any press during panning only ends it. A middle press starts panning from row Y; a left press
// starts a selection unless m_noSelect is set; other buttons stop after the callback.
void THtmlView::DocMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    wantShownRows();
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    setFocus(Qt::MouseFocusReason);
    // Set by a release that follows a link, it makes DocDoubleClick do nothing; each press clears
    // it.
    m_linkActivated = false;
    m_lastMouse = QPoint(X, Y);
    if (m_midDown) {
        endPanning();
        return;
    }
    if (Button == Qt::MiddleButton) {
        m_midDown = true;
        m_midY = Y;
        setPanelCursor(m_resources->Cursor(kPanCursor));
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    m_leftButtonDown = true;
    m_selecting = !m_noSelect;
    const QPoint p = docPoint(X, Y);
    int xr = 0, yr = 0;
    bool inText = false;
    // A negative anchor means no text position under the pointer: the old selection stays, and
    // extendSelection does nothing until the next press.
    m_selAnchor = m_list->FindCursor(p.x(), p.y(), xr, yr, inText);
    if (m_selAnchor >= 0) {
        // A press collapses the selection to the anchor, repainting only when a selection was
        // visible or the dummy caret is drawn.
        const bool shown = m_list->SelectionEnd > m_list->SelectionStart;
        m_list->SelectionStart = m_selAnchor;
        m_list->SelectionEnd = m_selAnchor;
        if (shown || m_list->ShowDummyCaret)
            m_paintPanel->update();
        m_caretPos = m_selAnchor;
    }
}

void THtmlView::DocMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    wantShownRows();
    m_lastMouse = QPoint(X, Y);
    m_lastShift = Shift;
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
    // While panning, a move only starts auto-scroll once the pointer is more than kPanThreshold
    // rows from the press row.
    if (m_midDown) {
        if (std::abs(Y - m_midY) > kPanThreshold)
            postAutoScroll();
        return;
    }
    const QPoint p = docPoint(X, Y);
    TUrlTarget urlTarget;
    TFormControlObj* control = nullptr;
    std::string title;
    std::string url, target;
    int cursor = 0; // 0 arrow, else a viewer cursor
    bool useViewerCursor = false;
    const bool overLink = m_list->GetURL(p.x(), p.y(), urlTarget, control, title);
    if (overLink) {
        cursor = kLinkCursor;
        // url and target are taken only for links; over a form control they stay empty, so
        // OnHotSpotCovered reports an empty URL.
        if (!control) {
            url = urlTarget.Url;
            target = urlTarget.Target;
        }
    }
    ViewerObject* obj = nullptr;
    int ix = 0, iy = 0;
    TImageObj* image = nullptr;
    // Images are looked up only when an image callback is set.
    if ((OnImageClick || OnImageOver) && m_list->PtInObject(p.x(), p.y(), obj, ix, iy))
        image = dynamic_cast<TImageObj*>(obj);
    if (image) {
        if (OnImageOver)
            OnImageOver(this, image, Shift, X, Y);
    } else if (!overLink) {
        int xr = 0, yr = 0;
        bool inText = false;
        m_list->FindCursor(p.x(), p.y(), xr, yr, inText);
        // The text cursor is used only over text that is neither a link nor an image.
        useViewerCursor = inText;
    }
    if (cursor == kLinkCursor)
        setPanelCursor(m_resources->Cursor(kLinkCursor));
    else if (useViewerCursor)
        setPanelCursor(textCursor());
    else
        setPanelCursor(QCursor(Qt::ArrowCursor));
    // The hover timer runs while the pointer is over a link or the list reports a link or image
    // under the mouse; HoverTimerTimer clears the hover once the pointer has left the panel.
    if (overLink || m_list->LinkUnderMouse || m_list->ImageUnderMouse) {
        if (!m_hoverTimer->isActive())
            m_hoverTimer->start();
    } else {
        m_hoverTimer->stop();
    }
    // OnHotSpotCovered fires only when the URL or target changes, not on every move.
    if (url != m_url || target != m_target) {
        m_url = url;
        m_target = target;
        if (OnHotSpotCovered)
            OnHotSpotCovered(this, url);
    }
    if ((Buttons & Qt::LeftButton) && m_selecting) {
        // A left drag at or above row 1, or at or beyond the widget height, starts auto-scroll.
        if (Y <= 1 || Y >= height())
            postAutoScroll();
        extendSelection(X, Y);
    }
}

QCursor THtmlView::textCursor() const
{
    // The viewer's own cursor over text; the text cursor stands for the I-beam.
    if (cursor().shape() == Qt::IBeamCursor)
        return m_resources->Cursor(kTextCursor);
    return cursor();
}

// Does nothing while the pointer is still over the panel. Once it has left, the list leaves any
// control, the timer stops, and a shown URL is cleared with one OnHotSpotCovered call carrying an
// empty string.
void THtmlView::HoverTimerTimer()
{
    if (m_paintPanel->underMouse())
        return;
    m_list->LeaveControl();
    m_hoverTimer->stop();
    if (!m_url.empty()) {
        m_url.clear();
        m_target.clear();
        if (OnHotSpotCovered)
            OnHotSpotCovered(this, "");
    }
}

void THtmlView::DocMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    wantShownRows();
    viewMoved(); // the selection may have ended
    m_lastMouse = QPoint(X, Y);
    // Any release ends panning except a middle release at the press row, which keeps panning on
    // after a click with no drag.
    if (m_midDown) {
        if (!(Button == Qt::MiddleButton && Y == m_midY))
            endPanning();
        return;
    }
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
    QPoint p = docPoint(X, Y);
    if (OnImageClick || OnRightClick) {
        ViewerObject* obj = nullptr;
        int ix = 0, iy = 0;
        TImageObj* image = nullptr;
        if (m_list->PtInObject(p.x(), p.y(), obj, ix, iy))
            image = dynamic_cast<TImageObj*>(obj);
        // m_documentSerial is compared across OnImageClick, which may load a new document.
        const std::uint64_t serial = m_documentSerial;
        if (image && OnImageClick)
            OnImageClick(this, image, Button, Shift, X, Y);
        if (serial != m_documentSerial) {
            // The handler replaced the document: its image and link are gone.
            m_leftButtonDown = false;
            m_selecting = false;
            m_autoScrollPosted = false;
            m_autoScrollTimer->stop();
            return;
        }
        // A right click reports the image with its object coordinates, the link URL and target,
        // and the word under the pointer.
        if (Button == Qt::RightButton && OnRightClick) {
            TRightClickParameters params;
            if (image) {
                params.Image = image;
                params.ImageX = ix;
                params.ImageY = iy;
            }
            TUrlTarget urlTarget;
            TFormControlObj* control = nullptr;
            std::string title;
            if (m_list->GetURL(p.x(), p.y(), urlTarget, control, title)) {
                params.URL = urlTarget.Url;
                params.Target = urlTarget.Target;
            }
            params.ClickWord = WordAt(X, Y);
            OnRightClick(this, params);
        }
    }
    if (Button != Qt::LeftButton)
        return;
    m_autoScrollPosted = false;
    m_autoScrollTimer->stop();
    if (m_selecting)
        extendSelection(X, Y);
    m_selecting = false;
    // A link is followed only when the left press also came here, the release is over a link, and
    // the drag left no selection; image form controls get the click's object coordinates and other
    // controls nothing here.
    const bool wasDown = m_leftButtonDown;
    m_leftButtonDown = false;
    if (!wasDown)
        return;
    p = docPoint(X, Y);
    TUrlTarget urlTarget;
    TFormControlObj* control = nullptr;
    std::string title;
    if (!m_list->GetURL(p.x(), p.y(), urlTarget, control, title))
        return;
    if (control) {
        if (auto* imageInput = dynamic_cast<TImageFormControlObj*>(control)) {
            ViewerObject* obj = nullptr;
            int ix = 0, iy = 0;
            m_list->PtInObject(p.x(), p.y(), obj, ix, iy);
            imageInput->ImageClick(ix, iy);
        }
        return;
    }
    if (m_list->SelectionEnd > m_list->SelectionStart)
        return;
    m_url = urlTarget.Url;
    m_target = urlTarget.Target;
    m_linkActivated = true;
    FollowLink();
}

// Ignored while processing or after a link was followed. Otherwise selects the word under the
// pointer with the caret at its end, then raises OnMouseDouble as a left-button event.
void THtmlView::DocDoubleClick(Qt::KeyboardModifiers Shift, int X, int Y)
{
    wantShownRows();
    if (m_processing || m_linkActivated)
        return;
    if (!m_noSelect) {
        int start = -1, end = -1;
        if (!WordAt(X, Y, &start, &end).empty()) {
            m_list->SelectionStart = start;
            m_list->SelectionEnd = end;
            m_caretPos = end;
            m_paintPanel->update();
        }
    }
    if (OnMouseDouble)
        OnMouseDouble(this, Qt::LeftButton, Shift, X, Y);
}

// Returns the word under a panel point, or empty when the point is not in text; Start and End may
// be null and are written only for a non-empty word.
std::string THtmlView::WordAt(int X, int Y, int* Start, int* End)
{
    wantShownRows();
    const QPoint p = docPoint(X, Y);
    int xr = 0, yr = 0;
    bool inText = false;
    const int pos = m_list->FindCursor(p.x(), p.y(), xr, yr, inText);
    if (pos < 0 || !inText)
        return {};
    // The caret goes to the nearer edge of a character; the word is the one of the character
    // under the pointer, which ends right of the caret when the pointer is past its middle.
    const int under = xr > p.x() ? pos - 1 : pos;
    int first = under, last = under;
    const std::string word = WordAtPosition(*m_list, under, first, last);
    if (!word.empty()) {
        if (Start)
            *Start = first;
        if (End)
            *End = last;
    }
    return word;
}

// Y is clamped to the widget's rows so a drag above or below still finds text on the edge row. The
// selection runs from the smaller to the larger of anchor and pointer position, with the caret at
// the pointer end.
void THtmlView::extendSelection(int X, int Y)
{
    wantShownRows();
    if (m_selAnchor < 0)
        return;
    Y = std::clamp(Y, 0, height());
    const QPoint p = docPoint(X, Y);
    int xr = 0, yr = 0;
    bool inText = false;
    const int pos = m_list->FindCursor(p.x(), p.y(), xr, yr, inText);
    if (pos < 0)
        return;
    m_list->SelectionStart = std::min(pos, m_selAnchor);
    m_list->SelectionEnd = std::max(pos, m_selAnchor);
    m_caretPos = pos;
    m_paintPanel->update();
}

// Returns false and stops the timer once neither a selection drag outside the view nor a pan
// beyond the threshold is going on, restoring the plain pan cursor while panning. Otherwise
// returns true, stepping at most once per kAutoScrollMs.
bool THtmlView::AutoScrollStep()
{
    if (!m_autoScrollPosted)
        return false;
    const int Y = m_lastMouse.y();
    const bool dragging = m_leftButtonDown && m_selecting && (Y < 1 || Y > height());
    const bool panning = m_midDown && std::abs(Y - m_midY) > kPanThreshold;
    if (!dragging && !panning) {
        m_autoScrollPosted = false;
        m_autoScrollTimer->stop();
        if (m_midDown)
            setPanelCursor(m_resources->Cursor(kPanCursor));
        return false;
    }
    const std::uint64_t now = m_clock->nowMs();
    if (now - m_lastAutoScrollMs < std::uint64_t(kAutoScrollMs))
        return true;
    m_lastAutoScrollMs = now;
    int step = 0;
    // Panning speed grows with the distance from the press row: more than 60 rows above scrolls 32
    // up, 21 to 60 above scrolls 8 up, and the same below; the cursor shows the direction.
    if (panning) {
        const int d = Y - m_midY;
        if (d < -60)
            step = -32;
        else if (d < -kPanThreshold)
            step = -8;
        else if (d > 60)
            step = 32;
        else
            step = 8;
        setPanelCursor(m_resources->Cursor(step < 0 ? kPanUpCursor : kPanDownCursor));
    } else {
        // A drag scrolls one small step, or eight when the pointer is more than 15 rows outside;
        // with a step of 10, Y of -30 scrolls 80 up.
        const int small = m_vScrollBar->singleStep();
        const int outside = Y < 1 ? -Y : Y - panelHeight();
        step = (outside > 15 ? 8 * small : small) * (Y < 1 ? -1 : 1);
    }
    ScrollTo(VScrollPos() + step);
    // The selection is extended after the scroll so it reaches the newly shown rows.
    if (dragging)
        extendSelection(m_lastMouse.x(), Y);
    m_paintPanel->update();
    return true;
}

} // namespace html
