/*
 * Keeps the imaging interface's start state in one shared record and turns image files into QImage
 * objects. Files are opened through a POSIX descriptor, read in full into memory and then decoded
 * with Qt's reader. ReadImageFile and ReadImageFileHead both open through openRegularFile and read
 * through readUpTo. TGpImage's file constructor reads through ReadImageFile and then decodes the
 * bytes. TGpGraphics draws a decoded picture through a painter that the caller keeps active. Init
 * and Exit calls are counted, and only an Init at count zero checks whether Qt can read PNG.
 */
#include "platform/imaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "platform/text.h"

namespace platform {

namespace {

// Shared by every Init and Exit call: available decides whether a start can succeed, active holds
// the last start's result, and users counts the Init calls not yet matched by an Exit.
struct ImagingState {
    bool available = true;
    bool active = false;
    int users = 0;
};

// A function-local static, so the state is built on first use, whatever order other statics are
// built in.
ImagingState& state()
{
    static ImagingState s;
    return s;
}

bool startImaging()
{
    // The reader must be able to read PNG pictures for the interface to start.
    return state().available && QImageReader::supportedImageFormats().contains("png");
}

// Replaces the first "%s" in pattern with the name in UTF-8; "Can't load image file %s." with
// a.png gives "Can't load image file a.png.".
std::string formatName(const char* pattern, const QString& name)
{
    std::string text(pattern);
    const auto at = text.find("%s");
    return text.replace(at, 2, ToUtf8(name));
}

QImage decode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The picture is kept as stored; an orientation tag in the data is not applied.
    reader.setAutoTransform(false);
    // A null QImage when the bytes are not a readable picture; both constructors turn that into
    // EGDIPlus.
    return reader.read();
}

// Opens a regular file for reading: non-blocking, so that a FIFO without a writer cannot hang
// the viewer, and checked on the open descriptor, so the file cannot be swapped in between.
int openRegularFile(const QString& fileName, qint64& size)
{
    const QByteArray local = QFile::encodeName(fileName);
    // A name that cannot be encoded for the file system comes back empty and is refused before any
    // open.
    if (local.isEmpty())
        return -1;
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The check runs on the descriptor itself, so the type tested is the type of the file actually
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = qint64(st.st_size);
    return fd;
}

// Reads until count bytes are held or the file ends, and a short file is not an error. It returns
// false only on a read error; an interrupted read is retried.
bool readUpTo(int fd, qint64 count, QByteArray& data)
{
    data.clear();
    char chunk[65536];
    while (data.size() < count) {
        // With count 100000, the first read asks for 65536 bytes and the second for 34464.
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), count - data.size());
        const ssize_t got = ::read(fd, chunk, std::size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        data.append(chunk, qsizetype(got));
    }
    return true;
}

} // namespace

bool ReadImageFile(const QString& FileName, QByteArray& Data, qint64 MaxBytes)
{
    Data.clear();
    qint64 size = 0;
    const int fd = openRegularFile(FileName, size);
    if (fd < 0)
        return false;
    // A size over the limit is refused before any byte is read.
    bool ok = size <= MaxBytes;
    if (ok) {
        // One byte more than allowed shows a file that grew past the limit meanwhile.
        ok = readUpTo(fd, MaxBytes + 1, Data) && Data.size() <= MaxBytes;
    }
    ::close(fd);
    // On any failure Data ends up empty, never partly filled.
    if (!ok)
        Data.clear();
    return ok;
}

QByteArray ReadImageFileHead(const QString& FileName, qint64 Count)
{
    QByteArray data;
    qint64 size = 0;
    const int fd = openRegularFile(FileName, size);
    if (fd < 0)
        return {};
    if (!readUpTo(fd, Count, data))
        data.clear();
    ::close(fd);
    return data;
}

void InitGDIPlus()
{
    ImagingState& s = state();
    // Only the first user checks; later Init calls keep that result, even when it is false.
    if (s.users == 0)
        s.active = startImaging();
    ++s.users;
}

void ExitGDIPlus()
{
    ImagingState& s = state();
    --s.users;
    if (s.users < 1 && s.active) {
        s.active = false;
        s.users = 0;
    }
    if (s.users < 0)
        s.users = 0;
}

bool GDIPlusActive() { return state().active; }
int GDIPlusUserCount() { return state().users; }
void SetImagingAvailable(bool available) { state().available = available; }

TGpImage::TGpImage(const QString& FileName, bool TmpFile)
{
    QByteArray data;
    if (!ReadImageFile(FileName, data))
        throw EGDIPlus(formatName("Image file %s not found.", FileName));
    m_image = decode(data);
    if (m_image.isNull()) {
        // A temporary file that does not decode is removed here, because no object will exist
        // whose destructor could remove it.
        if (TmpFile)
            QFile::remove(FileName);
        throw EGDIPlus(formatName("Can't load image file %s.", FileName));
    }
    if (TmpFile)
        m_tmpFile = FileName;
}

TGpImage::TGpImage(FromMemory, const QByteArray& Data, const QString& Name)
{
    m_image = decode(Data);
    if (m_image.isNull())
        throw EGDIPlus(formatName("Can't load image file %s.", Name));
}

TGpImage::~TGpImage()
{
    if (!m_tmpFile.isEmpty())
        QFile::remove(m_tmpFile);
}

int TGpImage::Width()
{
    // The size is read once and cached; a null image gives 0 and is looked up again on the next
    // call.
    if (m_width == 0)
        m_width = m_image.width();
    return m_width;
}

int TGpImage::Height()
{
    if (m_height == 0)
        m_height = m_image.height();
    return m_height;
}

TGpGraphics::TGpGraphics(QPainter* DC) : m_painter(DC)
{
    if (!m_painter || !m_painter->isActive())
        throw EGDIPlus("Can't Create Graphics");
}

void TGpGraphics::DrawImage(TGpImage& Image, int X, int Y, int W, int H)
{
    // save and restore keep the smoothing hint set here out of the caller's later painting.
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRect(X, Y, W, H), Image.Image());
    m_painter->restore();
}

} // namespace platform
