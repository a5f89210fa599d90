#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QFile>

#include <jpeglib.h>

// libjpeg reports a fatal error through error_exit, which by default ends the process. Here it
// jumps back (longjmp) to the function that started the work, which cleans up and returns a
// failure; the C++ exception is raised only after libjpeg's state has been destroyed. The
// functions that call setjmp hold no object with a destructor, and everything they change after
// setjmp lives in a context struct reached through a pointer, so nothing is skipped or left
// indeterminate by the jump.

namespace platform {

namespace {

// A progressive file can hold any number of scans, each a full pass over the coefficients; a
// crafted file uses that to spin the decoder. Real encoders write a dozen or so.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) are corrupt data that libjpeg would paper over: a truncated file, bytes
// between markers, a bad Huffman code. Such a picture is refused like one with an error.
// Trace messages (level >= 0) are ignored.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        errorExit(cinfo);
}

void outputMessage(j_common_ptr) {}

void progressMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "Too many scans in the JPEG data (more than %d)", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

void installErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
}

struct DecodeContext {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    QImage* image = nullptr;
    jpeg_decompress_struct cinfo{};
    jpeg_progress_mgr progress{};
    ErrorManager err{};
    bool created = false;
};

void fail(ErrorManager& err, const char* message)
{
    std::snprintf(err.message, sizeof err.message, "%s", message);
}

// Returns false with ctx->err.message set on any failure.
bool decodeInto(DecodeContext* ctx)
{
    installErrorManager(ctx->err);
    ctx->cinfo.err = &ctx->err.pub;
    if (setjmp(ctx->err.jump))
        return false;

    jpeg_create_decompress(&ctx->cinfo);
    ctx->created = true;
    ctx->progress.progress_monitor = progressMonitor;
    ctx->cinfo.progress = &ctx->progress;
    jpeg_mem_src(&ctx->cinfo, ctx->data, ctx->size);
    jpeg_read_header(&ctx->cinfo, TRUE);

    if (ctx->cinfo.jpeg_color_space == JCS_CMYK || ctx->cinfo.jpeg_color_space == JCS_YCCK) {
        fail(ctx->err, "Unsupported JPEG colour space (CMYK)");
        return false;
    }
    if (ctx->cinfo.num_components != 1 && ctx->cinfo.num_components != 3) {
        fail(ctx->err, "Unsupported JPEG colour space");
        return false;
    }
    const qint64 pixels = qint64(ctx->cinfo.image_width) * qint64(ctx->cinfo.image_height);
    if (pixels > kJpegMaxPixels) {
        fail(ctx->err, "JPEG picture too large");
        return false;
    }
    ctx->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&ctx->cinfo);
    if (ctx->cinfo.output_components != 3) {
        fail(ctx->err, "Unsupported JPEG colour space");
        return false;
    }

    *ctx->image = QImage(int(ctx->cinfo.output_width), int(ctx->cinfo.output_height), QImage::Format_RGB888);
    if (ctx->image->isNull()) {
        fail(ctx->err, "Out of memory for the JPEG picture");
        return false;
    }
    while (ctx->cinfo.output_scanline < ctx->cinfo.output_height) {
        JSAMPROW row = ctx->image->scanLine(int(ctx->cinfo.output_scanline));
        jpeg_read_scanlines(&ctx->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&ctx->cinfo);
    return true;
}

struct EncodeContext {
    const QImage* image = nullptr; // Format_RGB888
    int quality = 90;
    unsigned char* buffer = nullptr; // malloc'ed by libjpeg's memory destination
    unsigned long size = 0;
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
};

bool encodeInto(EncodeContext* ctx)
{
    installErrorManager(ctx->err);
    ctx->cinfo.err = &ctx->err.pub;
    if (setjmp(ctx->err.jump))
        return false;

    jpeg_create_compress(&ctx->cinfo);
    ctx->created = true;
    jpeg_mem_dest(&ctx->cinfo, &ctx->buffer, &ctx->size);
    ctx->cinfo.image_width = JDIMENSION(ctx->image->width());
    ctx->cinfo.image_height = JDIMENSION(ctx->image->height());
    ctx->cinfo.input_components = 3;
    ctx->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&ctx->cinfo);
    jpeg_set_quality(&ctx->cinfo, ctx->quality, TRUE);
    jpeg_start_compress(&ctx->cinfo, TRUE);
    while (ctx->cinfo.next_scanline < ctx->cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(ctx->image->constScanLine(int(ctx->cinfo.next_scanline)));
        jpeg_write_scanlines(&ctx->cinfo, &row, 1);
    }
    jpeg_finish_compress(&ctx->cinfo);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    if (data.isEmpty())
        throw JpegError("JPEG error: empty input");
    QImage image;
    std::string message;
    {
        auto ctx = std::make_unique<DecodeContext>();
        ctx->data = reinterpret_cast<const unsigned char*>(data.constData());
        ctx->size = static_cast<unsigned long>(data.size());
        ctx->image = &image;
        const bool ok = decodeInto(ctx.get());
        if (ctx->created)
            jpeg_destroy_decompress(&ctx->cinfo);
        if (!ok)
            message = ctx->err.message;
    }
    if (!message.empty() || image.isNull())
        throw JpegError("JPEG error: " + (message.empty() ? std::string("no picture") : message));
    return image;
}

QImage LoadJpegFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JpegError("Cannot open file \"" + path.toStdString() + "\"");
    // A JPEG of the largest picture accepted is far below this; a bigger file is not read.
    constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;
    if (file.size() > kMaxFileSize)
        throw JpegError("JPEG error: file too large");
    return DecodeJpeg(file.readAll());
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        throw JpegError("JPEG error: empty picture");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    std::string message;
    {
        auto ctx = std::make_unique<EncodeContext>();
        ctx->image = &rgb;
        ctx->quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
        const bool ok = encodeInto(ctx.get());
        if (ctx->created)
            jpeg_destroy_compress(&ctx->cinfo);
        if (ok)
            out = QByteArray(reinterpret_cast<const char*>(ctx->buffer), qsizetype(ctx->size));
        else
            message = ctx->err.message;
        std::free(ctx->buffer);
    }
    if (!message.empty())
        throw JpegError("JPEG error: " + message);
    return out;
}

} // namespace platform
