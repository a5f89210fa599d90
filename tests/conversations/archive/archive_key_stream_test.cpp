#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversations/archive/archive_key_stream.h"
#include "literal_key_stream.h"

namespace conversations {
namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(char(v));
    return out;
}

struct GoldenStream {
    const char* contact;
    std::size_t length;
    std::string stream;
};

TEST(ArchiveKeyStream, GoldenStreams)
{
    const GoldenStream cases[] = {
        // "ab" -> "aab" -> "aabb" -> row 2 -> "aaabb"; mirrored: a^b, a^b, a^a, b^a, b^a.
        {"ab", 5, bytes({0x03, 0x03, 0x00, 0x03, 0x03})},
        // A name longer than the text is folded onto its own mirror: a^e, l^c, i^i.
        {"alice", 3, bytes({0x04, 0x0f, 0x00})},
        {"alice", 5, bytes({0x04, 0x0f, 0x00, 0x0f, 0x04})},
        {"Quorvale", 15, bytes({0x34, 0x3d, 0x19, 0x14, 0x0e, 0x19, 0x04, 0x00, 0x04, 0x19, 0x0e, 0x14, 0x19, 0x3d, 0x34})},
        {"Quorvale", 20, bytes({0x34, 0x34, 0x3d, 0x19, 0x14, 0x14, 0x19, 0x19, 0x1d, 0x00, 0x00, 0x1d, 0x19, 0x19,
                                0x14, 0x14, 0x19, 0x3d, 0x34, 0x34})},
        // A name whose stretching is its own mirror scrambles nothing.
        {"bob", 12, std::string(12, '\0')},
        {"x", 0, std::string()},
        // The empty name: a stream of zero bytes.
        {"", 4, std::string(4, '\0')},
    };
    for (const GoldenStream& c : cases)
        EXPECT_EQ(ArchiveKeyStream(c.contact, c.length), c.stream) << c.contact << " " << c.length;
}

TEST(ArchiveKeyStream, MatchesTheLiteralStretching)
{
    const std::vector<std::string> names = {"a", "ab", "abc", "bob", "Quorvale", "j.smith_1979", "\xE9l\xE8ve",
                                            std::string(40, 'z') + "tail"};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 90; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {127u, 128u, 255u, 1000u, 3200u, 3201u})
        lengths.push_back(n);
    for (const std::string& name : names)
        for (const std::size_t n : lengths)
            ASSERT_EQ(ArchiveKeyStream(name, n), archivetest::literalKeyStream(name, n)) << name << " " << n;
}

TEST(ArchiveKeyStream, LongTextsOfShortNames)
{
    // The names that stretch over the most rows.
    for (const std::string name : {"q", "qv", "abc"})
        EXPECT_EQ(ArchiveKeyStream(name, 20000), archivetest::literalKeyStream(name, 20000)) << name;
}

TEST(ArchiveKeyStream, ScramblingTwiceRestoresTheText)
{
    const std::string original = "<font color=\"#004080\">caf\xE9 & cr\xE8me</font>";
    std::string text = original;
    ScrambleArchiveText("Quorvale", text);
    EXPECT_NE(text, original);
    ScrambleArchiveText("Quorvale", text);
    EXPECT_EQ(text, original);
}

} // namespace
} // namespace conversations
