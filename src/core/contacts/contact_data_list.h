#pragma once
// What the client has learnt about each user: presence, display name, invisibility, status
// text, profile fields and per-contact flags, as "key:value" lines per user. It holds no
// controls; the contact list and the windows read and write it by user name and key.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/string_list.h"

namespace core {

// One user's record. Line 0 of a record made by the store is "username:" + User.
struct TContactRecord {
    std::string User;         // the user name as first added
    platform::StringList Lines; // key + ":" + value; the value may hold further colons
};

class TContactDataList {
public:
    TContactDataList() = default;
    TContactDataList(const TContactDataList&) = delete;
    TContactDataList& operator=(const TContactDataList&) = delete;

    // The first record whose user equals user without regard to case (Unicode upper case on
    // both sides); null when none.
    TContactRecord* Find(std::string_view user) const;
    // Find; when none, appends a record holding the line "username:" + user.
    TContactRecord& FindOrAdd(std::string_view user);

    // Index of the first line whose key (the text before its first ":") equals key exactly;
    // -1 when none or when there is no record. A line without ":" has no key.
    static int IndexOfKey(const TContactRecord* record, std::string_view key);
    // The value (the text after the first ":") of that line; empty when none.
    static std::string ValueOf(const TContactRecord* record, std::string_view key);
    // ValueOf on the record of user; empty when the user has no record.
    std::string UserValue(std::string_view user, std::string_view key) const;

    // Lower-cases key (Unicode), then replaces the line of that key in place or appends
    // key + ":" + value.
    static void SetValue(TContactRecord& record, std::string_view key, std::string_view value);
    // SetValue on the record of user, added with FindOrAdd when missing.
    void SetUserValue(std::string_view user, std::string_view key, std::string_view value);

    // Frees every record.
    void Clear() noexcept
    {
        m_records.clear();
        m_byUser.clear();
    }

    int Count() const noexcept { return int(m_records.size()); }
    // The record at index, in insertion order (EListError outside 0..Count()-1).
    TContactRecord& Record(int index) const;

private:
    std::vector<std::unique_ptr<TContactRecord>> m_records;
    // The first record of each user, by the user in upper case: a look-up costs the same
    // whatever the number of records.
    std::unordered_map<std::string, TContactRecord*> m_byUser;
};

} // namespace core
