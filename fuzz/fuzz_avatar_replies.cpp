// Fuzzes what the avatar server sends, read the way the avatar manager (downloads) and the
// avatar window (uploads) read it: the input's bytes arrive in reads of a size it chooses, a
// download cuts its replies (AUTH, GETAV, then counts the file data against the size the
// server announced) and an upload its lines (AUTH, PUTAV, offset lines).
//
// Checked: nothing crashes; the reply and line cutting loses, invents and changes no byte and
// keeps within its bounds; each reply and line is logged with every field between blanks and
// colons read as text on its own (UTF-8 as it is, anything else as cp1252); a download begins
// only on status "1" with a size in range; offsets and chunk sizes are exactly the decimal
// numbers a plain reading of the line gives.
//
// Input: byte 0 = read size - 1, then the server's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_text_model.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_replies.h"
#include "core/util/string_helpers.h"
#include "platform/text.h"

namespace {

using conversations::DownloadReplyCut;
using conversations::GetAvReply;
using conversations::TAvManagerFrm;
using conversations::TAvatarFRM;

constexpr std::size_t MaxInput = 64 * 1024;

using fuzzing::check;

// A plain decimal number with an optional sign, within 32 bits; nothing for anything else
// (hexadecimal "$" numbers included, which this does not judge).
std::optional<std::int64_t> decimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > 0x7FFFFFFFLL)
        return std::nullopt;
    return value;
}

bool hexadecimal(std::string_view text)
{
    return text.find('$') != std::string_view::npos;
}

// The log's form of a reply: each run between blanks and colons read as text by itself.
void checkLogged(std::string_view reply)
{
    std::string logged;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= reply.size(); ++i) {
        if (i < reply.size() && reply[i] != ' ' && reply[i] != ':')
            continue;
        logged += fuzzing::readAsText(reply.substr(start, i - start));
        if (i < reply.size())
            logged += reply[i];
        start = i + 1;
    }
    check(conversations::AvatarReplyText(reply) == logged);
}

// Checks a number read by the client against the plain reading of its text.
void checkNumber(std::optional<std::int32_t> read, std::string_view text)
{
    if (hexadecimal(text))
        return;
    const std::optional<std::int64_t> plain = decimal(text);
    check(read.has_value() == plain.has_value());
    if (read)
        check(*read == *plain);
}

class Download {
public:
    void receive(std::string_view bytes)
    {
        if (m_over)
            return;
        if (m_announced > 0) {
            // File data: taken up to the size announced; more ends the download.
            if (m_received + std::int64_t(bytes.size()) > m_announced)
                m_over = true;
            else
                m_received += std::int64_t(bytes.size());
            return;
        }
        // Only a reply that ends here is copied: the model costs the size of the read otherwise.
        const std::size_t kept = m_pending.size();
        m_pending.append(bytes);
        const std::size_t size = m_pending.size();
        const bool ended = size >= 2 && m_pending.compare(size - 2, 2, "\r\n") == 0;
        const bool fits = size <= TAvManagerFrm::MaxReplyLength;
        const std::string before = ended && fits ? m_pending : std::string();
        std::string reply;
        switch (conversations::TakeDownloadReply(m_pending, reply, TAvManagerFrm::MaxReplyLength)) {
        case DownloadReplyCut::TooLong:
            check(!fits && unchanged(kept, bytes));
            m_over = true;
            return;
        case DownloadReplyCut::Waiting:
            check(fits && !ended && unchanged(kept, bytes));
            return;
        case DownloadReplyCut::Reply:
            check(fits && ended && m_pending.empty());
            check(reply == std::string_view(before).substr(0, before.size() - 2));
            checkLogged(reply);
            handle(reply);
            return;
        }
        check(false);
    }

private:
    // Pending is what it held (kept bytes) with the read appended.
    bool unchanged(std::size_t kept, std::string_view read) const
    {
        return m_pending.size() == kept + read.size() && m_pending.compare(kept, read.size(), read) == 0;
    }

