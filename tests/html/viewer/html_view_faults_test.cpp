// Documents that used to trip the viewer: a parse error inside a table with anchors, and text
// before the first cell of a table without rows.

#include <gtest/gtest.h>

#include "html/viewer/viewer_fixture.h"

namespace {

// The error unwinds the table being read; its cells' anchors must not outlive it.
TEST(HtmlViewFaults, AParseErrorInATableLeavesNoAnchorsOfIt)
{
    viewtest::Viewer v(300, 200, true);
    EXPECT_ANY_THROW(v.View->LoadFromString("<a href=\"#x\">go</a><table><tr><td><a name=x>t</a></td><tr><td>u<!--"));
    EXPECT_EQ(v.View->AnchorList().Count(), 0);
    v.View->resize(320, 220);
    v.View->show();
    v.Click(QPoint(15, 12)); // on "go"
    EXPECT_FALSE(v.View->ScrollToAnchor("x"));
}

TEST(HtmlViewFaults, TextBeforeTheFirstCellOfATableWithoutRowsStaysAboveIt)
{
    viewtest::Viewer v(300, 200, true);
    v.View->LoadFromString("<table border=1><td>cell</td></table>");
    const int withoutText = v.View->DocumentHeight();
    v.View->LoadFromString("<table border=1>text<td>cell</td></table>");
    const html::TSectionList& list = v.View->SectionList();
    // The text is a paragraph of the document before the table, not part of the cell.
    ASSERT_GE(list.Count(), 2);
    EXPECT_GT(v.View->DocumentHeight(), withoutText);
    const std::string all = [&] {
        v.View->SelectAll();
        return v.View->GetSelText();
    }();
    EXPECT_LT(all.find("text"), all.find("cell"));
}

} // namespace
