/*
 * Plays a GIF image's frames onto a canvas, either on the caller's thread or on a detached thread
 * of its own, with every step that touches the image or canvas routed through the image's queue to
 * the owner thread. The constructor takes the clock and queue from the image, falling back to
 * defaults, picks the off-screen buffers the frames' disposal methods need, and registers itself
 * in the image's painter list and in the caller's reference. Execute walks the frames in passes:
 * it reads the frame's facts, waits out the delay, fires the image's events, paints, and chooses
 * the next delay. Done unregisters the painter and frees its buffers. An asynchronous painter
 * deletes itself after its end has run on the owner thread; RunSynchronous deletes a synchronous
 * one and rethrows its error.
 */
#include "gif/image/gif_painter.h"

#include <algorithm>
#include <limits>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/image/gif_image.h"
#include "gif/image/painter_clock.h"
#include "gif/image/sync_queue.h"
#include "platform/exception.h"

namespace gif {

namespace {

// Catches the application's quit request while a synchronous painter handles the waiting events.
class QuitCatcher : public QObject {
public:
    // Set when a quit event for the application was swallowed during event processing.
    bool seen = false;

protected:
    // Only the application object's quit event is stopped; every other event passes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            seen = true;
            return true;
        }
        return false;
    }
};

// The wait of a frame when the arithmetic overflows, in milliseconds.
constexpr std::int64_t OverflowWait = 12000;

} // namespace

// The speed percent is read from the image once, at creation, so later changes to the image's
// speed do not reach a running painter.
TGIFPainter::TGIFPainter(TGIFPainter** painterRef, std::uint16_t drawFlags, const TRect& rect, TCanvas& canvas,
                         TGIFImage* image)
    : m_image(image), m_canvas(&canvas), m_rect(rect), m_drawFlags(drawFlags),
      m_speedPercent(image ? image->SpeedPercent : 100), m_painterRef(painterRef),
      m_async(drawFlags & gdAsync)
{
    // Weak references are kept so that a later paint can tell whether the canvas, or its handle,
    // has gone away (see canvasGone).
    m_canvasAlive = canvas.Alive();
    m_canvasHandle = canvas.Handle();
    if (image) {
        m_clock = image->Clock();
        m_sync = image->Synchronizer();
    }
    if (!m_clock)
        m_clock = std::make_shared<SystemPainterClock>();
    if (!m_sync)
        m_sync = std::make_shared<SyncQueue>();

    const int frames = image ? image->Frames().Count() : 0;
    // Every asynchronous painter gets its wake-up event, so that Stop can always end its wait
    // (frames added while it plays can make a painter made for one frame wait after all).
    if (m_async)
        m_event = std::make_unique<TPainterEvent>();

    if (image) {
        m_backgroundColor = image->BackColor;
        if (m_backgroundColor == clNone)
            m_backgroundColor = image->Header().ColorMap().Count() > 0 ? image->BackgroundColor() : clWindow;
    }

    // The disposal methods the frames use decide which buffers are needed.
    bool used[8] = {};
    // Disposal values are masked to three bits, so any value fits the eight-entry table.
    for (int i = 0; i < frames; ++i) {
        const TGIFExtensionList& extensions = image->Frames().Items(i)->Extensions();
        for (int e = 0; e < extensions.Count(); ++e)
            if (extensions.Items(e)->ClassType() == TGIFGraphicControlExtension::ClassInfo())
                used[static_cast<TGIFGraphicControlExtension*>(extensions.Items(e))->Disposal() & 7] = true;
    }
    // Clearing on each loop restores the background, so it needs the same buffers as background
    // disposal.
    if (drawFlags & gdClearOnLoop)
        used[dmBackground] = true;
    // With transparency, the background is restored from this copy of what the canvas showed under
    // the rectangle before painting.
    if (used[dmBackground] && (drawFlags & gdTransparent))
        m_backupBuffer = canvas.Copy(rect);
    // The composing buffer starts as the canvas's current picture under the rectangle. The
    // previous-picture buffer starts filled with the background colour.
    if (used[dmBackground] || used[dmPrevious]) {
        m_buffer = canvas.Copy(rect);
        m_previousBuffer = QImage(m_buffer.size(), QImage::Format_RGB32);
        m_previousBuffer.fill(platform::ColorToQColor(m_backgroundColor));
    }

    if (m_painterRef)
        *m_painterRef = this;
    // Registration takes the list's lock, which is also held while an image is optimised.
    if (image) {
        std::lock_guard<std::recursive_mutex> lock(image->Painters().Mutex());
        image->Painters().Add(this);
    }
}

