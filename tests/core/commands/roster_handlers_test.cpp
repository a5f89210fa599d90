/*
 * Tests the roster handlers of the chat protocol by feeding server lines to
 * host.protocol.ParseLine, directly or through the fixture's receive, and checking what is sent
 * back, the host's recorded calls, the group list and the user store. The count tests follow a
 * roster load: a contact count asks for the group count, a group count asks for the groups or, at
 * zero, for pending requests, and the last group either asks for the contacts of every group or,
 * when no contacts are expected, for the pending requests. The other tests check contact,
 * pending-request, presence and avatar lines one at a time, several of them table-driven through
 * value-parameterized suites named after each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_fixture.h"
#include "core/protocol/chat_protocol.h"

using commandstest::CommandsTest;
using contactstest::kOffline;
using contactstest::kOnline;
using contactstest::shownColor;
using Lines = std::vector<std::string>;

namespace {

// One scripted exchange: the lines received in order, the exact lines expected to be sent, and the
// host calls expected once all lines are parsed.
struct CountCase {
    const char* name;
    std::vector<const char*> received;
    Lines sent;
    Lines calls;
};

// Lets gtest print just the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class RosterCounts : public CommandsTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(RosterCounts, TheCountsDecideWhatIsAskedNext)
{
    // Each case starts from a fresh connection, so only the lines sent in answer to c.received are
    // compared.
    const CountCase& c = GetParam();
    connect();
    for (const char* line : c.received)
        host.protocol.ParseLine(line);
    // The sent lines must match exactly, and nothingMoreThan fails a handler that sends anything
    // beyond them.
    EXPECT_EQ(sent(c.sent.size()), c.sent);
    EXPECT_TRUE(nothingMoreThan(c.sent.size()));
    EXPECT_EQ(host.calls, c.calls);
}

// Each sent line reuses the tag of the received line that caused it, e.g. "CONTACTC s1 1:3"
// answers "GROUPC s1:". In GroupsWithoutContactsAskForNoContacts the contact count is 0, so the
// second and last group, tagged s4, ends the load with "PNDBUDDY s4:" and no QCONTACTS. A count
// that is not a number stops the chain where it stands.
INSTANTIATE_TEST_SUITE_P(Table, RosterCounts,
    ::testing::Values(
        CountCase{"ContactCountAsksForGroups", {"CONTACTC s1 1:3"}, {"GROUPC s1:"}, {}},
        CountCase{"NoGroupsEndsAtOnceWithTheHint", {"CONTACTC s1 1:0", "GROUPC s2 1:0"}, {"GROUPC s1:", "PNDBUDDY s2:"},
                  {"tab contacts", "hints shown"}},
        CountCase{"ContactsButNoGroupsStillAskForRequests", {"CONTACTC s1 1:4", "GROUPC s2 1:0"},
                  {"GROUPC s1:", "PNDBUDDY s2:"}, {"tab contacts", "hints shown"}},
        CountCase{"GroupsAreAskedFor", {"CONTACTC s1 1:2", "GROUPC s2 1:2"}, {"GROUPC s1:", "QGROUPS s2:"}, {}},
        CountCase{"GroupsWithoutContactsAskForNoContacts",
                  {"CONTACTC s1 1:0", "GROUPC s2 1:2", "QGROUPS s3 1:Friends", "QGROUPS s4 1:Work%20mates"},
                  {"GROUPC s1:", "QGROUPS s2:", "PNDBUDDY s4:"}, {"tab contacts"}},
        CountCase{"ContactsOfEveryGroupAfterTheLastGroup",
                  {"CONTACTC s1 1:5", "GROUPC s2 1:2", "QGROUPS s3 1:Friends", "QGROUPS s4 1:Work%20mates"},
                  {"GROUPC s1:", "QGROUPS s2:", "QCONTACTS s4 * Friends:soudiw", "QCONTACTS s4 * Work%20mates:soudiw"}, {}},
        CountCase{"ABadCountSendsNothing", {"CONTACTC s1 1:many"}, {}, {}},
        CountCase{"ABadGroupCountSendsNothing", {"CONTACTC s1 1:1", "GROUPC s2 1:two"}, {"GROUPC s1:"}, {}}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// No connect here and no field before the colon; the count still fails to parse, and the expected
// contact count stays at 0.
TEST_F(CommandsTest, ABadCountIsLoggedAsBadInput)
{
    receive({"CONTACTC s1:many"});
    EXPECT_TRUE(logged("*** 'many' is not a valid integer value"));
    EXPECT_EQ(host.protocol.ContactsExpected, 0);
}

TEST_F(CommandsTest, GroupNamesAreShownDecodedAndKeptAsReceived)
{
    connect();
    // The group count is 3, so the repeated name counts toward it although only one group is kept;
    // the third line below completes the count.
    receive({"CONTACTC s1 1:0", "GROUPC s2 1:3", "QGROUPS s3 1:Work%20mates", "QGROUPS s3 1:Work%20mates"});
    ASSERT_EQ(groups.Groups().size(), 1u);
    // Name keeps the encoded form as received, while CaptionText shows it decoded.
    EXPECT_EQ(groups.Groups()[0]->Name, "Work%20mates");
    EXPECT_EQ(groups.Groups()[0]->CaptionText(), "Work mates");
    EXPECT_EQ(sent(2), (Lines{"GROUPC s1:", "QGROUPS s2:"}));

    // A name that cannot be decoded is skipped with a line on the console, and the load goes
    // on: it was the last group, so the list is shown and the pending requests asked for.
    receive({"QGROUPS s4 1:bad%zz"});
    EXPECT_EQ(groups.Groups().size(), 1u);
    // The skipped line still counts as a received group, which is why it ends the load.
    EXPECT_EQ(host.protocol.GroupsReceived, 3);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(std::any_of(host.log.begin(), host.log.end(),
                            [](const std::string& l) { return l.rfind("*** Group bad%zz skipped: ", 0) == 0; }));
    EXPECT_EQ(sent(3), (Lines{"GROUPC s1:", "QGROUPS s2:", "PNDBUDDY s4:"}));
    // A group exists, so only the tab is shown and no hints, unlike a load with a group count of
    // 0.
    EXPECT_EQ(host.calls, Lines{"tab contacts"});
}

namespace {

// One contact line with the expected label, flags, status text and the lines of the user's stored
// record.
struct ContactCase {
    const char* name;
    const char* line;
    const char* label;
    bool online;
    bool invisible;
    const char* status;
    Lines stored; // the user's record
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class RosterContact : public CommandsTest, public ::testing::WithParamInterface<ContactCase> {};

// The group is added directly, so ParseLine handles a lone QCONTACTS line outside any load.
TEST_P(RosterContact, OneContactLineFillsTheEntryAndTheStore)
{
    const ContactCase& c = GetParam();
    groups.AddGroup("Work%20mates");
    host.protocol.ParseLine(c.line);
    ASSERT_EQ(groups.Groups()[0]->Entries.size(), 1u);
    const core::TContactItem& entry = host.list.entry(0, 0);
    EXPECT_EQ(entry.User, "bob");
    EXPECT_EQ(entry.NameText(), c.label);
    EXPECT_EQ(entry.Online, c.online ? 1 : 0);
    EXPECT_EQ(shownColor(entry.StatusPicture), c.online ? kOnline : kOffline);
    EXPECT_EQ(entry.Invisible, c.invisible ? 1 : 0);
    EXPECT_EQ(entry.NameLabel->font().strikeOut(), c.invisible);
    EXPECT_EQ(entry.StatusText(), c.status);
    ASSERT_NE(data.Find("bob"), nullptr);
    EXPECT_EQ(data.Find("bob")->Lines.lines(), c.stored);
    EXPECT_EQ(host.protocol.ContactsReceived, 1);
}

// Before the colon: the group after "*", then an optional online flag and an encoded status; after
// it: user, display name and invisible flag split on bars. In Everything the flag is 1, the status
// decodes to "Out to lunch" and all five values are stored. A blank display name falls back to the
// user name and is not stored; an online flag of 2 reads as offline and is not stored; one space
// after the flag stores no status, two store an empty one; an invisible value of "x" is stored but
// leaves the entry plain.
INSTANTIATE_TEST_SUITE_P(Table, RosterContact,
    ::testing::Values(
        ContactCase{"UserOnly", "QCONTACTS s * Work%20mates 0:bob", "bob", false, false, "", {"username:bob"}},
        ContactCase{"Everything", "QCONTACTS s * Work%20mates 1 Out%20to%20lunch:bob|Bobby B|0", "Bobby B", true, false,
                    "Out to lunch",
                    {"username:bob", "online:1", "displayname:Bobby B", "invisible:0", "status:Out to lunch"}},
        ContactCase{"BlankDisplayNameKeepsTheUserName", "QCONTACTS s * Work%20mates 0:bob| |1", "bob", false, true, "",
                    {"username:bob", "invisible:1"}},
        ContactCase{"EmptyFields", "QCONTACTS s * Work%20mates 2 :bob||", "bob", false, false, "", {"username:bob"}},
        ContactCase{"EmptyStatusField", "QCONTACTS s * Work%20mates 2  :bob", "bob", false, false, "",
                    {"username:bob", "status:"}},
        ContactCase{"OtherInvisibleValueIsPlain", "QCONTACTS s * Work%20mates 1:bob|B|x", "B", true, false, "",
                    {"username:bob", "online:1", "displayname:B", "invisible:x"}}),
    [](const ::testing::TestParamInfo<ContactCase>& info) { return std::string(info.param.name); });

// The line names a group that was never received, so it is dropped without counting; the expected
// count of 1 is never reached and the pending requests are never asked for.
TEST_F(CommandsTest, AContactOfAnUnknownGroupIsIgnoredAndTheLoadNeverEnds)
{
    connect();
    receive({"CONTACTC s1 1:1", "GROUPC s2 1:1", "QGROUPS s3 1:Friends"});
    ASSERT_EQ(sent(3).size(), 3u);
    receive({"QCONTACTS s4 * Family 1:bob"});
    EXPECT_EQ(host.protocol.ContactsReceived, 0);
    EXPECT_TRUE(groups.Groups()[0]->Entries.empty());
    EXPECT_EQ(data.Find("bob"), nullptr);
    EXPECT_TRUE(nothingMoreThan(3)) << "no PNDBUDDY";
}

// An undecodable status drops the whole line, store included; the second line, with no online
// field, is rejected too, giving two errors.
TEST_F(CommandsTest, AContactLineWithABadStatusLeavesNothingBehind)
{
    groups.AddGroup("Friends");
    receive({"QCONTACTS s * Friends 1 bad%zz:bob|Bobby", "QCONTACTS s * Friends:carol"});
    EXPECT_TRUE(groups.Groups()[0]->Entries.empty());
    EXPECT_EQ(data.Find("bob"), nullptr);
    EXPECT_EQ(host.protocol.ContactsReceived, 0);
    EXPECT_EQ(errors(), 2) << "a line without the online field is bad input too";
}

// The third line matches the first contact already in the group, so it updates that entry in place
// instead of adding a third.
TEST_F(CommandsTest, ARepeatedContactLineUpdatesThatContactsEntry)
{
    groups.AddGroup("Friends");
    receive({"QCONTACTS s * Friends 0:bob", "QCONTACTS s * Friends 0:carol", "QCONTACTS s * Friends 1:bob|Bobby"});
    ASSERT_EQ(groups.Groups()[0]->Entries.size(), 2u);
    EXPECT_EQ(host.list.entry(0, 0).NameText(), "Bobby");
    EXPECT_EQ(host.list.entry(0, 0).Online, 1);
    EXPECT_EQ(host.list.entry(0, 1).NameText(), "carol");
    EXPECT_EQ(host.list.entry(0, 1).Online, 0);
}

TEST_F(CommandsTest, TheSameUserInTwoGroupsHasTwoEntriesAndOneRecord)
{
    groups.AddGroup("Friends");
    groups.AddGroup("Work");
    // "BOB" finds the record stored for "bob", so the store holds one record, and the second entry
    // shows its values rather than the offline flag on its own line.
    receive({"QCONTACTS s * Friends 1:bob|Bobby", "QCONTACTS s * Work 0:BOB"});
    EXPECT_EQ(data.Count(), 1);
    // The second entry takes what the store knows already.
    EXPECT_EQ(host.list.entry(1, 0).NameText(), "Bobby");
    EXPECT_EQ(host.list.entry(1, 0).Online, 1);
}

namespace {

// A pending-request line and the request dialogs it should open, in order.
struct PendingCase {
    const char* name;
    const char* line;
    Lines calls;
};

void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class PendingRequests : public CommandsTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingRequests, OpenOneDialogPerUser)
{
    host.protocol.ParseLine(GetParam().line);
    EXPECT_EQ(host.calls, GetParam().calls);
}

// Names are split on blanks and empty pieces are skipped, so a blank list, a trailing blank or a
// double blank adds no request.
INSTANTIATE_TEST_SUITE_P(Table, PendingRequests,
    ::testing::Values(
        PendingCase{"None", "PNDBUDDY s:", {}},
        PendingCase{"Blank", "PNDBUDDY s: ", {}},
        PendingCase{"One", "PNDBUDDY s:bob", {"request bob"}},
        PendingCase{"Several", "PNDBUDDY s:bob carol dave", {"request bob", "request carol", "request dave"}},
        PendingCase{"ExtraBlanksNameNobody", "PNDBUDDY s:bob  carol ", {"request bob", "request carol"}}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

// Pop-up and sound come only when the online state flips; status text and the stored record follow
// every line.
TEST_F(CommandsTest, PresenceChangesShowAPopUpAndPlayTheirSoundOnlyOnAChange)
{
    groups.AddGroup("Friends");
    receive({"QCONTACTS s * Friends 0:bob"});
    const core::TContactItem& bob = host.list.entry(0, 0);

    receive({"QSTATUS s bob 1:Busy"});
    EXPECT_EQ(host.calls, (Lines{"popup bob has signed in", "sound Friend signs in"}));
    EXPECT_EQ(bob.Online, 1);
    EXPECT_EQ(shownColor(bob.StatusPicture), kOnline);
    EXPECT_EQ(bob.StatusText(), "Busy");
    EXPECT_EQ(data.UserValue("bob", "online"), "1");
    EXPECT_EQ(data.UserValue("bob", "status"), "Busy");

    receive({"QSTATUS s bob 1:Away"});
    EXPECT_EQ(host.calls.size(), 2u) << "already online: no pop-up, no sound";
    EXPECT_EQ(bob.StatusText(), "Away");

    receive({"QSTATUS s bob 0:Gone"});
    EXPECT_EQ(host.calls, (Lines{"popup bob has signed in", "sound Friend signs in", "popup bob has signed out",
                                 "sound Friend signs out"}));
    EXPECT_EQ(bob.Online, 0);
    EXPECT_EQ(shownColor(bob.StatusPicture), kOffline);
    EXPECT_EQ(data.UserValue("bob", "online"), "0");
    EXPECT_EQ(data.UserValue("bob", "status"), "Gone");
    EXPECT_EQ(bob.StatusText(), "") << "what bob said while online goes with him";

    // Already offline: the empty text line changes no state and triggers no pop-up or sound.
    receive({"QSTATUS s bob 0:"});
    EXPECT_EQ(host.calls.size(), 4u) << "already offline";
    receive({"QSTATUS s bob 1:Back"});
    EXPECT_EQ(host.calls.size(), 6u);
    EXPECT_EQ(host.calls.at(4), "popup bob has signed in");
    EXPECT_EQ(host.calls.back(), "sound Friend signs in");
    // Every status text that is not empty also goes to an open conversation with bob; signed
    // out, the conversation says so.
    EXPECT_EQ(host.chatStatuses, (Lines{"bob: Busy", "bob: Away", "bob: Offline", "bob: Offline", "bob: Back"}));
}

// Neither user has an entry, so no call is made; only carol's existing record takes the status,
// and its online value stays as it was.
TEST_F(CommandsTest, PresenceOfSomeoneNotListedOnlyUpdatesAKnownRecord)
{
    data.SetUserValue("carol", "online", "1");
    receive({"QSTATUS s carol 0:Busy", "QSTATUS s dave 1:Here"});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(data.UserValue("carol", "status"), "Busy");
    EXPECT_EQ(data.UserValue("carol", "online"), "1");
    EXPECT_EQ(data.Find("dave"), nullptr);
}

TEST_F(CommandsTest, WithOfflineContactsHiddenPresenceShowsAndHidesTheEntry)
{
    groups.AddGroup("Friends");
    receive({"QCONTACTS s * Friends 0:bob", "QCONTACTS s * Friends 1:carol"});
    // With the flag cleared, HideOffline hides the offline entries already listed, leaving only
    // carol shown.
    groups.ShowOfflineFlag = 0;
    groups.HideOffline();
    core::TContactGroup& friends = host.list.group(0);
    const core::TContactItem& bob = host.list.entry(0, 0);
    // Panel height for the header plus carol's entry, the only shown one.
    const int oneEntry = core::TContactGroup::HeaderHeight + core::TContactItem::PanelHeight;
    ASSERT_FALSE(bob.Shown());
    ASSERT_EQ(friends.Panel->height(), oneEntry);

    receive({"QSTATUS s bob 1:Hi"});
    EXPECT_TRUE(bob.Shown());
    EXPECT_EQ(friends.Panel->height(), oneEntry + core::TContactItem::PanelHeight);
    // A second online line for an entry already shown must not grow the panel again.
    receive({"QSTATUS s bob 1:Hi again"});
    EXPECT_EQ(friends.Panel->height(), oneEntry + core::TContactItem::PanelHeight) << "shown once";

    receive({"QSTATUS s bob 0:", "QSTATUS s bob 0:"});
    EXPECT_FALSE(bob.Shown());
    EXPECT_EQ(friends.Panel->height(), oneEntry) << "hidden once";

    // While offline contacts are shown, going offline hides nothing.
    groups.ShowOfflineFlag = 1;
    receive({"QSTATUS s carol 0:"});
    EXPECT_TRUE(host.list.entry(0, 1).Shown());
}

// The second address has a port that is not a number: it is logged as one error and gives no
// avatar call.
TEST_F(CommandsTest, TheAvatarServerAddressIsKept)
{
    receive({"QBIN s avatars.example.net:8081", "QBIN s h:port"});
    EXPECT_EQ(host.calls, Lines{"avatar avatars.example.net 8081"});
    EXPECT_EQ(errors(), 1);
}
