/*
 * Holds the fixed vocabulary of the HTML reader: tag and attribute names, character entities,
 * sixteen named colours, charset names, font-size tables and roman numerals, each looked up by a
 * linear scan of a constant table. Tag and attribute lookups expect names already in upper case;
 * entity names are compared exactly as written. Tags at or past kTagsWithEnd have start codes
 * only, numbered on from LISy, while earlier tags pair a start code equal to their table index
 * with an end code kEndOffset above it.
 */
#include "html/vocabulary/html_vocabulary.h"

#include <array>
#include <cstdint>

#include "platform/convert.h"
#include "platform/text.h"

namespace html {

namespace {

constexpr std::array<std::string_view, kTagCount> kTagNames = {
    "HTML", "TITLE", "BODY", "HEAD", "B", "I", "H", "EM", "STRONG", "U",
    "CITE", "VAR", "TT", "CODE", "KBD", "SAMP", "OL", "UL", "DIR", "MENU",
    "DL", "A", "ADDRESS", "BLOCKQUOTE", "PRE", "CENTER", "TABLE", "TD", "TH", "CAPTION",
    "FORM", "TEXTAREA", "SELECT", "OPTION", "FONT", "SUB", "SUP", "BIG", "SMALL", "P",
    "MAP", "FRAMESET", "NOFRAMES", "SCRIPT", "DIV", "S", "STRIKE", "TR", "NOBR", "STYLE",
    "LI", "BR", "HR", "DD", "DT", "IMG", "BASE", "BUTTON", "INPUT", "SELECTED",
    "BASEFONT", "AREA", "FRAME", "BGSOUND", "WRAP", "META", "WBR",
};

// Table index to token code.
constexpr Symb tagCode(int index)
{
    // For example, the tag at index kTagsWithEnd gets LISy and the next one gets LISy + 1.
    return index < kTagsWithEnd ? Symb(index) : Symb(LISy + (index - kTagsWithEnd));
}

constexpr std::array<std::string_view, kAttributeNameCount> kAttributeNames = {
    "HREF", "NAME", "SRC", "ALT", "ALIGN", "TEXT", "BGCOLOR", "LINK", "BACKGROUND", "COLSPAN",
    "ROWSPAN", "BORDER", "CELLPADDING", "CELLSPACING", "VALIGN", "WIDTH", "START", "VALUE", "TYPE", "CHECKBOX",
    "RADIO", "METHOD", "ACTION", "CHECKED", "SIZE", "MAXLENGTH", "COLS", "ROWS", "MULTIPLE", "VALUE",
    "SELECTED", "FACE", "COLOR", "TRANSP", "CLEAR", "ISMAP", "BORDERCOLOR", "USEMAP", "SHAPE", "COORDS",
    "NOHREF", "HEIGHT", "PLAIN", "TARGET", "NORESIZE", "SCROLLING", "HSPACE", "LANGUAGE", "FRAMEBORDER", "MARGINWIDTH",
    "MARGINHEIGHT", "LOOP", "ONCLICK", "WRAP", "NOSHADE", "HTTP-EQUIV", "CONTENT", "ENCTYPE", "VLINK", "OLINK",
    "ACTIVE", "VSPACE", "NOWRAP",
};

// Table index to attribute code: the second VALUE shares the code of the first, so every code
// from index 30 on is one lower than its index.
constexpr AttrSymb attributeCode(int index)
{
    return index < 29 ? AttrSymb(index) : index == 29 ? AttrSymb::Value : AttrSymb(index - 1);
}

constexpr std::array<std::string_view, 8> kSpecialEntities = {"amp", "lt", "gt", "quot", "rsquo", "ndash", "trade", "hellip"};
constexpr std::array<std::string_view, 8> kSpecialReplacements = {"&", "<", ">", "\"", "'", "-", "\xE2\x84\xA2", "..."};

constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy",
    "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3",
    "acute", "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
    "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde",
    "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring",
    "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave",
    "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml",
};

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb; // 0xRRGGBB as written
};

