/*
 * Drives TContactGroups through ContactListFixture, which provides the scroll box, the contact
 * store data, the popup menu and the groups object. Each group is a panel stacked at the top of
 * the box client with a 25-pixel header, and each shown entry adds a 40-pixel panel below it. A
 * group is therefore 25 + 40 × shown entries tall, and its top equals the sum of the heights above
 * it. Entries take their name, status, online and invisible state from the store when they are
 * created or moved. Hiding offline contacts, deleting, moving and clearing must all keep those
 * heights and offsets fitted. Groups are named with percent escapes and captioned unescaped, and
 * the two are looked up separately.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QContextMenuEvent>
#include <QPointer>

#include "contact_list_fixture.h"
#include "platform/text.h"
#include "platform/exception.h"

using namespace contactstest;
using core::TContactGroup;
using core::TContactItem;

namespace {

// Joins gtest with the fixture so that TEST_F bodies reach groups, box, data and menu directly.
class ContactGroupsTest : public ::testing::Test, public ContactListFixture {};

TEST_F(ContactGroupsTest, AddGroupUnescapesTheCaptionAndKeepsTheName)
{
    // The raw name is kept in Name and the unescaped text becomes the caption. FindGroup searches
    // captions and FindGroupByName searches raw names, so each finds only its own spelling.
    TContactGroup* friends = groups->AddGroup("My%20Friends%21");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->Name, "My%20Friends%21");
    EXPECT_EQ(friends->CaptionText(), "My Friends!");
    EXPECT_EQ(friends->Caption->caption(), QStringLiteral("My Friends!"));
    EXPECT_EQ(groups->FindGroup("My Friends!"), friends);
    EXPECT_EQ(groups->FindGroup("My%20Friends%21"), nullptr);
    EXPECT_EQ(groups->FindGroupByName("My%20Friends%21"), friends);

    // The same name again adds nothing; another escaping of the same caption is a new group.
    EXPECT_EQ(groups->AddGroup("My%20Friends%21"), friends);
    // This name unescapes to the same caption but differs as a raw name, so a second group is
    // created. Duplicates are detected by raw name only.
    TContactGroup* twin = groups->AddGroup("My Friends%21");
    EXPECT_EQ(groups->Groups().size(), 2u);
    EXPECT_EQ(groups->FindGroup("My Friends!"), twin); // several captions match: the last
}

TEST_F(ContactGroupsTest, AGroupNameThatCannotBeUnescapedAddsNothing)
{
    // The bad escape throws before any panel is made, leaving neither a group nor a stray widget
    // in the box.
    EXPECT_THROW(groups->AddGroup("Bad%zz"), platform::EConvertError);
    EXPECT_TRUE(groups->Groups().empty());
    EXPECT_TRUE(box.client()->findChildren<platform::Panel*>().isEmpty());
}

TEST_F(ContactGroupsTest, GroupControlsFollowTheLayout)
{
    // The group panel is aligned to the top with no bevels. Its header picture spans the full
    // width at the header height, and the bold caption sits at (45, 4).
    TContactGroup& g = *groups->AddGroup("Work");
    EXPECT_EQ(g.Panel->parentWidget(), box.client());
    EXPECT_EQ(g.Panel->align(), platform::Align::Top);
    EXPECT_EQ(g.Panel->bevelOuter(), platform::Panel::Bevel::None);
    EXPECT_EQ(g.Panel->bevelInner(), platform::Panel::Bevel::None);
    EXPECT_EQ(g.Panel->height(), 25);
    EXPECT_EQ(g.Panel->width(), box.client()->width());
    EXPECT_EQ(g.HeaderPicture->geometry(), QRect(0, 0, g.Panel->width(), 25));
    EXPECT_TRUE(g.HeaderPicture->stretch());
    EXPECT_EQ(shownColor(g.HeaderPicture), kSeparator);
    EXPECT_EQ(g.Caption->pos(), QPoint(45, 4));
    EXPECT_TRUE(g.Caption->transparent());
    EXPECT_TRUE(g.Caption->font().bold());
    EXPECT_EQ(g.Caption->font().pointSize(), 9);
    EXPECT_EQ(g.Caption->fontColor(), platform::TColor(0x00002E5B));
    EXPECT_TRUE(g.Caption->isVisible());
}

TEST_F(ContactGroupsTest, EntriesStackBelowTheHeaderInAddingOrder)
{
    TContactGroup& first = *groups->AddGroup("First");
    TContactGroup& second = *groups->AddGroup("Second");
    EXPECT_EQ(first.AddContact("ann")->User, "ann");
    first.AddContact("ben");
    first.AddContact("cid");
    second.AddContact("dora");

    // Three entries make 25 + 120 = 145 pixels. The second group starts directly below the first.
    EXPECT_EQ(first.Panel->height(), 25 + 3 * 40);
    EXPECT_EQ(second.Panel->height(), 25 + 40);
    EXPECT_EQ(first.Panel->y(), 0);
    EXPECT_EQ(second.Panel->y(), first.Panel->height());
    // Entry tops are measured within the group panel: 25, 25 + 40 and 25 + 80.
    const int tops[] = {25, 65, 105};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TContactItem& e = entry(0, i);
        EXPECT_EQ(topInGroup(e.Panel, first), tops[i]);
        EXPECT_EQ(e.Panel->height(), 40);
        EXPECT_EQ(e.Panel->width(), first.Panel->width());
        EXPECT_TRUE(e.Panel->isVisible());
    }
    EXPECT_EQ(topInGroup(entry(1, 0).Panel, second), 25);
}

TEST_F(ContactGroupsTest, EntriesAndTheirPicturesFollowTheListWidth)
{
    TContactGroup& g = *groups->AddGroup("G");
    g.AddContact("ann");
    // The second entry is hidden, so the third entry moves up to 65 instead of 105.
    g.AddContact("bob")->HideInGroup();
    g.AddContact("cid");
    // The width is first raised by 80 and then lowered by 120, so both growing and shrinking are
    // checked. processEvents lets the resize reach the panels before they are measured.
    for (const int wider : {80, -120}) {
        box.resize(box.width() + wider, box.height());
        QCoreApplication::processEvents();
        const int width = box.client()->width();
        ASSERT_EQ(g.Panel->width(), width);
        EXPECT_EQ(g.HeaderPicture->width(), width);
        // Hidden entries are skipped, since only shown entries must track the width.
        for (const auto& e : g.Entries) {
            if (!e->Shown())
                continue;
            EXPECT_EQ(e->Background->geometry(), QRect(0, 0, width, 40)) << e->User;
            EXPECT_EQ(e->HoverPicture->geometry(), QRect(0, 0, width, 40)) << e->User;
        }
        EXPECT_EQ(entry(0, 2).Panel->geometry(), QRect(0, 65, width, 40));
    }
    // Shown again, the hidden entry takes the width it missed.
    entry(0, 1).ShowInGroup();
    EXPECT_EQ(entry(0, 1).Background->geometry(), QRect(0, 0, box.client()->width(), 40));
}

// A fresh entry shows the offline picture, keeps its hover picture hidden, captions itself with
// the user name and has an empty status, with both flags at 0.
TEST_F(ContactGroupsTest, EntryControlsFollowTheLayout)
{
    TContactItem& e = *groups->AddGroup("G")->AddContact("ann");
    EXPECT_EQ(e.Group, &group(0));
    EXPECT_EQ(e.Panel->color(), platform::TColor(0x006C4400));
    EXPECT_EQ(e.Panel->geometry(), QRect(0, 25, group(0).Panel->width(), 40));
    EXPECT_EQ(e.Panel->bevelOuter(), platform::Panel::Bevel::None);
    EXPECT_EQ(e.Background->geometry(), e.Panel->rect());
    EXPECT_TRUE(e.Background->stretch());
    EXPECT_EQ(shownColor(e.Background), kItemBg);
    EXPECT_FALSE(e.HoverPicture->isVisible());
    EXPECT_EQ(shownColor(e.HoverPicture), kItemBgOn);
    // The status picture is inset 2 pixels from the panel's top-left corner.
    EXPECT_EQ(e.StatusPicture->geometry(), QRect(2, 2, 35, 38));
    EXPECT_TRUE(e.StatusPicture->transparent());
    EXPECT_EQ(shownColor(e.StatusPicture), kOffline);
    EXPECT_EQ(e.NameLabel->pos(), QPoint(45, 5));
    EXPECT_EQ(e.NameLabel->font().pointSize(), 10);
    EXPECT_EQ(e.NameLabel->fontColor(), platform::TColor(0x0098B7BA));
    EXPECT_EQ(e.NameLabel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(e.NameLabel->transparent());
    EXPECT_EQ(e.NameLabel->caption(), QStringLiteral("ann"));
    EXPECT_FALSE(e.NameLabel->font().strikeOut());
    EXPECT_EQ(e.StatusLabel->pos(), QPoint(60, 20));
    EXPECT_EQ(e.StatusLabel->font().pointSize(), 8);
    EXPECT_TRUE(e.StatusLabel->transparent());
    EXPECT_EQ(e.StatusLabel->caption(), QString());
    EXPECT_EQ(e.Online, 0);
    EXPECT_EQ(e.Invisible, 0);
}

TEST_F(ContactGroupsTest, AddingTheSameUserTwiceToAGroupAddsOneEntry)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    TContactItem* first = a.AddContact("ann");
    EXPECT_EQ(a.AddContact("ann"), first);
    EXPECT_EQ(a.Entries.size(), 1u);
    // One entry gives 25 + 40 = 65, so the duplicate add did not grow the group.
    EXPECT_EQ(a.Panel->height(), 65);
    // Entries match exactly: another spelling is another entry; another group may hold it too.
    a.AddContact("Ann");
    b.AddContact("ann");
    EXPECT_EQ(a.Entries.size(), 2u);
    EXPECT_EQ(b.Entries.size(), 1u);
    EXPECT_EQ(groups->FindContact("ann"), first);
    EXPECT_EQ(groups->FindContact("ANN"), nullptr);
}

// Each case starts from an empty store and an empty list. A record is created only when the case
// has lines, so "nothing known" has no record at all and "record without facts" has only the
// username line. An empty display name falls back to the user name. Only "1" counts as online, and
// invisible "1" strikes the name through.
TEST_F(ContactGroupsTest, NewEntriesTakeWhatTheStoreKnows)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> lines;
        const char* label;
        bool online;
        const char* status;
        bool struck;
    };
    const Case cases[] = {
        {"nothing known", {}, "u", false, "", false},
        {"record without facts", {{"username", "u"}}, "u", false, "", false},
        {"display name", {{"displayname", "Ursula K."}}, "Ursula K.", false, "", false},
        {"empty display name keeps the user", {{"displayname", ""}}, "u", false, "", false},
        {"online", {{"online", "1"}, {"status", "Busy: very"}}, "u", true, "Busy: very", false},
        {"online other than 1", {{"online", "yes"}}, "u", false, "", false},
        {"invisible", {{"invisible", "1"}}, "u", false, "", true},
        {"visible", {{"invisible", "0"}}, "u", false, "", false},
        {"mixed scripts",
         {{"displayname", "J\xc3\xb6rg \xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0 \xe7\x8e\x8b \xf0\x9f\x98\x80"},
          {"online", "1"}, {"status", "\xe2\x82\xac 100 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"}},
         "J\xc3\xb6rg \xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0 \xe7\x8e\x8b \xf0\x9f\x98\x80", true,
         "\xe2\x82\xac 100 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", false},
        // Hostile: bytes that are not UTF-8 are shown as text (read as cp1252), never dropped.
        {"broken bytes", {{"displayname", "J\xF6rg"}, {"status", "\x80 100 \xe4\xbd"}}, "J\xc3\xb6rg", false,
         "\xe2\x82\xac 100 \xc3\xa4\xc2\xbd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.Clear();
        groups->Clear();
        if (!c.lines.empty())
            data.FindOrAdd("U"); // the store matches users without regard to case
        for (const auto& [key, value] : c.lines)
            data.SetUserValue("u", key, value);
        TContactItem& e = *groups->AddGroup("G")->AddContact("u");
        EXPECT_EQ(e.NameText(), c.label);
        // NameText returns the stored UTF-8 bytes, while the label holds the same text as a Qt
        // string.
        EXPECT_EQ(e.NameLabel->caption(), platform::FromUtf8(c.label));
        EXPECT_EQ(e.Online, c.online ? 1 : 0);
        EXPECT_EQ(shownColor(e.StatusPicture), c.online ? kOnline : kOffline);
        EXPECT_EQ(e.StatusText(), c.status);
        EXPECT_EQ(e.NameLabel->font().strikeOut(), c.struck);
        EXPECT_EQ(e.Invisible, c.struck ? 1 : 0);
        EXPECT_EQ(e.User, "u");
    }
}

// Each setter changes the flag and the widget that shows it together.
TEST_F(ContactGroupsTest, EntrySettersChangePictureFlagsAndTexts)
{
    TContactItem& e = *groups->AddGroup("G")->AddContact("ann");
    e.SetOnline(true);
    EXPECT_EQ(e.Online, 1);
    EXPECT_EQ(shownColor(e.StatusPicture), kOnline);
    e.SetOnline(false);
    EXPECT_EQ(e.Online, 0);
    EXPECT_EQ(shownColor(e.StatusPicture), kOffline);
    e.SetInvisible(true);
    // Strike-out changes the style only; the point size stays at 10.
    EXPECT_TRUE(e.NameLabel->font().strikeOut());
    EXPECT_EQ(e.NameLabel->font().pointSize(), 10);
    EXPECT_EQ(e.Invisible, 1);
    e.SetInvisible(false);
    EXPECT_FALSE(e.NameLabel->font().strikeOut());
    EXPECT_EQ(e.Invisible, 0);
    // A byte that is not UTF-8 passed to SetNameText still appears as a character on the label.
    e.SetNameText("Ann \xE9");
    EXPECT_EQ(e.NameLabel->caption(), QString::fromUtf16(u"Ann \u00E9"));
    e.SetStatusText("Out for lunch");
    EXPECT_EQ(e.StatusText(), "Out for lunch");
}

// Each lookup knows its own controls. GroupOfControl knows a group's panel, caption and header.
// ItemOfPanel knows only an entry's panel. ItemOfControl also knows the background, hover picture
// and name label, but not the status picture or status label. The box client and null match
// nothing.
TEST_F(ContactGroupsTest, LookupsByControl)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    TContactItem& ann = *a.AddContact("ann");
    TContactItem& bob = *b.AddContact("bob");
    struct Case {
        const char* what;
        const QWidget* control;
        TContactGroup* group;
        TContactItem* ofPanel;
        TContactItem* ofControl;
    };
    const Case cases[] = {
        {"group panel", a.Panel, &a, nullptr, nullptr},
        {"group caption", b.Caption, &b, nullptr, nullptr},
        {"group header", b.HeaderPicture, &b, nullptr, nullptr},
        {"entry panel", ann.Panel, nullptr, &ann, &ann},
        {"background", bob.Background, nullptr, nullptr, &bob},
        {"hover picture", ann.HoverPicture, nullptr, nullptr, &ann},
        {"name label", bob.NameLabel, nullptr, nullptr, &bob},
        {"status picture", ann.StatusPicture, nullptr, nullptr, nullptr},
        {"status label", ann.StatusLabel, nullptr, nullptr, nullptr},
        {"scroll box", box.client(), nullptr, nullptr, nullptr},
        {"none", nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(groups->GroupOfControl(c.control), c.group);
        EXPECT_EQ(groups->ItemOfPanel(c.control), c.ofPanel);
        EXPECT_EQ(groups->ItemOfControl(c.control), c.ofControl);
    }
}

// One user can have entries in several groups, and the delete removes it from both. Its panel is
// destroyed, the later entries and groups close the gap, and the second group shrinks to its bare
// header.
TEST_F(ContactGroupsTest, DeleteContactRemovesTheFirstEntryInEveryGroup)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    a.AddContact("ann");
    a.AddContact("bob");
    a.AddContact("cid");
    b.AddContact("bob");
    QPointer<platform::Panel> bobPanel = a.Entries[1]->Panel;

    groups->DeleteContact("bob");
    EXPECT_TRUE(bobPanel.isNull());
    EXPECT_EQ(groups->ContactNames().lines(), (std::vector<std::string>{"ann", "cid"}));
    EXPECT_EQ(a.Panel->height(), 25 + 2 * 40);
    EXPECT_EQ(b.Panel->height(), 25);
    EXPECT_EQ(topInGroup(a.Entries[1]->Panel, a), 65); // "cid" closes the gap
    EXPECT_EQ(b.Panel->y(), a.Panel->height());

    // Neither a different case nor an unknown user raises an error; nothing changes.
    groups->DeleteContact("BOB"); // exact match only
    groups->DeleteContact("nobody");
    EXPECT_EQ(groups->ContactNames().count(), 2);
}

// The target is found by its unescaped caption. The moved entry is appended at the end and rebuilt
// from the store, so the online flag and display name written after it was first added now show.
// Heights become 65 for the source and 105 for the target.
TEST_F(ContactGroupsTest, MoveContactMovesTheEntryToTheEndOfTheTargetGroup)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("Best%20friends");
    a.AddContact("ann");
    a.AddContact("bob");
    b.AddContact("cid");
    data.SetUserValue("ann", "online", "1");
    data.SetUserValue("ann", "displayname", "Annie");

    // Passes the unescaped caption, not the raw name "Best%20friends".
    groups->MoveContact("ann", "Best friends");
    ASSERT_EQ(a.Entries.size(), 1u);
    ASSERT_EQ(b.Entries.size(), 2u);
    EXPECT_EQ(a.Entries[0]->User, "bob");
    TContactItem& moved = *b.Entries[1];
    EXPECT_EQ(moved.User, "ann");
    EXPECT_EQ(moved.Group, &b);
    EXPECT_EQ(moved.NameText(), "Annie"); // rebuilt from the store
    EXPECT_EQ(moved.Online, 1);
    EXPECT_EQ(a.Panel->height(), 65);
    EXPECT_EQ(b.Panel->height(), 105);
    EXPECT_EQ(topInGroup(moved.Panel, b), 65);

    // Within its own group the entry goes to the end.
    b.Entries[0]->MoveToGroup("Best friends");
    // Moving into its own group puts the entry after the other member.
    EXPECT_EQ(b.Entries[0]->User, "ann");
    EXPECT_EQ(b.Entries[1]->User, "cid");
    EXPECT_EQ(b.Panel->height(), 105);
}

TEST_F(ContactGroupsTest, MovingToAGroupThatDoesNotExistKeepsTheEntry)
{
    TContactGroup& a = *groups->AddGroup("A");
    a.AddContact("ann");
    a.AddContact("bob");
    TContactItem* ann = a.Entries[0].get();
    // Both targets fail: one is missing and one differs only in case. The same entry object stays
    // in place and the height is unchanged.
    groups->MoveContact("ann", "Nowhere");
    groups->MoveContact("ann", "a"); // captions match exactly
    ASSERT_EQ(a.Entries.size(), 2u);
    EXPECT_EQ(a.Entries[0].get(), ann);
    EXPECT_EQ(a.Panel->height(), 105);
    groups->MoveContact("nobody", "A");
    EXPECT_EQ(groups->ContactNames().count(), 2);
}

// Only the second user is online. Hiding offline entries leaves the first group with one entry
// (65), positioned at 25. The second group has only an offline entry, so it drops to its header
// (25) and starts at 65.
TEST_F(ContactGroupsTest, HideAndShowOfflineShrinkAndGrowTheGroups)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    for (const char* user : {"ann", "bob", "cid"})
        a.AddContact(user);
    b.AddContact("dan");
    a.Entries[1]->SetOnline(true); // bob

    groups->HideOffline();
    EXPECT_EQ(a.Panel->height(), 65);
    EXPECT_EQ(b.Panel->height(), 25);
    EXPECT_FALSE(a.Entries[0]->Shown());
    EXPECT_TRUE(a.Entries[1]->Shown());
    EXPECT_EQ(topInGroup(a.Entries[1]->Panel, a), 25);
    EXPECT_EQ(b.Panel->y(), 65);

    // A hidden entry that is removed takes no more room from its group.
    groups->DeleteContact("cid");
    EXPECT_EQ(a.Panel->height(), 65);

    // Showing offline entries again brings the first group to two entries (105) and the second
    // back to 65. The earlier delete was not undone.
    groups->ShowOffline();
    EXPECT_EQ(a.Panel->height(), 105);
    EXPECT_EQ(b.Panel->height(), 65);
    EXPECT_TRUE(a.Entries[0]->Shown());
    EXPECT_EQ(topInGroup(a.Entries[0]->Panel, a), 25);
    EXPECT_EQ(topInGroup(a.Entries[1]->Panel, a), 65);
}

TEST_F(ContactGroupsTest, NewEntriesAreNotHiddenWhileOfflineContactsAreHidden)
{
    TContactGroup& a = *groups->AddGroup("A");
    // The flag is set by hand before hiding, so new entries are added while offline hiding is on.
    groups->ShowOfflineFlag = 0;
    groups->HideOffline();
    TContactItem& e = *a.AddContact("ann");
    EXPECT_TRUE(e.Shown());
    EXPECT_EQ(a.Panel->height(), 65);
    e.HideInGroup();
    EXPECT_EQ(a.Panel->height(), 25);
    e.ShowInGroup();
    EXPECT_EQ(a.Panel->height(), 65);
}

// After hiding, the first group is header only. The added entry and the moved entry both appear
// shown in the second group, giving 25 + 80 = 105.
TEST_F(ContactGroupsTest, ShowingOfflineAgainGrowsGroupsByTheHiddenEntriesOnly)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    a.AddContact("ann");
    a.AddContact("bob");
    groups->HideOffline();
    EXPECT_EQ(a.Panel->height(), 25);
    // Added and moved while offline contacts are hidden: shown, and counted once.
    b.AddContact("cid");
    groups->MoveContact("bob", "B");
    EXPECT_EQ(b.Panel->height(), 105);
    groups->HideOffline(); // a second hide leaves the hidden "ann" alone
    EXPECT_EQ(a.Panel->height(), 25);
    EXPECT_EQ(b.Panel->height(), 25);
    // Calling show twice grows each group only by the entries that were really hidden: 65 for the
    // first group and 105 for the second.
    groups->ShowOffline();
    groups->ShowOffline();
    EXPECT_EQ(a.Panel->height(), 65);
    EXPECT_EQ(b.Panel->height(), 105);
    EXPECT_EQ(topInGroup(b.Entries[1]->Panel, b), 65);
}

TEST_F(ContactGroupsTest, NamesAndCaptionsInOrder)
{
    groups->AddGroup("Zeta")->AddContact("zed");
    groups->AddGroup("Alpha%20Team")->AddContact("al");
    group(1).AddContact("ann");
    group(0).AddContact("amy");
    // Names are listed group by group in group order, and within a group in adding order. That is
    // why "amy", added last, comes before "al".
    EXPECT_EQ(groups->ContactNames().lines(), (std::vector<std::string>{"zed", "amy", "al", "ann"}));
    EXPECT_EQ(groups->GroupCaptionsText(), "Zeta\r\nAlpha Team\r\n");
    // Renaming changes only the caption. Name keeps the raw escaped text, and FindGroup follows
    // the new caption only.
    group(1).SetCaptionText("Renamed");
    EXPECT_EQ(groups->GroupCaptionsText(), "Zeta\r\nRenamed\r\n");
    EXPECT_EQ(group(1).Name, "Alpha%20Team");
    EXPECT_EQ(groups->FindGroup("Renamed"), &group(1));
    EXPECT_EQ(groups->FindGroup("Alpha Team"), nullptr);
    // Every character of a caption survives the label, in any script, emoji and C1 controls too.
    const std::string caption = "\xd0\x94\xd1\x80\xd1\x83\xd0\xb7\xd1\x8c\xd1\x8f \xe6\x9c\x8b\xe5\x8f\x8b \xce\xa6\xce\xaf\xce\xbb\xce\xbf\xce\xb9 "
                                "\xd8\xa3\xd8\xb5\xd8\xaf\xd9\x82\xd8\xa7\xd8\xa1 \xf0\x9f\x98\x80 \xc2\x81\xc2\x9d";
    group(0).SetCaptionText(caption);
    EXPECT_EQ(group(0).CaptionText(), caption);
    EXPECT_EQ(groups->FindGroup(caption), &group(0));
    EXPECT_EQ(groups->GroupCaptionsText(), caption + "\r\nRenamed\r\n");
    // A group the server names with escapes of UTF-8 bytes is captioned with the characters.
    TContactGroup* escaped = groups->AddGroup("%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82 \xe4\xb8\x80");
    EXPECT_EQ(escaped->CaptionText(), "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb5\xd0\xba\xd1\x82 \xe4\xb8\x80");
    // Hostile: an escape of a byte that is no UTF-8 gives a caption of text, not broken bytes.
    EXPECT_EQ(groups->AddGroup("%FF%E4x")->CaptionText(), "\xc3\xbf\xc3\xa4x");
}

TEST_F(ContactGroupsTest, ClearFreesEverythingAndShowsOfflineAgain)
{
    groups->AddGroup("A")->AddContact("ann");
    groups->AddGroup("B")->AddContact("bob");
    QPointer<platform::Panel> groupPanel = group(0).Panel;
    QPointer<platform::Image> background = entry(1, 0).Background;
    // The flag is turned off first so the test can show that Clear sets it back to 1.
    groups->ShowOfflineFlag = 0;
    groups->Clear();
    EXPECT_EQ(groups->ShowOfflineFlag, 1);
    EXPECT_TRUE(groups->Groups().empty());
    EXPECT_TRUE(groupPanel.isNull());
    EXPECT_TRUE(background.isNull());
    EXPECT_EQ(groups->FindContact("ann"), nullptr);
    EXPECT_EQ(groups->GroupCaptionsText(), "");
    EXPECT_TRUE(box.client()->findChildren<platform::Panel*>().isEmpty());
    // The list fills again after a clear.
    groups->AddGroup("A")->AddContact("ann");
    EXPECT_EQ(group(0).Panel->y(), 0);
}

// A right click on any of these controls records that control as PopupControl and opens the
// fixture menu.
TEST_F(ContactGroupsTest, RightClickRemembersTheControlForTheContactsMenu)
{
    TContactGroup& g = *groups->AddGroup("A");
    TContactItem& e = *g.AddContact("ann");
    const QWidget* controls[] = {g.Panel, g.Caption, g.HeaderPicture, e.Panel, e.Background};
    for (const QWidget* control : controls) {
        auto* widget = const_cast<QWidget*>(control);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), widget->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(widget, &event);
        EXPECT_EQ(groups->PopupControl(), widget);
        EXPECT_TRUE(menu.isVisible());
        menu.hide();
    }
    // The name label has no menu of its own: its panel's opens.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), e.NameLabel->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(e.NameLabel, &event);
    EXPECT_EQ(groups->PopupControl(), e.Panel.data());
    menu.hide();
    // Clear also forgets the remembered control.
    groups->Clear();
    EXPECT_EQ(groups->PopupControl(), nullptr);
}

// When the fixture is built with false, entry controls keep Qt's default context-menu policy.
TEST(ContactGroupsWithoutMenu, ControlsGetNoMenu)
{
    ContactListFixture f(false);
    TContactItem& e = *f.groups->AddGroup("A")->AddContact("ann");
    EXPECT_EQ(e.Background->contextMenuPolicy(), Qt::DefaultContextMenu);
}

// The handlers hold a pointer to the groups object. Destroying the groups must reset that pointer
// to null and remove every panel from the box.
TEST(ContactGroupsLifetime, HandlersForgetTheListWhenItGoes)
{
    ContactListFixture f;
    EXPECT_EQ(f.handlers.ContactGroups(), f.groups.get());
    f.groups->AddGroup("A")->AddContact("ann");
    f.groups.reset();
    EXPECT_EQ(f.handlers.ContactGroups(), nullptr);
    EXPECT_TRUE(f.box.client()->findChildren<platform::Panel*>().isEmpty());
}

} // namespace

namespace {

// Every group is exactly as tall as its header and its shown entries.
void expectFittedGroups(const core::TContactGroups& groups, const std::string& step)
{
    for (const auto& group : groups.Groups()) {
        // Shown entries are counted afresh after each step, so any order of steps can be checked
        // without tracking expected heights by hand.
        int shown = 0;
        for (const auto& entry : group->Entries)
            shown += entry->Shown() ? 1 : 0;
        EXPECT_EQ(group->Panel->height(), 25 + 40 * shown) << group->CaptionText() << " after " << step;
    }
}

class ContactGroupHeights : public ::testing::Test, public ContactListFixture {};

TEST_F(ContactGroupHeights, AlwaysFitTheShownEntries)
{
    TContactGroup& a = *groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    // The steps run in order on shared state and are checked one after another. Repeated hides and
    // shows, hiding an entry that is already hidden and showing one that is already shown must not
    // count an entry twice.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"adds", [&] { for (const char* u : {"ann", "bob", "cid"}) a.AddContact(u); b.AddContact("dan"); }},
        {"bob online", [&] { a.Entries[1]->SetOnline(true); }},
        {"hide offline", [&] { groups->HideOffline(); }},
        {"hide offline twice", [&] { groups->HideOffline(); }},
        {"a hidden entry hidden again", [&] { a.Entries[0]->HideInGroup(); }},
        {"a shown entry shown again", [&] { a.Entries[1]->ShowInGroup(); }},
        {"add while hidden", [&] { a.AddContact("eve"); }},
        {"move a hidden entry", [&] { groups->MoveContact("ann", "B"); }},
        {"delete a hidden entry", [&] { groups->DeleteContact("cid"); }},
        {"move to a missing group", [&] { groups->MoveContact("bob", "Nowhere"); }},
        {"show offline", [&] { groups->ShowOffline(); }},
        {"show offline twice", [&] { groups->ShowOffline(); }},
        {"delete everything", [&] { for (const char* u : {"ann", "bob", "dan", "eve"}) groups->DeleteContact(u); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        expectFittedGroups(*groups, name);
    }
    // With every entry deleted, the first group is down to its header.
    EXPECT_EQ(a.Panel->height(), 25);
}

// DeleteGroup destroys the group's panel together with its entries. The remaining group moves up
// to y 0, and the deleted caption is gone from lookups and from the caption text.
TEST_F(ContactGroupHeights, ADeletedGroupLeavesTheListWithItsEntries)
{
    TContactGroup* a = groups->AddGroup("A");
    TContactGroup& b = *groups->AddGroup("B");
    a->AddContact("ann");
    b.AddContact("bob");
    QPointer<QWidget> panel = a->Panel.data();
    groups->DeleteGroup(a);
    EXPECT_TRUE(panel.isNull());
    ASSERT_EQ(groups->Groups().size(), 1u);
    EXPECT_EQ(groups->FindGroup("A"), nullptr);
    EXPECT_EQ(groups->FindContact("ann"), nullptr);
    EXPECT_EQ(groups->GroupCaptionsText(), "B\r\n");
    EXPECT_EQ(b.Panel->y(), 0);
    // Group "A" no longer exists, so the entry stays where it is.
    groups->MoveContact("bob", "A");
    EXPECT_EQ(groups->FindContact("bob"), b.Entries[0].get());
    groups->DeleteGroup(nullptr); // not in the list: nothing happens
    EXPECT_EQ(groups->Groups().size(), 1u);
}

} // namespace
