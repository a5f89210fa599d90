// A font object's Qt font and widths are those of the font its properties build, however
// many font objects share them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html/document/font_obj.h"
#include "html/document/font_widths.h"
#include "html/document/my_font.h"

namespace html {
namespace {

// One font request as the tests write it: a label for the failure trace, then the face, point
// size, style bits and pitch that are set on a TMyFont.
struct Request {
    const char* what;
    std::string name;
    int size;
    TFontStyles style;
    bool fixedPitch;
};

// Builds a font object with no section and position 0 around a new TMyFont that carries the
// request's properties; the object takes ownership of that font.
std::unique_ptr<TFontObj> objectOf(const Request& r)
{
    auto font = std::make_unique<TMyFont>();
    font->SetName(r.name);
    font->SetSize(r.size);
    font->SetStyle(r.style);
    font->FixedPitch = r.fixedPitch;
    return std::make_unique<TFontObj>(nullptr, 0, std::move(font), TUrlTarget());
}

TEST(FontObj, EachPropertyGivesTheFontItBuilds)
{
    // The last case puts the separator character and a size inside the face name, so a lookup that
    // joins face and size into one key could mistake it for another request.
    const std::vector<Request> requests = {
        {"plain", "DejaVu Sans", 12, 0, false},
        {"bigger", "DejaVu Sans", 24, 0, false},
        {"bold", "DejaVu Sans", 12, fsBold, false},
        {"italic", "DejaVu Sans", 12, fsItalic, false},
        {"underlined", "DejaVu Sans", 12, fsUnderline, false},
        {"other face", "DejaVu Serif", 12, 0, false},
        {"fixed pitch", "DejaVu Sans", 12, 0, true},
        // Hostile: a face name with the separators a request is joined with.
        {"odd name", std::string("DejaVu Sans\x1f" "12"), 1, 0, false},
    };
    const std::u32string sample = U"The quick brown fox jumps over the lazy dog, WWW mmm iii.";
    // Each round makes fresh font objects, so a second-round match shows that widths kept from the
    // first round still belong to the same font.
    for (int round = 0; round < 2; ++round) // the second round is served from what the first kept
        for (const Request& r : requests) {
            SCOPED_TRACE(std::string(r.what) + (round ? " (kept)" : ""));
            const auto obj = objectOf(r);
            // A separate font is built from the same request to give the expected QFont without
            // going through the object.
            auto font = std::make_unique<TMyFont>();
            font->SetName(r.name);
            font->SetSize(r.size);
            font->SetStyle(r.style);
            font->FixedPitch = r.fixedPitch;
            const QFont built = font->ToQFont();
            EXPECT_EQ(obj->QtFont(), built);
            EXPECT_EQ(obj->Widths().Font(), built);
            const FontWidths direct(built);
            // Widths measured straight from the built font must equal the object's, so any shared
            // widths hand back the right font's measurements.
            EXPECT_EQ(obj->TextWidth(sample), direct.Width(sample));
        }
}

TEST(FontObj, DifferentRequestsDoNotShareWidths)
{
    const auto plain = objectOf({"plain", "DejaVu Sans", 12, 0, false});
    const auto bold = objectOf({"bold", "DejaVu Sans", 12, fsBold, false});
    const auto big = objectOf({"big", "DejaVu Sans", 30, 0, false});
    const auto again = objectOf({"plain again", "DejaVu Sans", 12, 0, false});
    // Fonts that differ in style or size get distinct width tables, while an identical request
    // gets the very same table back.
    EXPECT_NE(&plain->Widths(), &bold->Widths());
    EXPECT_NE(&plain->Widths(), &big->Widths());
    EXPECT_EQ(&plain->Widths(), &again->Widths());
    EXPECT_GT(big->TextWidth(U"mmmm"), plain->TextWidth(U"mmmm"));
}

} // namespace
} // namespace html
