// Forms, image maps, scripts and styles, and the head of a document (TITLE, BASE, META,
// BGSOUND, BODY attributes).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "html/document/form_control_obj.h"
#include "html/document/html_form.h"
#include "parse_fixture.h"
#include "html/sections/list_controls.h"
#include "platform/colors.h"

using namespace html;
using parsetest::Parsed;

namespace {

TEST(HtmlForms, ControlsJoinTheOpenFormAndSubmitInOrder)
{
    Parsed p;
    p.Html("<form action=/go method=post><input name=a value=1><select name=s><option value=v1>One"
           "<option selected>  Two  </select><textarea name=t>line1\r\nl&lt;2</textarea></form>"
           "<input name=outside>");
    // Two forms are expected: the one FORM opens, and a second one that holds the input placed
    // after the form's end.
    ASSERT_EQ(p.List().Forms.Count(), 2);
    ThtmlForm* form = p.List().Forms.Items(0);
    EXPECT_EQ(form->Action, "/go");
    EXPECT_EQ(form->Method, "post");
    ASSERT_EQ(form->ControlList.Count(), 3);
    // Controls are listed in document order (input a, select s, textarea t), so index 1 is the
    // select. The ASSERT stops the test before a failed cast could be dereferenced.
    auto* combo = dynamic_cast<TComboFormControlObj*>(form->ControlList.Items(1));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->TheOptions.size(), 2u);
    EXPECT_EQ(combo->TheOptions[0].first, "One");
    EXPECT_EQ(combo->TheOptions[0].second.Value, "v1");
    EXPECT_FALSE(combo->TheOptions[0].second.Selected);
    // The option written as "  Two  " is stored trimmed, and an option with no value attribute
    // gets an empty Value.
    EXPECT_EQ(combo->TheOptions[1].first, "Two");
    EXPECT_EQ(combo->TheOptions[1].second.Value, "");
    EXPECT_TRUE(combo->TheOptions[1].second.Selected);
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(form->ControlList.Items(2));
    ASSERT_NE(area, nullptr);
    // The textarea text is split at CRLF, and its &lt; entity is decoded to a plain less-than
    // sign.
    EXPECT_EQ(area->TheText.lines(), (std::vector<std::string>{"line1", "l<2"}));
    // The input after the form's end is in a form of its own.
    EXPECT_EQ(p.List().Forms.Items(1)->ControlList.Count(), 1);
    // Every control leaves one $ in the text: three inside the form plus the one outside make
    // four.
    EXPECT_EQ(p.Structure(), "p($$$$)");
}

TEST(HtmlForms, SelectWithSizeIsAListAndOptionsAreBounded)
{
    Parsed p;
    const std::string longText(1000, 'x');
    // The 1000-character option text and value must each come back cut to 255 characters. With
    // size=3 the select becomes a list box instead of a combo box.
    p.Html("<select size=3 multiple><option>" + longText + "<option></option><option value='" + longText +
           "'>b</select>after");
    ASSERT_EQ(p.List().FormControls.size(), 1u);
    auto* box = dynamic_cast<TListBoxFormControlObj*>(p.List().FormControls[0]);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->TheOptions.size(), 2u); // the empty option is not added
    EXPECT_EQ(box->TheOptions[0].first.size(), 255u);
    EXPECT_EQ(box->TheOptions[1].second.Value.size(), 255u);
    EXPECT_EQ(p.Structure(), "p($after)");
}

TEST(HtmlForms, TextAreaKeepsTagsThatAreNotItsEnd)
{
    Parsed p;
    // The end tag is matched in any case and with spaces before its closing bracket. The earlier B
    // tags and the lone less-than sign stay as text, and the doubled CRLF leaves one empty line.
    p.Html("<textarea><b>bold</b> a<c\r\n\r\nlast</TEXTAREA  >after");
    ASSERT_EQ(p.List().FormControls.size(), 1u);
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(p.List().FormControls[0]);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->TheText.lines(), (std::vector<std::string>{"<b>bold</b> a<c", "", "last"}));
    EXPECT_EQ(p.Structure(), "p($after)");
}

TEST(HtmlMaps, AMapEndedByItsTagIsKeptOneWithStrayTagsIsNot)
{
    Parsed p;
    p.Html("<map name=nav><area shape=rect coords='0,0,10,10' href=a.htm> <area shape=circle coords='5,5,3' "
           "href=b.htm></map><map name=bad><b><i><u><area coords='0,0,1,1' href=c></map>text");
    ASSERT_EQ(p.List().Maps.Count(), 1);
    TMapItem* map = p.List().FindMap("NAV");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->AreaCount(), 2);
    EXPECT_EQ(p.List().FindMap("BAD"), nullptr);
    EXPECT_EQ(p.Structure(), "p(text)");
}

