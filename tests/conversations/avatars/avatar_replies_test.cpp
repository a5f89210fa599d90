/*
 * Tests for the avatar reply readers: cutting a download reply out of buffered bytes, logging a
 * reply a field at a time, reading sign-in, GETAV and PUTAV replies, splitting upload lines and
 * reading offset lines. Each test runs a table of cases through one free function and checks every
 * output, printing the input when a check fails. Functions that consume a buffer in place get a
 * copy of the case's input, so that what they leave can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversations/avatars/avatar_replies.h"

namespace conversations {
namespace {

using Outcome = GetAvReply::Outcome;

// Copies a TStringArray into a vector, in index order, so that EXPECT_EQ can compare it with the
// expected lines; an empty array gives an empty vector.
std::vector<std::string> items(const core::TStringArray& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.Count(); ++i)
        out.push_back(array.Get(i));
    return out;
}

TEST(AvatarReplies, ADownloadReplyIsTheWholeTextOnceItEndsInALineEnd)
{
    struct Case {
        std::string pending;
        DownloadReplyCut cut;
        std::string reply;
        std::string left;
    };
    // The limit is 32 bytes and counts the line end. Thirty x's plus CRLF make 32 bytes and form a
    // reply. Thirty-one plus CRLF make 33 bytes, so the result is TooLong and the buffer is left
    // untouched. A lone CR keeps waiting.
    const Case cases[] = {
        {"", DownloadReplyCut::Waiting, "", ""},
        {"\r", DownloadReplyCut::Waiting, "", "\r"},
        {"AUTH 0 1", DownloadReplyCut::Waiting, "", "AUTH 0 1"},
        {"AUTH 0 1\r\n", DownloadReplyCut::Reply, "AUTH 0 1", ""},
        {"\r\n", DownloadReplyCut::Reply, "", ""},
        // Two replies in one read are one reply with a line end inside.
        {"AUTH 0 1\r\nGETAV 0 b 5:1\r\n", DownloadReplyCut::Reply, "AUTH 0 1\r\nGETAV 0 b 5:1", ""},
        {"AUTH 0 1\r\nGETAV", DownloadReplyCut::Waiting, "", "AUTH 0 1\r\nGETAV"},
        {std::string(30, 'x') + "\r\n", DownloadReplyCut::Reply, std::string(30, 'x'), ""},
        {std::string(31, 'x') + "\r\n", DownloadReplyCut::TooLong, "", std::string(31, 'x') + "\r\n"},
        {std::string(33, 'x'), DownloadReplyCut::TooLong, "", std::string(33, 'x')},
        // A reply keeps the bytes that came, UTF-8 or not.
        {"AUTH 0 \xd0\x96 1\r\n", DownloadReplyCut::Reply, "AUTH 0 \xd0\x96 1", ""},
        {"AUTH 0 J\xf6rg 1\r\n", DownloadReplyCut::Reply, "AUTH 0 J\xf6rg 1", ""},
    };
    for (const Case& c : cases) {
        std::string pending = c.pending;
        std::string reply;
        // Only a Reply empties the buffer; Waiting and TooLong leave it as it came.
        EXPECT_EQ(TakeDownloadReply(pending, reply, 32), c.cut) << c.pending;
        EXPECT_EQ(reply, c.reply) << c.pending;
        EXPECT_EQ(pending, c.left) << c.pending;
    }
}

// The logs show a reply a field at a time: a cp1252 field never changes how a UTF-8 field beside
// it reads, and no blank or colon is lost.
TEST(AvatarReplies, ALoggedReplyReadsEachFieldOnItsOwn)
{
    // A field that is valid UTF-8 is logged unchanged. Any other field is read as cp1252, so the
    // byte e9 becomes c3 a9.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"GETAV 0 bob 1500:1", "GETAV 0 bob 1500:1"},
        {"GETAV \xd0\x96 Ren\xe9 12:1", "GETAV \xd0\x96 Ren\xc3\xa9 12:1"},
        {"AUTH 0 J\xf6rg:\xe2\x82\xac", "AUTH 0 J\xc3\xb6rg:\xe2\x82\xac"},
        // A sequence cut by a blank: each half read as cp1252; bytes cp1252 leaves undefined.
        {"\xe2\x82 \xac::\x81", "\xc3\xa2\xe2\x80\x9a \xc2\xac::\xc2\x81"},
    };
    for (const auto& [bytes, logged] : cases)
        EXPECT_EQ(AvatarReplyText(bytes), logged) << bytes;
}

TEST(AvatarReplies, SignInRepliesOfDownloadsAndUploads)
{
    struct Case {
        const char* reply;
        bool download;
        bool upload;
    };
    // A sign-in counts only when the text after the second blank starts with a nonzero number; a
    // colon may follow it. A tab does not separate fields. Downloads and uploads agree on every
    // case.
    const Case cases[] = {
        {"AUTH 0 1", true, true},
        {"AUTH 0 1:ok", true, true},
        {"AUTH 0 10", true, true},
        {"AUTH 0 0", false, false},
        {"AUTH 0", false, false},
        {"AUTH 0 ", false, false},
        {"AUTH", false, false},
        // The third field is what follows the second blank, however many blanks there are.
        {"AUTH  1", true, true},
        {"AUTH 0  1", false, false},
        {"AUTH 0 x1", false, false},
        {"AUTH\t0 1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadSignedIn(c.reply), c.download) << c.reply;
        EXPECT_EQ(UploadSignedIn(c.reply), c.upload) << c.reply;
    }
}

TEST(AvatarReplies, GetAvRepliesBeginOnlyWithAStatusOfOneAndASizeInRange)
{
    struct Case {
        const char* reply;
        Outcome outcome;
        std::string status;
        std::int32_t size;
        std::string error;
    };
    // With a bound of 2000, "1500:1" begins a download of 1500 bytes and "$10" reads as 16. Sizes
    // 0, -5 and 2001 fail with no error text. Only a size that is not a number fails with an error
    // text. A status of "-1" means Current, whatever the size, and the size stays 0. The status
    // must be exactly "1": "1 " fails.
    const Case cases[] = {
        {"GETAV 0 bob 1500:1", Outcome::Begin, "1", 1500, ""},
        {"GETAV 0 bob 1000:1", Outcome::Begin, "1", 1000, ""},
        {"GETAV 0 bob 1:1", Outcome::Begin, "1", 1, ""},
        {"GETAV 0 bob $10:1", Outcome::Begin, "1", 16, ""},
        {"GETAV 0 bob 700:-1", Outcome::Current, "-1", 0, ""},
        {"GETAV:-1", Outcome::Current, "-1", 0, ""},
        {"GETAV 0 bob 700:1 ", Outcome::Failed, "1 ", 0, ""},
        {"GETAV 0 bob 700:0", Outcome::Failed, "0", 0, ""},
        {"GETAV 0 bob 700", Outcome::Failed, "", 0, ""},
        {"GETAV 0:1", Outcome::Failed, "1", 0, ""},
        {"GETAV 0 bob 0:1", Outcome::Failed, "1", 0, ""},
        {"GETAV 0 bob -5:1", Outcome::Failed, "1", 0, ""},
        {"GETAV 0 bob 2001:1", Outcome::Failed, "1", 0, ""},
        {"GETAV 0 bob 99999999999:1", Outcome::Failed, "1", 0, "'99999999999' is not a valid integer value"},
        {"GETAV 0 bob x7:1", Outcome::Failed, "1", 0, "'x7' is not a valid integer value"},
        {"GETAV 0 bob :1", Outcome::Failed, "1", 0, "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        // 2000 is the largest size accepted; the 2001 case sits just past it.
        const GetAvReply r = ParseGetAvReply(c.reply, 2000);
        EXPECT_EQ(r.outcome, c.outcome) << c.reply;
        EXPECT_EQ(r.status, c.status) << c.reply;
        EXPECT_EQ(r.size, c.size) << c.reply;
        EXPECT_EQ(r.error, c.error) << c.reply;
    }
}

TEST(AvatarReplies, AnUploadTakesTheCompleteLinesAndKeepsTheRest)
{
    struct Case {
        std::string pending;
        std::vector<std::string> lines;
        std::string left;
        // Zero means the whole buffer came in the last read.
        std::size_t kept = 0; // bytes there before the last read
    };
    // A lone CR or LF inside a line does not end it; only CRLF does. A trailing "\r" is kept for
    // the next read.
    const Case cases[] = {
        {"", {}, ""},
        {"1024", {}, "1024"},
        {"\r\n", {""}, ""},
        {"0\r\n", {"0"}, ""},
        {"0\r\n1024\r\n20", {"0", "1024"}, "20"},
        {"a\r\n\r\nb\r\n\r", {"a", "", "b"}, "\r"},
        {"a\rb\nc\r\n", {"a\rb\nc"}, ""},
        // Each line keeps its bytes; a cut sequence waits for the rest of its line.
        {"\xce\xa9\r\n\xe9\r\n\xe4\xbd", {"\xce\xa9", "\xe9"}, "\xe4\xbd"},
        // Only what the last read brought can end a line; a CR kept last is ended by its LF.
        {"1024 more", {}, "1024 more", 4},
        {"a\r\nb", {"a"}, "b", 2},
        {"a\r\nb\r\nc", {"a", "b"}, "c", 1},
        {"abc\r\n", {"abc"}, "", 3},
    };
    for (const Case& c : cases) {
        std::string pending = c.pending;
        EXPECT_EQ(items(TakeCompleteLines(pending, c.kept)), c.lines) << c.pending;
        EXPECT_EQ(pending, c.left) << c.pending;
    }
}

TEST(AvatarReplies, PutAvAcceptanceAndChunkSize)
{
    struct Case {
        const char* line;
        bool accepted;
        std::optional<std::int32_t> chunk;
    };
    // The status only has to start with "1", so "1x" is accepted. The chunk size is the third
    // field read as a 32-bit integer, and -3 is kept as it is. A value that is not a number, or
    // that overflows, gives no chunk size but still counts as accepted. An empty or missing status
    // is refused.
    const Case cases[] = {
        {"PUTAV 0 2048:1", true, 2048},
        {"PUTAV 0 2048:1x", true, 2048},
        {"PUTAV 0 -3:1", true, -3},
        {"PUTAV 0 big:1", true, std::nullopt},
        {"PUTAV 0 4294967296:1", true, std::nullopt},
        {"PUTAV 0:1", true, std::nullopt},
        {"PUTAV 0 2048:0", false, std::nullopt},
        {"PUTAV 0 2048:", false, std::nullopt},
        {"PUTAV 0 2048", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const PutAvReply r = ParsePutAvReply(c.line);
        EXPECT_EQ(r.accepted, c.accepted) << c.line;
        EXPECT_EQ(r.chunkSize, c.chunk) << c.line;
    }
}

TEST(AvatarReplies, OffsetLinesAreTrimmedNumbers)
{
    struct Case {
        const char* line;
        std::optional<std::int32_t> offset;
    };
    // Blanks and tabs around the number are trimmed. The whole line must be one 32-bit integer, so
    // 2147483648, one past the largest, gives nothing, and so does "10 20".
    const Case cases[] = {
        {"0", 0},
        {" 1024 ", 1024},
        {"\t20\t", 20},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"10 20", std::nullopt},
        {"PUTAV 0 1024:1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadOffset(c.line), c.offset) << c.line;
}

} // namespace
} // namespace conversations
