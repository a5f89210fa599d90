#pragma once
// The skin script file: statements ended by ";", each "name value" or
// "name::key value::key value...", with "//" comments. TConfFile reads a script into a list of
// entries; it checks only that every line with code holds a ";" and knows nothing of what the
// names mean (the skin applier does).

#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/string_list.h"

namespace core {

// The pieces of text between separators: the text up to the first separator, then the rest
// the same way, at least one piece. A text ending in the separator gives no empty last piece,
// two separators in a row give an empty piece, an empty text gives one empty piece.
platform::StringList SplitString(std::string_view text, std::string_view separator);

class TConfFile {
public:
    // Nothing is read until Parse.
    explicit TConfFile(QString fileName);

    // Reads and parses the file. Returns one line per line of code without ";" (empty when the
    // script is valid); the entries are made only when there is none. A missing file raises
    // platform::EFOpenError.
    platform::StringList Parse();

    int Count() const { return int(m_entries.size()); }
    // Raises platform::EListError for an index out of range (as do the other accessors).
    const std::string& EntryName(int index) const;
    // The value of a statement without "::".
    const std::string& EntryValue(int index) const;
    // A copy of the entry's keys, in order.
    platform::StringList EntryKeys(int index) const;
    // The value of the entry's first key equal to key (case-sensitive); value is left as it
    // was when the entry has no such key.
    void ValueOf(int index, std::string_view key, std::string& value) const;
    // The same value as a decimal integer (platform::EConvertError when it is none); 0 when the
    // entry has no such key.
    int IntValueOf(int index, std::string_view key) const;

    const QString& FileName() const { return m_fileName; }

private:
    struct Entry {
        std::string Name;
        std::string Value;
        std::vector<std::string> Keys;
        std::vector<std::string> Values; // Values[j] belongs to Keys[j]
    };
    const Entry& entry(int index) const;
    static Entry makeEntry(const std::string& statement);

    QString m_fileName;
    std::vector<Entry> m_entries;
};

} // namespace core
