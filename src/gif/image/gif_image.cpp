/*
 * Keeps a GIF's header and frames, loads, saves and copies them, and draws them. A single frame is
 * drawn directly, while animations run through TGIFPainter objects, buffered in a cached bitmap of
 * the screen unless drawing is direct. Painters are tracked in m_painters under a recursive mutex,
 * and CurrentPainter is the one Draw started. While waiting on painters, the image runs their
 * queued calls through m_sync on the owner thread. Expiry of m_lifetime tells code deeper in the
 * stack that the image was destroyed by a handler.
 */
#include "gif/image/gif_image.h"

#include <algorithm>
#include <thread>

#include <QPainter>

#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/image/painter_clock.h"
#include "gif/image/sync_queue.h"

namespace gif {

// Erases every occurrence of the painter from the list.
void TPainterList::Remove(TGIFPainter* painter)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), painter), m_items.end());
}

int TPainterList::Count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return int(m_items.size());
}

TGIFImage::TGIFImage()
    : m_clock(std::make_shared<SystemPainterClock>()), m_sync(std::make_shared<SyncQueue>())
{
    Clear();
}

TGIFImage::~TGIFImage()
{
    // A Draw or Paint further up this thread's stack (a synchronous painter whose handler or
    // event pump destroys the image) sees that the image is gone.
    m_lifetime.reset();
    // Painters are stopped only after m_lifetime is reset, so their handlers already see the image
    // as gone.
    StopDraw();
    {
        // Painters still running on this thread's stack draw nothing more.
        std::lock_guard<std::recursive_mutex> lock(m_painters.Mutex());
        for (TGIFPainter* painter : m_painters.Items())
            painter->Detach();
        m_painters.Items().clear();
    }
    CurrentPainter = nullptr;
    Clear();
}

bool TGIFImage::Empty() const
{
    return Frames().Count() == 0;
}

// On the owner thread, waiting runs the pending calls the painters need to finish. It yields when
// not on the owner thread or when nothing is pending.
void TGIFImage::waitForPainters(const std::function<bool()>& done)
{
    // The painters end through calls run on this thread: run them instead of blocking.
    while (!done()) {
        if (!m_sync->OnOwnerThread() || m_sync->RunPending() == 0)
            std::this_thread::yield();
    }
}

// Stops painters newest first and repeats until no asynchronous painter remains outside a call on
// the owner thread. The lock is released between rounds so painters can run their queued calls and
// end.
void TGIFImage::StopDraw()
{
    for (;;) {
        int asynchronous = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_painters.Mutex());
            std::vector<TGIFPainter*>& items = m_painters.Items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                (*it)->Stop();
                // A painter whose handler called this cannot end before the handler returns:
                // waiting for it would never finish. Stopped, it ends after that.
                if ((*it)->Async() && !(*it)->InOwnerCall())
                    ++asynchronous;
            }
        }
        if (asynchronous == 0)
            break;
        if (!m_sync->OnOwnerThread() || m_sync->RunPending() == 0)
            std::this_thread::yield();
    }
    FreeCachedBitmap();
}

// The current painter may be drawing into the cached bitmap, so it is stopped before the bitmap is
// freed.
void TGIFImage::FreeCachedBitmap()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_painters.Mutex());
        if (CurrentPainter)
            CurrentPainter->Stop();
    }
    m_cachedBitmap.reset();
}

void TGIFImage::newCachedBitmap(QImage surface)
{
    m_cachedBitmap = std::make_unique<TCanvas>(std::move(surface));
    // Changes drawn into the cached bitmap are reported as changes of the image.
    m_cachedBitmap->OnChange = [this] { Changed(this); };
}

void TGIFImage::Clear()
{
    // Painters are stopped before the frames they draw from are destroyed.
    StopDraw();
    FreeCachedBitmap();
    Frames().Clear();
    Header().ColorMap().Clear();
    Header().SetWidth(0);
    Header().SetHeight(0);
    Header().Prepare();
    SetPalette(nullptr);
}

int TGIFImage::Add(TGIFSubImage* frame)
{
    if (!frame)
        Error("Object type not supported for operation");
    const int index = Frames().Add(frame);
    FreeCachedBitmap();
    Changed(this);
    return index;
}

// The frame is created with this image as owner, so its Assign uses the image's reduction method,
// dither and bit count. The list takes the frame through the pointer-taking Add.
int TGIFImage::Add(const QImage& picture)
{
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(picture);
    return Add(frame.release());
}

