/*
 * Checks the alignment helpers that lay out a parent's children by their Align value. Top children
 * stack down from the top edge, then Bottom children stack up from the bottom, then Left and Right
 * take the remaining height, and Client fills what is left, with each group in creation order.
 * Layout runs again on a parent resize, when a child is shown or hidden, and on SetWidth or
 * SetHeight. None leaves a widget's geometry alone, and a Panel lays out its own children.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "platform/widgets/align.h"
#include "platform/widgets/panel.h"

using platform::Align;
using platform::SetAlign;

namespace {

// Creates a w by h child and sets its alignment; the aligned control keeps only the side along its
// edge (height for Top and Bottom, width for Left and Right).
QWidget* child(QWidget* parent, int w, int h, Align align)
{
    auto* c = new QWidget(parent);
    c->resize(w, h);
    SetAlign(c, align);
    return c;
}

} // namespace

TEST(Align, PlacesTopBottomLeftRightThenClientInCreationOrder)
{
    QWidget parent;
    parent.resize(200, 100);
    QWidget* top1 = child(&parent, 10, 20, Align::Top);
    QWidget* left = child(&parent, 30, 10, Align::Left);
    QWidget* client = child(&parent, 5, 5, Align::Client);
    QWidget* top2 = child(&parent, 10, 10, Align::Top);
    QWidget* bottom = child(&parent, 10, 15, Align::Bottom);
    QWidget* right = child(&parent, 40, 10, Align::Right);
    QWidget* loose = child(&parent, 7, 8, Align::None);
    loose->move(3, 4);

    EXPECT_EQ(top1->geometry(), QRect(0, 0, 200, 20));
    EXPECT_EQ(top2->geometry(), QRect(0, 20, 200, 10));
    // Bottom sits at 100-15=85, so Left and Right span from the top stack's 30 down to 85, a
    // height of 55, and the client runs from x 30 to 200-40=160.
    EXPECT_EQ(bottom->geometry(), QRect(0, 85, 200, 15));
    EXPECT_EQ(left->geometry(), QRect(0, 30, 30, 55));
    EXPECT_EQ(right->geometry(), QRect(160, 30, 40, 55));
    EXPECT_EQ(client->geometry(), QRect(30, 30, 130, 55));
    EXPECT_EQ(loose->geometry(), QRect(3, 4, 7, 8));

    // Every resize of the parent places them again (the window is shown so Qt sends it).
    parent.show();
    // After the resize, right moves to 300-40=260, client becomes 300-30-40=230 wide, and the side
    // heights become 200-30-15=155.
    parent.resize(300, 200);
    EXPECT_EQ(top1->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(bottom->geometry(), QRect(0, 185, 300, 15));
    EXPECT_EQ(right->geometry(), QRect(260, 30, 40, 155));
    EXPECT_EQ(client->geometry(), QRect(30, 30, 230, 155));
}

TEST(Align, HiddenControlsTakeNoRoomAndShowingOneMakesRoom)
{
    QWidget parent;
    parent.resize(100, 100);
    QWidget* top = child(&parent, 10, 30, Align::Top);
    QWidget* client = child(&parent, 10, 10, Align::Client);
    parent.show();
    top->hide();
    EXPECT_EQ(client->geometry(), QRect(0, 0, 100, 100));
    top->show();
    // Showing top again pushes the client down by its 30 pixels.
    EXPECT_EQ(client->geometry(), QRect(0, 30, 100, 70));
}

TEST(Align, NewWidthOrHeightOfAnAlignedControlMovesTheOthers)
{
    QWidget parent;
    parent.resize(100, 50);
    QWidget* left = child(&parent, 20, 10, Align::Left);
    QWidget* client = child(&parent, 10, 10, Align::Client);
    platform::SetWidth(left, 45);
    // SetWidth realigns at once, so the client starts at 45 with 100-45=55 left.
    EXPECT_EQ(left->geometry(), QRect(0, 0, 45, 50));
    EXPECT_EQ(client->geometry(), QRect(45, 0, 55, 50));
    // Height of a left-aligned control follows the room, whatever is asked.
    platform::SetHeight(left, 5);
    EXPECT_EQ(left->height(), 50);
}

TEST(Align, NoneLeavesTheControlWhereItIs)
{
    QWidget parent;
    parent.resize(100, 50);
    QWidget* c = child(&parent, 20, 10, Align::Client);
    EXPECT_EQ(c->geometry(), QRect(0, 0, 100, 50));
    SetAlign(c, Align::None);
    parent.resize(200, 200);
    platform::RealignControls(&parent);
    // Under None, neither the resize nor an explicit RealignControls changes the last client
    // geometry.
    EXPECT_EQ(c->geometry(), QRect(0, 0, 100, 50));
    EXPECT_EQ(platform::GetAlign(c), Align::None);
}

TEST(Align, NestedPanelsAlignTheirOwnChildren)
{
    QWidget form;
    form.resize(120, 80);
    auto* panel = new platform::Panel(&form);
    panel->resize(10, 30);
    panel->setAlign(Align::Bottom);
    auto* inner = new QWidget(panel);
    SetAlign(inner, Align::Client);
    // The panel sits at 80-30=50, at the form's full width, before the form is shown; its inner
    // Client is checked after show.
    EXPECT_EQ(panel->geometry(), QRect(0, 50, 120, 30));
    form.show();
    EXPECT_EQ(inner->geometry(), QRect(0, 0, 120, 30));
}
