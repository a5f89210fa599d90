/*
 * Exercises TContactDataList, a store holding one record per user in insertion order. Each record
 * is a list of "key:value" lines that always starts with the username line. Users are found
 * without regard to case while keeping the first spelling seen. Keys are lowered when written and
 * compared exactly when read, and only the first colon on a line separates key from value. Static
 * helpers work on a single record pointer and accept null.
 */
#include <gtest/gtest.h>

#include "core/contacts/contact_data_list.h"
#include "platform/exception.h"

using core::TContactDataList;
using core::TContactRecord;

namespace {

// Copies the record's lines into a vector so a whole record can be compared with EXPECT_EQ.
std::vector<std::string> linesOf(const TContactRecord& record)
{
    return record.Lines.lines();
}

TEST(ContactDataList, FindOrAddStartsRecordWithUserNameLine)
{
    TContactDataList list;
    // Find never creates a record. FindOrAdd creates one on the first call and returns the same
    // object, by address, on later calls.
    EXPECT_EQ(list.Find("alice"), nullptr);
    TContactRecord& record = list.FindOrAdd("Alice");
    EXPECT_EQ(record.User, "Alice");
    EXPECT_EQ(linesOf(record), std::vector<std::string>{"username:Alice"});
    EXPECT_EQ(&list.FindOrAdd("Alice"), &record);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ContactDataList, UsersDifferingInCaseShareTheFirstRecord)
{
    TContactDataList list;
    TContactRecord& first = list.FindOrAdd("Bob\xE9");   // "Bobé"
    EXPECT_EQ(&list.FindOrAdd("BOB\xC9"), &first);       // "BOBÉ": cp1252 case folding
    EXPECT_EQ(list.Find("bob\xC9"), &first);
    EXPECT_EQ(first.User, "Bob\xE9");
    EXPECT_EQ(list.Count(), 1);
    list.SetUserValue("bOB\xE9", "online", "1");
    EXPECT_EQ(list.UserValue("BOB\xC9", "online"), "1");
    // A prefix of the user name is not a match.
    EXPECT_EQ(list.Find("bob"), nullptr);
}

TEST(ContactDataList, KeysAreStoredLowerCaseAndMatchedExactly)
{
    TContactDataList list;
    list.SetUserValue("carol", "Status", "Busy");
    EXPECT_EQ(linesOf(*list.Find("carol")), (std::vector<std::string>{"username:carol", "status:Busy"}));
    // SetUserValue lowered the key when writing, but UserValue looks up the key as given. So
    // "Status" finds nothing, while "status" finds the value.
    EXPECT_EQ(list.UserValue("carol", "Status"), "");
    EXPECT_EQ(list.UserValue("carol", "status"), "Busy");
    // A second write with another spelling of the key replaces the line in place.
    list.SetUserValue("carol", "STATUS", "Away");
    list.SetUserValue("carol", "online", "0");
    list.SetUserValue("carol", "Status", "Back");
    // The replaced status line keeps its position, and the new key is appended after it.
    EXPECT_EQ(linesOf(*list.Find("carol")),
              (std::vector<std::string>{"username:carol", "status:Back", "online:0"}));
}

TEST(ContactDataList, ValuesKeepTheirColonsAndFirstMatchingLineWins)
{
    TContactDataList list;
    TContactRecord& record = list.FindOrAdd("dave");
    TContactDataList::SetValue(record, "website", "http://example.org:8080/a:b");
    EXPECT_EQ(TContactDataList::ValueOf(&record, "website"), "http://example.org:8080/a:b");
    EXPECT_EQ(TContactDataList::IndexOfKey(&record, "website"), 1);

    // Lines written by others: the key is the text before the first colon only.
    record.Lines.add("note:first");
    record.Lines.add("note:second");
    record.Lines.add("plain line");
    record.Lines.add(":empty key");
    struct Case {
        const char* key;
        int index;
        const char* value;
    };
    // "note" finds the first of its two lines, at index 2, and "Note" fails because key matching
    // is exact. "plain line" has no colon, so it has no key. The empty key matches ":empty key" at
    // index 5. Both "web" (a prefix) and "website:" (which includes the separator) miss.
    const Case cases[] = {
        {"username", 0, "dave"}, {"note", 2, "first"}, {"Note", -1, ""},       {"plain line", -1, ""},
        {"", 5, "empty key"},    {"web", -1, ""},      {"website:", -1, ""},    {"missing", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TContactDataList::IndexOfKey(&record, c.key), c.index);
        EXPECT_EQ(TContactDataList::ValueOf(&record, c.key), c.value);
    }
    // A null record gives -1 and an empty value instead of failing.
    EXPECT_EQ(TContactDataList::IndexOfKey(nullptr, "username"), -1);
    EXPECT_EQ(TContactDataList::ValueOf(nullptr, "username"), "");
}

TEST(ContactDataList, SetUserValueAddsMissingUsersInOrder)
{
    TContactDataList list;
    list.SetUserValue("eve", "displayname", "Eve E.");
    list.SetUserValue("frank", "invisible", "1");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Record(0).User, "eve");
    EXPECT_EQ(list.Record(1).User, "frank");
    EXPECT_EQ(linesOf(list.Record(1)), (std::vector<std::string>{"username:frank", "invisible:1"}));
    // An unknown user reads as empty even for the username key.
    EXPECT_EQ(list.UserValue("nobody", "username"), "");
    // Only two records exist, so index 2 is past the end and throws EListError.
    EXPECT_THROW(list.Record(2), platform::EListError);
}

TEST(ContactDataList, ClearForgetsEveryUser)
{
    TContactDataList list;
    for (const char* user : {"a", "b", "c"})
        list.SetUserValue(user, "online", "1");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // The uppercase "A" is also checked, so no record survives under another case either.
    for (const char* user : {"a", "b", "c", "A"})
        EXPECT_EQ(list.Find(user), nullptr);
    // A record created after Clear starts over with only its username line.
    EXPECT_EQ(list.FindOrAdd("b").Lines.count(), 1);
}

} // namespace
