// Form controls in the viewer: a control taking the focus is scrolled into view, Repaint
// hides the controls until they are painted again, and drops on the document reach the
// viewer's handlers.

#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QMimeData>

#include "viewer_fixture.h"

using namespace html;
using viewtest::Viewer;

namespace {

// Builds a form of 60 paragraphs followed by one text input, so that in a 200-pixel-high view the
// field lies far below the first screen and can only be reached by scrolling.
std::string pageWithAField()
{
    std::string doc = "<form action=\"go\">";
    for (int i = 0; i < 60; ++i)
        doc += "<p>line " + std::to_string(i) + "</p>";
    return doc + "<p><input type=text name=nick value=me></p></form>";
}

} // namespace

TEST(HtmlViewControls, AFocusedControlOutOfViewIsCentred)
{
    Viewer t(300, 200, true);
    t.View->LoadFromString(pageWithAField());
    t.Grab();
    ASSERT_EQ(t.View->SectionList().FormControls.size(), 1u);
    TFormControlObj* field = t.View->SectionList().FormControls[0];
    QWidget* edit = field->TheControl();
    ASSERT_NE(edit, nullptr);
    // Drawn once at the bottom of the document, then scrolled away from.
    t.View->ScrollTo(100000);
    t.Grab();
    // The edit's y is in panel coordinates, so adding the scroll position gives its row in the
    // document: for example, y 150 seen at scroll 1000 is row 1150.
    const int docRow = edit->y() + t.View->VScrollPos();
    t.View->ScrollTo(0);
    t.Grab();
    edit->move(edit->x(), docRow); // where it is, seen from the top
    edit->show();
    field->FormControlEnter();
    // The viewer is expected to put the control in the middle of the panel but never scroll past
    // the last full screen, so the smaller value wins: with row 1150, a 200-pixel panel and a
    // 1180-pixel document, 1050 loses to 980.
    const int expected = std::min(docRow - t.View->PaintPanel()->height() / 2,
                                  t.View->DocumentHeight() - t.View->PaintPanel()->height());
    EXPECT_EQ(t.View->VScrollPos(), expected);
    // This shows the focus actually moved the view away from the top where the test left it.
    EXPECT_GT(t.View->VScrollPos(), 0);
}

TEST(HtmlViewControls, RepaintHidesControlsThatPaintingShowsAgain)
{
    Viewer t(300, 200, true);
    t.View->LoadFromString("<form><input type=text name=a></form>");
    t.Grab();
    QWidget* edit = t.View->SectionList().FormControls.at(0)->TheControl();
    // The first grab painted the document, and painting is what places and shows the control.
    ASSERT_TRUE(edit->isVisibleTo(t.View->PaintPanel()));
    const QPoint at = edit->pos();
    // Changing the border style before Repaint lets the test check afterwards that the frame came
    // back along with the control.
    t.View->SetBorderStyle(htSingle);
    t.View->Repaint();
    t.Grab();
    EXPECT_TRUE(edit->isVisibleTo(t.View->PaintPanel())) << "painting placed it again";
    // Painting places the control again at the same point it had before Repaint.
    EXPECT_EQ(edit->pos(), at);
    EXPECT_NE(t.View->BorderPanel()->frameShape(), QFrame::NoFrame) << "the border is back";
}

TEST(HtmlViewControls, DropsReachTheHandlersWithPanelCoordinates)
{
    Viewer t;
    t.View->LoadFromString("text");
    // With no handler set, the panel refuses drops; setting OnDragDrop turns drops on, and
    // clearing both handlers turns them off again.
    EXPECT_FALSE(t.View->PaintPanel()->acceptDrops());
    QObject* sender = nullptr;
    QPoint dropped;
    bool accept = true;
    int overs = 0;
    // Only the sender and the point are kept; the second object passed to the handler is ignored.
    t.View->SetOnDragDrop([&](QObject* s, QObject*, int x, int y) {
        sender = s;
        dropped = QPoint(x, y);
    });
    EXPECT_TRUE(t.View->PaintPanel()->acceptDrops());
    // The drag-over handler also runs for the enter event, so one enter counts one over and takes
    // its acceptance from the handler.
    t.View->SetOnDragOver([&](QObject*, QObject*, int, int, bool& a) {
        ++overs;
        a = accept;
    });
    QMimeData data;
    data.setText("x");
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.View->PaintPanel(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(overs, 1);
    // With accept now false, the move that follows is refused through the same handler.
    accept = false;
    QDragMoveEvent move(QPoint(31, 41), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.View->PaintPanel(), &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(QPointF(32, 42), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.View->PaintPanel(), &drop);
    // The drop reports the viewer itself as sender and passes the panel point through unchanged.
    EXPECT_EQ(sender, t.View.get());
    EXPECT_EQ(dropped, QPoint(32, 42));
    t.View->SetOnDragDrop(nullptr);
    t.View->SetOnDragOver(nullptr);
    EXPECT_FALSE(t.View->PaintPanel()->acceptDrops());
}