platform::TColor TGIFImage::BackgroundColor()
{
    return Header().BackgroundColor();
}

HPALETTE TGIFImage::GetPalette()
{
    // A cached bitmap's own colours take precedence over the stored palette.
    if (m_cachedBitmap)
        if (HPALETTE palette = ColorTableToPalette(m_cachedBitmap->Surface()))
            return palette;
    return GIFImageCore::GetPalette();
}

void TGIFImage::SetPalette(HPALETTE value)
{
    if (value == PaletteHandle)
        return;
    if (m_cachedBitmap) {
        const HPALETTE current = ColorTableToPalette(m_cachedBitmap->Surface());
        // The cache counts as different when one palette is missing and the other is not, or when
        // both exist with different contents.
        const bool differs = bool(current) != bool(value) || (current && value && *current != *value);
        if (differs) {
            FreeCachedBitmap();
            PaletteModified = true;
            Changed(this);
        }
    }
    GIFImageCore::SetPalette(std::move(value));
}

void TGIFImage::SetWidth(int value)
{
    // Rejects negative widths, widths over MaxScreenSize, screens failing ScreenWithinBounds, and
    // widths short of any frame's right edge. The edge is summed in 64 bits, so a frame at Left 30
    // and width 80 needs at least 110.
    if (value < 0 || value > MaxScreenSize || !ScreenWithinBounds(value, Height()))
        Error("Invalid image dimensions");
    for (int i = 0; i < Frames().Count(); ++i) {
        const TGIFSubImage* frame = Frames().Items(i);
        if (std::int64_t(frame->Left()) + frame->Width() > value)
            Error("Image width too small for contained frames");
    }
    if (value != Header().Width()) {
        Header().SetWidth(value);
        FreeCachedBitmap();
        Changed(this);
    }
}

void TGIFImage::SetHeight(int value)
{
    if (value < 0 || value > MaxScreenSize || !ScreenWithinBounds(Width(), value))
        Error("Invalid image dimensions");
    for (int i = 0; i < Frames().Count(); ++i) {
        const TGIFSubImage* frame = Frames().Items(i);
        if (std::int64_t(frame->Top()) + frame->Height() > value)
            Error("Image height too small for contained frames");
    }
    if (value != Header().Height()) {
        Header().SetHeight(value);
        FreeCachedBitmap();
        Changed(this);
    }
}

// On failure the stream goes back to where reading began. The frames read so far are kept on a
// screen fitted to them, or the image is cleared when no bounded screen fits, and the error is
// rethrown.
void TGIFImage::LoadFromStream(TStream& stream)
{
    Progress(this, TProgressStage::psStarting, 0, false, "Loading...");
    try {
        Clear();
        const std::int64_t position = stream.Position();
        try {
            Header().LoadFromStream(stream);
            Frames().LoadFromStream(stream, this);
            // With GIFImageRenderOnLoad set, every frame's bitmap is rendered during loading,
            // before the trailer is read.
            if (GIFImageRenderOnLoad)
                for (int i = 0; i < Frames().Count(); ++i)
                    Frames().Items(i)->GetBitmap();
            FitScreenToFrames();
            TGIFTrailer trailer(this);
            trailer.LoadFromStream(stream);
        } catch (...) {
            stream.SetPosition(position);
            // The frames read so far stay, on a screen that holds them within the bound; frames
            // too far apart for any such screen are not kept.
            try {
                FitScreenToFrames();
            } catch (const GIFException&) {
                Clear();
            }
            throw;
        }
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, "Loading...");
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, "Loading...");
}

void TGIFImage::SaveToStream(TStream& stream)
{
    Progress(this, TProgressStage::psStarting, 0, false, "Saving...");
    try {
        Header().SaveToStream(stream);
        Frames().SaveToStream(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, "Saving...");
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, "Saving...");
}

void TGIFImage::WriteData(TStream& stream)
{
    // With GIFImageOptimizeOnStream set, writing first crops, merges, cleans up and reduces
    // colours in place, so the image itself changes.
    if (GIFImageOptimizeOnStream)
        Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap | ooReduceColors, 0, 0, ReductionBits);
    SaveToStream(stream);
}

void TGIFImage::LoadFromFile(const QString& fileName)
{
    TFileStream stream(fileName, TFileStream::Mode::Read);
    LoadFromStream(stream);
}

void TGIFImage::SaveToFile(const QString& fileName)
{
    TSaveFileStream stream(fileName);
    SaveToStream(stream);
    // Commit is reached only when SaveToStream returned without throwing.
    stream.Commit();
}

