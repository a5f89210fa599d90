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
        {"\xc9t\xe9", "\xe9T\xc9", "!", true, "!"}, // cp1252 case folding
        {"ab", "abc", "x", false, "ab"},
        {"", "a", "b", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to, c.ignoreCase), c.result) << c.text;
}

} // namespace
} // namespace conversations
