// Loading into the viewer: defaults, strings with anchors, files and pictures, meta refresh,
// processing events, property limits and clearing.

#include <gtest/gtest.h>

#include "html/document/image_obj.h"
#include "viewer_fixture.h"

using namespace html;
using viewtest::Lines;
using viewtest::Viewer;

// The view is built with no parent and no document loaded, and each property is read before
// anything changes it. Both scroll bars start hidden, and SelStart of -1 goes with an empty
// selection.
TEST(HtmlViewDefaults, ConstructionSetsThePublishedDefaults)
{
    THtmlView v(nullptr, std::make_shared<ViewerResources>(24));
    EXPECT_EQ(v.width(), 150);
    EXPECT_EQ(v.height(), 150);
    EXPECT_TRUE(v.ViewImages());
    EXPECT_EQ(v.DefBackground(), platform::clBtnFace);
    EXPECT_EQ(v.BorderStyle(), htFocused);
    EXPECT_EQ(v.HistoryMaxCount(), 0);
    EXPECT_EQ(v.DefFontName(), "Times New Roman");
    EXPECT_EQ(v.DefPreFontName(), "Courier New");
    EXPECT_EQ(v.DefFontSize(), 12);
    EXPECT_EQ(v.DefFontColor(), platform::clBtnText);
    EXPECT_EQ(v.DefHotSpotColor(), platform::clBlue);
    EXPECT_EQ(v.DefVisitedLinkColor(), platform::clPurple);
    EXPECT_EQ(v.DefOverLinkColor(), platform::clBlue);
    EXPECT_EQ(v.VisitedMaxCount(), 50);
    EXPECT_EQ(v.ImageCacheCount(), 5);
    EXPECT_FALSE(v.NoSelect());
    EXPECT_EQ(v.ScrollBars(), ssBoth);
    EXPECT_EQ(v.CharSet(), DEFAULT_CHARSET);
    EXPECT_EQ(v.MarginHeight(), 5);
    EXPECT_EQ(v.MarginWidth(), 10);
    EXPECT_EQ(v.ServerRoot(), "");
    EXPECT_EQ(v.htOptions(), 0);
    EXPECT_EQ(v.SelStart(), -1);
    EXPECT_FALSE(v.VScrollBar()->isVisibleTo(&v));
    EXPECT_FALSE(v.HScrollBar()->isVisibleTo(&v));
    // The vertical step of 16 is the unit the auto-scroll test counts in, where one step moves 16
    // and a farther drag moves 16 + 8 * 16.
    EXPECT_EQ(v.VScrollBar()->singleStep(), 16);
    EXPECT_EQ(v.HScrollBar()->singleStep(), 15);
}

TEST(HtmlViewDefaults, SettersKeepTheirLimits)
{
    Viewer t;
    THtmlView& v = *t.View;
    // Each row pairs a setter and a getter through lambdas that capture the view, so one loop can
    // check the clamping of different properties. `in` is written and `out` must read back.
    struct Case {
        const char* what;
        std::function<void(int)> set;
        std::function<int()> get;
        int in, out;
    };
    // Worked limits: the cache count is held in 0..20 (35 reads 20, -3 reads 0), both margins are
    // capped at 200 (500 and 201 read 200), the font size is raised to at least 6, and a negative
    // visited count becomes 0.
    const std::vector<Case> cases = {
        {"cache above 20", [&](int x) { v.SetImageCacheCount(x); }, [&] { return v.ImageCacheCount(); }, 35, 20},
        {"cache below 0", [&](int x) { v.SetImageCacheCount(x); }, [&] { return v.ImageCacheCount(); }, -3, 0},
        {"margin width cap", [&](int x) { v.SetMarginWidth(x); }, [&] { return v.MarginWidth(); }, 500, 200},
        {"margin height cap", [&](int x) { v.SetMarginHeight(x); }, [&] { return v.MarginHeight(); }, 201, 200},
        {"font size floor", [&](int x) { v.SetDefFontSize(x); }, [&] { return v.DefFontSize(); }, 2, 6},
        {"visited negative", [&](int x) { v.SetVisitedMaxCount(x); }, [&] { return v.VisitedMaxCount(); }, -5, 0},
    };
    for (const auto& c : cases) {
        c.set(c.in);
        EXPECT_EQ(c.get(), c.out) << c.what;
    }
    // Unlike the cache count, a negative margin is not clamped to 0. The call is dropped, so the
    // earlier 30 stays.
    v.SetMarginWidth(30);
    v.SetMarginWidth(-1);
    EXPECT_EQ(v.MarginWidth(), 30) << "a negative margin is ignored";
    // The history count also ignores -1 rather than clamping it, and keeps the 4 set before.
    v.SetHistoryMaxCount(4);
    v.SetHistoryMaxCount(-1);
    EXPECT_EQ(v.HistoryMaxCount(), 4);
}

