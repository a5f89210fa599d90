// The mouse on table cells of a shown conversation board: links in a message cell and in a
// second column are hovered and followed, a double click in the time-stamp column selects the
// word under the pointer, and an image in a cell is clicked where it is drawn. Points are
// found in the painted pixels, and the events come through the window as a user's would.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>

#include "html/document/image_obj.h"
#include "html/document/section_base.h"
#include "html/viewer/board_documents.h"
#include "html/viewer/viewer_fixture.h"
#include "html/utils/run_text.h"

using namespace html;
using viewtest::Viewer;

namespace {

const std::string kSource = QUORVALE_SOURCE_DIR;
const std::string kReference = kSource + "/share/quorvale/";

// The Default environment's colours: links, and the received message's time stamp on its
// header cell.
const QRgb kLinkColour = qRgb(0x2A, 0x5D, 0x8F);
const QRgb kHeaderCell = qRgb(0xF1, 0xEA, 0xDC);
const QRgb kPictureA = qRgb(200, 0, 200);
const QRgb kPictureB = qRgb(0, 200, 200);

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The bounding box of the pixels of Area that Wanted accepts.
QRect pixelsWhere(const QImage& img, const QRect& area, const std::function<bool(QRgb)>& wanted)
{
    QRect box;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (wanted(img.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

class Board {
public:
    Board() : view(420, 320, true)
    {
        const boarddocs::Templates t = boarddocs::LoadDefault(kSource);
        picture = view.File("pic.png", Viewer::Encoded(viewtest::Checker(24, 16, kPictureA, kPictureB, 4), "PNG"));
        const std::string message = "<font color=\"#000080\" face=\"Verdana\" size=\"2\">Please read "
                                    "<a href=\"http://example.org/notes\">the notes</a> today</font>";
        const std::string columns = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>"
                                    "<td>left words</td><td align=\"right\"><a href=\"second.htm\">second column</a> "
                                    "<img src=\"" + picture + "\" border=\"0\"></td></tr></table>";
        const std::string doc = t.header + boarddocs::Record(t, 1, "peer", message, "12:34:56") + columns +
                                boarddocs::Tail(t);
        view.View->LoadFromString(doc, kReference);
        QWidget* window = view.View.get();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Painted as a screen shows it: sections answer hit tests where they were drawn.
        view.View->PaintPanel()->repaint();
        shot = view.Grab();
        shot.save(QString::fromStdString(::testing::TempDir()) + "/board_table_mouse.png");
    }

    QWidget* Panel() const { return view.View->PaintPanel(); }
    // The document's characters from the selection's start to its end (what copying gives
    // besides its line breaks).
    std::string SelectedChars() const
    {
        std::string out;
        for (int pos = view.View->SelStart(); pos < view.View->SelEnd(); ++pos) {
            char32_t ch = 0;
            TSectionBase* obj = nullptr;
            if (view.View->SectionList().GetChAtPos(pos, ch, obj))
                AppendUtf8(out, ch);
        }
        return out;
    }

    // The links as drawn: the underlined link-coloured runs (text and underline, a few rows
    // apart, make one: antialiased glyphs of a small font leave few link-coloured rows above
    // the underline), the message's above the other.
    std::vector<QRect> Links() const
    {
        auto linkColoured = [](QRgb c) { return distance(c, kLinkColour) < 40; };
        std::vector<QRect> out;
        QRect band;
        int gap = 0;
        for (int y = 0; y < shot.height(); ++y) {
            bool any = false;
            for (int x = 0; x < shot.width() && !any; ++x)
                any = linkColoured(shot.pixel(x, y));
            if (any) {
                band |= QRect(0, y, shot.width(), 1);
                gap = 0;
            } else if (!band.isNull() && ++gap > 6) {
                out.push_back(pixelsWhere(shot, band, linkColoured));
                band = QRect();
            }
        }
        return out;
    }
    // The time stamp: what is not the header cell's colour in the right half of its row.
    QRect TimeStamp() const
    {
        const QRect header = pixelsWhere(shot, shot.rect(), [](QRgb c) { return c == kHeaderCell; });
        const QRect right(shot.width() / 2, header.top(), shot.width() / 2, header.height());
        return pixelsWhere(shot, right, [](QRgb c) { return distance(c, kHeaderCell) > 60; });
    }
    QRect Picture() const
    {
        return pixelsWhere(shot, shot.rect(), [](QRgb c) { return c == kPictureA || c == kPictureB; });
    }

    Viewer view;
    std::string picture;
    QImage shot;
};

} // namespace

TEST(HtmlViewTableMouse, LinksInCellsAreHoveredAndFollowedWhereTheyAreDrawn)
{
    Board b;
    std::vector<std::string> covered, clicked;
    b.view.View->OnHotSpotCovered = [&](QObject*, const std::string& src) { covered.push_back(src); };
    b.view.View->OnHotSpotClick = [&](QObject*, const std::string& src, bool& handled) {
        clicked.push_back(src);
        handled = true;
    };
    const std::vector<QRect> links = b.Links();
    ASSERT_EQ(links.size(), 2u) << "the message's link and the second column's";
    EXPECT_GT(links[1].left(), b.shot.width() / 2) << "the second link sits in the right-hand column";

    struct Case {
        QRect link;
        const char* url;
    } cases[] = {{links[0], "http://example.org/notes"}, {links[1], "second.htm"}};
    for (const Case& c : cases) {
        for (const QPoint p : {QPoint(c.link.left() + 2, c.link.center().y()), c.link.center(),
                               QPoint(c.link.right() - 2, c.link.center().y())}) {
            QTest::mouseMove(b.Panel(), QPoint(2, 2));
            covered.clear();
            clicked.clear();
            QTest::mouseMove(b.Panel(), p);
            EXPECT_EQ(covered, std::vector<std::string>{c.url}) << c.url << " hovered at " << p.x();
            EXPECT_EQ(b.Panel()->cursor().pixmap().toImage(), b.view.Resources->Cursor(1).pixmap().toImage()) << c.url;
            QTest::mouseClick(b.Panel(), Qt::LeftButton, Qt::NoModifier, p);
            EXPECT_EQ(clicked, std::vector<std::string>{c.url}) << c.url << " clicked at " << p.x();
        }
        // Just beside the link nothing is covered.
        covered.clear();
        QTest::mouseMove(b.Panel(), QPoint(c.link.right() + 12, c.link.center().y()));
        EXPECT_EQ(covered, std::vector<std::string>{""}) << c.url;
    }
}

TEST(HtmlViewTableMouse, ADoubleClickInTheTimeStampColumnSelectsItsWord)
{
    Board b;
    const QRect stamp = b.TimeStamp();
    ASSERT_FALSE(stamp.isEmpty());
    ASSERT_GT(stamp.left(), b.shot.width() / 2);
    // "12:34:56": its first, middle and last words, at a quarter of a character in from their
    // outer ends and at the middle.
    const int w = stamp.width();
    struct Case {
        int x;
        const char* word;
    } cases[] = {{stamp.left() + w / 32, "12"}, {stamp.left() + w / 2, "34"}, {stamp.right() - w / 32, "56"}};
    for (const Case& c : cases) {
        QTest::mouseDClick(b.Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(c.x, stamp.center().y()));
        EXPECT_EQ(b.SelectedChars(), c.word) << "at " << c.x;
        EXPECT_EQ(b.view.View->CaretPos(), b.view.View->SelEnd());
    }

    // A drag across the stamp selects it whole.
    QTest::mousePress(b.Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(stamp.left() - 1, stamp.center().y()));
    QTest::mouseMove(b.Panel(), QPoint(stamp.right() + 1, stamp.center().y()));
    QTest::mouseRelease(b.Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(stamp.right() + 1, stamp.center().y()));
    EXPECT_EQ(b.view.View->GetSelText(), "12:34:56\r\n") << "up to the end of its line";
}

TEST(HtmlViewTableMouse, AnImageInACellIsClickedWhereItIsDrawn)
{
    Board b;
    const QRect picture = b.Picture();
    ASSERT_EQ(picture.size(), QSize(24, 16));
    TImageObj* over = nullptr;
    TImageObj* clicked = nullptr;
    std::vector<TRightClickParameters> rights;
    b.view.View->OnImageOver = [&](QObject*, TImageObj* o, Qt::KeyboardModifiers, int, int) { over = o; };
    b.view.View->OnImageClick = [&](QObject*, TImageObj* o, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        clicked = o;
    };
    b.view.View->OnRightClick = [&](QObject*, const TRightClickParameters& p) { rights.push_back(p); };
    const QPoint inside = picture.topLeft() + QPoint(5, 3);
    QTest::mouseMove(b.Panel(), inside);
    ASSERT_NE(over, nullptr);
    EXPECT_NE(over->Source.find("PIC.PNG"), std::string::npos) << over->Source;
    QTest::mouseClick(b.Panel(), Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_EQ(clicked, over);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].Image, over);
    EXPECT_EQ(rights[0].ImageX, 5);
    EXPECT_EQ(rights[0].ImageY, 3);

    clicked = nullptr;
    QTest::mouseClick(b.Panel(), Qt::LeftButton, Qt::NoModifier, picture.topRight() + QPoint(3, 3));
    EXPECT_EQ(clicked, nullptr) << "beside the picture";
}
