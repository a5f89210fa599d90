// Link activation, file-name expansion, the visited list and the history.

#include <gtest/gtest.h>

#include "html/document/font_obj.h"
#include "viewer_fixture.h"

using namespace html;
using viewtest::Lines;
using viewtest::Viewer;

namespace {

// The panel point of the first link of the document.
QPoint linkPoint(Viewer& t)
{
    // A link's place in the document is its section's first position plus the link's own offset,
    // which PointOf turns into a point on the panel.
    const TFontObj* link = t.View->SectionList().LinkList.at(0);
    return t.PointOf(link->Section->FirstPosition + link->Pos);
}

} // namespace

TEST(HtmlViewLinks, ExtensionsDecideWhatALinkLoads)
{
    struct Case {
        const char* link;
        const char* file;     // created beside the document
        bool loads;           // the current file becomes it
        int fileType;
    };
    // Links ending .htm and .htmlx load as file type 0, an upper-case .PNG loads as type 2, and
    // .txt or no extension leave index.htm current.
    const Case cases[] = {
        {"page.htm", "page.htm", true, 0},
        {"page.htmlx", "page.htmlx", true, 0},
        {"PIC.PNG", "PIC.PNG", true, 2},
        {"file.txt", "file.txt", false, 0},
        {"noext", "noext", false, 0},
    };
    for (const auto& c : cases) {
        Viewer t;
        // An empty index.htm gives the document a real file beside which the link targets are
        // created.
        t.File("index.htm", "");
        // The PNG case needs a real image, so an encoded 8 by 8 checkerboard is written; the other
        // targets are plain text.
        if (std::string(c.file).find(".PNG") != std::string::npos)
            t.File(c.file, Viewer::Encoded(viewtest::Checker(8, 8, qRgb(0, 0, 0), qRgb(255, 255, 255), 2), "PNG"));
        else
            t.File(c.file, "loaded text\n");
        // The first line is read as a link to the case's target with the text "go there".
        t.View->LoadFromString(std::string("@link ") + c.link + "|go there\nafter", t.Path("index.htm"));
        t.Click(linkPoint(t));
        if (c.loads) {
            EXPECT_EQ(t.View->CurrentFile(), t.Path(c.file)) << c.link;
            EXPECT_EQ(t.View->CurrentFileType(), c.fileType) << c.link;
        } else {
            EXPECT_EQ(t.View->CurrentFile(), t.Path("index.htm")) << c.link;
        }
    }
}

TEST(HtmlViewLinks, AHandledHotSpotClickStopsTheViewer)
{
    Viewer t;
    t.File("next.htm", "next\n");
    std::vector<std::string> clicked;
    bool handle = true;
    // The handler records the URL and reports it handled according to handle; while it is true,
    // the viewer stays on index.htm.
    t.View->OnHotSpotClick = [&](QObject*, const std::string& src, bool& handled) {
        clicked.push_back(src);
        handled = handle;
    };
    t.View->LoadFromString("@link next.htm|next page", t.Path("index.htm"));
    t.Click(linkPoint(t));
    EXPECT_EQ(clicked, std::vector<std::string>{"next.htm"}) << "the URL as written";
    EXPECT_EQ(t.View->CurrentFile(), t.Path("index.htm"));
    // Once the click is left unhandled, the viewer itself loads next.htm.
    handle = false;
    t.Click(linkPoint(t));
    EXPECT_EQ(t.View->CurrentFile(), t.Path("next.htm"));
}

TEST(HtmlViewLinks, AnInDocumentAnchorLinkScrollsAndRecordsHistory)
{
    Viewer t;
    // A history count must be set before any history is kept; the next test shows that none is
    // kept without one.
    t.View->SetHistoryMaxCount(5);
    int changes = 0;
    t.View->OnHistoryChange = [&](QObject*) { ++changes; };
    t.View->LoadFromString("@link #far|to the end\n" + Lines(60, "far", 40), t.Path("doc.htm"));
    t.Click(linkPoint(t));
    TSectionBase* far = nullptr;
    // Anchor names are stored upper case, so "far" is found as FAR and its visited entry ends in
    // #FAR.
    ASSERT_TRUE(t.View->AnchorList().Find("FAR", far));
    EXPECT_EQ(t.View->VScrollPos(), far->TopY);
    EXPECT_EQ(changes, 1);
    // The first entry is the place shown now; the next jump keeps where this one was.
    ASSERT_EQ(t.View->History().count(), 1);
    EXPECT_EQ(t.View->History()[0], t.Path("doc.htm"));
    // The entry keeps the position shown now, which is not zero after the jump.
    EXPECT_EQ(t.View->PositionHistory()[0].Pos, t.View->Position());
    EXPECT_NE(t.View->Position(), 0);
    EXPECT_EQ(t.View->Visited()[0], t.Path("doc.htm") + "#FAR");
    EXPECT_TRUE(t.View->SectionList().LinkList.at(0)->Visited());
}

TEST(HtmlViewLinks, WithoutHistoryCountNoHistoryIsKept)
{
    Viewer t;
    int changes = 0;
    t.View->OnHistoryChange = [&](QObject*) { ++changes; };
    // File creates the file beside the document and returns its full path.
    const std::string a = t.File("a.htm", "a\n");
    const std::string b = t.File("b.htm", "b\n");
    t.View->LoadFromFile(a);
    t.View->LoadFromFile(b);
    EXPECT_EQ(t.View->History().count(), 0);
    EXPECT_EQ(changes, 0);
}

