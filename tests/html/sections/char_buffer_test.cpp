// The paragraph buffer: Latin text one byte a character, widened whole on the first character
// past U+00FF, and the same characters read back either way; paragraphs that end empty cost a
// small section that still ends a list's indent.

#include <gtest/gtest.h>

#include "html/buff_text.h"
#include "html/sections/block_sections.h"
#include "html/sections/char_buffer.h"
#include "../parser/parse_fixture.h"

using namespace html;
using parsetest::Parsed;

// Each case appends two pieces. The buffer is expected to stay narrow while every character is at
// most U+00FF, and U+00FF followed by U+0100 widens it. Indexing, find and substr must agree with
// the same std::u32string whichever form the buffer ends in. The empty case stays narrow and finds
// nothing.
TEST(CharBuffer, StaysNarrowForLatinAndWidensWholeOnTheFirstWideCharacter)
{
    struct Case {
        std::u32string first, second;
        bool narrow;
    };
    const Case cases[] = {
        {U"caf\u00E9 na\u00EFve", U" \u00A0\x04 end", true},
        {U"Latin first ", U"\u041F\u0440\u0438\u0432\u0435\u0442 \u4F60\u597D \U0001F600", false},
        {U"\u00FF", U"\u0100", false},
        {U"", U"", true},
    };
    for (const Case& c : cases) {
        TCharBuffer b;
        b += c.first;
        b += c.second;
        const std::u32string all = c.first + c.second;
        EXPECT_EQ(b.Narrow(), c.narrow);
        ASSERT_EQ(b.size(), all.size());
        EXPECT_EQ(b.substr(), all);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(b[i], all[i]) << i;
        // The find and substr checks need at least two characters, so the empty case skips them.
        if (all.size() >= 2) {
            EXPECT_EQ(b.find(all.substr(1)), all.find(all.substr(1)));
            EXPECT_EQ(b.find(all.back()), all.find(all.back()));
            EXPECT_EQ(b.substr(1, 2), all.substr(1, 2));
        }
        EXPECT_EQ(b.find(U"not there"), TCharBuffer::npos);
    }
}

TEST(CharBuffer, AParagraphOfLatinTextKeepsItsCharactersAndAWideOneReadsBackExactly)
{
    Parsed p;
    // The input is UTF-8. The first paragraph holds only Latin characters and must stay narrow.
    // The second holds characters beyond U+00FF and must read back as the identical bytes.
    p.Html("<p>caf\xC3\xA9 plain</p><p>\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBD\xA0 \xF0\x9F\x98\x80 x</p>");
    const auto paragraphs = p.Paragraphs();
    ASSERT_GE(paragraphs.size(), 2u);
    EXPECT_TRUE(paragraphs[0]->Buff.Narrow());
    EXPECT_EQ(BuffText(*paragraphs[0]), "caf\xC3\xA9 plain");
    EXPECT_FALSE(paragraphs[1]->Buff.Narrow());
    EXPECT_EQ(BuffText(*paragraphs[1]), "\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBD\xA0 \xF0\x9F\x98\x80 x");
}

// Two adjacent tables with nothing between them. The root must hold at least one TEmptyParagraph
// and no TSection of length zero. Structure() is printed on failure to show what the parse built.
TEST(CharBuffer, EmptyParagraphsBetweenTablesAreSmallSections)
{
    Parsed p;
    p.Html("<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>");
    int empty = 0, paragraphs = 0;
    for (const auto& s : p.List()) {
        if (dynamic_cast<const TEmptyParagraph*>(s.get()))
            ++empty;
        else if (auto* t = dynamic_cast<const TSection*>(s.get()); t && t->Len() == 0)
            ++paragraphs;
    }
    EXPECT_EQ(paragraphs, 0) << p.Structure();
    EXPECT_GT(empty, 0) << p.Structure();
}
