/*
 * Checks the JPEG codec against fixture files and, when it is installed, against the djpeg
 * command-line decoder. Decode tests compare every pixel of DecodeJpeg's RGB888 output with
 * djpeg's PPM or PGM output. Encode tests round-trip a generated gradient and bound the error.
 * Failure tests feed damaged or oversized byte streams, made by patching the SOF0, SOS or DHT
 * segment of a good fixture, and then decode a good file to show that a thrown JpegError leaves
 * the decoder usable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/needs.h"
#include "platform/jpeg.h"
#include "support/temp_program_folder.h"

using platform::DecodeJpeg;
using platform::EncodeJpeg;
using platform::JpegError;
using testsupport::testData;

namespace {

// Returns an empty array when the file cannot be opened, so fixture tests assert non-empty bytes
// to tell a missing fixture from a decode failure.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray fixture(const char* name)
{
    return readFile(testData(QStringLiteral("platform/") + QLatin1String(name)));
}

bool haveDjpeg()
{
    // Tests that need djpeg are skipped through the needs macro when this finds no djpeg on the
    // search path.
    return !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
}

// Runs djpeg -ppm on the bytes and returns its picture as RGB888 (a grey PGM is widened).
QImage djpeg(const QByteArray& jpeg)
{
    QProcess p;
    // The JPEG goes in on standard input and the PNM comes back on standard output, so no
    // temporary files are needed.
    p.start(QStringLiteral("djpeg"), {QStringLiteral("-ppm")});
    if (!p.waitForStarted())
        return {};
    p.write(jpeg);
    // Closing the write channel ends djpeg's input; without it the wait below could run out its
    // 30-second limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    // Header: magic, width, height, maxval, each separated by white space, then one blank.
    int pos = 0;
    // Skips leading white space and then takes the next run of non-space bytes, advancing the
    // shared pos.
    auto token = [&]() {
        while (pos < out.size() && std::isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
        const int start = pos;
        while (pos < out.size() && !std::isspace(static_cast<unsigned char>(out[pos])))
            ++pos;
        return out.mid(start, pos - start);
    };
    const QByteArray magic = token();
    const int w = token().toInt();
    const int h = token().toInt();
    const int maxval = token().toInt();
    // A single white-space byte follows maxval, so after "P6\n37 23\n255\n" pos stops on the final
    // newline and this step moves it onto the first sample.
    ++pos;
    const int channels = magic == "P6" ? 3 : (magic == "P5" ? 1 : 0);
    // Only 8-bit samples are accepted, and the size must match exactly: a 37x23 colour picture
    // needs 37*23*3 = 2553 sample bytes.
    if (channels == 0 || maxval != 255 || out.size() - pos != qsizetype(w) * h * channels)
        return {};
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = uchar(out[pos + (y * w + x) * channels + (channels == 3 ? c : 0)]);
    }
    return img;
}

// Largest difference of any channel of any pixel; -1 when the sizes differ.
int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    // Converting both images to RGB888 lets pictures of different formats be compared byte by
    // byte; the loop stops at width*3, so scanline padding is never compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < x.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(x.constScanLine(r)[i]) - int(y.constScanLine(r)[i])));
    return worst;
}

// Position of the first byte after the two-byte marker (0xFF, code); -1 when absent.
int markerOffset(const QByteArray& jpeg, unsigned char code)
{
    // The bound i + 1 < size keeps both bytes of the pair in range; for 0xC0 the returned offset
    // is that of the segment's two-byte length field.
    for (int i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == code)
            return i + 2;
    return -1;
}

// The file with the frame header's height and width replaced.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const int sof = markerOffset(jpeg, 0xC0);
    if (sof < 0)
        return {};
    // Length (2), precision (1), height (2), width (2).
    jpeg[sof + 3] = char(height >> 8);
    jpeg[sof + 4] = char(height & 0xFF);
    // Each dimension is stored big-endian: width 8193 = 0x2001 becomes the bytes 0x20 then 0x01.
    jpeg[sof + 5] = char(width >> 8);
    jpeg[sof + 6] = char(width & 0xFF);
    return jpeg;
}

QImage testPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

} // namespace

class JpegDecodeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(JpegDecodeTest, PixelsEqualDjpeg)
{
    QUORVALE_NEEDS(haveDjpeg(), "djpeg");
    const QByteArray bytes = fixture(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    const QImage ours = DecodeJpeg(bytes);
    EXPECT_EQ(ours.format(), QImage::Format_RGB888);
    // Every fixture is 37x23, and neither dimension is a multiple of 8.
    EXPECT_EQ(ours.size(), QSize(37, 23));
    const QImage theirs = djpeg(bytes);
    ASSERT_FALSE(theirs.isNull());
    // Zero means the decode is bit-exact with djpeg.
    EXPECT_EQ(maxDifference(ours, theirs), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegDecodeTest, ::testing::Values("colour.jpg", "progressive.jpg", "grey.jpg"),
    [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

TEST(Jpeg, LoadJpegFileReadsTheFile)
{
    const QImage img = platform::LoadJpegFile(testData(QStringLiteral("platform/colour.jpg")));
    EXPECT_EQ(img.size(), QSize(37, 23));
    // A missing file raises JpegError rather than returning a null image.
    EXPECT_THROW(platform::LoadJpegFile(testData(QStringLiteral("platform/no such file.jpg"))), JpegError);
}

TEST(Jpeg, EncodeRoundTripsAndDjpegAgrees)
{
    const QImage source = testPicture(64, 48);
    const QByteArray jpeg = EncodeJpeg(source, 95);
    // At least four bytes are required so that the first two can be checked as the SOI marker 0xFF
    // 0xD8.
    ASSERT_GE(jpeg.size(), 4);
    EXPECT_EQ(uchar(jpeg[0]), 0xFF);
    EXPECT_EQ(uchar(jpeg[1]), 0xD8);
    const QImage back = DecodeJpeg(jpeg);
    EXPECT_EQ(back.size(), source.size());
    const int diff = maxDifference(back, source);
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 12); // a smooth picture at quality 95
    if (haveDjpeg()) {
        // Besides staying close to the source, our decode of the encoded bytes must equal djpeg's
        // exactly.
        EXPECT_EQ(maxDifference(djpeg(jpeg), back), 0);
    }
}

TEST(Jpeg, QualityChangesTheSize)
{
    const QImage source = testPicture(64, 48);
    const QByteArray low = EncodeJpeg(source, 10);
    const QByteArray high = EncodeJpeg(source, 100);
    EXPECT_LT(low.size(), high.size());
    // Out-of-range qualities are held to 1..100.
    EXPECT_EQ(EncodeJpeg(source, 500), high);
    EXPECT_NO_THROW(DecodeJpeg(EncodeJpeg(source, -3)));
}

TEST(Jpeg, EncodeTakesAnyFormat)
{
    QImage argb(5, 3, QImage::Format_ARGB32);
    // qRgb gives alpha 255, so the fill is opaque and converting to RGB888 loses nothing.
    argb.fill(qRgb(10, 200, 30));
    const QImage back = DecodeJpeg(EncodeJpeg(argb, 90));
    EXPECT_EQ(back.size(), QSize(5, 3));
    EXPECT_LE(maxDifference(back, argb.convertToFormat(QImage::Format_RGB888)), 6);
    EXPECT_THROW(EncodeJpeg(QImage(), 90), JpegError);
}

struct BadJpeg {
    const char* name;
    // A generator rather than stored bytes, so fixtures are read only when the test runs.
    std::function<QByteArray()> bytes;
};

class JpegFailureTest : public ::testing::TestWithParam<BadJpeg> {};

TEST_P(JpegFailureTest, RaisesJpegError)
{
    const QByteArray bytes = GetParam().bytes();
    EXPECT_THROW(DecodeJpeg(bytes), JpegError);
    // The decoder is usable afterwards.
    EXPECT_EQ(DecodeJpeg(fixture("colour.jpg")).size(), QSize(37, 23));
}

INSTANTIATE_TEST_SUITE_P(Inputs, JpegFailureTest,
    ::testing::Values(
        BadJpeg{"Empty", [] { return QByteArray(); }},
        BadJpeg{"NotAJpeg", [] { return QByteArray("GIF89a\x01\x00\x01\x00garbage", 17); }},
        BadJpeg{"OnlySoi", [] { return QByteArray("\xFF\xD8", 2); }},
        BadJpeg{"TruncatedHeader", [] { return fixture("colour.jpg").left(100); }},
        BadJpeg{"TruncatedScan",
                [] {
                    const QByteArray f = fixture("colour.jpg");
                    return f.left(f.size() - 200);
                }},
        BadJpeg{"CorruptScan",
                [] {
                    // A restart marker where none belongs, inside the entropy-coded data.
                    QByteArray f = fixture("colour.jpg");
                    const int sos = markerOffset(f, 0xDA);
                    f[sos + 40] = char(0xFF);
                    f[sos + 41] = char(0xD3);
                    return f;
                }},
        BadJpeg{"CorruptTables",
                [] {
                    QByteArray f = fixture("colour.jpg");
                    const int dht = markerOffset(f, 0xC4);
                    // The offset is that of the DHT length field; +2 is the class/id byte, so i =
                    // 3..18 overwrites the sixteen code-count bytes and i = 19 overwrites the
                    // first symbol, making the counts claim far more symbols than the segment
                    // holds.
                    for (int i = 3; i < 20; ++i)
                        f[dht + i] = char(0xFF - i);
                    return f;
                }},
        BadJpeg{"Cmyk", [] { return fixture("cmyk.jpg"); }},
        BadJpeg{"Oversized65535", [] { return withFrameSize(fixture("colour.jpg"), 65535, 65535); }},
        BadJpeg{"OverPixelLimit", [] { return withFrameSize(fixture("colour.jpg"), 8193, 8192); }},
        BadJpeg{"ZeroWidth", [] { return withFrameSize(fixture("colour.jpg"), 0, 23); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg, CmykIsRefusedWithItsReason)
{
    try {
        DecodeJpeg(fixture("cmyk.jpg"));
        FAIL() << "no exception";
    } catch (const JpegError& e) {
        // The message must name the colour space it refuses.
        EXPECT_NE(std::string(e.what()).find("CMYK"), std::string::npos) << e.what();
    }
}

TEST(Jpeg, PixelLimitIsInclusive)
{
    // Exactly at the limit the header is accepted; the scan data is then far too short, which
    // is a different error, raised after the size check passed.
    try {
        DecodeJpeg(withFrameSize(fixture("colour.jpg"), 8192, 8192));
        FAIL() << "no exception";
    } catch (const JpegError& e) {
        // Any error here must not be the size error, which shows that 8192*8192 = 67,108,864
        // pixels passed the size check.
        EXPECT_EQ(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    try {
        DecodeJpeg(withFrameSize(fixture("colour.jpg"), 8192, 8193));
        FAIL() << "no exception";
    } catch (const JpegError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}
