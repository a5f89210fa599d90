#include "platform/imaging.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "platform/ansi.h"

namespace platform {

namespace {

struct ImagingState {
    bool available = true;
    bool active = false;
    int users = 0;
};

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

std::string formatName(const char* pattern, const QString& name)
{
    std::string text(pattern);
    const auto at = text.find("%s");
    return text.replace(at, 2, ToAnsi(name));
}

} // namespace

void InitGDIPlus()
{
    ImagingState& s = state();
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
    if (!QFileInfo(FileName).isFile())
        throw EGDIPlus(formatName("Image file %s not found.", FileName));
    QImageReader reader(FileName);
    reader.setAutoTransform(false);
    m_image = reader.read();
    if (m_image.isNull()) {
        if (TmpFile)
            QFile::remove(FileName);
        throw EGDIPlus(formatName("Can't load image file %s.", FileName));
    }
    if (TmpFile)
        m_tmpFile = FileName;
}

TGpImage::~TGpImage()
{
    if (!m_tmpFile.isEmpty())
        QFile::remove(m_tmpFile);
}

int TGpImage::Width()
{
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
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRect(X, Y, W, H), Image.Image());
    m_painter->restore();
}

} // namespace platform