constexpr std::array<NamedColor, 16> kColors = {{
    {"BLACK", 0x000000}, {"MAROON", 0x800000}, {"GREEN", 0x008000}, {"OLIVE", 0x808000},
    {"NAVY", 0x000080}, {"PURPLE", 0x800080}, {"TEAL", 0x008080}, {"GRAY", 0x808080},
    {"SILVER", 0xC0C0C0}, {"RED", 0xFF0000}, {"LIME", 0x00FF00}, {"YELLOW", 0xFFFF00},
    {"BLUE", 0x0000FF}, {"FUCHSIA", 0xFF00FF}, {"AQUA", 0x00FFFF}, {"WHITE", 0xFFFFFF},
}};

struct CharsetEntry {
    std::string_view text;
    int charset;
};

constexpr std::array<CharsetEntry, 14> kCharsets = {{
    {"1252", 0}, {"8859-1", 0}, {"1253", 161}, {"8859-7", 161}, {"1250", 238}, {"8859-2", 238},
    {"1251", 204}, {"8859-5", 204}, {"koi8-r", 204}, {"1254", 162}, {"8859-3", 162},
    {"8859-9", 162}, {"1257", 186}, {"8859-4", 186},
}};

constexpr std::array<int, 7> kFontConv = {8, 10, 12, 14, 18, 24, 36};
constexpr std::array<int, 7> kPreFontConv = {7, 8, 10, 12, 15, 20, 30};