TGIFPainter::~TGIFPainter() = default;

void TGIFPainter::Start()
{
    // Only an asynchronous painter is ever started, and at most once. Its detached thread owns the
    // object from then on.
    if (!m_async || m_started)
        return;
    m_started = true;
    std::thread([this] { threadMain(); }).detach();
}

void TGIFPainter::Stop()
{
    m_terminated = true;
    // A synchronous painter only gets the flag and notices it at its next check. An asynchronous
    // one is woken from its wait, set back to normal priority, and started if it never was, so its
    // thread still runs the end and frees it.
    if (!m_async)
        return;
    if (m_event)
        m_event->Set();
    Priority = tpNormal;
    if (!m_started)
        Start();
}

// Once terminated, nothing runs. A synchronous painter calls the method in place; an asynchronous
// one queues it to the owner thread.
void TGIFPainter::CallSynchronized(const std::function<void()>& method)
{
    if (Terminated())
        return;
    if (!m_async) {
        method();
        return;
    }
    m_sync->Call([&] {
        // A stop that came while the call waited in the queue: it does not run.
        if (Terminated())
            return;
        // Clears m_inOwnerCall when the call ends, even when the method throws.
        struct Mark {
            bool& flag;
            ~Mark() { flag = false; }
        } mark{m_inOwnerCall};
        m_inOwnerCall = true;
        method();
    });
}

void TGIFPainter::fire(const TNotifyEvent& handler)
{
    if (handler)
        CallSynchronized([&] { handler(this); });
}

void TGIFPainter::threadMain()
{
    // An error ends the painter and is kept, to be reported by the owner thread.
    try {
        Execute();
    } catch (...) {
        m_terminated = true;
        m_error = std::current_exception();
    }
    // The end always runs, on the owner thread; an error of the body is reported there, since
    // no caller waits for this thread.
    m_sync->Call([this] {
        Done();
        if (m_error) {
            try {
                std::rethrow_exception(m_error);
            } catch (const std::exception& e) {
                platform::ReportError(e.what());
            } catch (...) {
                platform::ReportError("Unknown error");
            }
        }
    });
    delete this;
}

void TGIFPainter::RunSynchronous(TGIFPainter* painter)
{
    // The error is copied out before the painter is deleted, then rethrown to the caller after the
    // clean-up.
    try {
        painter->Execute();
    } catch (...) {
        painter->m_terminated = true;
        painter->m_error = std::current_exception();
    }
    painter->Done();
    const std::exception_ptr error = painter->m_error;
    delete painter;
    if (error)
        std::rethrow_exception(error);
}

// The caller's reference is cleared only if it still names this painter. Dropping m_image makes
// later copies to the canvas report that painting must stop.
void TGIFPainter::Done()
{
    if (m_image) {
        std::lock_guard<std::recursive_mutex> lock(m_image->Painters().Mutex());
        if (m_painterRef && *m_painterRef == this)
            *m_painterRef = nullptr;
        m_image->Painters().Remove(this);
        m_image = nullptr;
    }
    m_buffer = QImage();
    m_previousBuffer = QImage();
    m_backupBuffer = QImage();
}

