// Side-by-side speed of the GIF library's codecs and giflib's.
//   gif_bench decode FILE...   reads each file with both, checks every frame's indices agree,
//                              prints the median times and their ratio per file, then overall.
//   gif_bench encode FILE...   re-encodes each frame with our LZW encoder and with giflib's,
//                              checks giflib reads ours back, prints sizes, times and ratios.
// A disagreement prints MISMATCH and the program exits with 1. Ratios are ours / giflib's:
// below 1 means we are faster (or smaller).

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gif/codec/gif_encoder.h"
#include "gif/core/stream.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "platform/exception.h"
#include "support/giflib_oracle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One frame as colour-table indices, row after row, width times height bytes. Only decodeOurs
// fills bits; sameIndices never compares it, and both encoders raise it to at least 2.
struct Frame {
    int width = 0;
    int height = 0;
    int bits = 8; // bits per pixel of the active colour table
    Bytes pixels;
};

// Reads the whole file through stream iterators; a path that cannot be opened yields an empty
// vector rather than an error.
Bytes readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Wall time of one call on the steady clock, so a clock adjustment during a run cannot skew it.
double timeMs(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Median run times in milliseconds of ours and giflib's, runs taken in turn (so a change in the
// machine's load falls on both alike): at least five each and at least 300 ms in all.
std::pair<double, double> medianMs(const std::function<void()>& ours, const std::function<void()>& giflib)
{
    std::vector<double> oursTimes, giflibTimes;
    double total = 0;
    // Runs in pairs until at least five each and 300 ms in total, with a cap of 1,000 pairs. For
    // example, pairs of 100 ms stop after five (500 ms), while pairs of 0.1 ms would need 3,000
    // pairs to reach 300 ms, so the cap ends them at 1,000 (about 100 ms).
    while (oursTimes.size() < 5 || (total < 300 && oursTimes.size() < 1000)) {
        oursTimes.push_back(timeMs(ours));
        giflibTimes.push_back(timeMs(giflib));
        total += oursTimes.back() + giflibTimes.back();
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(giflibTimes.begin(), giflibTimes.end());
    // Index size/2 of the sorted times: the middle one for five runs, the upper of the two middle
    // ones for an even count.
    return {oursTimes[oursTimes.size() / 2], giflibTimes[giflibTimes.size() / 2]};
}

std::vector<Frame> decodeOurs(const Bytes& bytes)
{
    gif::GIFImageCore image;
    gif::TMemoryStream stream(bytes.data(), std::int64_t(bytes.size()));
    // Header then frames, in that order and on one stream, since the frame list is read from where
    // the header read stopped.
    image.Header().LoadFromStream(stream);
    image.Frames().LoadFromStream(stream, &image);
    std::vector<Frame> frames;
    for (int i = 0; i < image.Frames().Count(); ++i) {
        gif::TGIFSubImage* sub = image.Frames().Items(i);
        // Skipping empty sub-images keeps the frame count comparable with giflib's list.
        if (sub->Empty())
            continue;
        Frame frame;
        frame.width = sub->Width();
        frame.height = sub->Height();
        // Floor of 1 so a table reporting 0 bits still gives a usable width.
        frame.bits = std::max(1, sub->ActiveColorMap().BitsPerPixel());
        frame.pixels.assign(sub->Data(), sub->Data() + sub->DataSize());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// giflib's whole-file reader; frames without pixels are left out as ours are.
std::vector<Frame> decodeGiflib(const Bytes& bytes, bool* ok)
{
    std::vector<Frame> frames;
    const testsupport::GiflibReading reading(bytes.data(), bytes.size());
    *ok = reading.ok();
    if (*ok) {
        for (int i = 0; i < reading.file().ImageCount; ++i) {
            Frame frame;
            frame.width = reading.file().SavedImages[i].ImageDesc.Width;
            frame.height = reading.file().SavedImages[i].ImageDesc.Height;
            frame.pixels = reading.pixels(i);
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

// Equal only when counts, dimensions and every index byte match, frame for frame in order.
bool sameIndices(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].pixels != b[i].pixels)
            return false;
    return true;
}

// One frame as a whole file with a grey global table of 2^bits entries, written by our encoder.
Bytes encodeOurs(const Frame& frame)
{
    gif::TMemoryStream stream;
    // GIF's LZW minimum code size cannot be below 2, so a 1-bit frame is written with a 4-entry
    // table; its packed screen byte is then 0x80 | 1 = 0x81.
    const int bits = std::max(2, frame.bits);
    // Logical screen descriptor: signature, little-endian width and height (300 gives 0x2C, 0x01),
    // the packed byte marking a global table of 2^bits entries, then background index and aspect
    // ratio 0.
    const std::uint8_t screen[13] = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(frame.width), std::uint8_t(frame.width >> 8),
                                     std::uint8_t(frame.height), std::uint8_t(frame.height >> 8),
                                     std::uint8_t(0x80 | (bits - 1)), 0, 0};
    stream.Write(screen, 13);
    for (int i = 0; i < (1 << bits); ++i) {
        const std::uint8_t grey[3] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        stream.Write(grey, 3);
    }
    // Image descriptor: separator 0x2C, position 0,0, the frame's size, and a packed byte of 0,
    // meaning no local table and no interlace.
    const std::uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0, std::uint8_t(frame.width), std::uint8_t(frame.width >> 8),
                                         std::uint8_t(frame.height), std::uint8_t(frame.height >> 8), 0};
    stream.Write(descriptor, 10);
    gif::TLZWEncoder encoder(nullptr);
    encoder.Compress(stream, bits, 1 << bits, frame.pixels.data(), false, frame.height, frame.width);
    // 0x3B is the GIF trailer that ends the file after the image data.
    const std::uint8_t trailer = 0x3B;
    stream.Write(&trailer, 1);
    return stream.Bytes();
}

// giflib's output callback: appends to the vector handed to EGifOpen as user data and reports
// every byte as written.
int writeBytes(GifFileType* file, const GifByteType* buffer, int count)
{
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

// The same file written by giflib.
Bytes encodeGiflib(const Frame& frame)
{
    Bytes out;
    int error = 0;
    // out receives the bytes through writeBytes, so it must outlive EGifCloseFile, which writes
    // the last of them.
    GifFileType* file = EGifOpen(&out, &writeBytes, &error);
    if (!file)
        return {};
    const int bits = std::max(2, frame.bits);
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i)
        map->Colors[i] = GifColorType{GifByteType(i), GifByteType(i), GifByteType(i)};
    // Requests a GIF89a header, like the one encodeOurs writes, so the two sizes compare like for
    // like.
    EGifSetGifVersion(file, true);
    bool ok = EGifPutScreenDesc(file, frame.width, frame.height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, frame.width, frame.height, false, nullptr) == GIF_OK;
    // One EGifPutLine per row, with row y starting at y * width; the loop stops at the first
    // failure. The const_cast is there because giflib takes a non-const pointer.
    for (int y = 0; ok && y < frame.height; ++y)
        ok = EGifPutLine(file, const_cast<GifPixelType*>(frame.pixels.data() + std::size_t(y) * std::size_t(frame.width)),
                         frame.width) == GIF_OK;
    // Closing runs even after a failure; the map is freed only after the file is closed.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    // Any failure gives an empty result, which encodeFiles reports as a mismatch.
    return ok ? out : Bytes{};
}

const char* baseName(const char* path)
{
    // Only '/' separates; with no slash the whole path is returned.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int decodeFiles(int count, char** paths)
{
    double oursTotal = 0, giflibTotal = 0;
    std::printf("%-28s %8s %7s %11s %11s %7s\n", "file", "KiB", "frames", "ours ms", "giflib ms", "ratio");
    for (int i = 0; i < count; ++i) {
        const Bytes bytes = readFile(paths[i]);
        bool ok = false;
        std::vector<Frame> ours;
        try {
            // If our reader throws, ours stays empty; the check below then stops the program
            // unless giflib also finds no frames.
            ours = decodeOurs(bytes);
        } catch (const platform::Exception& e) {
            std::printf("%s: our reader raised: %s\n", paths[i], e.what());
        }
        // Both sides are checked before any timing, so a mismatch ends the run without timing that
        // file.
        const std::vector<Frame> theirs = decodeGiflib(bytes, &ok);
        if (!ok || !sameIndices(ours, theirs)) {
            std::printf("MISMATCH %s (giflib %s, %zu frames against %zu)\n", paths[i], ok ? "read it" : "failed",
                        ours.size(), theirs.size());
            return 1;
        }
        // The timed bodies discard their results; ok is reused here, but its value is not read
        // again.
        const auto [oursMs, giflibMs] = medianMs([&] { decodeOurs(bytes); }, [&] { decodeGiflib(bytes, &ok); });
        oursTotal += oursMs;
        giflibTotal += giflibMs;
        std::printf("%-28s %8.1f %7zu %11.3f %11.3f %7.2f\n", baseName(paths[i]), double(bytes.size()) / 1024,
                    ours.size(), oursMs, giflibMs, oursMs / giflibMs);
    }
    // The overall ratio is the sum of our medians over the sum of giflib's; its inverse gives how
    // many times faster ours is.
    std::printf("overall decode: ours %.3f ms, giflib %.3f ms, ratio %.2f (giflib / ours = %.2fx)\n", oursTotal,
                giflibTotal, oursTotal / giflibTotal, giflibTotal / oursTotal);
    return 0;
}

int encodeFiles(int count, char** paths)
{
    double oursTotal = 0, giflibTotal = 0;
    std::size_t oursBytes = 0, giflibBytes = 0;
    std::printf("%-28s %7s %10s %10s %6s %10s %10s %6s\n", "file", "frames", "ours B", "giflib B", "size", "ours ms",
                "giflib ms", "time");
    for (int i = 0; i < count; ++i) {
        std::vector<Frame> frames;
        try {
            // Unlike decodeFiles, an exception ends the run here, since there would be no frames
            // to encode.
            frames = decodeOurs(readFile(paths[i]));
        } catch (const platform::Exception& e) {
            std::printf("%s: our reader raised: %s\n", paths[i], e.what());
            return 1;
        }
        std::size_t fileOurs = 0, fileGiflib = 0;
        for (const Frame& frame : frames) {
            const Bytes ours = encodeOurs(frame);
            const Bytes theirs = encodeGiflib(frame);
            bool ok = false;
            // Round trip: giflib must read our file back as exactly one frame with identical
            // indices, and giflib's own encoding must not be empty.
            const std::vector<Frame> back = decodeGiflib(ours, &ok);
            if (!ok || back.size() != 1 || back[0].pixels != frame.pixels || theirs.empty()) {
                std::printf("MISMATCH %s: giflib does not read our encoding back\n", paths[i]);
                return 1;
            }
            // Sizes come from these checked encodings; the timed runs below encode again and
            // discard their output.
            fileOurs += ours.size();
            fileGiflib += theirs.size();
        }
        // Each timed run encodes every frame of the file, so the medians are per whole file.
        const auto [oursMs, giflibMs] = medianMs(
            [&] {
                for (const Frame& frame : frames)
                    encodeOurs(frame);
            },
            [&] {
                for (const Frame& frame : frames)
                    encodeGiflib(frame);
            });
        oursTotal += oursMs;
        giflibTotal += giflibMs;
        oursBytes += fileOurs;
        giflibBytes += fileGiflib;
        std::printf("%-28s %7zu %10zu %10zu %6.3f %10.3f %10.3f %6.2f\n", baseName(paths[i]), frames.size(), fileOurs,
                    fileGiflib, double(fileOurs) / double(fileGiflib), oursMs, giflibMs, oursMs / giflibMs);
    }
    // The size ratio is taken from byte totals across all files, and the time ratio from the
    // summed medians.
    std::printf("overall encode: ours %zu B %.3f ms, giflib %zu B %.3f ms, size ratio %.4f, time ratio %.2f\n",
                oursBytes, oursTotal, giflibBytes, giflibTotal, double(oursBytes) / double(giflibBytes),
                oursTotal / giflibTotal);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Needs a mode and at least one file; a usage error returns 2, kept apart from the 1 of a
    // mismatch.
    if (argc < 3 || (std::strcmp(argv[1], "decode") != 0 && std::strcmp(argv[1], "encode") != 0)) {
        std::fprintf(stderr, "usage: %s decode|encode FILE...\n", argv[0]);
        return 2;
    }
    // argv + 2 hands on only the file paths, with count reduced to match.
    return std::strcmp(argv[1], "decode") == 0 ? decodeFiles(argc - 2, argv + 2) : encodeFiles(argc - 2, argv + 2);
}
