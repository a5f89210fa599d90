/*
 * Holds a conversation's records in a deque. Each add removes the trailing last-line record,
 * appends the new record and a fresh last-line record, and then trims the oldest records to stay
 * within kMaxRecords and kMaxBytes. m_bytes counts the Text and Sender bytes of the kept records,
 * and every path that adds or removes a record adjusts it. Templated messages are filled into the
 * environment in use when the document is rendered. Notices, confirmations and raw lines are
 * filled in when they are added. Timestamp text is cached for one second and one locale.
 */
#include "conversations/templates/chat_transcript.h"

#include <algorithm>

#include <QFileInfo>

#include "conversations/format/html_text.h"
#include "conversations/templates/long_time.h"
#include "core/config/data_folders.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/string_list.h"

namespace conversations {

ChatTranscript::ChatTranscript(const core::TChatEnvironment& global, TimeSource now)
    : m_global(global), m_now(std::move(now))
{
}

void ChatTranscript::LoadEnvironment(const QString& programFolder, std::string_view ownUser, std::string_view partner)
{
    // Reset first, so every early return below leaves the global environment in use.
    m_own = core::TChatEnvironment();
    const auto userFolder = platform::SafeFileName(ownUser);
    const auto partnerFile = platform::SafeFileName(partner);
    // A name that SafeFileName cannot turn into a file name builds no path at all.
    if (!userFolder || !partnerFile)
        return;
    const QString selection = platform::JoinPath(
        platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("profiles")), *userFolder),
        QStringLiteral("environments/") + *partnerFile);
    if (!QFileInfo(selection).isFile())
        return;
    platform::StringList lines;
    try {
        lines.loadFromFile(selection);
    } catch (const platform::Exception&) {
        return; // unreadable: the global environment stays
    }
    // A selection file with no lines or with several lines is ignored.
    if (lines.count() != 1)
        return;
    const std::string& name = lines.at(0);
    const auto folderName = platform::SafeFileName(name);
    if (!folderName)
        return;
    const QString folder = platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("Environments")), *folderName);
    if (!QFileInfo(folder).isDir())
        return;
    // LoadChatEnvironment is reached only after the folder check; if it yields an empty name,
    // environment() still falls back to the global one.
    m_own = core::LoadChatEnvironment(programFolder, name);
}

const core::TChatEnvironment& ChatTranscript::environment() const
{
    // Chosen on every call, so a global environment reloaded in place is used at once.
    return m_own.name.empty() ? m_global : m_own;
}

namespace {

std::size_t bytesOf(const TChatLine& record)
{
    return record.Text.size() + record.Sender.size();
}

} // namespace

void ChatTranscript::add(TChatLine record, std::optional<QTime> time)
{
    // Removes the previous last-line record; on the first add there is none to remove.
    if (!m_records.empty()) {
        m_bytes -= bytesOf(m_records.back());
        m_records.pop_back();
    }
    // A time from the server wins; otherwise the record gets the time source's current time.
    record.Time = time ? *time : m_now();
    record.Id = m_nextId++;
    m_bytes += bytesOf(record);
    m_records.push_back(std::move(record));
    TChatLine last;
    // The last line takes the lastline text of the environment in use now and the new record's
    // time.
    last.Text = environment().lastline;
    last.Time = m_records.back().Time;
    last.Id = m_nextId++;
    m_bytes += bytesOf(last);
    m_records.push_back(std::move(last));
    // The oldest go first; the new record and the last line stay whatever their size.
    std::size_t drop = 0;
    std::size_t bytes = m_bytes;
    // The loop stops while the new record and the last line remain, however large they are.
    // Example: 2000 records before the add, minus the popped last line, plus two, gives 2001, so
    // one oldest record is dropped. Bytes are only committed when something was dropped.
    while (m_records.size() - drop > 2 && (m_records.size() - drop > kMaxRecords || bytes > kMaxBytes)) {
        bytes -= bytesOf(m_records[drop]);
        ++drop;
    }
    if (drop > 0) {
        m_records.erase(m_records.begin(), m_records.begin() + std::ptrdiff_t(drop));
        m_bytes = bytes;
    }
}

