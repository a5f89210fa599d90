/*
 * Checks the MD5 code: Md5OfString and the incremental Md5Context (update calls, then finish)
 * against fixed digests and against the md5sum tool, Md5ToHex's text form, and Md5OfFile.
 * Md5OfFile is tried across its read block size, on missing, empty, unreadable and empty paths,
 * and, when asked, on a file above 4 GiB. Random input comes from a seeded generator so every run
 * hashes the same bytes. Tests that compare with md5sum hand the tool's absence, with its name, to
 * the needs check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/needs.h"
#include "core/util/md5.h"

using core::Md5Context;
using core::Md5OfFile;
using core::Md5OfString;
using core::Md5ToHex;

namespace {

// md5sum's hexadecimal digest of a file (or, with no path, of input), or empty when md5sum is
// not installed.
std::string md5sumOf(const QString& path, const QByteArray& input = {})
{
    // An empty result means no usable tool: a missing executable, a start timeout, a non-zero exit
    // or a finish timeout all give {}.
    if (QStandardPaths::findExecutable("md5sum").isEmpty())
        return {};
    QProcess p;
    // With no path md5sum reads standard input, so the bytes are written and the channel closed to
    // end the stream; with a path, input is empty and nothing is sent.
    p.start("md5sum", path.isEmpty() ? QStringList() : QStringList{path});
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // The output starts with the 32 hex digits, followed by the file name or '-'; left(32) keeps
    // just the digest.
    return p.readAllStandardOutput().left(32).toStdString();
}

QByteArray randomBytes(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes every run, so failures repeat; each byte is the low 8 bits
    // of one generator output.
    std::mt19937 gen(seed);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen() & 0xFF);
    return bytes;
}

} // namespace

// Seven fixed strings with their expected digests, from empty to 80 characters, covering both
// one-block and two-block messages.
TEST(Md5, Rfc1321Suite)
{
    const struct {
        const char* text;
        const char* hex;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite)
        EXPECT_EQ(Md5ToHex(Md5OfString(c.text)), c.hex) << '"' << c.text << '"';
}

TEST(Md5, IncrementalUpdatesMatchOneShot)
{
    const QByteArray bytes = randomBytes(1000, 7);
    const std::string whole = Md5ToHex(Md5OfString(std::string_view(bytes.constData(), 1000)));
    // Pieces of every size that crosses the 64-byte buffer unevenly.
    for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u}) {
        // One fresh context per piece size; the last piece is cut to what is left, e.g. piece 64
        // gives fifteen full pieces and a final 40 bytes.
        Md5Context context;
        for (std::size_t off = 0; off < 1000; off += piece)
            context.update(bytes.constData() + off, std::min(piece, 1000 - off));
        EXPECT_EQ(Md5ToHex(context.finish()), whole) << piece;
    }
}

// The padding ends a block at 56 bytes mod 64 (where the length goes) or needs a block of its
// own: the lengths on both sides of each boundary, one by one and in uneven pieces.
TEST(Md5, MatchesMd5sumAroundThePaddingBoundaries)
{
    // 55/56 and 119/120 sit where the 8-byte length still fits in the block or forces another one;
    // 63/64/65 cross a block edge, and 184 is 2×64+56.
    for (std::size_t size : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 121u, 184u}) {
        const QByteArray bytes = randomBytes(size, static_cast<unsigned>(size) + 100);
        const std::string oracle = md5sumOf({}, bytes);
        QUORVALE_NEEDS(!oracle.empty(), "md5sum");
        EXPECT_EQ(Md5ToHex(Md5OfString(std::string_view(bytes.constData(), size))), oracle) << size;
        Md5Context context;
        // Pieces of 7 never line up with 64, so blocks are filled across several update calls.
        for (std::size_t off = 0; off < size; off += 7)
            context.update(bytes.constData() + off, std::min<std::size_t>(7, size - off));
        EXPECT_EQ(Md5ToHex(context.finish()), oracle) << size << " in pieces";
    }
}

TEST(Md5, ToHexIsLowerCaseHighNibbleFirst)
{
    // The digest starts zeroed and only bytes 0, 1 and 15 are set, so the 13 middle bytes print as
    // 26 zeros.
    core::TMd5Digest digest{};
    digest[0] = 0xAB;
    digest[1] = 0x0C;
    digest[15] = 0xF0;
    // 0x0C prints as "0c": each byte gives two lower-case digits, high nibble first.
    EXPECT_EQ(Md5ToHex(digest), "ab0c" + std::string(26, '0') + "f0");
}

TEST(Md5OfFile, MatchesMd5sumAcrossTheReadBlock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 64 KiB is taken as the file read block; sizes just below, at and above it, and three blocks
    // plus 17, test the hand-over between reads.
    const std::size_t block = 64 * 1024;
    for (std::size_t size : {std::size_t(1), std::size_t(55), std::size_t(64), block - 1, block,
                             block + 1, 3 * block + 17}) {
        const QString path = dir.filePath(QString("f%1.bin").arg(size));
        const QByteArray bytes = randomBytes(size, static_cast<unsigned>(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), static_cast<qint64>(size));
        f.close();

        // Each file is checked twice: against the in-memory digest of the same bytes, and against
        // md5sum.
        const std::string ours = Md5ToHex(Md5OfFile(path));
        EXPECT_EQ(ours, Md5ToHex(Md5OfString(std::string_view(bytes.constData(), size)))) << size;
        const std::string oracle = md5sumOf(path);
        QUORVALE_NEEDS(!oracle.empty(), "md5sum");
        EXPECT_EQ(ours, oracle) << size;
    }
}

TEST(Md5OfFile, MissingEmptyAndUnreadableGiveTheEmptyDigest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The digest of no bytes, which every failing path must give instead of an error.
    const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
    EXPECT_EQ(Md5ToHex(Md5OfFile(dir.filePath("missing.bin"))), empty);
    QFile f(dir.filePath("empty.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(Md5ToHex(Md5OfFile(dir.filePath("empty.bin"))), empty);
    // A folder opens but cannot be read.
    EXPECT_EQ(Md5ToHex(Md5OfFile(dir.path())), empty);
    // An empty path gives the same digest as a missing file.
    EXPECT_EQ(Md5ToHex(Md5OfFile(QString())), empty);
}

// Streams a sparse file just over 4 GiB (slow: set QUORVALE_SLOW_TESTS=1 to run it).
TEST(Md5OfFile, FileAboveFourGibibytesMatchesMd5sum)
{
    // Skipped unless the slow-tests variable is set, since hashing over 4 GiB takes long.
    if (qEnvironmentVariableIsEmpty("QUORVALE_SLOW_TESTS"))
        GTEST_SKIP() << "set QUORVALE_SLOW_TESTS=1";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("big.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2^32 + 1000 bytes, past what a 32-bit size can hold; seeking before the write leaves a
    // sparse file of zeros with five bytes at the end.
    const qint64 size = (qint64(1) << 32) + 1000;
    ASSERT_TRUE(f.seek(size - 5));
    ASSERT_EQ(f.write("tail!", 5), 5);
    f.close();
    const std::string oracle = md5sumOf(path);
    QUORVALE_NEEDS(!oracle.empty(), "md5sum");
    EXPECT_EQ(Md5ToHex(Md5OfFile(path)), oracle);
}
