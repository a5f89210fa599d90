/*
 * Tests how the IM commands change the contact list, the contact store and the own profile when
 * the server answers, and which request lines the session writes. Table-driven suites start from a
 * fixed roster and apply a few replies, expecting a change only where the reply carries success
 * code 1. Other tests cover the group an added contact goes to, invisibility, detail and profile
 * answers, the local checks before DELGROUP, the settings that hold back some NOTIFY codes, the
 * removal of handlers when the commands object is destroyed, and the bytes used to name users in
 * requests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "core/protocol/chat_protocol.h"
#include "platform/dialogs.h"

using commandstest::CommandsTest;
using Lines = std::vector<std::string>;

namespace {

// Group captions, and each group's users in order, with a marker for hidden groups.
Lines listShape(const core::TContactGroups& groups)
{
    // One line per group in display order: the caption, " (hidden)" when its panel is hidden, a
    // colon, then each user in entry order, so a whole list compares as one vector.
    Lines shape;
    for (const auto& group : groups.Groups()) {
        std::string line = group->CaptionText() + (group->Panel->isHidden() ? " (hidden):" : ":");
        for (const auto& entry : group->Entries)
            line += " " + entry->User;
        shape.push_back(line);
    }
    return shape;
}

// One table row: the lines handled after the roster, in order, and the listShape expected after
// them.
struct ListCase {
    const char* name;
    std::vector<const char*> received;
    Lines shape; // after the roster "Friends: bob carol", "Work mates: bob"
};

// Lets gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Each instance rebuilds the roster and then applies one row.
class ListAnswers : public CommandsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListAnswers, ChangeTheListOnlyWhenTheServerAgrees)
{
    // Group names arrive escaped and show decoded in captions. The number before the colon of a
    // contact is its online value, and a 0 still lists carol; bob appears in both groups.
    receive({"CONTACTC s 1:3", "GROUPC s 1:2", "QGROUPS s 1:Friends", "QGROUPS s 1:Work%20mates",
             "QCONTACTS s * Friends 1:bob", "QCONTACTS s * Friends 0:carol", "QCONTACTS s * Work%20mates 1:bob"});
    ASSERT_EQ(listShape(groups), (Lines{"Friends: bob carol", "Work mates: bob"}));
    for (const char* line : GetParam().received)
        host.protocol.ParseLine(line);
    EXPECT_EQ(listShape(groups), GetParam().shape);
}

// DELBUDDY removes a user from every group. CHGROUP and ADDGROUP take names exactly as written,
// and a CHGROUP to a caption no group has leaves the entry where it is. DELGROUP matches only the
// plain caption, so "Work%20mates" deletes nothing, while RNGROUP matches its old name against the
// caption in decoded form, which is how "Pals" is found after the first rename. A group added
// twice appears once, and a deleted group comes back empty.
INSTANTIATE_TEST_SUITE_P(Table, ListAnswers,
    ::testing::Values(
        ListCase{"DeleteContactEverywhere", {"DELBUDDY s 1:bob"}, {"Friends: carol", "Work mates:"}},
        ListCase{"DeleteRefused", {"DELBUDDY s 0:bob"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"DeleteUnknown", {"DELBUDDY s 1:zed"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"Move", {"CHGROUP s 1 carol:Work mates"}, {"Friends: bob", "Work mates: bob carol"}},
        ListCase{"MoveRefused", {"CHGROUP s 0 carol:Work mates"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"MoveUnknownUser", {"CHGROUP s 1 zed:Work mates"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"MoveToNoGroupKeepsTheEntry", {"CHGROUP s 1 carol:Family"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"AddGroup", {"ADDGROUP s 1:Old school"}, {"Friends: bob carol", "Work mates: bob", "Old school:"}},
        // The server echoes the name as it was sent: nothing in it is decoded.
        ListCase{"AddGroupAsTyped", {"ADDGROUP s 1:50%", "ADDGROUP s 1:%41:b"},
                 {"Friends: bob carol", "Work mates: bob", "50%:", "%41:b:"}},
        ListCase{"AddGroupTwice", {"ADDGROUP s 1:Family", "ADDGROUP s 1:Family"},
                 {"Friends: bob carol", "Work mates: bob", "Family:"}},
        ListCase{"AddGroupRefused", {"ADDGROUP s 0:Family"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"DeleteGroupRemovesIt", {"DELGROUP s 1:Work mates"}, {"Friends: bob carol"}},
        ListCase{"NoMoveToADeletedGroup", {"DELGROUP s 1:Work mates", "CHGROUP s 1 carol:Work mates"}, {"Friends: bob carol"}},
        ListCase{"NoRenameOfADeletedGroup", {"DELGROUP s 1:Work mates", "RNGROUP s 1 Work%20mates:Colleagues"},
                 {"Friends: bob carol"}},
        ListCase{"ADeletedGroupCanComeBack", {"DELGROUP s 1:Work mates", "ADDGROUP s 1:Work mates"},
                 {"Friends: bob carol", "Work mates:"}},
        ListCase{"DeleteGroupRefused", {"DELGROUP s 0:Friends"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"DeleteGroupByItsCaptionOnly", {"DELGROUP s 1:Work%20mates"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"Rename", {"RNGROUP s 1 Work%20mates:Colleagues"}, {"Friends: bob carol", "Colleagues: bob"}},
        ListCase{"RenameRefused", {"RNGROUP s 0 Work%20mates:Colleagues"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"RenameUnknown", {"RNGROUP s 1 Family:Kin"}, {"Friends: bob carol", "Work mates: bob"}},
        ListCase{"RenameTwice", {"RNGROUP s 1 Friends:Pals", "RNGROUP s 1 Pals:Mates"}, {"Mates: bob carol", "Work mates: bob"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, ARenamedGroupKeepsItsNameAsReceived)
{
    receive({"QGROUPS s 1:Work%20mates", "RNGROUP s 1 Work%20mates:Colleagues"});
    // Name keeps the escaped form from QGROUPS while only the caption changes, and FindGroup finds
    // the group by its new caption.
    EXPECT_EQ(groups.Groups()[0]->Name, "Work%20mates");
    EXPECT_EQ(groups.FindGroup("Colleagues"), groups.Groups()[0].get());
}

TEST_F(CommandsTest, ADeletedGroupIsGoneFromEveryLookUpAndList)
{
    receive({"QGROUPS s 1:Friends", "QGROUPS s 1:Work", "QCONTACTS s * Work 1:dave"});
    core::TContactGroup* work = groups.FindGroup("Work");
    ASSERT_NE(work, nullptr);
    receive({"DELGROUP s 1:Friends"});
    ASSERT_EQ(groups.Groups().size(), 1u);
    EXPECT_EQ(groups.Groups()[0].get(), work);
    // With Friends gone, the remaining panel moves up to the top.
    EXPECT_EQ(work->Panel->y(), 0) << "its room goes to the others";
    EXPECT_EQ(groups.FindGroup("Friends"), nullptr);
    EXPECT_EQ(groups.FindGroupByName("Friends"), nullptr);
    // Each caption is followed by CRLF, and the text is empty once no groups remain.
    EXPECT_EQ(groups.GroupCaptionsText(), "Work\r\n");
    receive({"DELGROUP s 1:Work"});
    EXPECT_TRUE(groups.Groups().empty());
    // Deleting a group also drops its contacts from the contact look-ups.
    EXPECT_EQ(groups.FindContact("dave"), nullptr);
    EXPECT_EQ(groups.ContactNames().count(), 0);
    EXPECT_EQ(groups.GroupCaptionsText(), "");
    // A contact line for the deleted group now finds no group.
    receive({"QCONTACTS s * Work 1:dave"});
    EXPECT_EQ(groups.FindContact("dave"), nullptr);
}

TEST_F(CommandsTest, AnAddedContactGoesToTheGroupOfItsRequest)
{
    groups.AddGroup("Friends");
    groups.AddGroup("Work");
    // Each request remembers its group per user until a reply for that user comes.
    host.protocol.SendAddBuddy("bob", "Work");
    host.protocol.SendAddBuddy("carol", "Friends");
    host.addContactGroup = "Friends"; // the window shows another group by the time of the reply
    // bob goes to Work, the group of his request, not Friends from the window; carol's refusal
    // lists nobody.
    receive({"ADDBUDDY s 1:bob", "ADDBUDDY s 0:carol"});
    EXPECT_TRUE(host.list.group(0).Entries.empty());
    ASSERT_EQ(host.list.group(1).Entries.size(), 1u);
    EXPECT_EQ(host.list.group(1).Entries[0]->User, "bob");
    EXPECT_FALSE(host.protocol.takeAddBuddyGroup("carol").has_value()) << "a refusal ends the request too";
    // A second reply for bob, with no request pending, goes by the window.
    receive({"DELBUDDY s 1:bob", "ADDBUDDY s 1:bob"});
    ASSERT_EQ(host.list.group(0).Entries.size(), 1u);
    EXPECT_TRUE(host.list.group(1).Entries.empty());
}

namespace {

// A row with the reply line, the group the add-contact window shows, the host calls expected and
// the users expected in Friends.
struct AddCase {
    const char* name;
    const char* line;
    const char* groupBox;
    Lines calls;
    Lines friends;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class AddBuddyAnswer : public CommandsTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddBuddyAnswer, IsShownInTheAddContactWindow)
{
    const AddCase& c = GetParam();
    groups.AddGroup("Friends");
    groups.AddGroup("Work");
    host.addContactGroup = c.groupBox;
    host.protocol.ParseLine(c.line);
    EXPECT_EQ(host.calls, c.calls);
    Lines friends;
    for (const auto& entry : host.list.group(0).Entries)
        friends.push_back(entry->User);
    EXPECT_EQ(friends, c.friends);
    // Work never receives an entry here because no request was sent.
    EXPECT_TRUE(host.list.group(1).Entries.empty());
}

// Code 1 hides the list hints and reports success, even when the window names a group that does
// not exist, in which case nobody is listed. Codes 0 and 2 report different refusals and list
// nobody.
INSTANTIATE_TEST_SUITE_P(Table, AddBuddyAnswer,
    ::testing::Values(
        AddCase{"Added", "ADDBUDDY s 1:bob", "Friends", {"hints hidden", "added: bob was added as your buddy. "}, {"bob"}},
        AddCase{"AddedToAGroupGoneSince", "ADDBUDDY s 1:bob", "Family",
                {"hints hidden", "added: bob was added as your buddy. "}, {}},
        AddCase{"NotAdded", "ADDBUDDY s 0:bob", "Friends", {"not added: bob could not be added to your list."}, {}},
        AddCase{"AlreadyListed", "ADDBUDDY s 2:bob", "Friends", {"not added: bob is already in your list."}, {}}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, AnAddedContactShowsWhatTheStoreKnows)
{
    groups.AddGroup("Friends");
    // Values stored before the reply decide the new entry's label and online state.
    data.SetUserValue("bob", "displayname", "Bobby");
    data.SetUserValue("bob", "online", "1");
    host.addContactGroup = "Friends";
    receive({"ADDBUDDY s 1:bob"});
    EXPECT_EQ(host.list.entry(0, 0).NameText(), "Bobby");
    EXPECT_EQ(host.list.entry(0, 0).Online, 1);
}

TEST_F(CommandsTest, StealthMarksAListedContactWithARecord)
{
    groups.AddGroup("Friends");
    // The record gets username, online and displayname lines in that order, and no invisible line.
    receive({"QCONTACTS s * Friends 1:bob|Bobby|0"});
    // carol is listed but has no record, so STEALTH for her changes nothing.
    groups.FindGroup("Friends")->AddContact("carol"); // listed, but no record
    const core::TContactItem& bob = host.list.entry(0, 0);
    const core::TContactItem& carol = host.list.entry(0, 1);

    // A 1 sets Invisible, strikes out the name label and appends "invisible:1" to the record.
    receive({"STEALTH s bob:1"});
    EXPECT_EQ(bob.Invisible, 1);
    EXPECT_TRUE(bob.NameLabel->font().strikeOut());
    EXPECT_EQ(data.Find("bob")->Lines.lines(), (Lines{"username:bob", "online:1", "displayname:Bobby", "invisible:1"}));

    // A 0 reverses the mark and keeps the record line with the value "0" instead of removing it.
    receive({"STEALTH s bob:0"});
    EXPECT_EQ(bob.Invisible, 0);
    EXPECT_FALSE(bob.NameLabel->font().strikeOut());
    EXPECT_EQ(data.UserValue("bob", "invisible"), "0");

    // Neither a listed contact without a record nor an unknown user gets a record from STEALTH.
    receive({"STEALTH s carol:1", "STEALTH s zed:1"});
    EXPECT_EQ(carol.Invisible, 0);
    EXPECT_EQ(data.Find("carol"), nullptr);
    EXPECT_EQ(data.Find("zed"), nullptr);
}

namespace {

struct SetBuddyCase {
    const char* name;
    const char* line;
    const char* label;
    Lines record;
};

void PrintTo(const SetBuddyCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class SetBuddyAnswer : public CommandsTest, public ::testing::WithParamInterface<SetBuddyCase> {};

// The record line is stored only on code 1, but a displayname reply relabels the entry even when
// refused.
TEST_P(SetBuddyAnswer, StoresTheDetailWhenSetAndAlwaysRenames)
{
    const SetBuddyCase& c = GetParam();
    groups.AddGroup("Friends");
    receive({"QCONTACTS s * Friends 0:bob"});
    host.protocol.ParseLine(c.line);
    EXPECT_EQ(host.list.entry(0, 0).NameText(), c.label);
    EXPECT_EQ(data.Find("bob")->Lines.lines(), c.record);
}

// Keys are stored in lower case, and an escape that does not decode ("%zz") changes neither the
// label nor the record.
INSTANTIATE_TEST_SUITE_P(Table, SetBuddyAnswer,
    ::testing::Values(
        SetBuddyCase{"Detail", "SETBUDDY s bob title 1:Dr%2E", "bob", {"username:bob", "title:Dr."}},
        SetBuddyCase{"DetailRefused", "SETBUDDY s bob title 0:Dr%2E", "bob", {"username:bob"}},
        SetBuddyCase{"DisplayName", "SETBUDDY s bob displayname 1:Bobby%20B", "Bobby B",
                     {"username:bob", "displayname:Bobby B"}},
        SetBuddyCase{"DisplayNameRefusedStillRenames", "SETBUDDY s bob displayname 0:Bobby%20B", "Bobby B", {"username:bob"}},
        SetBuddyCase{"KeyInUpperCaseIsStoredInLowerCase", "SETBUDDY s bob Title 1:Sir", "bob", {"username:bob", "title:Sir"}},
        SetBuddyCase{"BadEscapeChangesNothing", "SETBUDDY s bob displayname 1:B%zz", "bob", {"username:bob"}}),
    [](const ::testing::TestParamInfo<SetBuddyCase>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, ADetailOfSomeoneNotListedIsStillStored)
{
    // The detail is stored even though zed is in no group, which creates a record for him.
    receive({"SETBUDDY s zed email 1:z%40example%2Ecom"});
    EXPECT_EQ(data.UserValue("zed", "email"), "z@example.com");
}

TEST_F(CommandsTest, AnOwnProfileFieldIsReplacedInPlaceOrAppended)
{
    host.profile.add("city:Oslo");
    host.profile.add("email:old@x");
    // email keeps its place with the new value, title is appended, and city's refusal (0) leaves
    // "Oslo".
    receive({"SETPROFILE s email 1:new%40x", "SETPROFILE s title 1:Dr%2E", "SETPROFILE s city 0:Rome"});
    EXPECT_EQ(host.profile.lines(), (Lines{"city:Oslo", "email:new@x", "title:Dr."}));
}

TEST_F(CommandsTest, AGroupIsDeletedOnlyWhenEmpty)
{
    // The script answers the next dialog with OK and records the text it was asked to show.
    platform::DialogScript dialogs;
    dialogs.ok();
    connect();
    // Friends holds bob, Family is unknown, and "Work%20mates" does not match the caption "Work
    // mates". Only the empty "Work mates" is sent, only Friends raises the dialog, and the token
    // "s" comes from the last line received.
    receive({"FOO s7 1:x", "QGROUPS s 1:Friends", "QGROUPS s 1:Work%20mates", "QCONTACTS s * Friends 0:bob"});
    host.protocol.SendDelGroup("Friends");
    host.protocol.SendDelGroup("Family");
    host.protocol.SendDelGroup("Work%20mates");
    host.protocol.SendDelGroup("Work mates");
    EXPECT_EQ(sent(1), (Lines{"DELGROUP s:Work mates"}));
    // Lines the session queued for a later turn of the event loop would show up here too.
    EXPECT_TRUE(nothingMoreThan(1));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "You must first move all the contacts from this group in order to delete it");
}

namespace {

// A row with the two notification settings and the exact NOTIFY lines expected.
struct NotifyCase {
    const char* name;
    bool typing;
    bool closing;
    Lines sent;
};

void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class NotifySettings : public CommandsTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifySettings, GateTypingAndClosingNotices)
{
    const NotifyCase& c = GetParam();
    host.notifyMessage = c.typing;
    host.notifyClose = c.closing;
    connect();
    // Codes 0, 1 and 3 are the ones held back by the settings; the rest go out whatever they are.
    for (int code : {0, 1, 3, 5, 10, 11, 12})
        host.protocol.SendNotify("bob", code);
    EXPECT_EQ(sent(c.sent.size()), c.sent);
    EXPECT_TRUE(nothingMoreThan(c.sent.size()));
}

// NotifyMessage gates codes 0 and 1, and NotifyClose gates code 3. No line has been received yet,
// so the token is empty and the lines carry two spaces.
INSTANTIATE_TEST_SUITE_P(Table, NotifySettings,
    ::testing::Values(
        NotifyCase{"Both", true, true,
                   {"NOTIFY  bob:0", "NOTIFY  bob:1", "NOTIFY  bob:3", "NOTIFY  bob:5", "NOTIFY  bob:10", "NOTIFY  bob:11",
                    "NOTIFY  bob:12"}},
        NotifyCase{"NoTyping", false, true,
                   {"NOTIFY  bob:3", "NOTIFY  bob:5", "NOTIFY  bob:10", "NOTIFY  bob:11", "NOTIFY  bob:12"}},
        NotifyCase{"NoClosing", true, false,
                   {"NOTIFY  bob:0", "NOTIFY  bob:1", "NOTIFY  bob:5", "NOTIFY  bob:10", "NOTIFY  bob:11", "NOTIFY  bob:12"}},
        NotifyCase{"Neither", false, false, {"NOTIFY  bob:5", "NOTIFY  bob:10", "NOTIFY  bob:11", "NOTIFY  bob:12"}}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

// Uses a host with no connection: its constructor wires the session and installs the commands.
TEST(ImCommands, RemoveTheirHandlersAndContextWhenGone)
{
    commandstest::RecordingHost host;
    ASSERT_TRUE(host.protocol.handlers().has("QCONTACTS"));
    ASSERT_TRUE(host.protocol.handlers().has("QSTATUS"));
    host.commands.reset();
    // Once the commands are destroyed, only AUTH and CHALLENGE, which belong to the session, keep
    // a handler.
    for (std::string_view word : core::CommandHandlers::Commands) {
        const bool session = word == "AUTH" || word == "CHALLENGE";
        EXPECT_EQ(host.protocol.handlers().has(word), session) << word;
    }
    // With no handler left, the line changes nothing in the list.
    host.protocol.ParseLine("QGROUPS s 1:Friends");
    EXPECT_TRUE(host.list.groups->Groups().empty());
}

// Every request that names a contact or a requester the server named in cp1252 (an older
// client's id) names it in those bytes; a name the server never sent goes as it is (UTF-8).
TEST_F(CommandsTest, RequestsNameUsersInTheBytesTheServerSent)
{
    connect();
    groups.AddGroup("Friends");
    // René is listed in cp1252 bytes, and the pending request names one requester in cp1252 and
    // one in UTF-8. rene holds the UTF-8 form the client uses for the cp1252 name.
    receive({"QCONTACTS s * Friends 1:Ren\xe9|Ren\xe9|0", "PNDBUDDY s 1:J\xf6rg \xd0\x96\xd0\xb0"});
    core::TChatProtocol& p = host.protocol;
    const std::string rene = "Ren\xc3\xa9";
    // Pairs one send call with the exact line it must write.
    struct Case {
        std::function<void()> send;
        std::string line;
    };
    const Case cases[] = {
        {[&] { p.SendSetBuddy(rene, "title", "x"); }, "SETBUDDY s Ren\xe9 title:x"},
        {[&] { p.SendNotify(rene, 5); }, "NOTIFY s Ren\xe9:5"},
        {[&] { p.SendQStatus(rene); }, "QSTATUS s:Ren\xe9"},
        {[&] { p.SendIM(rene, "hi"); }, "SENDIM s Ren\xe9:hi"},
        {[&] { p.SendAcceptFile(rene, "a.txt", true, "sig"); }, "ACCEPTFILE s Ren\xe9 1 a%2Etxt:sig"},
        {[&] { p.SendSendVoice(rene, 4, 100, "fmt"); }, "SENDVOICE s Ren\xe9 4 100:fmt"},
        {[&] { p.SendInviteConf("#c", rene); }, "INVITECONF s c:Ren\xe9"},
        {[&] { p.SendStealth(rene, true); }, "STEALTH s Ren\xe9:1"},
        {[&] { p.SendDelBuddy(rene); }, "DELBUDDY s:Ren\xe9"},
        {[&] { p.SendRejectBuddy("J\xc3\xb6rg"); }, "REJECTBUDDY s:J\xf6rg"},
        // A requester the server named in UTF-8, and a name it never sent.
        {[&] { p.SendAcceptBuddy("\xd0\x96\xd0\xb0"); }, "ACCEPTBUDDY s:\xd0\x96\xd0\xb0"},
        {[&] { p.SendQStatus("Zo\xc3\xab"); }, "QSTATUS s:Zo\xc3\xab"},
    };
    Lines expected;
    // Sends in table order, so the lines must arrive in the same order.
    for (const Case& c : cases) {
        c.send();
        expected.push_back(c.line);
    }
    EXPECT_EQ(sent(expected.size()), expected);
    // Builds a request line without sending it, naming the user in the same bytes as the sent
    // requests.
    EXPECT_EQ(p.BuddyRequestLine(rene, "email"), "BUDDY s Ren\xe9:email");
}
