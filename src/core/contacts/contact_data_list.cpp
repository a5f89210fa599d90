#include "core/contacts/contact_data_list.h"

#include "platform/ansi.h"
#include "platform/exception.h"

namespace core {

namespace {
// The key of a line: the text before its first ":"; a line without ":" has none.
bool lineHasKey(const std::string& line, std::string_view key)
{
    const auto colon = line.find(':');
    return colon != std::string::npos && std::string_view(line).substr(0, colon) == key;
}
} // namespace

TContactRecord* TContactDataList::Find(std::string_view user) const
{
    const auto it = m_byUser.find(platform::AnsiUpperCase(user));
    return it == m_byUser.end() ? nullptr : it->second;
}

TContactRecord& TContactDataList::FindOrAdd(std::string_view user)
{
    std::string key = platform::AnsiUpperCase(user);
    if (const auto it = m_byUser.find(key); it != m_byUser.end())
        return *it->second;
    auto record = std::make_unique<TContactRecord>();
    record->User = std::string(user);
    record->Lines.add("username:" + record->User);
    m_byUser.emplace(std::move(key), record.get());
    m_records.push_back(std::move(record));
    return *m_records.back();
}

int TContactDataList::IndexOfKey(const TContactRecord* record, std::string_view key)
{
    if (!record)
        return -1;
    const auto& lines = record->Lines.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lineHasKey(lines[i], key))
            return int(i);
    return -1;
}

std::string TContactDataList::ValueOf(const TContactRecord* record, std::string_view key)
{
    const int index = IndexOfKey(record, key);
    if (index < 0)
        return {};
    const std::string& line = record->Lines.at(index);
    return line.substr(line.find(':') + 1);
}

std::string TContactDataList::UserValue(std::string_view user, std::string_view key) const
{
    return ValueOf(Find(user), key);
}

void TContactDataList::SetValue(TContactRecord& record, std::string_view key, std::string_view value)
{
    const std::string lowerKey = platform::AnsiLowerCase(key);
    std::string line = lowerKey + ":" + std::string(value);
    const int index = IndexOfKey(&record, lowerKey);
    if (index >= 0)
        record.Lines.set(index, std::move(line));
    else
        record.Lines.add(std::move(line));
}

void TContactDataList::SetUserValue(std::string_view user, std::string_view key, std::string_view value)
{
    SetValue(FindOrAdd(user), key, value);
}

TContactRecord& TContactDataList::Record(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_records[std::size_t(index)];
}

} // namespace core