TEST(HtmlViewLoad, AReferenceAnchorPositionsWhateverTheCase)
{
    Viewer t;
    // The name's fragment is in upper case while the helper's anchor is "Last". The Find("LAST")
    // and ScrollToAnchor("#last") calls below show that anchor matching ignores case.
    t.View->LoadFromString(Lines(60, "Last", 30), t.Path("chat.htm") + "#LAST");
    TSectionBase* s = nullptr;
    // Find fills `s` with the section holding the anchor. The ASSERT stops the test before a null
    // `s` would be read.
    ASSERT_TRUE(t.View->AnchorList().Find("LAST", s));
    EXPECT_GT(s->TopY, 0);
    // The load scrolled the anchor's section to the top of the view, so the scroll position equals
    // that section's TopY.
    EXPECT_EQ(t.View->VScrollPos(), s->TopY);
    // CurrentFile keeps only the part before '#'. The Visited entry checked at the end keeps the
    // whole name, fragment included.
    EXPECT_EQ(t.View->CurrentFile(), t.Path("chat.htm"));
    // A leading '#' is accepted here. A name with no matching anchor, or an empty one, returns
    // false.
    EXPECT_TRUE(t.View->ScrollToAnchor("#last"));
    EXPECT_FALSE(t.View->ScrollToAnchor("nowhere"));
    EXPECT_FALSE(t.View->ScrollToAnchor(""));
    ASSERT_GE(t.View->Visited().count(), 1);
    EXPECT_EQ(t.View->Visited()[0], t.Path("chat.htm") + "#LAST");
}

TEST(HtmlViewLoad, AnUnknownAnchorGoesToTheTopOnlyWhenTheNameChanged)
{
    Viewer t;
    const std::string doc = Lines(60, "mid", 30);
    t.View->LoadFromString(doc, t.Path("a.htm") + "#mid");
    const int mid = t.View->VScrollPos();
    ASSERT_GT(mid, 0);
    // The same file name with an unknown anchor keeps the old position instead of jumping to the
    // top.
    t.View->LoadFromString(doc, t.Path("a.htm") + "#unknown");
    EXPECT_EQ(t.View->VScrollPos(), mid) << "same name: position kept";
    // With no fragment at all, a reload under the same name also keeps `mid`.
    t.View->LoadFromString(doc, t.Path("a.htm"));
    EXPECT_EQ(t.View->VScrollPos(), mid) << "a reload under the same name keeps the position";
    // Only a changed name combined with an unknown anchor resets the view to 0.
    t.View->LoadFromString(doc, t.Path("b.htm") + "#unknown");
    EXPECT_EQ(t.View->VScrollPos(), 0);
    t.View->ScrollTo(100);
    // With no name given, even the position 100 set just before is reset to 0.
    t.View->LoadFromString(doc);
    EXPECT_EQ(t.View->VScrollPos(), 0) << "an empty name always goes to the top";
}

TEST(HtmlViewLoad, AnEmptyStringDoesNothing)
{
    Viewer t;
    t.View->LoadFromString("first", t.Path("x.htm"));
    // An empty string is ignored as a whole: the name stays x.htm, and the single section built
    // from "first" remains.
    t.View->LoadFromString("", t.Path("y.htm"));
    EXPECT_EQ(t.View->CurrentFile(), t.Path("x.htm"));
    EXPECT_EQ(t.View->SectionList().Count(), 1);
}