TGIFPainter::FrameFacts TGIFPainter::frameFacts(int index)
{
    FrameFacts facts;
    CallSynchronized([&] {
        // An index outside the frames leaves exists false, which ends the pass in Execute. Among
        // several control extensions the last one's disposal wins, while only the first loop
        // extension counts.
        if (!m_image || index < 0 || index >= m_image->Frames().Count())
            return;
        const TGIFSubImage* frame = m_image->Frames().Items(index);
        facts.exists = true;
        facts.empty = frame->Empty();
        const TGIFExtensionList& extensions = frame->Extensions();
        for (int e = 0; e < extensions.Count(); ++e) {
            const TGIFExtension* extension = extensions.Items(e);
            if (extension->ClassType() == TGIFGraphicControlExtension::ClassInfo()) {
                facts.disposal = static_cast<const TGIFGraphicControlExtension*>(extension)->Disposal();
            } else if (extension->ClassType() == TGIFAppExtNSLoop::ClassInfo() && !facts.hasLoop) {
                facts.hasLoop = true;
                facts.loops = static_cast<const TGIFAppExtNSLoop*>(extension)->Loops;
            }
        }
        if (frame->GraphicControlExtension)
            facts.delay = frame->GraphicControlExtension->Delay();
    });
    return facts;
}

void TGIFPainter::Execute()
{
    const bool animate = m_drawFlags & gdAnimate;
    ActiveImage = 0;
    fire(OnPassStart);
    m_frameDrawn = false;
    // One pass by default. The first loop extension sets the count and the frame passes restart
    // from. For example, loops = 2 gives two passes. Zero loops, or gdLoopForever, on an
    // asynchronous painter makes it -1, which is never counted down.
    int loopsLeft = 1;
    int restartFrame = 0;
    bool loopSeen = false;
    // The first frame is shown without a timed wait: an asynchronous painter only yields, and a
    // synchronous one waits one unit.
    int delay = m_async ? 0 : 1;
    m_previousDisposal = dmNoDisposal;
    m_lastTime = m_clock->nowMs();
    m_carry = 0;
    do {
        ActiveImage = restartFrame;
        if (m_frameDrawn)
            fire(OnPassRepeat);
        while (!Terminated()) {
            const FrameFacts facts = frameFacts(ActiveImage);
            if (!facts.exists || facts.empty)
                break;
            if (delay > 0)
                waitBefore(delay);
            else
                std::this_thread::yield();
            if (Terminated())
                break;
            fire(OnFramePaint);
            if (Terminated())
                break;
            m_disposal = facts.disposal;
            if (facts.hasLoop && !loopSeen) {
                loopSeen = true;
                loopsLeft = facts.loops;
                restartFrame = ActiveImage;
                if ((facts.loops == 0 || (m_drawFlags & gdLoopForever)) && m_async)
                    loopsLeft = -1;
            }
            CallSynchronized([this] { paintFrame(); });
            m_previousDisposal = m_disposal;
            if (Terminated())
                break;
            delay = GIFDefaultDelay;
            // A frame without a delay gets GIFDefaultDelay. A set delay is raised to at least
            // GIFMinimumDelay, and for a synchronous painter it is also capped at GIFMaximumDelay,
            // so the caller's thread cannot be held too long.
            if (facts.delay > 0) {
                delay = std::max(facts.delay, GIFMinimumDelay);
                if (!m_async)
                    delay = std::min(delay, GIFMaximumDelay);
            }
            const int shown = ActiveImage;
            fire(OnFramePainted);
            if (Terminated())
                break;
            // An OnFramePainted handler may jump to another frame by changing ActiveImage; only an
            // unchanged index moves on by one. Without animation, only the first frame is drawn.
            if (ActiveImage == shown)
                ActiveImage = shown + 1;
            if (!animate)
                break;
        }
        if (loopsLeft > 0)
            --loopsLeft;
    } while (animate && (m_drawFlags & gdLoop) && (loopsLeft != 0 || (m_drawFlags & gdLoopForever)) && !Terminated());
    ActiveImage = -1;
    fire(OnPaintEnd);
}