TEST(HtmlHead, TitleBaseMetaSoundAndBody)
{
    Parsed p;
    p.Html("<html><head><title>My  page</title><base href='http://h/dir/' target=main>"
           "<meta http-equiv=Refresh content='5; url=next.htm'><meta name=author content=me>"
           "<bgsound src=tune.wav loop=3><bgsound src=once.wav>"
           "<style>p { color: red } </style></head>"
           "<body text=red link=#00ff00 vlink=blue olink=yellow bgcolor=white marginwidth=300 marginheight=7>hi");
    // The double blank inside the title is collapsed to a single space.
    EXPECT_EQ(p.Parser.Title, "My page");
    EXPECT_EQ(p.Parser.Base, "http://h/dir/");
    EXPECT_EQ(p.Parser.BaseTarget, "main");
    // The fixture's callbacks record each meta as http-equiv|name|content and each sound as
    // src|loop. A BGSOUND with no loop attribute reports 1.
    EXPECT_EQ(p.Events, (std::vector<std::string>{"meta:Refresh||5; url=next.htm", "meta:|author|me",
                                                  "sound:tune.wav|3", "sound:once.wav|1"}));
    EXPECT_EQ(p.List().DefaultColour, platform::clRed);
    EXPECT_EQ(p.List().LinkColour, platform::clLime);
    EXPECT_EQ(p.List().VisitedColour, platform::clBlue);
    EXPECT_EQ(p.List().HoverColour, platform::clYellow);
    // Giving olink a colour both sets HoverColour and switches HoverLinks on.
    EXPECT_TRUE(p.List().HoverLinks);
    // Only the low 24 colour bits are compared.
    EXPECT_EQ(p.List().Background & 0xFFFFFF, platform::clWhite);
    // The expectation reads marginwidth=300 back as 200, while marginheight=7 passes through
    // unchanged.
    EXPECT_EQ(p.Parser.MarginWidth, 200);
    EXPECT_EQ(p.Parser.MarginHeight, 7);
    EXPECT_EQ(p.Structure(), "p(hi)");
    int oh = 0;
    // The text colour from BODY reaches the font of the document's first run.
    EXPECT_EQ(p.Paragraphs()[0]->Fonts.GetFontAt(0, oh)->TheFont().Color() & 0xFFFFFF, platform::clRed);
}

TEST(HtmlHead, MetaContentTypeSetsTheCharset)
{
    Parsed p;
    p.Html("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">text");
    int oh = 0;
    // The charset named in the meta content ends up on the font of the first run.
    EXPECT_EQ(p.Paragraphs().at(0)->Fonts.GetFontAt(0, oh)->TheFont().Charset(), 204);
}

TEST(HtmlHead, ScriptsGoToTheCallbackAndStylesAreSkipped)
{
    Parsed p;
    p.Html("a<script language=JavaScript name=s1>if (a < b) x();\r\n<!-- c -->\r\n</SCRIPT>b"
           "<style><!-- p {} --></style>c<script>unseen</script>d");
    // Script text is handed over raw, including its less-than sign, the comment markers and the
    // line ends. Each event has the form name|language|text. A style's contents show up neither in
    // the events nor in the text.
    EXPECT_EQ(p.Events, (std::vector<std::string>{"script:s1|JavaScript|if (a < b) x();\r\n<!-- c -->\r\n",
                                                  "script:||unseen"}));
    EXPECT_EQ(p.Structure(), "p(abcd)");
}

TEST(HtmlHead, WithoutCallbacksScriptsAreSkipped)
{
    Parsed p;
    // With callbacks turned off, scripts, sounds and metas yield no events, and the script body
    // still stays out of the text.
    p.WithCallbacks = false;
    p.Html("a<script>x < y</script>b<bgsound src=s.wav><meta name=n content=c>c");
    EXPECT_TRUE(p.Events.empty());
    EXPECT_EQ(p.Structure(), "p(abc)");
}

TEST(HtmlHead, AScriptOpenAtTheEndEndsTheDocument)
{
    Parsed p;
    p.Html("a<script>never closed <b>");
    // An unclosed script takes everything after it, the B tag included, so only "a" reaches the
    // text.
    EXPECT_EQ(p.Events, (std::vector<std::string>{"script:||never closed <b>"}));
    EXPECT_EQ(p.Structure(), "p(a)");
}

} // namespace