TEST(HtmlViewLoad, AMissingFileRaisesTheLocateError)
{
    Viewer t;
    try {
        t.View->LoadFromFile(t.Path("absent.htm"));
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        // The message carries the full path of the missing file after a fixed prefix.
        EXPECT_EQ(std::string(e.what()), "Can't locate file: " + t.Path("absent.htm"));
    }
    // The failed load leaves Processing off, so a later load is not refused as a nested one.
    EXPECT_FALSE(t.View->Processing());
    // A missing picture file raises the same error type through LoadPictureFile.
    EXPECT_THROW(t.View->LoadPictureFile(t.Path("absent.jpg")), EInOutError);
}

TEST(HtmlViewLoad, AFileIsReadWholeAndATitleIsTaken)
{
    Viewer t;
    // File writes the text under the test folder and returns its path. The "@title" line becomes
    // the title and adds no section, so the two text lines give exactly two sections.
    const std::string file = t.File("page.htm", "@title Hello\nfirst\nsecond\n");
    t.View->LoadFromFile(file);
    EXPECT_EQ(t.View->CurrentFile(), file);
    EXPECT_EQ(t.View->DocumentTitle(), "Hello");
    EXPECT_EQ(t.View->SectionList().Count(), 2);
    t.View->SelectAll();
    // Each section's text ends with CR LF in the selection, including the last one.
    EXPECT_EQ(t.View->GetSelText(), "first\r\nsecond\r\n");
}

TEST(HtmlViewLoad, APictureFileIsAOneImageDocument)
{
    Viewer t;
    const std::string file = t.File("adv.png", Viewer::Encoded(viewtest::Checker(40, 30, qRgb(255, 0, 0), qRgb(0, 0, 255), 5), "PNG"));
    // The margin width is set before the load so the picture load works with a zero margin.
    t.View->SetMarginWidth(0);
    t.View->LoadPictureFile(file);
    EXPECT_EQ(t.View->CurrentFileType(), 2);
    ASSERT_EQ(t.View->SectionList().Count(), 1);
    // The single section must be a TSection holding exactly one image. dynamic_cast gives null for
    // any other section kind, and the ASSERT catches that.
    auto* section = dynamic_cast<TSection*>(t.View->SectionList().Items(0));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->Images.Count(), 1);
    const TImageObj* img = section->Images.Items(0);
    // A non-placeholder image means the file was decoded, and its drawn size equals the 40 by 30
    // picture written above.
    EXPECT_FALSE(img->IsPlaceholder());
    EXPECT_EQ(img->DrawnWidth, 40);
    EXPECT_EQ(img->DrawnHeight, 30);
}

TEST(HtmlViewLoad, MetaRefreshDelaysAndUrls)
{
    struct Case {
        const char* equiv;
        const char* content;
        int delay; // -1: no event
        const char* url;
    };
    // Row 1 shows a zero delay reported as 1. "url=" is matched in any case while the URL keeps
    // its own case, and a bare number gives an empty URL. Rows 4 and 5 put odd bytes before "url="
    // and still find the URL. A delay that is not a number, or a meta other than refresh, gives no
    // refresh event.
    const Case cases[] = {
        {"refresh", "0;url=next.htm", 1, "next.htm"},
        {"REFRESH", "5", 5, ""},
        {"Refresh", "3; URL=Page.HTML", 3, "Page.HTML"},
        {"refresh", "1; \xc4\xb1\xc4\xb1\xc4\xb1 url=a.htm", 1, "a.htm"}, // ıı: upper case of another length
        {"refresh", "1; \xe9\xe9\xe9url=b.htm", 1, "b.htm"},                  // bytes that are not UTF-8
        {"refresh", "soon;url=x.htm", -1, ""},
        {"expires", "5;url=x.htm", -1, ""},
    };
    for (const auto& c : cases) {
        // A fresh viewer per row keeps handlers and counters from leaking between rows.
        Viewer t;
        int delay = -1;
        std::string url = "unset";
        int metas = 0;
        // OnMeta counts every meta line, refresh or not, so each row expects exactly one.
        t.View->OnMeta = [&](QObject*, const std::string&, const std::string&, const std::string&) { ++metas; };
        t.View->OnMetaRefresh = [&](QObject* sender, int d, const std::string& u) {
            EXPECT_EQ(sender, t.View.get());
            delay = d;
            url = u;
        };
        // The content is a fixture "@meta equiv|content" line followed by one text line.
        t.View->LoadFromString(std::string("@meta ") + c.equiv + "|" + c.content + "\ntext");
        EXPECT_EQ(metas, 1) << c.content;
        EXPECT_EQ(delay, c.delay) << c.content;
        // The URL is checked only when an event is expected. Otherwise it may still read "unset".
        if (c.delay >= 0) {
            EXPECT_EQ(url, c.url) << c.content;
        }
    }
}