void TGIFPainter::waitBefore(int delayUnits)
{
    // The frame is rendered first, so the rendering time is taken off the wait.
    CallSynchronized([this] {
        const int index = ActiveImage;
        if (m_image && index >= 0 && index < m_image->Frames().Count())
            m_image->Frames().Items(index)->GetBitmap();
    });
    const std::uint64_t now = m_clock->nowMs();
    std::int64_t wait;
    if (m_speedPercent >= 1) {
        // Half of how much longer the last interval ran than the wait planned for it is taken off
        // this wait. For example, 130 ms elapsed against a carried wait of 100 ms takes 15 off.
        // The result is then scaled by the speed: 100 at speed 50 becomes 200.
        const std::int64_t excess = (std::int64_t(now) - std::int64_t(m_lastTime) - m_carry) / 2;
        const std::int64_t units = std::int64_t(delayUnits) * GIFDelayExp - excess;
        const std::int64_t scaled = units * 100 / m_speedPercent;
        // Values outside 32 bits fall back to the fixed overflow wait, and nothing is carried into
        // the next frame.
        if (units < std::numeric_limits<std::int32_t>::min() || units > std::numeric_limits<std::int32_t>::max() ||
            scaled < std::numeric_limits<std::int32_t>::min() || scaled >= std::numeric_limits<std::int32_t>::max()) {
            wait = OverflowWait;
            m_carry = 0;
        } else {
            wait = platform::MulDiv(std::int32_t(units), 100, m_speedPercent);
            m_carry = wait;
        }
    } else {
        // No timing: an asynchronous painter waits to be woken; a synchronous one cannot be.
        wait = m_async ? -1 : OverflowWait;
    }
    m_lastTime = now;

    if (m_async) {
        // An asynchronous painter waits only for a positive wait, or without a deadline at speed
        // 0. When the clock's Wait returns true, timing restarts from now with nothing carried.
        if (wait > 0 || m_speedPercent == 0) {
            std::optional<std::uint64_t> deadline;
            if (wait >= 0)
                deadline = now + std::uint64_t(wait);
            if (m_clock->Wait(*m_event, deadline)) {
                m_carry = 0;
                m_lastTime = m_clock->nowMs();
            }
        }
        return;
    }
    // A synchronous painter sleeps at least once, in slices of at most 100 ms, subtracting the
    // measured time and handling events between slices. This keeps the application responsive and
    // lets a quit request end the painter.
    std::int64_t rest = std::max<std::int64_t>(wait, 1);
    while (rest > 0 && !Terminated()) {
        const std::uint64_t before = m_clock->nowMs();
        m_clock->Sleep(std::uint64_t(std::min<std::int64_t>(rest, 100)));
        rest -= std::int64_t(m_clock->nowMs() - before);
        pumpMessages();
    }
}

void TGIFPainter::pumpMessages()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QuitCatcher catcher;
    app->installEventFilter(&catcher);
    QCoreApplication::processEvents();
    app->removeEventFilter(&catcher);
    // The swallowed quit is posted again for the application's own loop, and the painter ends.
    if (catcher.seen) {
        // The application is closing: the request stays in the queue for its own loop.
        QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
        m_terminated = true;
    }
}

bool TGIFPainter::canvasGone() const
{
    // The canvas's own lifetime is always checked; its handle is checked only with gdCheckCanvas.
    return m_canvasAlive.expired() || ((m_drawFlags & gdCheckCanvas) && m_canvasHandle.expired());
}

void TGIFPainter::paintFrame()
{
    const int index = ActiveImage;
    if (!m_image || index < 0 || index >= m_image->Frames().Count())
        return;
    // A canvas that is gone (or, with gdCheckCanvas, whose context is) ends the painter.
    if (canvasGone()) {
        m_terminated = true;
        return;
    }
    TGIFSubImage* frame = m_image->Frames().Items(index);
    // A composing buffer exists only when some frame uses background or previous disposal, or with
    // gdClearOnLoop. Otherwise frames are drawn straight onto the canvas.
    if (!m_buffer.isNull())
        paintComposed(frame);
    else
        paintDirect(frame);
}

