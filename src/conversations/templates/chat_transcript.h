#pragma once
// A conversation's message records and the HTML document they are shown as. The records are
// rendered through a chat environment: the conversation's own one when it has been selected for
// the contact, otherwise the client's global one.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QLocale>
#include <QString>
#include <QTime>

#include "core/config/chat_environment.h"

namespace conversations {

// A message through the environment's received or sent template: {SENDER} becomes the sender
// (HTML-escaped), {DATA} the message HTML and {TIMESTAMP} the time text (empty: none shown).
std::string MessageHtml(const core::TChatEnvironment& environment, bool received, const std::string& sender,
                        const std::string& html, const std::string& timestamp);

// One entry of a conversation's message list.
struct TChatLine {
    std::string Text;            // message HTML (templated) or the finished HTML line
    std::string Key;             // removal key ("voicechat"); usually empty
    std::string Sender;          // user or nick of a templated record
    QTime Time;                  // time of day the record was added
    std::uint8_t Direction = 0;  // 0 sent by the user, 1 received
    std::uint8_t Templated = 0;  // 1: rendered through the sent or received template
    std::uint64_t Id = 0;        // the transcript's serial number of the record

    friend bool operator==(const TChatLine&, const TChatLine&) = default;
};

class ChatTranscript {
public:
    using TimeSource = std::function<QTime()>;

    // global: the client's global environment, which must outlive the transcript (it may be
    // reloaded in place). now: the time of day records are stamped with.
    explicit ChatTranscript(const core::TChatEnvironment& global, TimeSource now = &QTime::currentTime);

    // Selects the contact's own environment when the file program folder + "profiles\" + own
    // user + "\environments\" + partner exists, holds exactly one line naming an environment
    // and that environment's folder exists. Otherwise the global environment stays in use.
    void LoadEnvironment(const QString& programFolder, std::string_view ownUser, std::string_view partner);
    // The environment records are rendered with: the own one when its name is not empty.
    const core::TChatEnvironment& environment() const;
    const core::TChatEnvironment& ownEnvironment() const noexcept { return m_own; }

    // The add operations. Each removes the last record (the last-line record), appends its
    // record and then a fresh last-line record.
    // A templated record: the message HTML, rendered through the sent (direction 0) or
    // received template. sent: the time of day the message was written, when the server says
    // (a message kept while the user was away); else the record takes the time it is added.
    void AddMessage(std::string_view sender, std::string_view text, std::uint8_t direction,
                    std::optional<QTime> sent = std::nullopt);
    // The notice template with every "{NOTICE}" (case ignored) replaced by text (HTML).
    void AddNotice(std::string_view text, std::string_view key);
    void AddSmallNotice(std::string_view text);
    // The confirmation template with "{NOTICE}" replaced by text, then "{CONFIRM_NAME}" by
    // name; the record's key is name.
    void AddConfirmation(std::string_view text, std::string_view name);
    // The raw-line template with "{LINE}" replaced by html.
    void AddRawLine(std::string_view html);

    // Deletes every record whose key equals key (case-sensitive). An empty key deletes nothing.
    void RemoveMessages(std::string_view key);
    // Drops the oldest records until what they cost (cost of each) reaches amount or only the
    // newest record and the last line are left; returns what the dropped records cost.
    std::size_t DropOldest(std::size_t amount, const std::function<std::size_t(const TChatLine&)>& cost);
    void ClearMessages();

    // Header, every record, footer. A templated record gets "{SENDER}" replaced by its sender
    // (escaped as text), then "{DATA}" by its text, then "{TIMESTAMP}" by its time in the long
    // time format when showTimestamps is set and by nothing otherwise; case-sensitive, every
    // occurrence.
    std::string BuildDocument(bool showTimestamps) const;
    // One record's part of the document, as BuildDocument writes it.
    std::string RenderRecord(const TChatLine& record, bool showTimestamps) const;

    const std::deque<TChatLine>& records() const noexcept { return m_records; }

    // The most records kept, the last-line record included, and the most bytes of record text;
    // an add beyond either drops the oldest records, so a long or flooded conversation does not
    // grow without end (the newest record always stays).
    static constexpr std::size_t kMaxRecords = 2000;
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;
    std::size_t textBytes() const noexcept { return m_bytes; }

private:
    void add(TChatLine record, std::optional<QTime> time = std::nullopt);
    // The time text of a record's time stamp (the last one made is kept).
    const std::string& timeText(const QTime& time) const;

    const core::TChatEnvironment& m_global;
    core::TChatEnvironment m_own;
    TimeSource m_now;
    std::deque<TChatLine> m_records;  // a deque: dropping the oldest costs what they hold
    std::size_t m_bytes = 0;  // the Text and Sender bytes of m_records
    std::uint64_t m_nextId = 1;
    mutable int m_timeTextSecond = -2;
    mutable QLocale m_timeTextLocale;
    mutable std::string m_timeText;
};

} // namespace conversations
