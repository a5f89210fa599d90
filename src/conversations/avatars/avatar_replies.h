#pragma once
// What the avatar server's replies say, read from the bytes received: the reply lines of a
// download (sign-in and GETAV) and of an upload (sign-in, PUTAV and the offset lines). The
// avatar manager and the avatar window act on these; nothing here touches a connection.
//
// Replies are cut and read on their bytes (their layout is ASCII) and keep them: no field is
// decoded to be read, so none comes out in other bytes than the server's. Only what the logs
// show is decoded, a field at a time (AvatarReplyText).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/string_helpers.h"

namespace conversations {

// A download takes one reply per read: the text received so far (pending) is the reply once
// it ends in CR LF.
enum class DownloadReplyCut {
    Waiting, // no line end yet: pending is kept
    TooLong, // pending has grown past maxLength without a line end
    Reply,   // reply is pending without its CR LF (its bytes as they came); pending is emptied
};
DownloadReplyCut TakeDownloadReply(std::string& pending, std::string& reply, std::size_t maxLength);

// A download's "AUTH" reply signs in when the character after its second blank is "1".
bool DownloadSignedIn(std::string_view reply);

// A "GETAV" reply: "GETAV ... <size>:<status>".
struct GetAvReply {
    enum class Outcome {
        Current, // status "-1": the cached file is up to date
        Begin,   // status "1" with a size from 1 to the largest allowed: the data follows
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // The bytes after the first colon (empty when there is none).
    std::string status;
    // Begin: the file size announced.
    std::int32_t size = 0;
    // Failed because the size is not a number: the conversion's message.
    std::string error;
};
GetAvReply ParseGetAvReply(std::string_view reply, std::int32_t maxBytes);

// The complete lines an upload has received, as their bytes came: pending up to its last CR LF,
// split at every CR LF, is cut off pending; the rest stays for its line end. kept: how many bytes at the start
// of pending were there before the last read (they hold no CR LF), so that a read that ends no
// line costs only its own length.
core::TStringArray TakeCompleteLines(std::string& pending, std::size_t kept = 0);

// A reply or line as the logs show it: every field between blanks and colons read as text on
// its own (platform::DecodeText), the blanks and colons kept, so one field in cp1252 never
// changes how a UTF-8 field beside it reads.
std::string AvatarReplyText(std::string_view bytes);

// An upload's "AUTH" line signs in when its third blank-separated field begins with "1".
bool UploadSignedIn(std::string_view line);

// A line whose first field is "PUTAV": accepted when the character after its first colon is
// "1"; the chunk size is the third field up to its colon, when that is a number.
struct PutAvReply {
    bool accepted = false;
    std::optional<std::int32_t> chunkSize;
};
PutAvReply ParsePutAvReply(std::string_view line);

// An offset line: the line, trimmed, as a number (which may be out of the file's range).
std::optional<std::int32_t> UploadOffset(std::string_view line);

} // namespace conversations