void TGIFPainter::drawFrameOn(QImage& surface, const TRect& rect, TGIFSubImage* frame)
{
    QPainter painter(&surface);
    frame->Draw(painter, rect, m_drawFlags & gdTransparent, m_drawFlags & gdTile);
}

void TGIFPainter::paintDirect(TGIFSubImage* frame)
{
    drawFrameOn(m_canvas->Surface(), m_rect, frame);
    m_frameDrawn = true;
    m_canvas->Changed();
}

bool TGIFPainter::copyToCanvas(const QImage& surface)
{
    m_canvas->CopyRect(m_rect, surface, TRect{0, 0, surface.width(), surface.height()});
    m_canvas->Changed();
    // The canvas's owner may have destroyed the image (and the canvas) on hearing of it.
    return m_image && !Terminated();
}

void TGIFPainter::paintComposed(TGIFSubImage* frame)
{
    const TRect bufferRect{0, 0, m_buffer.width(), m_buffer.height()};
    // With gdClearOnLoop, the area of the first frame is restored before it is drawn on each pass.
    if ((m_drawFlags & gdClearOnLoop) && ActiveImage == 0)
        restoreBackground(frame);
    switch (m_disposal) {
    case dmNone:
    case dmNoDisposal:
    case dmBackground:
        drawFrameOn(m_buffer, bufferRect, frame);
        m_frameDrawn = true;
        // After a background-disposal frame has been shown, its area in the buffer is restored, so
        // the next frame composes over the background. This is skipped when painting has to stop.
        if (copyToCanvas(m_buffer) && m_disposal == dmBackground)
            restoreBackground(frame);
        break;
    case dmPrevious:
        // Buffer keeps the picture from before this frame.
        m_frameDrawn = true;
        // When the earlier frame left its picture in place, the buffer already holds the picture
        // from before this frame, so this frame is drawn directly onto the canvas. Otherwise it is
        // drawn onto a copy of the buffer, and the buffer stays untouched.
        if (m_previousDisposal < dmBackground) {
            drawFrameOn(m_canvas->Surface(), m_rect, frame);
            m_canvas->Changed();
        } else {
            m_previousBuffer = m_buffer.copy();
            drawFrameOn(m_previousBuffer, bufferRect, frame);
            copyToCanvas(m_previousBuffer);
        }
        break;
    // Any other disposal value draws nothing but still counts as a drawn frame.
    default:
        m_frameDrawn = true;
        break;
    }
}

void TGIFPainter::restoreBackground(TGIFSubImage* frame)
{
    const TRect bufferRect{0, 0, m_buffer.width(), m_buffer.height()};
    std::vector<TRect> areas;
    const int imageWidth = std::max(1, m_image->Width());
    const int imageHeight = std::max(1, m_image->Height());
    // When tiling a frame smaller than the image in both directions, one area is restored per
    // tile, stepping by the image size. For example, with a 100x80 image, a 250x160 buffer and a
    // 20x20 frame at (10,10), x takes 10, 110 and 210 and y takes 10 and 90, giving six areas.
    if ((m_drawFlags & gdTile) && frame->Width() < m_image->Width() && frame->Height() < m_image->Height()) {
        for (int x = frame->Left(); x < bufferRect.Right; x += imageWidth)
            for (int y = frame->Top(); y < bufferRect.Bottom; y += imageHeight)
                areas.push_back(TRect{x, y, x + frame->Width(), y + frame->Height()});
    } else {
        areas.push_back(frame->ScaleRect(bufferRect));
    }
    QPainter painter(&m_buffer);
    // Source mode replaces pixels, alpha included. Without transparency the area is filled with
    // the background colour; with it, the area is copied from the backup taken at creation, and
    // with no backup the area is left as it is.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const TRect& area : areas) {
        if (!(m_drawFlags & gdTransparent))
            painter.fillRect(area.toQRect(), platform::ColorToQColor(m_backgroundColor));
        else if (!m_backupBuffer.isNull())
            painter.drawImage(area.toQRect(), m_backupBuffer, area.toQRect());
    }
}

} // namespace gif
