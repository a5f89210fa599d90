#pragma once
// TViewerGIFImage: the viewer's animated GIF picture. All frames are composed once into a
// strip (ThtBitmap); animation is stepped by the document's timer, not by a thread, and time
// comes from an injectable clock.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "html/gif/ht_bitmap.h"
#include "platform/clock.h"

class QPainter;
class QWidget;

namespace html {

struct TgfFrame {
    int frDelay = 0;              // milliseconds
    std::uint8_t frDisposal = 0;
    std::uint8_t IsCopy = 0;      // made by copying another image's frame
};

class TViewerGIFImage {
public:
    explicit TViewerGIFImage(platform::Clock& clock = platform::SystemClock::instance());
    // A copy shares the source's strip, copies its frames and starts at frame 1, pass 1.
    TViewerGIFImage(const TViewerGIFImage& source);
    TViewerGIFImage& operator=(const TViewerGIFImage&) = delete;
    ~TViewerGIFImage();

    bool Animated() const { return m_animated; }
    int CurrentFrame() const { return m_currentFrame; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameCount() const { return m_frameCount; }
    int PlayCount() const { return m_playCount; }
    bool HasTransparency() const { return m_hasTransparency; }
    bool Animate() const { return m_animate; }
    bool SharesStrip() const { return m_sharesStrip; }
    int PlaysDone() const { return m_playsDone; }
    int FrameTime() const { return m_frameTime; }
    int DisposalState() const { return m_disposal; }
    QRect DrawnRect() const { return m_drawnRect; }
    const std::vector<TgfFrame>& Frames() const { return m_frames; }
    const ThtBitmap& Strip() const { return *m_strip; }

    bool Visible = true;
    bool Drawn = false; // cleared before each paint of the document, set by the image drawing it

    // Called every 50 ms for an animated image: moves to the next frame when the current one
    // has stayed its time, invalidating where the image was drawn in Control. True when the
    // frame changed.
    bool AdvanceFrameIfDue(QWidget* Control);
    void EnableAnimation(bool Value);
    void SelectFrame(int Value);
    // Draws the current frame stretched into (X, Y, Width, Height).
    void Draw(QPainter& Canvas, int X, int Y, int Width, int Height);
    // The first frame, made on first request.
    const QImage& GetBitmap();
    // The first frame's mask; nullptr for an image without transparency.
    const QImage* GetMaskImage();

private:
    friend std::unique_ptr<TViewerGIFImage> LoadGifFromStream(bool& SingleFrame, std::string_view Stream,
                                                              platform::Clock& clock);
    void makeBitmap();

    platform::Clock* m_clock;
    bool m_animated = false;
    int m_currentFrame = 1;
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
    int m_playCount = 0;
    bool m_hasTransparency = false;
    std::shared_ptr<ThtBitmap> m_strip;
    QImage m_bitmap;
    QImage m_mask;
    bool m_bitmapMade = false;
    bool m_animate = false;
    QRect m_drawnRect;
    int m_disposal = 0;
    std::vector<TgfFrame> m_frames; // frame n is m_frames[n - 1]
    int m_playsDone = 1;
    std::uint64_t m_frameStart = 0;
    int m_frameTime = 0;
    bool m_sharesStrip = false;
};

// Decodes a GIF into an image, or nullptr when it cannot be decoded. SingleFrame ends true
// for fewer than two frames.
std::unique_ptr<TViewerGIFImage> LoadGifFromStream(bool& SingleFrame, std::string_view Stream,
                                                   platform::Clock& clock = platform::SystemClock::instance());
// The same for a file (at most kMaxGifFileBytes are read; a larger file gives nullptr).
std::unique_ptr<TViewerGIFImage> LoadGifFromFile(const QString& FileName, bool& SingleFrame,
                                                 platform::Clock& clock = platform::SystemClock::instance());
constexpr qint64 kMaxGifFileBytes = 64 * 1024 * 1024;

} // namespace html
