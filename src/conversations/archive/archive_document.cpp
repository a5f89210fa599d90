/*
 * Turns one archived day into the HTML the archive window shows. LoadArchiveDay reads records
 * through TMessageArchive into TArchiveItem values. BuildArchiveDocument then wraps each item in a
 * chat template between the environment's header and footer.
 */
#include "conversations/archive/archive_document.h"

#include "conversations/archive/message_archive.h"
#include "conversations/format/html_text.h"
#include "conversations/templates/chat_transcript.h"
#include "conversations/templates/long_time.h"
#include "platform/text.h"

namespace conversations {

std::vector<TArchiveItem> LoadArchiveDay(const QString& root, const std::string& viewerUser,
                                         const std::string& contact, const QDate& date,
                                         const ArchiveReadLimits& limits)
{
    TMessageArchive archive(root, TMessageArchive::ModeRead, date, contact);
    std::vector<TArchiveItem> items;
    std::size_t textBytes = 0;
    std::uint16_t sender = 0;
    std::uint32_t seconds = 0;
    std::string text;
    // Both limits are checked before a record is read, so the record that crosses textBytes is
    // still kept. A failed ReadRecord ends the day early, keeping what was read so far.
    while (!archive.Eof() && items.size() < limits.items && textBytes < limits.textBytes) {
        if (!archive.ReadRecord(sender, seconds, text))
            break;
        textBytes += text.size();
        TArchiveItem item;
        // Any sender number other than 1 is taken as the contact.
        item.Sender = sender == 1 ? viewerUser : contact;
        // Records of older versions are cp1252; ours are UTF-8.
        item.Text = platform::DecodeText(text);
        item.Time = ArchiveDateTime(seconds);
        // Follows from the name chosen above, so sender 1 is never marked received.
        item.Received = item.Sender != viewerUser;
        items.push_back(std::move(item));
    }
    return items;
}

std::string BuildArchiveDocument(const core::TChatEnvironment& environment, const std::vector<TArchiveItem>& items,
                                 bool showTimestamps, const QLocale& locale)
{
    std::string document = environment.header;
    for (const TArchiveItem& item : items) {
        document += MessageHtml(environment, item.Received, item.Sender, item.Text,
                                showTimestamps ? LongTimeString(item.Time.time(), locale) : std::string());
    }
    // With no items this is the header followed directly by the footer, without the blank that
    // EmptyArchiveDocument puts between them.
    return document + environment.footer;
}

std::string EmptyArchiveDocument(const core::TChatEnvironment& environment)
{
    return environment.header + " " + environment.footer;
}

} // namespace conversations