TEST(HtmlViewLoad, ProcessingIsReportedOnceOnAndOnceOffAndSoundIsStopped)
{
    Viewer t;
    std::vector<bool> seen;
    std::vector<std::string> sounds;
    t.View->OnProcessing = [&](QObject*, bool on) { seen.push_back(on); };
    // Each sound request is recorded as its source, with "|stop" appended when terminate is set.
    t.View->OnSoundRequest = [&](QObject*, const std::string& src, int, bool terminate) {
        sounds.push_back(src + (terminate ? "|stop" : ""));
    };
    t.View->LoadFromString("text");
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // A load sends one request with an empty source and terminate set. Clear sends another one.
    EXPECT_EQ(sounds, std::vector<std::string>{"|stop"});
    t.View->Clear();
    EXPECT_EQ(sounds.size(), 2u);
}

TEST(HtmlViewLoad, ClearEmptiesTheView)
{
    Viewer t;
    // Sixty lines need the vertical bar, and the "#x" fragment scrolls away from the top, so every
    // reset Clear makes below is visible.
    t.View->LoadFromString(Lines(60, "x", 40) + "@title T", t.Path("c.htm") + "#x");
    ASSERT_TRUE(t.View->VScrollBar()->isVisibleTo(t.View.get()));
    t.View->Clear();
    EXPECT_EQ(t.View->SectionList().Count(), 0);
    EXPECT_EQ(t.View->AnchorList().Count(), 0);
    EXPECT_EQ(t.View->CurrentFile(), "");
    EXPECT_EQ(t.View->DocumentTitle(), "");
    EXPECT_EQ(t.View->VScrollPos(), 0);
    EXPECT_FALSE(t.View->VScrollBar()->isVisibleTo(t.View.get()));
    EXPECT_EQ(t.View->GetSelText(), "");
}

TEST(HtmlViewLoad, LoadsFromInsideALoadAreRefused)
{
    Viewer t;
    const std::string other = t.File("other.htm", "other\n");
    int nested = 0;
    // The handler runs when processing turns on during the outer load. It tries two loads and a
    // Clear, and every one of them is refused.
    t.View->OnProcessing = [&](QObject*, bool on) {
        if (on) {
            ++nested;
            t.View->LoadFromFile(other);
            t.View->LoadFromString("nested", t.Path("nested.htm"));
            t.View->Clear();
        }
    };
    t.View->LoadFromString("outer", t.Path("outer.htm"));
    // The refused loads never turn processing on again, so the handler ran once.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(t.View->CurrentFile(), t.Path("outer.htm"));
    t.View->SelectAll();
    EXPECT_EQ(t.View->GetSelText(), "outer\r\n");
}

TEST(HtmlViewLoad, AParseErrorReachesTheCallerAndProcessingEnds)
{
    // This viewer reads HTML markup, and the comment that is never closed makes the load throw
    // EParseError.
    Viewer t(300, 200, true);
    std::vector<bool> seen;
    t.View->OnProcessing = [&](QObject*, bool on) { seen.push_back(on); };
    EXPECT_THROW(t.View->LoadFromString("<p>kept</p><!-- never closed"), EParseError);
    // Processing is still reported off after the throw, and painting is not left suspended.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(t.View->Processing());
    EXPECT_FALSE(t.View->PaintingSuspended());
    // The next load works normally, and nothing from the failed document ("kept") survives in it.
    t.View->LoadFromString("<p>next</p>");
    t.View->SelectAll();
    EXPECT_NE(t.View->GetSelText().find("next"), std::string::npos);
    EXPECT_EQ(t.View->GetSelText().find("kept"), std::string::npos);
}
