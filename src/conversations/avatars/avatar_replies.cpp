/*
 * Reads avatar server replies directly on their bytes with string searches and the platform's
 * integer conversion, and turns conversion errors into an empty optional or a Failed outcome. On a
 * download, TakeDownloadReply cuts a whole reply from the caller's pending text, and
 * DownloadSignedIn and ParseGetAvReply read it. On an upload, TakeCompleteLines splits the pending
 * bytes into lines, which UploadSignedIn, ParsePutAvReply and UploadOffset read. The only state is
 * the pending buffers the callers own and pass in.
 */
#include "conversations/avatars/avatar_replies.h"

#include <vector>

#include "platform/convert.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace conversations {
namespace {

// The conversion's exception becomes nullopt, for callers that only need to know whether a field
// is a number.
std::optional<std::int32_t> number(std::string_view text)
{
    try {
        return platform::StrToInt(text);
    } catch (const platform::EConvertError&) {
        return std::nullopt;
    }
}

} // namespace

DownloadReplyCut TakeDownloadReply(std::string& pending, std::string& reply, std::size_t maxLength)
{
    // Length is tested before the line end, so pending that has grown past maxLength is refused
    // even when it ends in CR LF.
    if (pending.size() > maxLength)
        return DownloadReplyCut::TooLong;
    // "AUTH a 1\r\n" yields reply "AUTH a 1"; "AUTH a 1\r" keeps waiting, since only a full CR LF
    // ends a reply.
    if (pending.size() < 2 || pending.compare(pending.size() - 2, 2, "\r\n") != 0)
        return DownloadReplyCut::Waiting;
    reply.assign(pending, 0, pending.size() - 2);
    pending.clear();
    return DownloadReplyCut::Reply;
}

bool DownloadSignedIn(std::string_view reply)
{
    const std::size_t first = reply.find(' ');
    // With no first blank, second stays npos and the reply does not sign in.
    const std::size_t second = first == std::string_view::npos ? first : reply.find(' ', first + 1);
    // "AUTH nick 1" signs in and "AUTH nick 0" does not; "AUTH nick " fails the size test because
    // nothing follows the second blank.
    return second != std::string_view::npos && second + 1 < reply.size() && reply[second + 1] == '1';
}

GetAvReply ParseGetAvReply(std::string_view reply, std::int32_t maxBytes)
{
    GetAvReply result;
    const std::size_t colon = reply.find(':');
    if (colon != std::string_view::npos)
        result.status = std::string(reply.substr(colon + 1));
    // "-1" is tested before the field count, so a short reply such as "GETAV:-1" still counts as
    // current.
    if (result.status == "-1") {
        result.outcome = GetAvReply::Outcome::Current;
        return result;
    }
    const std::vector<std::string> fields = core::SplitToList(reply, " ");
    if (result.status != "1" || fields.size() < 4)
        return result;
    // In "GETAV a b 5120:1" the fourth field is "5120:1", and the size text is the part before its
    // colon, "5120".
    const std::string sizeText = fields[3].substr(0, fields[3].find(':'));
    std::int32_t size = 0;
    try {
        size = platform::StrToInt(sizeText);
    } catch (const platform::EConvertError& e) {
        result.error = e.what();
        return result;
    }
    // A size of zero or less, or above maxBytes, leaves the outcome Failed with no error text,
    // unlike a size that is not a number.
    if (size < 1 || size > maxBytes)
        return result;
    result.outcome = GetAvReply::Outcome::Begin;
    result.size = size;
    return result;
}

core::TStringArray TakeCompleteLines(std::string& pending, std::size_t kept)
{
    // A CR kept last may be ended by the first byte read.
    if (pending.find("\r\n", kept > 0 ? kept - 1 : 0) == std::string::npos)
        return {};
    // The last line end is taken, so one call hands over every complete line: "A\r\nB\r\nC" yields
    // A and B and leaves "C" pending.
    const std::size_t end = pending.rfind("\r\n");
    if (end == std::string::npos)
        return {};
    const std::string complete = pending.substr(0, end + 2);
    pending.erase(0, end + 2);
    core::TStringArray lines;
    for (const std::string& line : core::SplitToList(complete, "\r\n"))
        lines.Add(line);
    return lines;
}

std::string AvatarReplyText(std::string_view bytes)
{
    return platform::DecodeEachField(bytes, " :");
}

bool UploadSignedIn(std::string_view line)
{
    const std::vector<std::string> fields = core::SplitToList(line, " ");
    // rfind from position 0 is a starts-with test, so a third field of "1" or "10" both sign in.
    return fields.size() > 2 && fields[2].rfind('1', 0) == 0;
}

PutAvReply ParsePutAvReply(std::string_view line)
{
    PutAvReply result;
    const std::size_t colon = line.find(':');
    // A character must follow the colon, so a line ending in ":" is not accepted.
    result.accepted = colon != std::string_view::npos && colon + 1 < line.size() && line[colon + 1] == '1';
    const std::vector<std::string> fields = core::SplitToList(line, " ");
    if (result.accepted && fields.size() > 2)
        result.chunkSize = number(fields[2].substr(0, fields[2].find(':')));
    return result;
}

std::optional<std::int32_t> UploadOffset(std::string_view line)
{
    // Blanks around the number are trimmed before conversion; the value is not checked against the
    // file here.
    return number(platform::Trim(line));
}

} // namespace conversations