// Only the first frame is used. If it covers the whole screen its bitmap becomes the cache
// directly; otherwise it is drawn at its offset on a black surface of screen size.
QImage TGIFImage::GetBitmap()
{
    if (Empty())
        return QImage();
    if (m_cachedBitmap)
        return m_cachedBitmap->Surface();
    TGIFSubImage* first = Frames().Items(0);
    if (first->Width() == Width() && first->Height() == Height()) {
        newCachedBitmap(first->GetBitmap());
        return m_cachedBitmap->Surface();
    }
    // The screen is bounded when the image is read or resized; a header changed by hand is
    // refused rather than allocated.
    if (!ScreenWithinBounds(Width(), Height()))
        Error("Invalid image dimensions");
    QImage surface(Width(), Height(), QImage::Format_RGB32);
    surface.fill(Qt::black);
    {
        QPainter painter(&surface);
        first->Draw(painter, TRect{0, 0, Width(), Height()}, false, false);
    }
    newCachedBitmap(surface);
    return m_cachedBitmap->Surface();
}

void TGIFImage::copyCached(TCanvas& canvas, const TRect& rect)
{
    const QImage& source = m_cachedBitmap->Surface();
    const TRect whole{0, 0, source.width(), source.height()};
    // Tiles repeat the cache from the rectangle's corner. A 100-wide cache over a 250-wide rect
    // gives tiles at 0, 100 and 200, the last 50 wide.
    if ((DrawFlags & gdTile) && !whole.IsEmpty()) {
        for (int y = rect.Top; y < rect.Bottom; y += whole.Height())
            for (int x = rect.Left; x < rect.Right; x += whole.Width()) {
                // The last tiles are cut at the rectangle's edge.
                const int w = std::min(whole.Width(), rect.Right - x);
                const int h = std::min(whole.Height(), rect.Bottom - y);
                canvas.CopyRect(TRect{x, y, x + w, y + h}, source, TRect{0, 0, w, h});
            }
    } else {
        canvas.CopyRect(rect, source, whole);
    }
    canvas.Changed();
}

// Only an asynchronous painter outside a call on the owner thread is waited for. The lock is
// dropped while waiting so the painter can finish and clear CurrentPainter.
void TGIFImage::stopCurrentPainter()
{
    std::unique_lock<std::recursive_mutex> lock(m_painters.Mutex());
    while (CurrentPainter) {
        CurrentPainter->Stop();
        if (!CurrentPainter->Async() || CurrentPainter->InOwnerCall())
            break;
        lock.unlock();
        if (!m_sync->OnOwnerThread() || m_sync->RunPending() == 0)
            std::this_thread::yield();
        lock.lock();
    }
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect)
{
    // m_drawing turns away a Draw reentered from a painter's handler or event pump. The Reset
    // guard clears it on every exit unless the image was destroyed meanwhile.
    if (m_drawing || Frames().Count() == 0)
        return;
    // Painters run handlers and (synchronous ones) the waiting events: any of them may destroy
    // this image, after which nothing of it is touched.
    const std::weak_ptr<void> alive = m_lifetime;
    m_drawing = true;
    struct Reset {
        bool& flag;
        const std::weak_ptr<void>& alive;
        ~Reset()
        {
            if (!alive.expired())
                flag = false;
        }
    } reset{m_drawing, alive};

    if (Frames().Count() > 1 && (DrawFlags & gdAnimate)) {
        const bool buffered = !(DrawFlags & gdDirect);
        if (m_cachedBitmap && buffered) {
            copyCached(canvas, rect);
            return;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_painters.Mutex());
            // A painter already drawing the same rectangle on the same canvas is left running.
            if (CurrentPainter && CurrentPainter->Canvas() == &canvas && CurrentPainter->Rect() == rect)
                return;
        }
        stopCurrentPainter();
        if (alive.expired())
            return;
        m_cachedBitmap.reset();

        TCanvas* target = &canvas;
        TRect targetRect = rect;
        if (buffered) {
            if (!ScreenWithinBounds(Width(), Height()))
                Error("Invalid image dimensions");
            // The background the animation is drawn on, at the image's own size.
            newCachedBitmap(QImage(Width(), Height(), QImage::Format_RGB32));
            // The buffer starts white and then takes the canvas's current contents under rect,
            // scaled to the image's size, as the animation's background.
            m_cachedBitmap->Surface().fill(Qt::white);
            m_cachedBitmap->CopyRect(TRect{0, 0, Width(), Height()}, canvas.Surface(), rect);
            target = m_cachedBitmap.get();
            targetRect = TRect{0, 0, Width(), Height()};
        }
        // No lock is held from here on: a synchronous painter runs to its end inside Paint, and
        // the painters' calls run on this thread while it waits.
        Paint(CurrentPainter, *target, DrawFlags, targetRect);
        if (alive.expired())
            return;
        if (CurrentPainter) {
            CurrentPainter->Start();
            // When buffered, waiting continues until the first frame is drawn, the painter ends or
            // goes away, or the image is destroyed, so the copy below has something to show.
            if (buffered)
                waitForPainters([this, &alive] {
                    return alive.expired() || !CurrentPainter || CurrentPainter->FrameDrawn() ||
                           CurrentPainter->Terminated();
                });
            if (alive.expired())
                return;
        }
        if (buffered && m_cachedBitmap)
            copyCached(canvas, rect);
        return;
    }

    // A ShownFrame outside the frame range falls back to frame 0.
    const int index = ShownFrame >= 0 && ShownFrame < Frames().Count() ? ShownFrame : 0;
    {
        QPainter painter(&canvas.Surface());
        Frames().Items(index)->Draw(painter, rect, DrawFlags & gdTransparent, DrawFlags & gdTile);
    }
    canvas.Changed();
}

