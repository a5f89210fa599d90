#pragma once
// The imaging interface the viewer shows PNG pictures through. Started and stopped with a
// reference count by its users; while it is not active no PNG picture is shown. Pictures are
// read by Qt's image reader, always from memory: a file is read once (only a regular file is
// opened) and the bytes are decoded. SetImagingAvailable(false) makes the interface
// unavailable, as if the imaging library were missing.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/exception.h"

class QPainter;

namespace platform {

class EGDIPlus : public Exception {
public:
    using Exception::Exception;
};

// On the first call (count 0) starts the interface; every call raises the count by one.
void InitGDIPlus();
// Lowers the count; at the last user the interface stops.
void ExitGDIPlus();
// True while started successfully and held by at least one user.
bool GDIPlusActive();
int GDIPlusUserCount();
// Whether a later start can succeed (true by default).
void SetImagingAvailable(bool available);

// Largest image file read into memory.
constexpr qint64 kMaxImageFileBytes = 64 * 1024 * 1024;

// Reads a whole image file into Data. Only a regular file is opened (a FIFO, device, socket or
// folder is refused without blocking on it); a file larger than MaxBytes is refused too.
bool ReadImageFile(const QString& FileName, QByteArray& Data, qint64 MaxBytes = kMaxImageFileBytes);
// The first Count bytes of a regular file; empty when it cannot be read.
QByteArray ReadImageFileHead(const QString& FileName, qint64 Count);

class TGpImage {
public:
    // Raises EGDIPlus "Image file %s not found." (also for anything but a regular file, or a
    // file beyond the size limit) or "Can't load image file %s.". With TmpFile the file is
    // deleted when the image is freed.
    explicit TGpImage(const QString& FileName, bool TmpFile = false);
    // A picture decoded from bytes in memory; Name is only used in the message
    // "Can't load image file %s.".
    struct FromMemory {};
    TGpImage(FromMemory, const QByteArray& Data, const QString& Name);
    ~TGpImage();
    TGpImage(const TGpImage&) = delete;
    TGpImage& operator=(const TGpImage&) = delete;

    int Width();
    int Height();
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
    int m_width = 0;
    int m_height = 0;
    QString m_tmpFile;
};

class TGpGraphics {
public:
    // Raises EGDIPlus "Can't Create Graphics" for a painter that is not painting.
    explicit TGpGraphics(QPainter* DC);
    ~TGpGraphics() = default;
    TGpGraphics(const TGpGraphics&) = delete;
    TGpGraphics& operator=(const TGpGraphics&) = delete;

    // Draws the picture stretched into (X, Y, W, H).
    void DrawImage(TGpImage& Image, int X, int Y, int W, int H);

private:
    QPainter* m_painter;
};

} // namespace platform
