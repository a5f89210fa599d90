#pragma once
// The animation painter: plays the frames of a GIF image on one canvas and rectangle, with the
// frames' delays, disposal methods and transparency, the loop extension's count and the image's
// draw flags and speed. An asynchronous painter runs in a thread of its own and draws only
// through calls run on the owner (user-interface) thread; a synchronous one runs inside the
// image's Paint and handles the waiting window events while it waits.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>

#include "gif/core/canvas.h"
#include "gif/core/graphics.h"

namespace gif {

class TGIFImage;
class TGIFSubImage;
class TGIFPainter;
class PainterClock;
class SyncQueue;
class TPainterEvent;

using TNotifyEvent = std::function<void(TGIFPainter* sender)>;

// Milliseconds per delay unit of a graphic control extension, and the delay limits in units.
constexpr int GIFDelayExp = 12;
constexpr int GIFDefaultDelay = 10;
constexpr int GIFMinimumDelay = 3;
constexpr int GIFMaximumDelay = 1000;

// Thread priority codes, 0 idle to 6 time-critical.
constexpr int tpNormal = 3;

class TGIFPainter {
public:
    // Always made suspended. Sets *painterRef to the new painter and adds it to the image's
    // painter list.
    TGIFPainter(TGIFPainter** painterRef, std::uint16_t drawFlags, const TRect& rect, TCanvas& canvas,
                TGIFImage* image);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // The body; for a synchronous painter it runs on the caller's thread.
    void Execute();
    // Starts the thread of an asynchronous painter; nothing for a synchronous one.
    void Start();
    // Marks the painter terminated; wakes an asynchronous one from its wait, sets its priority
    // back to normal and starts it when it was never started, so it ends soon.
    void Stop();
    // Runs method on the owner thread (directly when synchronous); nothing once terminated.
    void CallSynchronized(const std::function<void()>& method);

    // Runs a synchronous painter to its end and frees it; an error of its body is raised again
    // here, after the clean-up.
    static void RunSynchronous(TGIFPainter* painter);

    bool Terminated() const { return m_terminated.load(); }
    // True while one of this painter's calls (an event handler, say) runs on the owner thread:
    // the painter is then waiting for its caller's stack and cannot end before it returns.
    bool InOwnerCall() const { return m_inOwnerCall; }
    bool Async() const { return m_async; }
    bool Started() const { return m_started; }
    bool FrameDrawn() const { return m_frameDrawn.load(); }
    TCanvas* Canvas() const { return m_canvas; }
    const TRect& Rect() const { return m_rect; }
    std::uint16_t DrawFlags() const { return m_drawFlags; }
    int SpeedPercent() const { return m_speedPercent; }
    int Disposal() const { return m_disposal; }
    int PreviousDisposal() const { return m_previousDisposal; }
    bool HasBuffer() const { return !m_buffer.isNull(); }
    platform::TColor BackgroundColor() const { return m_backgroundColor; }
    // Set to nothing by the image when it goes first.
    TGIFImage* Image() const { return m_image; }
    void Detach() { m_image = nullptr; }

    // The frame being shown; -1 when not playing. A handler of OnFramePainted may set it to
    // choose the next frame.
    std::atomic<int> ActiveImage{-1};
    std::atomic<int> Priority{tpNormal};

    TNotifyEvent OnPassStart;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnPassRepeat;
    TNotifyEvent OnPaintEnd;

private:
    struct FrameFacts {
        bool exists = false;
        bool empty = true;
        int disposal = 1;
        int delay = 0; // of the last graphic control extension; 0 = none
        bool hasLoop = false;
        int loops = 0;
    };

    void fire(const TNotifyEvent& handler);
    FrameFacts frameFacts(int index);
    void waitBefore(int delayUnits);
    void pumpMessages();
    void paintFrame();
    void paintDirect(TGIFSubImage* frame);
    void paintComposed(TGIFSubImage* frame);
    void drawFrameOn(QImage& surface, const TRect& rect, TGIFSubImage* frame);
    void restoreBackground(TGIFSubImage* frame);
    // False when the painter is to go no further (its image is gone or it was stopped).
    bool copyToCanvas(const QImage& surface);
    bool canvasGone() const;
    void threadMain();
    // The end of the painter: leaves the image's list and clears the caller's reference.
    void Done();

    TGIFImage* m_image;
    TCanvas* m_canvas;
    TRect m_rect;
    std::uint16_t m_drawFlags;
    int m_speedPercent;
    int m_disposal = 1;
    int m_previousDisposal = 1;
    QImage m_buffer;
    QImage m_previousBuffer;
    QImage m_backupBuffer;
    TCanvasHandle m_canvasHandle;
    TCanvasHandle m_canvasAlive;
    std::atomic<bool> m_frameDrawn{false};
    TGIFPainter** m_painterRef;
    std::unique_ptr<TPainterEvent> m_event;
    std::exception_ptr m_error;
    std::atomic<bool> m_terminated{false};
    bool m_async;
    bool m_started = false;
    bool m_inOwnerCall = false;
    platform::TColor m_backgroundColor = 0xFFFFFF;
    std::shared_ptr<PainterClock> m_clock;
    std::shared_ptr<SyncQueue> m_sync;
    std::uint64_t m_lastTime = 0;
    std::int64_t m_carry = 0;
};

} // namespace gif
