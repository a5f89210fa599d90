/*
 * Tests dragging contacts between groups with real mouse events sent through the window, using the
 * fixture's list and its OnChangeGroup recorder, which collects (user, caption) pairs. Each list
 * test presses on a control, moves past the drag threshold, moves over a target and releases, then
 * checks the recorded changes, that groups->Drag() is no longer dragging and that no override
 * cursor is left. The last test uses core::ControlDrag alone on two plain widgets, where a
 * drag-over callback decides acceptance and a drop callback records what arrives.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "contact_list_fixture.h"

using namespace contactstest;
using core::ControlDrag;
using core::TContactGroup;
using core::TContactItem;
using Change = std::pair<std::string, std::string>;

namespace {

// Drags with real mouse events through the window, as a user would: press on the source,
// move in steps with the button held, release over the target point.
class ControlDragTest : public ::testing::Test, public ContactListFixture {
protected:
    void SetUp() override
    {
        // Group 0 holds ann and bob, group 1 holds cid, and group 2 stays empty; the expected
        // captions show the percent-encoded names decoded, e.g. "Old%20School" arrives as "Old
        // School".
        TContactGroup& friends = *groups->AddGroup("Friends");
        friends.AddContact("ann");
        friends.AddContact("bob");
        groups->AddGroup("Old%20School")->AddContact("cid");
        groups->AddGroup("%3Ci%3EEmpty%3C%2Fi%3E");
        // Mouse events go to the window handle at mapped positions, so the window must be exposed
        // and laid out before any test presses.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.window()));
    }
    QWindow* window() { return box.window()->windowHandle(); }
    // QTest's QWindow overloads take window coordinates, so every control-local point is mapped to
    // the top-level window first.
    QPoint at(QWidget* control, QPoint pos) { return control->mapTo(box.window(), pos); }

    void press(QWidget* control, QPoint pos) { QTest::mousePress(window(), Qt::LeftButton, {}, at(control, pos)); }
    void moveTo(QWidget* control, QPoint pos) { QTest::mouseMove(window(), at(control, pos)); }
    // Releases and lets the drop run (it is handled right after the release).
    void release(QWidget* control, QPoint pos)
    {
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at(control, pos));
        // Flushes posted events so the drop has run, and the recorder is filled, before the caller
        // checks it.
        QCoreApplication::sendPostedEvents();
    }

    // The first move of (10, 2) from the press point passes the start threshold, which a move of
    // (2, 1) does not; the default press point (150, 20) lies on an entry's background.
    void drag(QWidget* source, QWidget* target, QPoint targetPos, QPoint sourcePos = QPoint(150, 20))
    {
        press(source, sourcePos);
        moveTo(source, sourcePos + QPoint(10, 2));
        moveTo(target, targetPos);
        release(target, targetPos);
    }

    // Indexes follow SetUp: ann and bob are entries 0 and 1 of group 0, cid is entry 0 of group 1.
    TContactItem& ann() { return entry(0, 0); }
    TContactItem& bob() { return entry(0, 1); }
    TContactItem& cid() { return entry(1, 0); }
};

TEST_F(ControlDragTest, DropTargetsAreTheControlsUnderTheMouse)
{
    struct Case {
        const char* what;
        QWidget* target;
        QPoint pos;
        // Expected (user, caption) pairs recorded by the drop; an empty list means no group change
        // was sent.
        std::vector<Change> sent;
    };
    const Case cases[] = {
        {"another group's contact", cid().Background, QPoint(200, 30), {{"ann", "Old School"}}},
        {"a contact of the same group", bob().Background, QPoint(200, 30), {{"ann", "Friends"}}},
        {"a group header", group(1).HeaderPicture, QPoint(10, 10), {{"ann", "Old School"}}},
        {"a group caption", group(1).Caption, QPoint(3, 3), {{"ann", "Old School"}}},
        {"a contact's name", cid().NameLabel, QPoint(3, 3), {{"ann", "Old School"}}},
        {"a contact's status picture", cid().StatusPicture, QPoint(10, 10), {{"ann", "Old School"}}},
        {"a contact's status text", cid().StatusLabel, QPoint(1, 1), {{"ann", "Old School"}}},
        {"an empty group's header", group(2).HeaderPicture, QPoint(200, 10), {{"ann", "<i>Empty</i>"}}},
        {"an empty group's caption", group(2).Caption, QPoint(2, 2), {{"ann", "<i>Empty</i>"}}},
        {"the empty list below the groups", box.client(), QPoint(100, 300), {}},
    };
    // Every case drags ann from her background; changes is cleared first so each case sees only
    // its own drop, and afterwards no drag and no override cursor may remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        changes.clear();
        drag(ann().Background, c.target, c.pos);
        EXPECT_EQ(changes, c.sent);
        EXPECT_FALSE(groups->Drag().dragging());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ControlDragTest, ADragMayStartAnywhereOnTheEntry)
{
    // Hostile text in the status: drawn as text, dragged like the rest.
    ann().SetStatusText("<b>Out</b> \xe5\x8d\x88\xe9\xa5\xad <img src=x>");
    struct Case {
        const char* what;
        QWidget* pressed;
        QPoint pos;
    };
    const Case cases[] = {
        {"the name", ann().NameLabel, QPoint(3, 3)},
        {"the status text", ann().StatusLabel, QPoint(3, 3)},
        {"the status picture", ann().StatusPicture, QPoint(10, 10)},
        {"the background", ann().Background, QPoint(ann().Background->width() - 4, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure the press point lands on the named control itself and not on a sibling above
        // it, so each case really starts from that control.
        ASSERT_EQ(ControlDrag::controlAt(c.pressed->mapToGlobal(c.pos), c.pressed), c.pressed);
        changes.clear();
        drag(c.pressed, cid().Background, QPoint(200, 30), c.pos);
        EXPECT_EQ(changes, (std::vector<Change>{{"ann", "Old School"}}));
        EXPECT_FALSE(groups->Drag().dragging());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // A click on the name is no drag, and the next drag from the picture still works.
    changes.clear();
    // A press and release with no move between them must not count as a drag.
    press(ann().NameLabel, QPoint(3, 3));
    release(ann().NameLabel, QPoint(3, 3));
    EXPECT_TRUE(changes.empty());
    drag(ann().Background, group(1).HeaderPicture, QPoint(10, 10));
    EXPECT_EQ(changes, (std::vector<Change>{{"ann", "Old School"}}));
}

TEST_F(ControlDragTest, TheCursorTellsWhetherTheTargetAccepts)
{
    press(bob().Background, QPoint(150, 20));
    // A move of (2, 1) stays under the threshold, so no drag and no cursor yet.
    moveTo(bob().Background, QPoint(152, 21));
    EXPECT_FALSE(groups->Drag().dragging()); // under the threshold
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Crossing onto cid's background starts the drag, and the source stays bob's background, the
    // control that was pressed.
    moveTo(cid().Background, QPoint(200, 30));
    ASSERT_TRUE(groups->Drag().dragging());
    EXPECT_EQ(groups->Drag().source(), bob().Background.data());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
    // A group's caption and a contact's name take the drag like the pictures around them;
    // the empty list below the groups takes none.
    moveTo(group(1).Caption, QPoint(3, 3));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
    // Over the empty area of the list the cursor turns forbidden; moving back onto an entry makes
    // it a move cursor again.
    moveTo(box.client(), QPoint(100, 300));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
    moveTo(cid().NameLabel, QPoint(3, 3));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
    // Releasing over cid's name both drops and restores the cursor, sending bob to cid's group.
    release(cid().NameLabel, QPoint(3, 3));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(changes, (std::vector<Change>{{"bob", "Old School"}}));
}

TEST_F(ControlDragTest, AClickIsNoDrag)
{
    press(ann().Background, QPoint(150, 20));
    // A move of (1, 1) is under the threshold, so the release is only a click.
    moveTo(ann().Background, QPoint(151, 21));
    release(ann().Background, QPoint(151, 21));
    EXPECT_FALSE(groups->Drag().dragging());
    EXPECT_TRUE(changes.empty());
    // A group's controls do not start drags (an entry's label does: it drags the entry).
    drag(group(0).HeaderPicture, cid().Background, QPoint(200, 30), QPoint(10, 10));
    EXPECT_TRUE(changes.empty());
}

TEST_F(ControlDragTest, EscapeCancelsTheDrag)
{
    press(ann().Background, QPoint(150, 20));
    moveTo(cid().Background, QPoint(200, 30));
    ASSERT_TRUE(groups->Drag().dragging());
    // Escape ends the drag at once; the later release over a valid target sends nothing.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(groups->Drag().dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    release(cid().Background, QPoint(200, 30));
    EXPECT_TRUE(changes.empty());
}

TEST_F(ControlDragTest, TheDraggedEntryGoingAwayEndsTheDrag)
{
    press(ann().Background, QPoint(150, 20));
    moveTo(cid().Background, QPoint(200, 30));
    ASSERT_TRUE(groups->Drag().dragging());
    // Removing the dragged contact in the middle of the drag ends it and clears the cursor, so the
    // release has no source to drop.
    groups->DeleteContact("ann");
    EXPECT_FALSE(groups->Drag().dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    release(cid().Background, QPoint(200, 30));
    EXPECT_TRUE(changes.empty());
}

TEST_F(ControlDragTest, TheServersReplyMovesTheContact)
{
    // The main window wires the drop to "CHGROUP"; the reply moves the entry.
    handlers.OnChangeGroup = [this](const core::TContactItem& dragged, const core::TContactGroup& target) {
        // Moving the contact right away inside the callback checks that the list can be changed
        // from within the drop.
        groups->MoveContact(dragged.User, target.CaptionText());
    };
    drag(bob().Background, group(1).HeaderPicture, QPoint(10, 10));
    ASSERT_EQ(group(0).Entries.size(), 1u);
    ASSERT_EQ(group(1).Entries.size(), 2u);
    // The moved entry is appended after cid in its new group.
    EXPECT_EQ(group(1).Entries[1]->User, "bob");
    // 65 is one header of 25 plus one entry of 40, the row heights the look test measures.
    EXPECT_EQ(group(0).Panel->height(), 65);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

// The drag mechanism on plain controls: the target's drag-over answer decides the drop.
TEST(ControlDrag, TheTargetsAnswerDecidesTheDrop)
{
    QWidget window;
    window.resize(200, 100);
    auto* source = new QWidget(&window);
    // Source covers x 0 to 49 and target x 100 to 149 of a 200 by 100 window.
    source->setGeometry(0, 0, 50, 50);
    auto* target = new QWidget(&window);
    target->setGeometry(100, 0, 50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    core::ControlDrag drag;
    // A press on source starts a drag once the mouse moves far enough.
    drag.setAutomaticDrag(source);
    struct Drop {
        QWidget* sender;
        QWidget* source;
        QPoint pos;
    };
    std::vector<Drop> drops;
    int asked = 0;
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        drops.clear();
        asked = 0;
        // Registered again on each pass so the drag-over callback answers with that pass's accept
        // value.
        drag.setDropTarget(
            target,
            [&](QWidget* s, QWidget* src, QPoint) {
                ++asked;
                EXPECT_EQ(s, target);
                EXPECT_EQ(src, source);
                return accept;
            },
            [&](QWidget* s, QWidget* src, QPoint pos) { drops.push_back({s, src, pos}); });
        QWindow* handle = window.windowHandle();
        // Press at (10, 10) inside source, a move to (30, 12) passes the threshold, and (120, 20)
        // lies inside target.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(handle, QPoint(30, 12));
        QTest::mouseMove(handle, QPoint(120, 20));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(120, 20));
        QCoreApplication::sendPostedEvents();
        // The drag-over callback is asked during the move over the target and again at the
        // release.
        EXPECT_GE(asked, 2); // while moving over it and at the release
        ASSERT_EQ(drops.size(), accept ? 1u : 0u);
        if (accept) {
            EXPECT_EQ(drops[0].sender, target);
            EXPECT_EQ(drops[0].source, source);
            // The drop point is local to the target: (120, 20) in the window minus the target's
            // (100, 0) gives (20, 20).
            EXPECT_EQ(drops[0].pos, QPoint(20, 20));
        }
        EXPECT_FALSE(drag.dragging());
    }
    // A target that goes away is forgotten.
    delete target;
    // The same gesture after the target is deleted must not call the drop callback, so drops keeps
    // only the accepted pass's entry.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(window.windowHandle(), QPoint(120, 20));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(120, 20));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(drops.size(), 1u);
}

} // namespace
