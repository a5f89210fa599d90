/*
 * Each user's record is kept in m_records, which owns the records in insertion order, and is
 * indexed in m_byUser by the upper-cased user name. FindOrAdd is the only method that adds a
 * record, so the two stay in step, and Clear empties both.
 */
#include "core/contacts/contact_data_list.h"

#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace core {

TContactRecord* TContactDataList::Find(std::string_view user) const
{
    const auto it = m_byUser.find(platform::UpperCase(user));
    return it == m_byUser.end() ? nullptr : it->second;
}

TContactRecord& TContactDataList::FindOrAdd(std::string_view user)
{
    // Example: "Bob" and "BOB" share the key "BOB", so a second call with "BOB" returns the first
    // record, whose User stays "Bob".
    std::string key = platform::UpperCase(user);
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
    // A null record is accepted, so Find's result can be passed straight in.
    return record ? core::IndexOfKey(key, record->Lines.lines()) : -1;
}

std::string TContactDataList::ValueOf(const TContactRecord* record, std::string_view key)
{
    return record ? ValueOfKey(key, record->Lines.lines()) : std::string();
}

std::string TContactDataList::UserValue(std::string_view user, std::string_view key) const
{
    return ValueOf(Find(user), key);
}

void TContactDataList::SetValue(TContactRecord& record, std::string_view key, std::string_view value)
{
    // Keys are stored lower-cased, but IndexOfKey compares exactly, so readers must ask for
    // lower-case keys.
    SetKeyLine(record.Lines, platform::LowerCase(key), value);
}

void TContactDataList::SetUserValue(std::string_view user, std::string_view key, std::string_view value)
{
    SetValue(FindOrAdd(user), key, value);
}

TContactRecord& TContactDataList::Record(int index) const
{
    // Example: with 3 records, Record(3) throws "List index out of bounds (3)".
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_records[std::size_t(index)];
}

} // namespace core
