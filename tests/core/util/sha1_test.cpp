#include <gtest/gtest.h>

#include <random>
#include <string>

#include <QProcess>
#include <QStandardPaths>

#include "support/needs.h"
#include "core/util/sha1.h"

using core::Sha1HexDigest;
using core::Sha1Words;

namespace {

// The usual 40-digit form cut into its five words, each without leading zeros.
std::string unpadded(const std::string& padded)
{
    std::string text;
    for (std::size_t w = 0; w < 5; ++w) {
        std::string word = padded.substr(8 * w, 8);
        const auto first = word.find_first_not_of('0');
        text += first == std::string::npos ? "0" : word.substr(first);
    }
    return text;
}

// sha1sum's 40-digit digest of bytes, or empty when sha1sum is not installed.
std::string sha1sumOf(const std::string& bytes)
{
    if (QStandardPaths::findExecutable("sha1sum").isEmpty())
        return {};
    QProcess p;
    p.start("sha1sum", {});
    if (!p.waitForStarted(10000))
        return {};
    p.write(bytes.data(), static_cast<qint64>(bytes.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().left(40).toStdString();
}

} // namespace

TEST(Sha1, Fips180Vectors)
{
    // Every word of these digests starts with a non-zero digit: 40 characters.
    EXPECT_EQ(Sha1HexDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1HexDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1HexDigest(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    const auto words = Sha1Words("abc");
    EXPECT_EQ(words[0], 0xA9993E36u);
    EXPECT_EQ(words[4], 0x9CD0D89Du);
}

TEST(Sha1, WordsWithLeadingZerosAreShortened)
{
    // SHA-1("i") = 042dc4512fa3d391c5170cf3aa61e6a638f84342: H0 loses its leading zero.
    EXPECT_EQ(Sha1HexDigest("i"), "42dc4512fa3d391c5170cf3aa61e6a638f84342");
    EXPECT_EQ(Sha1HexDigest("i").size(), 39u);
    // SHA-1("") = da39a3ee 5e6b4b0d 3255bfef 95601890 afd80709: H1 keeps all eight digits.
    EXPECT_EQ(Sha1HexDigest(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, MatchesSha1sumOnPaddingBoundariesAndRandomInputs)
{
    std::mt19937 gen(1234);
    std::vector<std::string> inputs;
    for (std::size_t size : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string s(size, '\0');
        for (auto& c : s)
            c = static_cast<char>(gen() & 0xFF);
        inputs.push_back(s);
    }
    // Enough short inputs that some digest words start with a zero digit (checked below).
    bool sawShort = false;
    for (int i = 0; i < 200; ++i) {
        std::string s = "pw" + std::to_string(i);
        inputs.push_back(s);
    }
    for (const auto& input : inputs) {
        const std::string padded = sha1sumOf(input);
        QUORVALE_NEEDS(!padded.empty(), "sha1sum");
        const std::string ours = Sha1HexDigest(input);
        EXPECT_EQ(ours, unpadded(padded)) << input.size();
        EXPECT_GE(ours.size(), 5u);
        sawShort = sawShort || ours.size() < 40;
    }
    EXPECT_TRUE(sawShort);
}