TEST(HtmlViewLinks, HistoryIsCutToItsCountAndLoweringClearsIt)
{
    Viewer t;
    t.View->SetHistoryMaxCount(3);
    int changes = 0;
    t.View->OnHistoryChange = [&](QObject*) { ++changes; };
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(t.File("p" + std::to_string(i) + ".htm", QByteArray::fromStdString("@title T" + std::to_string(i) + "\nbody\n")));
    for (const auto& f : files)
        t.View->LoadFromFile(f);
    // Five loads with a count of 3 keep the three newest, newest first, and each load fires one
    // change.
    ASSERT_EQ(t.View->History().count(), 3);
    EXPECT_EQ(t.View->History()[0], files[4]);
    EXPECT_EQ(t.View->History()[1], files[3]);
    EXPECT_EQ(t.View->TitleHistory()[0], "T4");
    EXPECT_EQ(t.View->TitleHistory()[1], "T3");
    EXPECT_EQ(t.View->History()[2], files[2]);
    EXPECT_EQ(changes, 5);
    // Loading the page already at the front changes nothing and fires nothing.
    t.View->LoadFromFile(files[4]);
    EXPECT_EQ(changes, 5) << "the same name and type adds nothing";
    // Lowering the count from 3 to 2 empties the history rather than trimming it, and fires one
    // change.
    t.View->SetHistoryMaxCount(2);
    EXPECT_EQ(t.View->History().count(), 0);
    EXPECT_EQ(changes, 6);
}

TEST(HtmlViewLinks, VisitedLinksMoveToTheFrontAndAreCut)
{
    Viewer t;
    t.View->SetVisitedMaxCount(3);
    // With four anchors visited and a count of 3, the list runs newest first and ONE drops out.
    t.View->LoadFromString("@a one\n1\n@a two\n2\n@a three\n3\n@a four\n4\n@link #two|two\n", t.Path("v.htm"));
    for (const char* a : {"one", "two", "three", "four"})
        ASSERT_TRUE(t.View->ScrollToAnchor(a));
    const std::string base = t.Path("v.htm") + "#";
    EXPECT_EQ(t.View->Visited().lines(), (std::vector<std::string>{base + "FOUR", base + "THREE", base + "TWO"}));
    EXPECT_TRUE(t.View->SectionList().LinkList.at(0)->Visited()) << "a link to a visited place is marked";
    // Visiting THREE again moves it to the front without adding an entry.
    t.View->ScrollToAnchor("three");
    EXPECT_EQ(t.View->Visited()[0], base + "THREE");
    EXPECT_EQ(t.View->Visited().count(), 3);
    // A count of 0 empties the list and unmarks the link to TWO.
    t.View->SetVisitedMaxCount(0);
    EXPECT_EQ(t.View->Visited().count(), 0);
    EXPECT_FALSE(t.View->SectionList().LinkList.at(0)->Visited());
}

TEST(HtmlViewLinks, VisitedLinksAreMarkedOnLoad)
{
    Viewer t;
    t.View->LoadFromString("@a here\nx\n", t.Path("m.htm"));
    ASSERT_TRUE(t.View->ScrollToAnchor("here"));
    // On load, a link is marked when its expanded target matches a visited entry: m.htm#HERE does,
    // other.htm does not.
    t.View->LoadFromString("@link m.htm#HERE|back\n@link other.htm|other\n", t.Path("n.htm"));
    EXPECT_TRUE(t.View->SectionList().LinkList.at(0)->Visited());
    EXPECT_FALSE(t.View->SectionList().LinkList.at(1)->Visited());
}

TEST(HtmlViewLinks, SourceNamesExpandAgainstTheDocumentFolderAndServerRoot)
{
    Viewer t;
    QDir(QString::fromStdString(t.Path(""))).mkdir("sub");
    t.View->LoadFromString("x", t.Path("sub/doc.htm"));
    EXPECT_EQ(t.View->ExpandSourceName("pic.gif"), t.Path("sub/pic.gif"));
    EXPECT_EQ(t.View->ExpandSourceName("..\\up.htm"), t.Path("up.htm"));
    EXPECT_EQ(t.View->ExpandSourceName("file:///tmp/a%20b.htm"), "/tmp/a b.htm");
    // The trailing slash of the server root is dropped, and names starting with / expand against
    // that root.
    t.View->SetServerRoot(t.Path("") + "/");
    EXPECT_EQ(t.View->ServerRoot(), t.Path(""));
    EXPECT_EQ(t.View->ExpandSourceName("/sub/x.htm"), t.Path("sub/x.htm"));
}

// A link's destination is cut at 255 characters, never inside one: a destination of 200
// Cyrillic letters (400 bytes) still names its anchor.
TEST(HtmlViewLinks, ADestinationOfLettersBeyondAsciiFindsItsAnchor)
{
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xd0\x96";
    Viewer t;
    t.View->LoadFromString("@link doc.htm#" + name + "|to the end\n" + Lines(60, name, 40), t.Path("doc.htm"));
    t.Click(linkPoint(t));
    TSectionBase* far = nullptr;
    // The anchor lookup takes the upper-cased name; the jump lands exactly on the anchor's top.
    ASSERT_TRUE(t.View->AnchorList().Find(platform::UpperCase(name), far));
    EXPECT_GT(t.View->VScrollPos(), 0);
    EXPECT_EQ(t.View->VScrollPos(), far->TopY);
}