TGIFPainter* TGIFImage::Paint(TGIFPainter*& painterRef, TCanvas& canvas, std::uint16_t flags, const TRect& rect)
{
    if (Empty() || rect.IsEmpty()) {
        painterRef = nullptr;
        return nullptr;
    }
    // A single frame is painted once, synchronously and without animation.
    if (Frames().Count() == 1)
        flags &= std::uint16_t(~(gdAsync | gdAnimate));
    auto* painter = new TGIFPainter(&painterRef, flags, rect, canvas, this);
    painter->OnPassStart = OnPassStart;
    painter->OnFramePaint = OnFramePaint;
    painter->OnFramePainted = OnFramePainted;
    painter->OnPassRepeat = OnPassRepeat;
    painter->OnPaintEnd = OnPaintEnd;
    // An asynchronous painter is returned for the caller to start. A synchronous one runs to its
    // end here and nullptr is returned.
    if (flags & gdAsync) {
        painter->Priority = PainterPriority;
        return painter;
    }
    // The painter runs handlers and the waiting events; when one of them destroys this image,
    // the image's own reference went with it and only a reference of the caller's is cleared.
    const std::weak_ptr<void> alive = m_lifetime;
    const bool ownReference = &painterRef == &CurrentPainter;
    TGIFPainter::RunSynchronous(painter);
    if (!alive.expired() || !ownReference)
        painterRef = nullptr;
    return nullptr;
}

void TGIFImage::Assign(const TGIFImage* source)
{
    if (source == this)
        return;
    Clear();
    if (!source)
        return;
    // The source's handlers hear about the copy.
    OnProgress = source->OnProgress;
    OnWarning = source->OnWarning;
    try {
        Progress(this, TProgressStage::psStarting, 0, false, "Copying...");
        Header().Assign(source->Header());
        PainterPriority = source->PainterPriority;
        BackColor = source->BackColor;
        DrawFlags = source->DrawFlags;
        ReductionMethod = source->ReductionMethod;
        DitherMethod = source->DitherMethod;
        ShownFrame = source->ShownFrame;
        OnPassStart = source->OnPassStart;
        OnFramePaint = source->OnFramePaint;
        OnFramePainted = source->OnFramePainted;
        OnPassRepeat = source->OnPassRepeat;
        OnPaintEnd = source->OnPaintEnd;
        const int count = source->Frames().Count();
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source->Frames().Items(i));
            Add(frame.release());
            // Progress is (i+1)*100/count: three frames report 33, 66 and 100.
            Progress(this, TProgressStage::psRunning, (i + 1) * 100 / count, false, "Copying...");
        }
        FitScreenToFrames();
        Progress(this, TProgressStage::psEnding, 100, false, "Copying...");
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, "Copying...");
        OnProgress = nullptr;
        OnWarning = nullptr;
        throw;
    }
    OnProgress = nullptr;
    OnWarning = nullptr;
}

void TGIFImage::Assign(const QImage& source)
{
    // The result is a single frame holding the picture, converted as TGIFSubImage::Assign does.
    Clear();
    Add(source);
}

} // namespace gif
