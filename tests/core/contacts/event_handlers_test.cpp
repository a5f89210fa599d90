/*
 * Tests the list's event handlers on the fixture's groups: hover lighting and the remembered
 * control, double clicks that open a conversation through OnMakeChat, the drag-over answer and
 * drops that pass the dragged user and the target group's current caption to OnChangeGroup. Most
 * tests call the handlers directly with the list's controls; others send real mouse events through
 * the window. The last two tests check that handlers with no list, or with callbacks set to null,
 * call nothing.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "contact_list_fixture.h"
#include "support/wait.h"

using namespace contactstest;
using core::TContactGroup;
using core::TContactItem;
using Change = std::pair<std::string, std::string>;

namespace {

// A double click through the window, delivered to whatever control lies at the point.
void doubleClick(QWidget* control, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* window = control->window();
    // The double click goes to the window at the mapped point, so whatever control is topmost
    // there receives it, not necessarily the control passed in.
    QTest::mouseDClick(window->windowHandle(), button, {}, control->mapTo(window, pos));
}

class EventHandlersTest : public ::testing::Test, public ContactListFixture {
protected:
    void SetUp() override
    {
        // Group 0 holds ann and bob, group 1 holds cid.
        TContactGroup& friends = *groups->AddGroup("Friends");
        friends.AddContact("ann");
        friends.AddContact("bob");
        groups->AddGroup("Old%20School")->AddContact("cid");
    }
    TContactItem& ann() { return entry(0, 0); }
    TContactItem& bob() { return entry(0, 1); }
    TContactItem& cid() { return entry(1, 0); }
};

TEST_F(EventHandlersTest, HoverLightsTheEntryUnderTheMouseOnly)
{
    handlers.ContactItemMouseMove(bob().Background);
    EXPECT_EQ(handlers.LastControl(), bob().Background.data());
    // The fixture's skin pictures are one colour each, so the shown colour tells which picture the
    // background holds.
    EXPECT_EQ(shownColor(bob().Background), kItemBgOn);
    EXPECT_EQ(shownColor(ann().Background), kItemBg);
    EXPECT_EQ(shownColor(cid().Background), kItemBg);

    handlers.ContactItemMouseMove(cid().Background);
    EXPECT_EQ(shownColor(bob().Background), kItemBg);
    EXPECT_EQ(shownColor(cid().Background), kItemBgOn);

    // A control that is no entry's background darkens them all.
    handlers.ContactItemMouseMove(ann().HoverPicture);
    // Moving over ann's hover picture, which is no entry's background, lights no entry, yet it
    // still becomes the remembered control.
    for (TContactItem* e : {&ann(), &bob(), &cid()})
        EXPECT_EQ(shownColor(e->Background), kItemBg);
    EXPECT_EQ(handlers.LastControl(), ann().HoverPicture.data());
}

TEST_F(EventHandlersTest, HoverDoesNothingAgainOverTheRememberedControl)
{
    handlers.ContactItemMouseMove(ann().Background);
    // Something else changes the picture; a move over the same control leaves it.
    ann().Background->setPicture(solid(Qt::white));
    handlers.ContactItemMouseMove(ann().Background);
    EXPECT_EQ(shownColor(ann().Background), QColor(Qt::white));
}

TEST_F(EventHandlersTest, RealMouseMovesLightTheBackground)
{
    QTest::mouseMove(box.window()->windowHandle(), ann().Background->mapTo(box.window(), QPoint(150, 20)));
    // Real mouse moves reach the handler through event delivery, so the test waits until the
    // remembered control changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handlers.LastControl() == ann().Background.data(); }, testsupport::DefaultWaitMs));
    EXPECT_EQ(shownColor(ann().Background), kItemBgOn);
    QTest::mouseMove(box.window()->windowHandle(), bob().Background->mapTo(box.window(), QPoint(150, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handlers.LastControl() == bob().Background.data(); }, testsupport::DefaultWaitMs));
    EXPECT_EQ(shownColor(ann().Background), kItemBg);
    EXPECT_EQ(shownColor(bob().Background), kItemBgOn);
}

TEST_F(EventHandlersTest, HoverSurvivesTheRememberedControlGoing)
{
    handlers.ContactItemMouseMove(bob().Background);
    // Deleting the remembered entry clears LastControl, so the next hover does not touch the
    // deleted control and still lights ann.
    groups->DeleteContact("bob");
    EXPECT_EQ(handlers.LastControl(), nullptr);
    handlers.ContactItemMouseMove(ann().Background);
    EXPECT_EQ(shownColor(ann().Background), kItemBgOn);
}

TEST_F(EventHandlersTest, DoubleClickOnBackgroundOrNameOpensTheConversation)
{
    ann().SetStatusText("Away");
    // Only left double clicks on an entry's background or name open a chat; the status picture,
    // status text, group header and a right double click add nothing.
    doubleClick(bob().Background, QPoint(200, 30), Qt::LeftButton);
    doubleClick(cid().NameLabel, QPoint(2, 2), Qt::LeftButton);
    doubleClick(ann().StatusPicture, QPoint(2, 2), Qt::LeftButton);
    doubleClick(ann().StatusLabel, QPoint(2, 2), Qt::LeftButton);
    doubleClick(group(0).HeaderPicture, QPoint(2, 2), Qt::LeftButton);
    doubleClick(bob().Background, QPoint(200, 30), Qt::RightButton);
    EXPECT_EQ(chats, (std::vector<std::string>{"bob", "cid"}));

    // Called directly with the hover picture, the entry panel or null, the handler opens no chat.
    handlers.ContactItemDblClick(ann().HoverPicture);
    handlers.ContactItemDblClick(ann().Panel);
    handlers.ContactItemDblClick(nullptr);
    EXPECT_EQ(chats.size(), 2u);
}

TEST_F(EventHandlersTest, DragOverAcceptsPictureControlsOnly)
{
    struct Case {
        const char* what;
        QWidget* source;
        bool accepted;
    };
    const Case cases[] = {
        {"background", ann().Background, true},
        {"hover picture", ann().HoverPicture, true},
        {"status picture", ann().StatusPicture, true},
        {"header picture", group(1).HeaderPicture, true},
        {"name label", ann().NameLabel, false},
        {"entry panel", ann().Panel, false},
        {"group panel", group(0).Panel, false},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer depends only on the source: picture controls are accepted, while labels,
        // panels and null are refused, and both handlers answer alike.
        EXPECT_EQ(handlers.ContactItemDragOver(bob().Background, c.source, QPoint()), c.accepted);
        EXPECT_EQ(handlers.GroupItemDragOver(group(1).HeaderPicture, c.source, QPoint()), c.accepted);
    }
}

TEST_F(EventHandlersTest, DroppingSendsTheTargetGroupCaption)
{
    enum Handler { OnContact, OnGroup };
    struct Case {
        const char* what;
        Handler handler;
        QWidget* target;
        QWidget* source;
        std::vector<Change> sent;
    };
    const Case cases[] = {
        {"contact on a contact of another group", OnContact, cid().Background, ann().Background,
         {{"ann", "Old School"}}},
        {"contact on a contact of its own group", OnContact, bob().Background, ann().Background, {{"ann", "Friends"}}},
        {"hover picture as source and target", OnContact, ann().HoverPicture, cid().HoverPicture,
         {{"cid", "Friends"}}},
        {"contact on a group header", OnGroup, group(1).HeaderPicture, bob().Background, {{"bob", "Old School"}}},
        {"contact on a group caption", OnGroup, group(1).Caption, bob().Background, {{"bob", "Old School"}}},
        {"contact on a group panel", OnGroup, group(1).Panel, bob().Background, {{"bob", "Old School"}}},
        {"contact on a contact panel", OnContact, cid().Panel, bob().Background, {{"bob", "Old School"}}},
        {"contact on a contact's name", OnContact, cid().NameLabel, bob().Background, {{"bob", "Old School"}}},
        {"contact on a control of no group", OnGroup, cid().NameLabel, bob().Background, {}},
        {"contact on a status picture", OnContact, cid().StatusPicture, bob().Background, {{"bob", "Old School"}}},
        {"group header dragged", OnContact, cid().Background, group(0).HeaderPicture, {}},
        {"status picture dragged", OnGroup, group(1).HeaderPicture, ann().StatusPicture, {{"ann", "Old School"}}},
        {"label dragged", OnGroup, group(1).HeaderPicture, ann().NameLabel, {}},
        {"a picture outside the list", OnContact, cid().Background, nullptr, {}},
        {"contact on a picture of no entry", OnContact, group(0).HeaderPicture, ann().Background, {}},
        {"contact on a picture of no group", OnGroup, cid().Background, ann().Background, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changes.clear();
        // Each case targets the handler a control of that kind would use; a target from the wrong
        // kind, such as a contact's name for the group handler, sends nothing.
        if (c.handler == OnContact)
            handlers.ContactItemDragDrop(c.target, c.source, QPoint(1, 1));
        else
            handlers.GroupItemDragDrop(c.target, c.source, QPoint(1, 1));
        EXPECT_EQ(changes, c.sent);
    }
}

TEST_F(EventHandlersTest, DroppingUsesTheCurrentCaption)
{
    // The caption is set to raw UTF-8 bytes after creation; the drop must send the current caption
    // unchanged, not the name the group was added with.
    group(1).SetCaptionText("Renamed \xc3\xa9 \xd0\x9c\xd0\xb8\xd1\x80 \xf0\x9f\x98\x80");
    handlers.GroupItemDragDrop(group(1).HeaderPicture, ann().Background, QPoint());
    EXPECT_EQ(changes, (std::vector<Change>{{"ann", "Renamed \xc3\xa9 \xd0\x9c\xd0\xb8\xd1\x80 \xf0\x9f\x98\x80"}}));
}

TEST(EventHandlersAlone, DoNothingWithoutAList)
{
    // These handlers are attached to no list, so each call on a lone picture finds no entry or
    // group and must not reach a callback.
    core::TEventHandlers handlers;
    int calls = 0;
    handlers.OnMakeChat = [&](const std::string&) { ++calls; };
    handlers.OnChangeGroup = [&](const core::TContactItem&, const core::TContactGroup&) { ++calls; };
    platform::Image image;
    handlers.ContactItemMouseMove(&image);
    handlers.ContactItemDblClick(&image);
    handlers.ContactItemDragDrop(&image, &image, QPoint());
    handlers.GroupItemDragDrop(&image, &image, QPoint());
    EXPECT_EQ(calls, 0);
}

// Without callbacks a double click and a drop do nothing; set again, the same events reach them.
TEST(EventHandlersAlone, MissingCallbacksAreNotCalled)
{
    ContactListFixture f;
    // The fixture's recorders are kept so they can be set again once the null callbacks have been
    // tried.
    const auto makeChat = f.handlers.OnMakeChat;
    const auto changeGroup = f.handlers.OnChangeGroup;
    f.handlers.OnMakeChat = nullptr;
    f.handlers.OnChangeGroup = nullptr;
    TContactItem& ann = *f.groups->AddGroup("A")->AddContact("ann");
    f.groups->AddGroup("B");
    const auto events = [&] {
        f.handlers.ContactItemDblClick(ann.Background);
        f.handlers.GroupItemDragDrop(f.group(1).HeaderPicture, ann.Background, QPoint());
    };
    // With both callbacks null, the double click and the drop must neither throw nor change the
    // list.
    EXPECT_NO_THROW(events());
    EXPECT_TRUE(f.chats.empty());
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.group(0).Entries.size(), 1u);

    f.handlers.OnMakeChat = makeChat;
    f.handlers.OnChangeGroup = changeGroup;
    // With the recorders restored, the same events open ann's chat and move her to group B.
    events();
    EXPECT_EQ(f.chats, std::vector<std::string>{"ann"});
    EXPECT_EQ(f.changes, (std::vector<Change>{{"ann", "B"}}));
}

} // namespace
