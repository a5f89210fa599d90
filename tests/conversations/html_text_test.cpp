#include <gtest/gtest.h>

#include "conversations/format/html_text.h"

namespace conversations {
namespace {

TEST(HtmlText, Escaping)
{
    EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
    EXPECT_EQ(EscapeAngleBrackets("a&lt;b<c>d\"&"), "a&lt;b&lt;c&gt;d\"&");
}

TEST(HtmlText, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool ignoreCase;
        const char* result;
    };
    const Case cases[] = {
        {"{NOTICE} and {notice}", "{NOTICE}", "x", true, "x and x"},
        {"{NOTICE} and {notice}", "{NOTICE}", "x", false, "x and {notice}"},
        {"aaa", "a", "aa", false, "aaaaaa"},       // the inserted text is not searched again
        {"abc", "", "x", false, "abc"},            // nothing to find
        // Unicode case folding, character by character.
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", "!", true, "!"},                       // Été / éTÉ
        {"\xd0\x9f\xd0\xa0\xd0\x98 \xd0\xbf\xd1\x80\xd0\xb8", "\xd0\xbf\xd1\x80\xd0\xb8", "x", true, "x x"}, // ПРИ при
        {"\xce\xa3\xcf\x82", "\xcf\x83", "s", true, "ss"},                                 // Σς: both fold to σ
        {"\xe2\x84\xaa" "9", "k9", "x", true, "x"},                                         // the Kelvin sign is K
        {"\xd0\x9f\xd0\xa0\xd0\x98", "\xd0\xbf\xd1\x80\xd0\xb8", "x", false, "\xd0\x9f\xd0\xa0\xd0\x98"},
        {"\xf0\x9f\x98\x80{Name}\xf0\x9f\x98\x80", "{NAME}", "\xe4\xbd\xa0", true, "\xf0\x9f\x98\x80\xe4\xbd\xa0\xf0\x9f\x98\x80"},
        // Hostile: broken bytes stay as they are and never match a character.
        {"\xff{notice}\xe4\xbd", "{NOTICE}", "x", true, "\xffx\xe4\xbd"},
        {"\xc3\xbf\xff", "\xc3\xbf", "y", true, "y\xff"},
        {"ab", "abc", "x", false, "ab"},
        {"", "a", "b", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to, c.ignoreCase), c.result) << c.text;
}

} // namespace
} // namespace conversations
