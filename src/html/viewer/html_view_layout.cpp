// THtmlView: layout for the control's size, the scroll bars, painting, scrolling by bars,
// keys and wheel, the positions kept across re-layouts, and the setters that re-lay out.

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "html/document/form_control_obj.h"
#include "html/viewer/html_view.h"
#include "html/images/viewer_resources.h"
#include "platform/text.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bar_32.h"
#include "html/viewer/scroll_bar_plan.h"

namespace html {

namespace {

// Lays out the document to fit the control, sizes and places the paint panel, border panel and
// both scroll bars, and keeps the list's vertical offset, the vertical bar position and the
// owner's notifications in step. Layout and LayOutFrom end in setDocumentSize, which feeds
// SetupScrollBars. ScrollTo and scrollMoving move the view vertically, and both clamp to the
// document height. The setters that change layout inputs go through relayoutKeepingPosition, which
// saves the top row as a section index and offset, lays out, and restores it. Many steps are
// skipped while m_processing is set, and painting while m_paintingSuspended is set.
constexpr int kMaxDocWidth = 6000;
// Upper bound for the margins stored by SetMarginWidth and SetMarginHeight. kMaxDocWidth above
// caps the document width kept for the horizontal range and is the width limit passed to Draw.
constexpr int kMaxMargin = 200;

// Shows the hourglass while alive.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so each override pushed by the constructor is popped by exactly one
    // destructor.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

int THtmlView::panelHeight() const { return m_paintPanel->height(); }
int THtmlView::panelWidth() const { return m_paintPanel->width(); }
int THtmlView::VScrollPos() const { return m_vScrollBar->Position(); }
int THtmlView::HScrollPos() const { return m_hScrollBar->Position(); }

// Turns a point on the paint panel into document coordinates for the section list's hit tests;
// e.g. with the view scrolled to 300, panel row 20 becomes document row 320.
QPoint THtmlView::docPoint(int X, int Y) const
{
    // Sections answer in the columns they were drawn at, so only the row needs the offset.
    return QPoint(X, Y + VScrollPos());
}

// Width available to the text: the control width less the border allowance (1 without a border, 3
// with one), both working margins and, when the style allows a vertical bar, its width whether or
// not the bar is shown. E.g. width 500, a border, margins 10 and bar 16 give 500 - 3 - 20 - 16 =
// 461. Never below 0.
int THtmlView::layoutWidth() const
{
    const int border = m_borderStyle == htNone ? 1 : 3;
    const bool vertical = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    return std::max(0, this->width() - border - 2 * m_workMarginWidth - (vertical ? m_scrollWidth : 0));
}

// Lays the whole document out at layoutWidth. An owner whose LayOut returns true has done the
// layout, and nothing else happens here; otherwise all rows are requested first, the document size
// and scroll bars follow from the result, and the owner hears that the view moved.
void THtmlView::Layout()
{
    m_list->MarginHeight = m_workMarginHeight;
    if (m_owner && m_owner->LayOut(layoutWidth()))
        return;
    wantAll(true);
    int maxWidth = 0;
    int curs = 0;
    const int height = m_list->LayoutDocument(m_workMarginHeight, layoutWidth(), maxWidth, curs);
    setDocumentSize(height, maxWidth);
    viewMoved();
}

// Asks the owner for the rows on screen plus RowSlack above and below, so they are ready before a
// paint or hit test; e.g. position 1000, panel 400 and slack 100 ask for rows 900 to 1500.
void THtmlView::wantShownRows()
{
    if (m_owner)
        m_owner->RowsWanted(VScrollPos() - RowSlack(), VScrollPos() + panelHeight() + RowSlack());
}

void THtmlView::wantAll(bool LaidOutNext)
{
    if (m_owner)
        m_owner->AllWanted(LaidOutNext);
}

void THtmlView::viewMoved()
{
    if (m_owner)
        m_owner->ViewMoved();
}

void THtmlView::documentReplaced()
{
    if (m_owner)
        m_owner->DocumentReplaced();
}

// Re-lays out from section From on at the width of the last layout, not the control's current
// width, then resizes the scroll bars; the scroll position is left alone and the owner is not
// told.
void THtmlView::LayOutFrom(int From)
{
    int maxWidth = 0, curs = 0;
    const int height = m_list->LayoutFrom(From, m_list->LayoutWidth(), maxWidth, curs);
    setDocumentSize(height, maxWidth);
}

// Adds the vertical margins to the laid-out height: both when a vertical bar is possible, only one
// otherwise, so height 800 with margin 8 gives 816 or 808. The width includes both horizontal
// margins and is capped at kMaxDocWidth.
void THtmlView::setDocumentSize(int Height, int MaxWidth)
{
    const bool vertical = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    m_docHeight = Height + (vertical ? 2 : 1) * m_workMarginHeight;
    m_docWidth = std::min(kMaxDocWidth, MaxWidth + 2 * m_workMarginWidth);
    SetupScrollBars();
}

// Places the panels and bars from the control size and m_docHeight and m_docWidth. PlanScrollBars
// decides which bars are needed and the panel size left for the document; B is a 1-pixel inset
// used when a border style is set.
void THtmlView::SetupScrollBars()
{
    m_docWidth = std::min(m_docWidth, kMaxDocWidth);
    const int B = m_borderStyle == htNone ? 0 : 1;
    m_paintPanel->move(B, B);
    m_borderPanel->setGeometry(rect());
    m_borderPanel->setVisible(B == 1);
    // The border panel covers the whole control, so it goes below the paint panel and bars, which
    // are raised at the end.
    m_borderPanel->lower();
    const int H = height(), W = width(), T = m_scrollWidth, DH = m_docHeight, DW = m_docWidth;
    const bool showV = (m_htOptions & htShowVScroll) != 0;
    const bool verticalStyle = m_scrollBars == ssVertical || m_scrollBars == ssBoth;
    const ScrollBarPlan plan = PlanScrollBars(W, H, B, T, DW, DH, m_scrollBars, showV);
    const bool vNeeded = plan.VNeeded, hNeeded = plan.HNeeded;
    const int U = plan.UsableWidth, panelW = plan.PanelWidth, panelH = plan.PanelHeight;
    m_paintPanel->resize(panelW, panelH);

    // The horizontal range covers at least the usable width less the border, so a narrow document
    // still gets a full range; the page is the panel width plus one.
    m_hScrollBar->SetParams(m_hScrollBar->Position(), 0, std::max(0, std::max(DW, U - 2 * B)), panelW + 1);
    m_hScrollBar->SetLargeChange(std::max(1, U - 20));
    m_hScrollBar->setGeometry(B, H - T - B, panelW, T);
    m_hScrollBar->setVisible(hNeeded);

    m_vScrollBar->setGeometry(W - T - B, B, T, panelH);
    // The vertical range is the document height with a page of the panel height plus one. A page
    // key moves a panel less one small step, so the last step of the previous page stays in view
    // (panel 400, step 16: 384).
    m_vScrollBar->SetParams(m_vScrollBar->Position(), 0, DH, panelH + 1);
    m_vScrollBar->SetLargeChange(std::max(1, panelH - m_vScrollBar->singleStep()));
    // With htShowVScroll and a vertical style the bar stays on screen and is only disabled when
    // the document fits; otherwise it is enabled and shown only when needed.
    if (showV && verticalStyle) {
        m_vScrollBar->setVisible(true);
        m_vScrollBar->setEnabled(vNeeded);
    } else {
        m_vScrollBar->setEnabled(true);
        m_vScrollBar->setVisible(vNeeded);
    }
    m_paintPanel->raise();
    m_vScrollBar->raise();
    m_hScrollBar->raise();
}

// Jumps to row Y, clamped to 0 up to the document height less the panel height (document 1000,
// panel 400: at most 600; a document shorter than the panel stays at 0). Repaints the whole panel
// and tells the owner even when Y did not change.
void THtmlView::ScrollTo(int Y)
{
    Y = std::clamp(Y, 0, std::max(0, m_docHeight - panelHeight()));
    m_vScrollBar->SetPosition(Y);
    m_list->SetYOffset(Y);
    m_paintPanel->update();
    viewMoved();
}

// Moves like ScrollTo but returns at once, with no repaint or owner notice, when the clamped row
// equals the current one. moved is positive when scrolling up: from 100 to 140 it is -40, so the
// pixels shift up 40 and only the 40 uncovered rows at the bottom repaint.
void THtmlView::scrollMoving(int Y)
{
    const int old = VScrollPos();
    Y = std::clamp(Y, 0, std::max(0, m_docHeight - panelHeight()));
    const int moved = old - Y;
    if (moved == 0)
        return;
    m_vScrollBar->SetPosition(Y);
    m_list->SetYOffset(Y);
    // A short scroll moves what is shown and repaints only the uncovered rows; form controls
    // are placed again by a whole paint.
    if (std::abs(moved) < panelHeight() && m_list->FormControls.empty())
        m_paintPanel->scroll(0, moved, m_paintPanel->rect());
    else
        m_paintPanel->update();
    viewMoved();
}

void THtmlView::vScrolled(int Value) { scrollMoving(Value); }

// Only the bar position changes; PaintDocument reads it as the horizontal offset. The limit is the
// bar's maximum less the panel width, so the widest column ends at the right edge.
void THtmlView::hScrolled(int Value)
{
    const int limit = std::max(0, m_hScrollBar->Max() - panelWidth());
    m_hScrollBar->SetPosition(std::clamp(Value, 0, limit));
    m_paintPanel->update();
}

// Encodes the top row as section index times 65536 plus the row's offset into that section, taking
// the last section whose TopY is at or above the row. E.g. row 1300 with section 3 at 1200 gives 3
// * 65536 + 100 = 196708. With no sections, or the row above the first section's top, it is 0;
// offsets wrap modulo 65536.
std::int32_t THtmlView::Position() const
{
    const int row = VScrollPos();
    int index = -1;
    for (int i = 0; i < m_list->Count(); ++i) {
        if (m_list->Items(i)->TopY > row)
            break;
        index = i;
    }
    if (index < 0)
        return 0;
    const int offset = (row - m_list->Items(index)->TopY) % 65536;
    return std::int32_t(std::int64_t(index) * 65536 + offset);
}

// Reverses Position. Negative values are ignored, and an index past the current section count
// leaves the view where it is; ScrollTo clamps the row to the new height.
void THtmlView::SetPosition(std::int32_t Value)
{
    if (Value < 0)
        return;
    // The top of the document (rows above the first section included) stays the top.
    if (Value == 0) {
        ScrollTo(0);
        return;
    }
    const int index = Value / 65536;
    const int offset = Value % 65536;
    if (index < m_list->Count())
        ScrollTo(m_list->Items(index)->TopY + offset);
}

// Keeps the same content at the top across a re-layout by saving the section-relative position
// first, since rows shift when widths, fonts or margins change.
void THtmlView::relayoutKeepingPosition()
{
    if (m_processing)
        return;
    const std::int32_t pos = Position();
    Layout();
    SetPosition(pos);
    // Re-clamps to the new height and resyncs the list offset in case SetPosition left the view
    // untouched.
    ScrollTo(VScrollPos());
    m_paintPanel->update();
}

// Draws the exposed part of the panel, inset by the horizontal margin on the left and 1 pixel on
// the other edges, with the document shifted by the margins less both scroll positions; the shown
// rows are requested before Draw reaches them.
void THtmlView::PaintDocument(QPainter& Canvas, const QRect& Clip)
{
    if (m_paintingSuspended)
        return;
    // Only the exposed rows are drawn.
    const QRect area =
        QRect(QPoint(m_workMarginWidth, 1), QPoint(panelWidth() - 1, panelHeight() - 1)).intersected(Clip);
    if (area.isEmpty())
        return;
    wantShownRows();
    m_list->Draw(Canvas, area, kMaxDocWidth, m_workMarginWidth - HScrollPos(), m_workMarginHeight - VScrollPos());
}

// The frame shows for htSingle always, for htFocused only while focused, and never otherwise; the
// focus handlers call this.
void THtmlView::UpdateBorder()
{
    const bool framed = m_borderStyle == htSingle || (m_borderStyle == htFocused && hasFocus());
    m_borderPanel->setFrameStyle(framed ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    m_borderPanel->setLineWidth(1);
}

// Hides every form control and the frame, repaints the panel at once instead of queueing an
// update, then restores the frame for the current style and focus.
void THtmlView::Repaint()
{
    for (TFormControlObj* c : m_list->FormControls)
        c->Hide();
    m_borderPanel->setFrameStyle(QFrame::NoFrame);
    m_paintPanel->repaint();
    UpdateBorder();
}

// Ignored while constructing; during processing only the bars and panels are resized. Otherwise
// the document is re-laid out for the new width, keeping the top content, and the horizontal
// position is re-clamped to the new panel width.
void THtmlView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    platform::guarded([this] {
        if (m_constructing)
            return;
        if (m_processing) {
            SetupScrollBars();
            return;
        }
        relayoutKeepingPosition();
        hScrolled(HScrollPos());
    });
}

// A one-step move uses scrollMoving's partial repaint; larger moves (pages, Home, End) go through
// ScrollTo. Home's delta also equals one step when the view sits exactly one step down.
void THtmlView::scrollByKey(int Delta)
{
    if (std::abs(Delta) == m_vScrollBar->singleStep())
        scrollMoving(VScrollPos() + Delta);
    else
        ScrollTo(VScrollPos() + Delta);
}

// OnKeyDown sees every key and OnKeyPress every key that yields text, before anything else. Any
// key during middle-button panning then only ends panning.
void THtmlView::keyPressEvent(QKeyEvent* Event)
{
    platform::guarded([&] {
        int k = Event->key();
        if (OnKeyDown)
            OnKeyDown(this, k, Event->modifiers());
        if (OnKeyPress && !Event->text().isEmpty())
            OnKeyPress(this, platform::ToUtf8(Event->text()));
        if (m_midDown) {
            endPanning();
            return;
        }
        // Ctrl+C (and Ctrl+Insert) copy the selection, as the menus that offer Copy say.
        if (k == Event->key() && (Event->matches(QKeySequence::Copy) ||
                                  (k == Qt::Key_Insert && Event->modifiers() == Qt::ControlModifier))) {
            CopyToClipboard();
            Event->accept();
            return;
        }
        const int small = m_vScrollBar->singleStep();
        switch (k) {
        case Qt::Key_PageUp: scrollByKey(-m_vScrollBar->LargeChange()); break;
        case Qt::Key_PageDown: scrollByKey(m_vScrollBar->LargeChange()); break;
        case Qt::Key_Home: scrollByKey(-VScrollPos()); break;
        // End scrolls by the whole remaining height; ScrollTo clamps it to the last page.
        case Qt::Key_End: scrollByKey(m_docHeight - VScrollPos()); break;
        case Qt::Key_Up: scrollByKey(-small); break;
        case Qt::Key_Down: scrollByKey(small); break;
        case Qt::Key_Left: hScrolled(HScrollPos() - m_hScrollBar->singleStep()); break;
        case Qt::Key_Right: hScrolled(HScrollPos() + m_hScrollBar->singleStep()); break;
        default: QWidget::keyPressEvent(Event); return;
        }
        Event->accept();
    });
}

void THtmlView::keyReleaseEvent(QKeyEvent* Event)
{
    platform::guarded([&] {
        int k = Event->key();
        if (OnKeyUp)
            OnKeyUp(this, k, Event->modifiers());
    });
    // OnKeyUp runs inside the guard, and the base handler runs after it, outside.
    QWidget::keyReleaseEvent(Event);
}

// Scrolls by half the wheel's angle delta in pixels: one usual notch of 120 moves 60 rows, up when
// the wheel turns away from the user.
void THtmlView::wheelEvent(QWheelEvent* Event)
{
    platform::guarded([&] {
        scrollMoving(VScrollPos() - Event->angleDelta().y() / 2);
        Event->accept();
    });
}

void THtmlView::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    // Redraws the border for htFocused before OnEnter is raised.
    UpdateBorder();
    platform::guarded([this] {
        if (OnEnter)
            OnEnter(this);
    });
}

void THtmlView::focusOutEvent(QFocusEvent* Event)
{
    QWidget::focusOutEvent(Event);
    UpdateBorder();
}

// ---- setters ---------------------------------------------------------------------------------

void THtmlView::SetViewImages(bool Value)
{
    // Does nothing if unchanged or while processing. Turning images on loads the background bitmap
    // before the re-layout, all under the busy cursor.
    if (Value == m_list->ImagesShown || m_processing)
        return;
    BusyCursor busy;
    m_list->ImagesShown = Value;
    if (Value)
        m_list->GetBackgroundBitmap();
    relayoutKeepingPosition();
}

void THtmlView::SetMarginWidth(int Value)
{
    // Negative widths are ignored and larger ones capped, so 250 becomes 200; both the stored and
    // the working margin take the value, replacing any set by SetWorkingMargins.
    if (Value < 0 || m_processing)
        return;
    BusyCursor busy;
    m_marginWidth = std::min(Value, kMaxMargin);
    m_workMarginWidth = m_marginWidth;
    relayoutKeepingPosition();
}

void THtmlView::SetMarginHeight(int Value)
{
    if (Value < 0 || m_processing)
        return;
    BusyCursor busy;
    m_marginHeight = std::min(Value, kMaxMargin);
    m_workMarginHeight = m_marginHeight;
    relayoutKeepingPosition();
}

// Sets only the margins used by layout and paint, with no clamping and no re-layout; the caller
// lays out afterwards.
void THtmlView::SetWorkingMargins(int Width, int Height)
{
    m_workMarginWidth = Width;
    m_workMarginHeight = Height;
}

// Does nothing for an empty list; otherwise rebuilds the fonts and re-lays out keeping the top
// content.
void THtmlView::fontsChanged()
{
    if (m_list->Count() == 0)
        return;
    wantAll(true); // the layout below lays them out
    m_list->UpdateFonts();
    relayoutKeepingPosition();
}

void THtmlView::SetDefFontName(const std::string& Value)
{
    // A name that matches the current face by SameText changes nothing; otherwise it is cut to
    // TSectionList::MaxFaceChars by Utf8Left before the fonts change.
    if (platform::SameText(Value, m_list->DefaultFace))
        return;
    m_list->DefaultFace = platform::Utf8Left(Value, TSectionList::MaxFaceChars);
    fontsChanged();
}

void THtmlView::SetDefPreFontName(const std::string& Value)
{
    if (platform::SameText(Value, m_list->PreformattedFace))
        return;
    m_list->PreformattedFace = platform::Utf8Left(Value, TSectionList::MaxFaceChars);
    fontsChanged();
}

void THtmlView::SetDefFontSize(int Value)
{
    // Sizes below 6 become 6, and the stored size takes that even when the list already has it.
    // Each section re-applies the list settings before the font rebuild.
    m_defFontSize = std::max(6, Value);
    if (m_list->DefaultSize == m_defFontSize)
        return;
    m_list->DefaultSize = m_defFontSize;
    for (const auto& s : *m_list)
        s->ApplyListSettings();
    fontsChanged();
}

void THtmlView::SetCharSet(int Value)
{
    if (m_list->Charset == Value)
        return;
    m_list->Charset = Value;
    fontsChanged();
}

// Colour changes need no re-layout: rows are requested without layout, the fonts are rebuilt for
// the new colours, and the panel repaints.
void THtmlView::recolour()
{
    wantAll(false);
    m_list->UpdateFonts();
    m_paintPanel->update();
}

void THtmlView::SetDefFontColor(platform::TColor Value)
{
    m_defFontColor = Value;
    m_list->DefaultColour = Value;
    recolour();
}

void THtmlView::SetDefHotSpotColor(platform::TColor Value)
{
    m_defHotSpotColor = Value;
    m_list->LinkColour = Value;
    recolour();
}

void THtmlView::SetDefVisitedLinkColor(platform::TColor Value)
{
    m_defVisitedLinkColor = Value;
    m_list->VisitedColour = Value;
    recolour();
}

void THtmlView::SetDefOverLinkColor(platform::TColor Value)
{
    m_defOverLinkColor = Value;
    m_list->HoverColour = Value;
    recolour();
}

void THtmlView::SetDefBackground(platform::TColor Value)
{
    m_defBackground = Value;
    m_list->SetBackground(Value);
    // The background needs only a repaint.
    m_paintPanel->update();
}

void THtmlView::SetBorderStyle(THTMLBorderStyle Value)
{
    m_borderStyle = Value;
    // The frame updates even while processing; the re-layout follows because layoutWidth and the
    // panel inset depend on whether there is a border.
    UpdateBorder();
    if (!m_processing)
        relayoutKeepingPosition();
}

void THtmlView::SetScrollBars(TScrollStyle Value)
{
    if (Value == m_scrollBars)
        return;
    m_scrollBars = Value;
    if (!m_processing)
        relayoutKeepingPosition();
}

void THtmlView::SetBreakLongWords(bool Value)
{
    if (Value == m_list->BreakLongWords)
        return;
    m_list->BreakLongWords = Value;
    if (!m_processing)
        relayoutKeepingPosition();
}

void THtmlView::SetHtOptions(THtmlViewOptions Value)
{
    // Copies the hover-link and dummy-caret bits into the list and redoes the scroll bars, since
    // htShowVScroll decides whether the vertical bar stays visible; the panel repaints in any
    // case.
    m_htOptions = Value;
    m_list->HoverLinks = (Value & htOverLinksActive) != 0;
    m_list->ShowDummyCaret = (Value & htShowDummyCaret) != 0;
    if (!m_processing)
        SetupScrollBars();
    m_paintPanel->update();
}

void THtmlView::SetImageCacheCount(int Value)
{
    // Clamped to 0..20 before it reaches the cache.
    Value = std::clamp(Value, 0, 20);
    m_imageCacheCount = Value;
    m_resources->Cache().SetCacheCount(Value);
}

void THtmlView::SetServerRoot(const std::string& Value)
{
    // Trims the value and drops every trailing slash or backslash, so "/srv/www//" becomes
    // "/srv/www" and a lone "/" becomes empty.
    std::string s = platform::Trim(Value);
    while (!s.empty() && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    m_serverRoot = s;
}

} // namespace html
