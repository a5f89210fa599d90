/*
 * Writes GIF files with giflib for tests and reads them back with giflib as the reference
 * decoding. Encode turns a File into GIF89a bytes held in a std::string. Decode turns bytes back
 * into frames of colour indices with their placement and control-block values. Pattern fills a
 * frame with indices that depend only on its arguments, so a test can rebuild the same input.
 */
#include "gif_test_files.h"

#include <cstring>

#include "support/giflib_oracle.h"

namespace testgif {

namespace {

// This is giflib's output callback. UserData is the std::string that Encode hands to EGifOpen, and
// each block of bytes is appended to it. Returning length reports every byte as written.
int writeToString(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(length));
    return length;
}

// An empty list gives a null map, so no colour table is written for that screen or image. Each
// 0xRRGGBB value is split into its red, green and blue bytes by shifting.
ColorMapObject* makeMap(const std::vector<std::uint32_t>& colors)
{
    if (colors.empty())
        return nullptr;
    std::vector<GifColorType> c(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        c[i] = GifColorType{GifByteType(colors[i] >> 16), GifByteType(colors[i] >> 8), GifByteType(colors[i])};
    return GifMakeMapObject(int(colors.size()), c.data());
}

} // namespace

std::string Encode(const File& file)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToString, &error);
    // If giflib cannot open the writer, the result is an empty string.
    if (!gif)
        return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeMap(file.globalColors);
    // The colour resolution is 8 and the background index is 0.
    EGifPutScreenDesc(gif, file.width, file.height, 8, 0, global);
    GifFreeMapObject(global);
    if (file.loopCount >= 0) {
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The loop sub-block is a 1 followed by the count, low byte first. For example, a
        // loopCount of 300 is written as 1, 44, 1.
        const GifByteType loop[] = {1, GifByteType(file.loopCount & 0xFF), GifByteType(file.loopCount >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, app);
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const Frame& f : file.frames) {
        // A graphic control extension is written only when the frame sets a delay, a transparent
        // index or a disposal. In that case a delay of -1 is written as 0.
        if (f.delay >= 0 || f.transparent >= 0 || f.disposal) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay < 0 ? 0 : f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        ColorMapObject* local = makeMap(f.localColors);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        GifFreeMapObject(local);
        // pixels holds the rows top to bottom, width bytes each, and each memcpy copies one row
        // into the line buffer.
        std::vector<GifPixelType> row(std::size_t(f.width));
        if (!f.interlace) {
            for (int y = 0; y < f.height; ++y) {
                std::memcpy(row.data(), &f.pixels[std::size_t(y * f.width)], row.size());
                EGifPutLine(gif, row.data(), f.width);
            }
        } else {
            // Interlaced frames are written in the GIF four-pass row order. For a height of 5 the
            // rows go out as 0, 4, 2, 1, 3.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass]) {
                    std::memcpy(row.data(), &f.pixels[std::size_t(y * f.width)], row.size());
                    EGifPutLine(gif, row.data(), f.width);
                }
        }
    }
    EGifCloseFile(gif, &error);
    return out;
}

bool Decode(const std::string& bytes, Decoded& out)
{
    // Returns false when giflib cannot read the bytes. Otherwise each saved image becomes a Frame.
    // An image without a graphic control block keeps the Frame defaults: delay -1, transparent -1
    // and disposal 0.
    const testsupport::GiflibReading reading(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!reading.ok())
        return false;
    GifFileType* gif = &reading.file();
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        Frame f;
        f.left = s.ImageDesc.Left;
        f.top = s.ImageDesc.Top;
        f.width = s.ImageDesc.Width;
        f.height = s.ImageDesc.Height;
        f.interlace = s.ImageDesc.Interlace;
        f.pixels = reading.pixels(i);
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            f.delay = gcb.DelayTime;
            f.disposal = gcb.DisposalMode;
            f.transparent = gcb.TransparentColor;
        }
        out.frames.push_back(std::move(f));
    }
    return true;
}

Frame Pattern(int left, int top, int width, int height, int colors, int seed)
{
    Frame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // The size is multiplied in std::size_t so that a large width times height is not computed in
    // int.
    f.pixels.resize(std::size_t(width) * std::size_t(height));
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 1;
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        // Runs of equal pixels with some noise, so the LZW table fills and resets.
        if (i % 7 == 0)
            state = state * 1103515245u + 12345u;
        // The state advances at pixels 0, 7, 14 and so on, so pixels come in runs of seven equal
        // indices. colors must be nonzero because it is the modulus. For seed 0 the state starts
        // at 1 and becomes 1103527590 at pixel 0; shifted right by 16 that is 16838, which gives
        // index 2 with four colours.
        f.pixels[i] = std::uint8_t((state >> 16) % std::uint32_t(colors));
    }
    return f;
}

} // namespace testgif
