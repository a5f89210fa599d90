/*
 * Lists archive folders and converts day file names to and from "yyyy/mm/dd" texts.
 * ArchiveDateText makes the text shown in the day list, and ArchiveDateFromText parses that text
 * back into a QDate. The helpers piece and digits keep both conversions from throwing or accepting
 * stray characters.
 */
#include "conversations/archive/archive_folder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/text.h"

namespace conversations {
namespace {

std::string_view piece(std::string_view text, std::size_t from, std::size_t count)
{
    // std::string_view::substr throws when from is past the end; this returns an empty piece
    // instead, so a short name only yields shorter fields.
    return from < text.size() ? text.substr(from, count) : std::string_view();
}

// A field of digits only, as a number; -1 otherwise.
int digits(std::string_view field)
{
    // Allows at most four digits, so the value stays within 0 to 9999, and no sign or space is
    // accepted.
    if (field.empty() || field.size() > 4)
        return -1;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

platform::StringList ListFolder(const QString& folder, int mode)
{
    platform::StringList names;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return names;
    const bool folders = mode == 1;
    const QFileInfoList entries = folders ? dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)
                                          : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // suffix() is the part after the last dot and is compared ignoring case, so "x.ARCH" is
        // listed too.
        if (!folders && (entry.isDir() || entry.suffix().compare(QLatin1String("arch"), Qt::CaseInsensitive) != 0))
            continue;
        names.add(platform::ToUtf8(entry.fileName()));
    }
    names.sort();
    return names;
}

std::string ArchiveDateText(std::string_view fileName)
{
    // A name without a dot is taken whole as the stem.
    const std::string_view stem = fileName.substr(0, fileName.find('.'));
    std::string text(piece(stem, 0, 4));
    text += '/';
    text += piece(stem, 4, 2);
    text += '/';
    text += piece(stem, 6, 2);
    return text;
}

std::optional<QDate> ArchiveDateFromText(std::string_view dateText)
{
    const std::size_t first = dateText.find('/');
    const std::size_t second = first == std::string_view::npos ? first : dateText.find('/', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const int year = digits(dateText.substr(0, first));
    const int month = digits(dateText.substr(first + 1, second - first - 1));
    const int day = digits(dateText.substr(second + 1));
    const QDate date(year, month, day);
    // A field that is not all digits becomes -1. The year is checked separately because QDate
    // accepts negative years; "2026//" fails on its month.
    if (year < 1 || !date.isValid())
        return std::nullopt;
    return date;
}

} // namespace conversations
