// Formatted messages as the HTML viewer's own scanner reads them: a peer's faces, colours, text
// and links come back as the attribute values and text they were, and bring no tag of their own.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "conversations/format/message_formatter.h"
#include "html/parser/html_parser.h"

namespace conversations {
namespace {

// Tags are kept in order, and all text tokens are joined into one string.
struct Scanned {
    std::vector<html::HtmlToken> tags;
    std::string text;
};

Scanned scan(const std::string& doc)
{
    Scanned out;
    html::THtmlParser parser;
    parser.BeginRead(doc);
    // The guard ends a scan that never reaches EofSy, recording a failure instead of looping for
    // ever.
    for (int guard = 0; guard < 100000; ++guard) {
        html::HtmlToken token = parser.ReadToken();
        if (token.Sy == html::EofSy)
            return out;
        if (token.Sy == html::TextSy)
            out.text += token.Text;
        else
            out.tags.push_back(std::move(token));
    }
    ADD_FAILURE() << "no end token";
    return out;
}

// Returns the Name of the first attribute of that kind. "(none)" makes a missing attribute fail
// the comparison visibly.
std::string attribute(const html::HtmlToken& tag, html::AttrSymb which)
{
    for (const html::TAttribute& a : tag.Attributes)
        if (a.Which == which)
            return a.Name;
    return "(none)";
}

MessageFormatOptions options()
{
    // Emoticons are off so no image tags appear, and URL highlighting is on for the link test.
    MessageFormatOptions o;
    o.allowEmoticons = false;
    o.highlightUrl = true;
    o.startFont = {"Verdana", 12, 8404992};
    return o;
}

struct HostileCase {
    const char* markup;
    const char* face;  // the font tag's face as the viewer reads it
    const char* color; // and its colour
    const char* text;  // all text the viewer shows
};

TEST(ViewerTokens, PeerTextStaysText)
{
    const HostileCase cases[] = {
        {"{<x\" onmouseover=\"alert(1);10;clRed}hi", "x\" onmouseover=\"alert(1)", "Red", "hi"},
        {"{<Arial;10;cl\"><script>evil()</script>}hi", "Arial", "\"><script>evil()</script>", "hi"},
        {"{<Arial;10;clRed}<script>evil()</script>", "Arial", "Red", "<script>evil()</script>"},
        {"{<Arial;10;clRed}&lt;b&gt;typed&lt;/b&gt; & more", "Arial", "Red", "<b>typed</b> & more"},
        {"{<Ar<i>al;10;$00FF8000}x", "Ar<i>al", "#0080FF", "x"},
        {"{<Arial;10;clRed}<img src=\"file:///etc/passwd\">", "Arial", "Red", "<img src=\"file:///etc/passwd\">"},
    };
    const std::set<html::Symb> allowed = {html::FontSy, html::FontEndSy, html::ASy, html::AEndSy, html::ImageSy};
    for (const HostileCase& c : cases) {
        const std::string html = FormatMessageHtml(options(), c.markup);
        const Scanned scanned = scan(html);
        // Exactly two tags, the font start and its end: nothing in the peer's markup became a tag.
        ASSERT_EQ(scanned.tags.size(), 2u) << html;
        const html::HtmlToken& font = scanned.tags[0];
        EXPECT_EQ(font.Sy, html::FontSy) << html;
        // Three attributes on the font tag, of which face and colour are checked.
        EXPECT_EQ(font.Attributes.size(), 3u) << html;
        EXPECT_EQ(attribute(font, html::AttrSymb::Face), c.face) << html;
        EXPECT_EQ(attribute(font, html::AttrSymb::Color), c.color) << html;
        EXPECT_EQ(scanned.tags[1].Sy, html::FontEndSy) << html;
        // Entities typed by the peer come back decoded, as in "&lt;b&gt;" read as "<b>".
        EXPECT_EQ(scanned.text, c.text) << html;
        for (const html::HtmlToken& tag : scanned.tags)
            EXPECT_TRUE(allowed.count(tag.Sy)) << html;
    }
}

TEST(ViewerTokens, LinkHrefIsTheShownAddress)
{
    const std::string html = FormatMessageHtml(options(), "{<Arial;10;clRed}go http://x.org/a?b=1&c=\"2\" now");
    const Scanned scanned = scan(html);
    // Four tags in order: font, a, /a, /font.
    ASSERT_EQ(scanned.tags.size(), 4u) << html;
    EXPECT_EQ(scanned.tags[1].Sy, html::ASy);
    // The href stops before the double quote, at "c=", while the text shows the whole typed
    // string, quotes included.
    EXPECT_EQ(attribute(scanned.tags[1], html::AttrSymb::Href), "http://x.org/a?b=1&c=");
    EXPECT_EQ(scanned.tags[2].Sy, html::AEndSy);
    EXPECT_EQ(scanned.text, "go http://x.org/a?b=1&c=\"2\" now");
}

} // namespace
} // namespace conversations
