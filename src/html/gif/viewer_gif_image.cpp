/*
 * Holds a decoded GIF as one strip bitmap with every frame side by side, plus a delay and disposal
 * value per frame, and steps through the frames by clock time when called. LoadGifFromStream fills
 * the private fields through friendship once the decoder has built the strip. LoadGifFromFile
 * reads the bytes first and hands them on. A caller turns playback on with EnableAnimation(true),
 * then calls AdvanceFrameIfDue repeatedly, and that method repaints the rectangle Draw last
 * recorded. Copies share the strip, and GetBitmap and GetMaskImage cut the first frame out of it
 * lazily.
 */
#include "html/gif/viewer_gif_image.h"

#include <algorithm>

#include "platform/imaging.h"
#include <QPainter>
#include <QWidget>

#include "html/gif/viewer_gif_decoder.h"

namespace html {

namespace {
constexpr int kMinFrameDelayMs = 30;
} // namespace

TViewerGIFImage::TViewerGIFImage(platform::Clock& clock) : m_clock(&clock), m_strip(std::make_shared<ThtBitmap>()) {}

// The copy keeps the source's clock, size, frame data and strip pointer. It does not keep the
// playback position, drawn rectangle, cached first frame or animation flag, which stays false
// until EnableAnimation.
TViewerGIFImage::TViewerGIFImage(const TViewerGIFImage& source)
    : m_clock(source.m_clock),
      m_animated(source.m_animated),
      m_width(source.m_width),
      m_height(source.m_height),
      m_frameCount(source.m_frameCount),
      m_playCount(source.m_playCount),
      m_hasTransparency(source.m_hasTransparency),
      m_strip(source.m_strip),
      m_frames(source.m_frames),
      m_sharesStrip(true)
{
    Visible = source.Visible;
    for (auto& f : m_frames)
        f.IsCopy = 1;
    // Playback restarts at frame 1 in pass 1, wherever the source had got to.
    m_currentFrame = 1;
    m_playsDone = 1;
    if (m_animated)
        m_disposal = 2;
}

TViewerGIFImage::~TViewerGIFImage() = default;

bool TViewerGIFImage::AdvanceFrameIfDue(QWidget* Control)
{
    if (!m_animate || m_frameCount < 1)
        return false;
    const std::uint64_t now = m_clock->nowMs();
    // Only the low 32 bits are subtracted, so the difference stays right across a wrap: a start of
    // 0xFFFFFFF0 and a now of 0x10 give 32 ms.
    const std::uint32_t elapsed = std::uint32_t(now) - std::uint32_t(m_frameStart);
    if (elapsed < std::uint32_t(m_frameTime))
        return false;
    m_frameStart = now;
    // Passes are counted only when leaving the last frame. With m_playCount 3, m_playsDone goes
    // from 1 to 2 to 3 over two wraps, and the third arrival at the last frame stops there. An
    // m_playCount of 0 never stops, because the test needs at least 1.
    if (m_currentFrame == m_frameCount) {
        if (m_playCount >= 1 && m_playCount <= m_playsDone) {
            m_animate = false;
            return false;
        }
        ++m_playsDone;
    }
    m_disposal = m_frames[std::size_t(std::clamp(m_currentFrame, 1, m_frameCount) - 1)].frDisposal;
    ++m_currentFrame;
    if (m_currentFrame > m_frameCount || m_currentFrame < 1)
        m_currentFrame = 1;
    if (Control)
        Control->update(m_drawnRect);
    // At least 1 ms is kept, so a zero delay cannot make every call due.
    m_frameTime = std::max(1, m_frames[std::size_t(m_currentFrame - 1)].frDelay);
    return true;
}

void TViewerGIFImage::EnableAnimation(bool Value)
{
    if (Value == m_animate)
        return;
    m_animate = Value;
    if (Value && m_frameCount > 1) {
        m_frameTime = std::max(1, m_frames[std::size_t(m_currentFrame - 1)].frDelay);
        m_frameStart = m_clock->nowMs();
    }
}

void TViewerGIFImage::SelectFrame(int Value)
{
    if (Value == m_currentFrame || m_frameCount < 1)
        return;
    m_disposal = m_frames[std::size_t(m_currentFrame - 1)].frDisposal;
    // Out-of-range values wrap: past the end gives frame 1 and below 1 gives the last frame, so 0
    // on a 5-frame image selects frame 5.
    if (Value > m_frameCount)
        m_currentFrame = 1;
    else if (Value < 1)
        m_currentFrame = m_frameCount;
    else
        m_currentFrame = Value;
    if (m_animated)
        m_disposal = 2;
}

void TViewerGIFImage::Draw(QPainter& Canvas, int X, int Y, int Width, int Height)
{
    m_drawnRect = QRect(X, Y, Width, Height);
    if (!Visible || m_frameCount < 1)
        return;
    // Frame n lies at x (n - 1) * width in the strip: frame 3 of a 40-pixel-wide image spans x 80
    // to 119.
    const QRect source((m_currentFrame - 1) * m_width, 0, m_width, m_height);
    m_strip->StretchDrawPart(Canvas, m_drawnRect, source);
}

void TViewerGIFImage::makeBitmap()
{
    if (m_bitmapMade)
        return;
    m_bitmapMade = true;
    m_bitmap = m_strip->Bitmap.copy(0, 0, m_width, m_height);
    // The mask is copied only when the strip is transparent, so m_mask can stay null even with
    // m_hasTransparency set; GetMaskImage then returns nullptr.
    if (m_strip->Transparent)
        m_mask = m_strip->Mask.copy(0, 0, m_width, m_height);
}

const QImage& TViewerGIFImage::GetBitmap()
{
    makeBitmap();
    return m_bitmap;
}

const QImage* TViewerGIFImage::GetMaskImage()
{
    if (!m_hasTransparency)
        return nullptr;
    makeBitmap();
    return m_mask.isNull() ? nullptr : &m_mask;
}

std::unique_ptr<TViewerGIFImage> LoadGifFromStream(bool& SingleFrame, std::string_view Stream, platform::Clock& clock)
{
    SingleFrame = true;
    try {
        TGif gif;
        gif.LoadFromStream(Stream);
        auto result = std::make_unique<TViewerGIFImage>(clock);
        TViewerGIFImage& img = *result;
        img.m_frameCount = gif.ImageCount();
        img.m_animated = img.m_frameCount >= 2;
        img.m_width = gif.ScreenWidth();
        img.m_height = gif.ScreenHeight();
        const int loops = gif.LoopCount();
        // Loop count -1 gives one pass, and 0 gives 0, which AdvanceFrameIfDue treats as endless.
        // Any other n gives n + 1, so a loop count of 2 plays three times.
        img.m_playCount = loops == -1 ? 1 : loops == 0 ? 0 : loops + 1;
        img.m_hasTransparency = gif.IsTransparent();
        QImage mask;
        QImage strip = gif.BuildStripBitmap(mask);
        img.m_strip = std::make_shared<ThtBitmap>(std::move(strip), std::move(mask));
        img.m_frames.reserve(std::size_t(img.m_frameCount));
        for (int i = 0; i < img.m_frameCount; ++i) {
            TgfFrame f;
            f.frDisposal = std::uint8_t(gif.ImageDisposal(i));
            // GIF delays count hundredths of a second, so times ten gives milliseconds, with a
            // floor of kMinFrameDelayMs: a delay of 0 or 2 becomes 30 ms, and 5 becomes 50 ms.
            f.frDelay = std::max(kMinFrameDelayMs, 10 * gif.ImageDelay(i));
            img.m_frames.push_back(f);
        }
        if (img.m_animated)
            img.m_disposal = 2;
        SingleFrame = img.m_frameCount < 2;
        return result;
    } catch (const platform::Exception&) {
        SingleFrame = true;
        return nullptr;
    } catch (const std::bad_alloc&) {
        SingleFrame = true;
        return nullptr;
    }
}

std::unique_ptr<TViewerGIFImage> LoadGifFromFile(const QString& FileName, bool& SingleFrame, platform::Clock& clock)
{
    SingleFrame = true;
    QByteArray data;
    if (!platform::ReadImageFile(FileName, data, kMaxGifFileBytes))
        return nullptr;
    return LoadGifFromStream(SingleFrame, std::string_view(data.constData(), std::size_t(data.size())), clock);
}

} // namespace html