std::size_t ChatTranscript::DropOldest(std::size_t amount, const std::function<std::size_t(const TChatLine&)>& cost)
{
    std::size_t drop = 0;
    std::size_t gone = 0;
    std::size_t bytes = 0;
    // The loop stops once the cost reaches amount, so it can overshoot. Example: amount 10 with
    // costs 4, 4, 4 drops three records and returns 12. An amount of 0 drops nothing.
    while (gone < amount && m_records.size() - drop > 2) {
        gone += cost(m_records[drop]);
        bytes += bytesOf(m_records[drop]);
        ++drop;
    }
    m_records.erase(m_records.begin(), m_records.begin() + std::ptrdiff_t(drop));
    m_bytes -= bytes;
    return gone;
}

void ChatTranscript::AddMessage(std::string_view sender, std::string_view text, std::uint8_t direction,
                                std::optional<QTime> sent)
{
    TChatLine record;
    record.Text = std::string(text);
    record.Sender = std::string(sender);
    record.Direction = direction;
    // Templated records keep the raw message HTML; RenderRecord wraps it in the environment in use
    // at render time.
    record.Templated = 1;
    add(std::move(record), sent);
}

void ChatTranscript::AddNotice(std::string_view text, std::string_view key)
{
    TChatLine record;
    // The notice is filled in now with the case ignored, so a later environment change does not
    // change it.
    record.Text = ReplaceAll(environment().notice, "{NOTICE}", text, true);
    record.Key = std::string(key);
    add(std::move(record));
}

void ChatTranscript::AddSmallNotice(std::string_view text)
{
    TChatLine record;
    record.Text = ReplaceAll(environment().smallnotice, "{NOTICE}", text, true);
    add(std::move(record));
}

void ChatTranscript::AddConfirmation(std::string_view text, std::string_view name)
{
    TChatLine record;
    record.Text = ReplaceAll(ReplaceAll(environment().confirmation, "{NOTICE}", text, true), "{CONFIRM_NAME}", name, true);
    record.Key = std::string(name);
    add(std::move(record));
}

void ChatTranscript::AddRawLine(std::string_view html)
{
    TChatLine record;
    record.Text = ReplaceAll(environment().rawline, "{LINE}", html, true);
    add(std::move(record));
}

void ChatTranscript::RemoveMessages(std::string_view key)
{
    if (key.empty())
        return;
    // The predicate also subtracts each removed record's bytes, so m_bytes matches the records
    // that remain.
    std::erase_if(m_records, [key, this](const TChatLine& record) {
        if (record.Key != key)
            return false;
        m_bytes -= bytesOf(record);
        return true;
    });
}

void ChatTranscript::ClearMessages()
{
    m_records.clear();
    m_bytes = 0;
}

std::string MessageHtml(const core::TChatEnvironment& environment, bool received, const std::string& sender,
                        const std::string& html, const std::string& timestamp)
{
    // Direction nonzero picks the received template. The sender is HTML-escaped; the message HTML
    // and the timestamp are inserted as they are.
    std::string text = ReplaceAll(received ? environment.received : environment.sent, "{SENDER}", HtmlEscape(sender), false);
    text = ReplaceAll(text, "{DATA}", html, false);
    return ReplaceAll(text, "{TIMESTAMP}", timestamp, false);
}

std::string ChatTranscript::BuildDocument(bool showTimestamps) const
{
    const core::TChatEnvironment& env = environment();
    std::string document = env.header;
    for (const TChatLine& record : m_records)
        document += RenderRecord(record, showTimestamps);
    return document + env.footer;
}

std::string ChatTranscript::RenderRecord(const TChatLine& record, bool showTimestamps) const
{
    // A non-templated record was finished when it was added and goes out unchanged, whatever
    // showTimestamps says.
    if (!record.Templated)
        return record.Text;
    return MessageHtml(environment(), record.Direction != 0, record.Sender, record.Text,
                       showTimestamps ? timeText(record.Time) : std::string());
}

const std::string& ChatTranscript::timeText(const QTime& time) const
{
    // The records of a burst share their second: its text is made once.
    const int second = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
    // The system locale is read on every call, so a locale change rebuilds the text even within
    // the same second.
    const QLocale locale = QLocale::system();
    if (second != m_timeTextSecond || locale != m_timeTextLocale) {
        m_timeText = LongTimeString(time, locale);
        m_timeTextSecond = second;
        m_timeTextLocale = locale;
    }
    return m_timeText;
}

} // namespace conversations
