#pragma once
// The fixed vocabulary of the viewer: tag and attribute names, character entities, colour
// names, META charsets, the FONT size scales and roman numerals for ordered lists.

#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas.h"

namespace html {

// Token kinds. The first 50 tags have an end code (start code + kEndOffset); the 17 after them
// are start tags only. Then the five kinds that are not tags.
enum Symb : int {
    HtmlSy, TitleSy, BodySy, HeadSy, BSy, ISy, HeadingSy, EmSy, StrongSy, USy,
    CiteSy, VarSy, TTSy, CodeSy, KbdSy, SampSy, OLSy, ULSy, DirSy, MenuSy,
    DLSy, ASy, AddressSy, BlockQuoteSy, PreSy, CenterSy, TableSy, TDSy, THSy, CaptionSy,
    FormSy, TextAreaSy, SelectSy, OptionSy, FontSy, SubSy, SupSy, BigSy, SmallSy, PSy,
    MapSy, FrameSetSy, NoFramesSy, ScriptSy, DivSy, SSy, StrikeSy, TRSy, NoBrSy, StyleSy,

    HtmlEndSy, TitleEndSy, BodyEndSy, HeadEndSy, BEndSy, IEndSy, HeadingEndSy, EmEndSy, StrongEndSy, UEndSy,
    CiteEndSy, VarEndSy, TTEndSy, CodeEndSy, KbdEndSy, SampEndSy, OLEndSy, ULEndSy, DirEndSy, MenuEndSy,
    DLEndSy, AEndSy, AddressEndSy, BlockQuoteEndSy, PreEndSy, CenterEndSy, TableEndSy, TDEndSy, THEndSy, CaptionEndSy,
    FormEndSy, TextAreaEndSy, SelectEndSy, OptionEndSy, FontEndSy, SubEndSy, SupEndSy, BigEndSy, SmallEndSy, PEndSy,
    MapEndSy, FrameSetEndSy, NoFramesEndSy, ScriptEndSy, DivEndSy, SEndSy, StrikeEndSy, TREndSy, NoBrEndSy, StyleEndSy,

    LISy, BRSy, HRSy, DDSy, DTSy, ImageSy, BaseSy, ButtonSy, InputSy, SelectedSy,
    BaseFontSy, AreaSy, FrameSy, BgSoundSy, WrapSy, MetaSy, WbrSy,

    TextSy,     // a text run or an entity
    OtherChar,  // a single character that is not text (a control character)
    CommandSy,  // a tag that is not in the table, or an end tag of a tag without one
    EofSy,      // end of input
    EolSy,      // line end (only the SCRIPT/STYLE and TEXTAREA scanners produce it)
};

constexpr int kTagCount = 67;
constexpr int kTagsWithEnd = 50;
constexpr int kEndOffset = HtmlEndSy - HtmlSy;

// Looks a tag name (upper case) up. Start tags give their code; end tags give the end code,
// or CommandSy for a tag without one; an unknown name gives CommandSy.
Symb LookupTag(std::string_view upperName, bool endTag);
// The name of a start or end code ("" for the non-tag kinds).
std::string_view TagName(Symb sy);
// True for the start tags whose attributes are kept.
bool TagKeepsAttributes(Symb sy);

// Attribute codes. Unknown is the code of every name not in the table.
enum class AttrSymb : int {
    Href, Name, Src, Alt, Align, Text, BgColor, Link, Background, ColSpan,
    RowSpan, Border, CellPadding, CellSpacing, VAlign, Width, Start, Value, Type, CheckBox,
    Radio, Method, Action, Checked, Size, MaxLength, Cols, Rows, Multiple, Selected,
    Face, Color, Transp, Clear, IsMap, BorderColor, UseMap, Shape, Coords, NoHref,
    Height, Plain, Target, NoResize, Scrolling, HSpace, Language, FrameBorder, MarginWidth, MarginHeight,
    Loop, OnClick, Wrap, NoShade, HttpEquiv, Content, EncType, VLink, OLink, Active,
    VSpace, NoWrap,
    Unknown,
};

constexpr int kAttributeNameCount = 63;

AttrSymb LookupAttribute(std::string_view upperName);

// Character entities, case-sensitive. The replacement is UTF-8: one character ("hellip" gives three).
std::optional<std::string> LookupEntity(std::string_view name);
constexpr std::size_t kMaxEntityName = 6;

// Colour names and "#rrggbb" hexadecimal colours to a TColor (0x00BBGGRR). False (and Color
// unchanged) for an empty or unreadable text.
bool ColorFromString(std::string_view S, platform::TColor& Color);

// The charset a META CONTENT names (the first table entry whose text occurs in the lower-cased
// content), or nothing.
std::optional<int> CharsetFromContent(std::string_view content);

// The Windows code page of a font charset (0, 161, 162, 186, 204, 238); 1252 for others.
int CodePageOfCharset(int charset);

// FONT size scales, index 1..7.
int FontSizeForIndex(int index, bool inPre);
// The index 1..7 of a size (0 when it is none of them). For PRE each index is tried against
// the PRE scale first and then against the normal scale.
int FontSizeIndex(int size, bool inPre);

// Roman numeral of 1..20 ("i".."xx" or "I".."XX"); larger numbers give that of 20, smaller "".
std::string RomanNumeral(int number, bool upperCase);

} // namespace html