    void handle(const std::string& reply)
    {
        if (reply.rfind("AUTH", 0) == 0) {
            const std::size_t first = reply.find(' ');
            const std::size_t second = first == std::string::npos ? first : reply.find(' ', first + 1);
            check(conversations::DownloadSignedIn(reply) ==
                  (second != std::string::npos && reply.substr(second + 1, 1) == "1"));
            return;
        }
        if (reply.rfind("GETAV", 0) != 0)
            return;
        const GetAvReply r = conversations::ParseGetAvReply(reply, TAvManagerFrm::MaxAvatarBytes);
        const std::size_t colon = reply.find(':');
        check(r.status == (colon == std::string::npos ? std::string() : reply.substr(colon + 1)));
        check((r.outcome == GetAvReply::Outcome::Current) == (r.status == "-1"));
        if (!r.error.empty())
            check(r.outcome == GetAvReply::Outcome::Failed && r.status == "1");
        if (r.outcome != GetAvReply::Outcome::Begin) {
            check(r.size == 0);
            return;
        }
        check(r.status == "1" && r.size >= 1 && r.size <= TAvManagerFrm::MaxAvatarBytes);
        const std::vector<std::string> fields = core::SplitToList(reply, " ");
        check(fields.size() >= 4);
        const std::string sizeText = fields[3].substr(0, fields[3].find(':'));
        checkNumber(r.size, sizeText);
        m_announced = r.size;
    }

    std::string m_pending;
    std::int64_t m_announced = 0;
    std::int64_t m_received = 0;
    bool m_over = false;
};

class Upload {
public:
    void receive(std::string_view bytes)
    {
        if (m_over)
            return;
        // Lines end here only when a CR LF ends in this read (its CR may be the last byte kept):
        // only then is the text copied.
        const std::size_t kept = m_pending.size();
        m_pending.append(bytes);
        const bool newLines = m_pending.find("\r\n", kept > 0 ? kept - 1 : 0) != std::string::npos;
        const std::size_t lastEnd = newLines ? m_pending.rfind("\r\n") : std::string::npos;
        const std::string complete = newLines ? m_pending.substr(0, lastEnd + 2) : std::string();
        const core::TStringArray lines = conversations::TakeCompleteLines(m_pending, kept);
        check(m_pending.find("\r\n") == std::string::npos);
        if (!newLines) {
            check(lines.Count() == 0 && m_pending.size() == kept + bytes.size() &&
                  m_pending.compare(kept, bytes.size(), bytes) == 0);
            if (m_pending.size() > TAvatarFRM::MaxLineLength)
                m_over = true;
            return;
        }
        // The lines are the pieces of the text up to its last CR LF, each ended by its CR LF,
        // each read as text; the rest stays.
        check(m_pending.size() == kept + bytes.size() - complete.size());
        std::string_view rest = complete;
        for (int i = 0; i < lines.Count(); ++i) {
            const std::size_t end = rest.find("\r\n");
            check(end != std::string_view::npos);
            check(lines.Get(i) == rest.substr(0, end));
            checkLogged(lines.Get(i));
            rest.remove_prefix(end + 2);
        }
        check(rest.empty());
        for (int i = 0; i < lines.Count() && !m_over; ++i)
            handle(lines.Get(i));
    }

private:
    void handle(const std::string& line)
    {
        const std::vector<std::string> fields = core::SplitToList(line, " ");
        if (line.rfind("AUTH", 0) == 0)
            check(conversations::UploadSignedIn(line) == (fields.size() > 2 && fields[2].rfind('1', 0) == 0));
        if (!fields.empty() && fields[0] == "PUTAV") {
            const conversations::PutAvReply r = conversations::ParsePutAvReply(line);
            const std::size_t colon = line.find(':');
            check(r.accepted == (colon != std::string::npos && line.substr(colon + 1, 1) == "1"));
            if (!r.accepted) {
                check(!r.chunkSize);
                m_over = true;
                return;
            }
            if (fields.size() > 2)
                checkNumber(r.chunkSize, fields[2].substr(0, fields[2].find(':')));
            else
                check(!r.chunkSize);
            m_started = true;
        }
        const std::optional<std::int32_t> offset = conversations::UploadOffset(line);
        checkNumber(offset, platform::Trim(line));
        if (m_started && offset)
            ++m_offsets;
    }

    std::string m_pending;
    bool m_started = false;
    bool m_over = false;
    std::size_t m_offsets = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const std::size_t readSize = std::size_t(data[0]) + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Download download;
    Upload upload;
    while (!bytes.empty()) {
        const std::string_view read = bytes.substr(0, readSize);
        bytes.remove_prefix(read.size());
        download.receive(read);
        upload.receive(read);
    }
    return 0;
}