platform::TColor swapRedBlue(std::uint32_t rgb)
{
    // Swaps the first and third bytes of the 0xRRGGBB value and drops any higher byte: RED,
    // 0xFF0000, becomes 0x0000FF.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace

Symb LookupTag(std::string_view upperName, bool endTag)
{
    for (int i = 0; i < kTagCount; ++i) {
        if (kTagNames[std::size_t(i)] != upperName)
            continue;
        if (!endTag)
            return tagCode(i);
        // An end tag for a tag that has none is not recognized and comes back as CommandSy, as any
        // unknown name does.
        return i < kTagsWithEnd ? Symb(i + kEndOffset) : CommandSy;
    }
    return CommandSy;
}

std::string_view TagName(Symb sy)
{
    // The three ranges undo LookupTag. Start codes index the table directly, end codes first
    // subtract kEndOffset, and codes from LISy on count from kTagsWithEnd; any other code has no
    // name.
    if (sy >= HtmlSy && sy < HtmlEndSy)
        return kTagNames[std::size_t(sy)];
    if (sy >= HtmlEndSy && sy < LISy)
        return kTagNames[std::size_t(sy - kEndOffset)];
    if (sy >= LISy && sy <= WbrSy)
        return kTagNames[std::size_t(kTagsWithEnd + (sy - LISy))];
    return {};
}

bool TagKeepsAttributes(Symb sy)
{
    // The switch lists start codes only, so every end code and every unlisted tag gives false.
    switch (sy) {
    case BodySy: case HeadingSy: case OLSy: case ULSy: case ASy: case TableSy: case TDSy:
    case THSy: case CaptionSy: case FormSy: case TextAreaSy: case SelectSy: case OptionSy:
    case FontSy: case PSy: case MapSy: case FrameSetSy: case ScriptSy: case DivSy: case TRSy:
    case BRSy: case HRSy: case ImageSy: case BaseSy: case InputSy: case BaseFontSy: case AreaSy:
    case FrameSy: case BgSoundSy: case WrapSy: case MetaSy:
        return true;
    default:
        return false;
    }
}

AttrSymb LookupAttribute(std::string_view upperName)
{
    // The scan returns at the first match, so "VALUE" is always found at index 17, its first
    // entry.
    for (int i = 0; i < kAttributeNameCount; ++i)
        if (kAttributeNames[std::size_t(i)] == upperName)
            return attributeCode(i);
    return AttrSymb::Unknown;
}

std::optional<std::string> LookupEntity(std::string_view name)
{
    // The eight special entities are checked first and give their replacement text. The Latin-1
    // names are matched with case, so "Eacute" and "eacute" differ.
    for (std::size_t i = 0; i < kSpecialEntities.size(); ++i)
        if (kSpecialEntities[i] == name)
            return std::string(kSpecialReplacements[i]);
    for (std::size_t i = 0; i < kLatin1Entities.size(); ++i)
        if (kLatin1Entities[i] == name)
            return std::string{char(0xC0 | ((160 + i) >> 6)), char(0x80 | ((160 + i) & 0x3F))};
    return std::nullopt;
}

bool ColorFromString(std::string_view S, platform::TColor& Color)
{
    if (S.empty())
        return false;
    // Names are compared in upper case over the first ten characters, so "red" and "Red" both
    // match; a colour name is found before any hex reading.
    const std::string upper = platform::UpperCase(S.substr(0, 10));
    for (const auto& c : kColors) {
        if (c.name == upper) {
            Color = swapRedBlue(c.rgb);
            return true;
        }
    }
    std::string hex(S);
    if (auto hash = hex.find('#'); hash != std::string::npos)
        hex.erase(hash, 1);
    // Short values are padded on the right: "#F00" becomes "F00000", is read as 0xF00000 and is
    // stored as 0x0000F0.
    while (hex.size() < 6)
        hex += '0';
    // The number conversion skips leading blanks and takes at most a 32-bit value.
    std::size_t i = 0;
    while (i < hex.size() && (hex[i] == ' ' || hex[i] == '\t'))
        ++i;
    if (i == hex.size())
        return false;
    // Up to eight hex digits fit. A ninth digit that pushes the value past 32 bits, or any non-hex
    // character, returns false and leaves Color unchanged.
    std::uint64_t value = 0;
    for (; i < hex.size(); ++i) {
        const int d = platform::HexDigitValue(hex[i]);
        if (d < 0)
            return false;
        value = value * 16 + std::uint64_t(d);
        if (value > 0xFFFFFFFFu)
            return false;
    }
    Color = swapRedBlue(std::uint32_t(value));
    return true;
}

std::optional<int> CharsetFromContent(std::string_view content)
{
    const std::string lower = platform::LowerCase(content);
    // The first table entry whose text occurs anywhere in the lower-cased content wins, so table
    // order decides; "windows-1251" gives 204.
    for (const auto& entry : kCharsets)
        if (lower.find(entry.text) != std::string::npos)
            return entry.charset;
    return std::nullopt;
}

int CodePageOfCharset(int charset)
{
    // Charset values not in the table, 0 included, give 1252.
    switch (charset) {
    case 161: return 1253;
    case 162: return 1254;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    default: return 1252;
    }
}

int FontSizeForIndex(int index, bool inPre)
{
    // The index is clamped to 1..7 first, so 0 gives the size of index 1 and 9 that of index 7. In
    // PRE, index 3 gives 10, where outside it gives 12.
    if (index < 1)
        index = 1;
    if (index > 7)
        index = 7;
    return inPre ? kPreFontConv[std::size_t(index - 1)] : kFontConv[std::size_t(index - 1)];
}

int FontSizeIndex(int size, bool inPre)
{
    // Returns 0 when the size is in neither table; in PRE both tables are tried at each index in
    // turn.
    for (int i = 1; i <= 7; ++i) {
        if (inPre && kPreFontConv[std::size_t(i - 1)] == size)
            return i;
        if (kFontConv[std::size_t(i - 1)] == size)
            return i;
    }
    return 0;
}

std::string RomanNumeral(int number, bool upperCase)
{
    if (number < 1)
        return {};
    // Numbers above 20 read as XX; 14 builds one X and then IV, giving XIV.
    if (number > 20)
        number = 20;
    static constexpr std::array<std::string_view, 10> kOnes = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    std::string result(std::size_t(number / 10), 'X');
    result += kOnes[std::size_t(number % 10)];
    return upperCase ? result : platform::LowerCase(result);
}

} // namespace html
