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
    m_own = core::TChatEnvironment();
    const auto userFolder = platform::SafeFileName(ownUser);
    const auto partnerFile = platform::SafeFileName(partner);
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
    if (lines.count() != 1)
        return;
    const std::string& name = lines.at(0);
    const auto folderName = platform::SafeFileName(name);
    if (!folderName)
        return;
    const QString folder = platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("Environments")), *folderName);
    if (!QFileInfo(folder).isDir())
        return;
    m_own = core::LoadChatEnvironment(programFolder, name);
}

const core::TChatEnvironment& ChatTranscript::environment() const
{
    return m_own.name.empty() ? m_global : m_own;
}

void ChatTranscript::add(TChatLine record)
{
    if (!m_records.empty())
        m_records.pop_back();
    record.Time = m_now();
    m_records.push_back(std::move(record));
    TChatLine last;
    last.Text = environment().lastline;
    last.Time = m_records.back().Time;
    m_records.push_back(std::move(last));
    if (m_records.size() > kMaxRecords)
        m_records.erase(m_records.begin(), m_records.begin() + std::ptrdiff_t(m_records.size() - kMaxRecords));
}

void ChatTranscript::AddMessage(std::string_view sender, std::string_view text, std::uint8_t direction)
{
    TChatLine record;
    record.Text = std::string(text);
    record.Sender = std::string(sender);
    record.Direction = direction;
    record.Templated = 1;
    add(std::move(record));
}

void ChatTranscript::AddNotice(std::string_view text, std::string_view key)
{
    TChatLine record;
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
    std::erase_if(m_records, [key](const TChatLine& record) { return record.Key == key; });
}

void ChatTranscript::ClearMessages()
{
    m_records.clear();
}

std::string ChatTranscript::BuildDocument(bool showTimestamps) const
{
    const core::TChatEnvironment& env = environment();
    std::string body;
    for (const TChatLine& record : m_records) {
        if (!record.Templated) {
            body += record.Text;
            continue;
        }
        std::string html = ReplaceAll(record.Direction == 0 ? env.sent : env.received, "{SENDER}", HtmlEscape(record.Sender), false);
        html = ReplaceAll(html, "{DATA}", record.Text, false);
        html = ReplaceAll(html, "{TIMESTAMP}", showTimestamps ? LongTimeString(record.Time) : std::string(), false);
        body += html;
    }
    return env.header + body + env.footer;
}

} // namespace conversations
