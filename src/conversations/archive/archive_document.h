#pragma once
// One archived day as the archive window shows it: the records read back as items, and the
// HTML document built from them through the chat templates.

#include <cstddef>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include "core/config/chat_environment.h"

namespace conversations {

// One archived message.
struct TArchiveItem {
    std::string Text;   // the message HTML
    std::string Sender; // the viewer's user for sender number 1, the contact otherwise
    QDateTime Time;     // wall-clock date and time (see ArchiveDateTime)
    bool Received = false; // the sender is not the viewer's user

    friend bool operator==(const TArchiveItem&, const TArchiveItem&) = default;
};

// Bounds on one day read back, so that a huge or hostile file cannot exhaust memory: reading
// stops after this many records or once this many text bytes have been read.
struct ArchiveReadLimits {
    std::size_t items = 20000;
    std::size_t textBytes = 16 * 1024 * 1024;
};

// Reads the day's file of contact in the archive folder root (see TMessageArchive) into items,
// up to the limits. A missing day raises platform::EFOpenError, an unusable contact name
// EArchiveError.
std::vector<TArchiveItem> LoadArchiveDay(const QString& root, const std::string& viewerUser,
                                         const std::string& contact, const QDate& date,
                                         const ArchiveReadLimits& limits = {});

// The document of the items: the environment's header; for each item the received template
// (Received) or the sent one with every "{SENDER}" replaced by the sender (escaped as text),
// then every "{DATA}" by the text, then every "{TIMESTAMP}" by the time in the long time
// format when showTimestamps is set and by nothing otherwise (case-sensitive); the footer.
std::string BuildArchiveDocument(const core::TChatEnvironment& environment, const std::vector<TArchiveItem>& items,
                                 bool showTimestamps, const QLocale& locale = QLocale::system());

// What the board shows before a day is read: the header, a blank and the footer.
std::string EmptyArchiveDocument(const core::TChatEnvironment& environment);

} // namespace conversations
