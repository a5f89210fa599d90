// THtmlParser, upper half: the block loop, lists and the inline and leaf tags.

#include <algorithm>

#include "html/document/section_list.h"
#include "html/parser/html_parser.h"
#include "html/sections/block_sections.h"
#include "html/sections/list_items.h"
#include "html/sections/section.h"
#include "platform/text.h"

namespace html {

namespace {

// Builds a token set from a list of kinds, so the ending sets can be written as literals.
SymbSet setOf(std::initializer_list<Symb> symbols)
{
    SymbSet s;
    for (Symb sy : symbols)
        s.set(std::size_t(sy));
    return s;
}

// Kinds below zero or past the set's size count as not in it, where std::bitset::test would throw
// std::out_of_range.
bool in(const SymbSet& s, Symb sy) { return sy >= 0 && std::size_t(sy) < s.size() && s.test(std::size_t(sy)); }

// BLOCKQUOTE counts as a list, so its start and end tags go through HandleLists like OL and UL.
const SymbSet kListStarts = setOf({OLSy, ULSy, DirSy, MenuSy, DLSy, BlockQuoteSy});
const SymbSet kListEnds = setOf({OLEndSy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy, BlockQuoteEndSy});

// What HandleCommonTags takes.
const SymbSet kCommonTags = setOf({
    PSy, PEndSy, BRSy, HeadingSy, HeadingEndSy, AddressSy, AddressEndSy,
    BSy, BEndSy, StrongSy, StrongEndSy, ISy, IEndSy, EmSy, EmEndSy, CiteSy, CiteEndSy, VarSy, VarEndSy,
    USy, UEndSy, SSy, SEndSy, StrikeSy, StrikeEndSy, SubSy, SubEndSy, SupSy, SupEndSy,
    TTSy, TTEndSy, CodeSy, CodeEndSy, KbdSy, KbdEndSy, SampSy, SampEndSy,
    FontSy, FontEndSy, BaseFontSy, BigSy, BigEndSy, SmallSy, SmallEndSy, ASy, AEndSy,
    TextSy, ImageSy, InputSy, SelectSy, TextAreaSy, TextAreaEndSy, FormSy, FormEndSy,
    TableSy, PreSy, MapSy, ScriptSy, NoBrSy, NoBrEndSy, WbrSy,
});

// The inline tokens a list item begun outside any list takes.
const SymbSet kInlineTags = setOf({
    BSy, BEndSy, ISy, IEndSy, EmSy, EmEndSy, StrongSy, StrongEndSy, USy, UEndSy, CiteSy, CiteEndSy,
    VarSy, VarEndSy, TTSy, TTEndSy, CodeSy, CodeEndSy, KbdSy, KbdEndSy, SampSy, SampEndSy, ASy, AEndSy,
    SubSy, SubEndSy, SupSy, SupEndSy, BigSy, BigEndSy, SmallSy, SmallEndSy, SSy, SEndSy, StrikeSy, StrikeEndSy,
    NoBrSy, NoBrEndSy, FontEndSy, WbrSy, TextSy,
});

// Matches without regard to case: left gives 1, center 2 and right 3, and any other word gives
// dflt; "CENTER" gives 2, "justify" gives dflt.
int alignmentWord(const std::string& text, int dflt)
{
    const std::string s = platform::LowerCase(text);
    return s == "left" ? 1 : s == "center" ? 2 : s == "right" ? 3 : dflt;
}

} // namespace

int THtmlParser::alignmentOf(int dflt) const
{
    // The ALIGN value's text is held in the attribute's Name.
    const TAttribute* a = attribute(AttrSymb::Align);
    return a ? alignmentWord(a->Name, dflt) : dflt;
}

// ---- the block loop ------------------------------------------------------------------------

void THtmlParser::HandleBody(int level, const SymbSet& ending)
{
    // Each nested call raises m_nesting, so only the outermost loop sees 1 and records
    // checkpoints.
    ++m_nesting;
    for (;;) {
        if (m_checkpointOut && m_nesting == 1)
            noteCheckpoints();
        switch (Sy) {
        // At the end of input the loop reads once more and returns, whatever the ending set.
        case EofSy:
            NextToken();
            --m_nesting;
            return;
        case TitleSy:
            HandleTitle();
            break;
        case BodySy:
            // Counted even when handleBodyTag ignores the tag because the document already has
            // sections.
            ++m_bodyTags;
            handleBodyTag(level);
            NextToken();
            // The token now in Sy was only scanned, not looked at, which noteCheckpoints needs to
            // know.
            m_safeScan = true;
            break;
        case HRSy:
            closeSection();
            m_cell->Add(std::make_unique<THorzLine>(m_master, Attributes));
            NextToken();
            m_safeScan = true;
            break;
        case BaseSy:
            HandleBase();
            NextToken();
            m_safeScan = true;
            break;
        case OLSy: case ULSy: case DirSy: case MenuSy: case DLSy: case BlockQuoteSy:
            if (Sy == BlockQuoteSy)
                closeSection();
            // Past kMaxNesting the list tag itself is dropped and its items are read by this loop
            // as if not nested.
            if (m_nesting < kMaxNesting)
                HandleLists(level + 1, Sy, ending);
            // HandleLists stops on the token that ended the list, normally its end tag; this read
            // moves past it.
            NextToken();
            m_safeScan = true;
            break;
        case LISy:
            // A list item is given a bullet only at the top level; inside a nested body a stray LI
            // is skipped.
            if (level == 0)
                handleListItemAtTop(level);
            else
                NextToken();
            break;
        case CenterSy: case DivSy:
            handleBlock(level, ending);
            break;
        case BgSoundSy:
            HandleSound();
            NextToken();
            m_safeScan = true;
            break;
        case MetaSy:
            HandleMeta();
            NextToken();
            m_safeScan = true;
            break;
        case StyleSy:
            HandleScript(false);
            NextToken();
            m_safeScan = true;
            break;
        default:
            // Common tags read their own next token; a token of the ending set returns unread, so
            // the caller sees it, and anything else is skipped.
            if (HandleCommonTags(level))
                break;
            if (in(ending, Sy)) {
                --m_nesting;
                return;
            }
            NextToken();
            m_safeScan = true;
            break;
        }
    }
}

void THtmlParser::handleBodyTag(int level)
{
    // BODY acts only while the document has no sections yet.
    if (m_master->Count() != 0)
        return;
    // The open section is dropped here and rebuilt at the end from the base font, so the new text
    // colour applies to it.
    discardSection();
    platform::TColor c = 0;
    for (const auto& a : Attributes) {
        switch (a->Which) {
        case AttrSymb::Text:
            if (ColorFromString(a->Name, c)) {
                m_fonts.back().SetColor(PaletteRelative(c));
                m_fonts.back().OwnColor = true; // the document's text colour, whatever the default
                m_master->DefaultColour = c;
            }
            break;
        case AttrSymb::Link:
            if (ColorFromString(a->Name, c))
                m_master->LinkColour = c;
            break;
        case AttrSymb::VLink:
            if (ColorFromString(a->Name, c))
                m_master->VisitedColour = c;
            break;
        case AttrSymb::OLink:
            if (ColorFromString(a->Name, c)) {
                m_master->HoverColour = c;
                m_master->HoverLinks = true;
            }
            break;
        case AttrSymb::BgColor:
            if (ColorFromString(a->Name, c))
                m_master->SetBackground(PaletteRelative(c));
            break;
        case AttrSymb::Background:
            m_master->SetBackgroundBitmap(a->Name);
            break;
        case AttrSymb::MarginWidth:
            // Margins are clamped, so MARGINWIDTH=500 gives 200 and a negative value gives 0.
            MarginWidth = std::clamp(a->Value, 0, 200);
            break;
        case AttrSymb::MarginHeight:
            MarginHeight = std::clamp(a->Value, 0, 200);
            break;
        default:
            break;
        }
    }
    // The replacement section has no link target, whatever link was open.
    m_section = std::make_unique<TSection>(m_master, level, m_fonts.front(), TUrlTarget(), Justify, Style, VShift);
}

void THtmlParser::handleBlock(int level, const SymbSet& ending)
{
    // Past kMaxNesting the CENTER or DIV tag is dropped and its content stays in the enclosing
    // loop.
    if (m_nesting >= kMaxNesting) {
        NextToken();
        return;
    }
    closeSection();
    // The enclosing justification is restored once the block ends, so the block's alignment does
    // not leak out.
    const int saved = Justify;
    if (Sy == CenterSy)
        Justify = 2;
    else
        Justify = alignmentOf(Justify);
    beginSection(level, Justify);
    NextToken();
    // The inner loop stops on either end tag, so </CENTER> also closes a DIV. It also stops on the
    // outer ending set, which is then left for the caller.
    SymbSet inner = ending;
    inner.set(CenterEndSy);
    inner.set(DivEndSy);
    HandleBody(level, inner);
    closeSection();
    Justify = saved;
    beginSection(level, Justify);
    if (Sy == CenterEndSy || Sy == DivEndSy)
        NextToken();
}

void THtmlParser::handleListItemAtTop(int level)
{
    closeSection();
    // An item begun outside a list is a bullet item at level 1 and takes only inline tokens. The
    // first other token ends and closes it.
    m_section = std::make_unique<TUListItem>(m_master, UrlTarget, TopFont(), 1, Style, VShift);
    // Blanks after the LI are skipped, so they do not start the item's text.
    skipBlanks();
    NextToken();
    while (in(kInlineTags, Sy))
        HandleCommonTags(level);
    closeSection();
}

// ---- lists ---------------------------------------------------------------------------------

void THtmlParser::HandleLists(int level, Symb tag, const SymbSet& ending)
{
    ++m_nesting;
    char style = '1';
    int number = 1;
    bool plain = false;
    // START is used only when 0 or more, and only TYPE's first character is kept. UL takes PLAIN
    // by its mere presence.
    if (tag == OLSy) {
        if (const TAttribute* a = attribute(AttrSymb::Start); a && a->Value >= 0)
            number = a->Value;
        if (const TAttribute* a = attribute(AttrSymb::Type); a && !a->Name.empty())
            style = a->Name[0];
    } else if (tag == ULSy) {
        plain = attribute(AttrSymb::Plain) != nullptr;
    }
    closeSection();
    NextToken();
    while (!in(kListEnds, Sy) && Sy != EofSy) {
        if (Sy == LISy) {
            closeSection();
            if (tag == OLSy) {
                m_section = std::make_unique<TOListItem>(m_master, UrlTarget, TopFont(), style, number, level, Style,
                                                         VShift);
                // Numbering stops growing at 1000000000, so START=999999999 numbers its items
                // 999999999, 1000000000, 1000000000 and on, with no int overflow.
                if (number < 1000000000)
                    ++number;
            } else {
                auto item = std::make_unique<TUListItem>(m_master, UrlTarget, TopFont(), level, Style, VShift);
                item->Plain = plain;
                m_section = std::move(item);
            }
            skipBlanks();
            NextToken();
            // A P right after LI is dropped, so no paragraph space comes between the marker and
            // the item's text.
            if (Sy == PSy)
                NextToken();
        } else if (Sy == DDSy || Sy == DTSy) {
            closeSection();
            // DT sits one level out from the DD items of the same list.
            m_section = std::make_unique<TDListItem>(m_master, UrlTarget, TopFont(), Sy == DDSy ? level : level - 1,
                                                     Style, VShift);
            NextToken();
        } else if (in(kListStarts, Sy)) {
            if (Sy == BlockQuoteSy)
                closeSection();
            if (m_nesting < kMaxNesting)
                HandleLists(level + 1, Sy, ending);
            NextToken();
        } else if (Sy == HRSy) {
            closeSection();
            m_cell->Add(std::make_unique<THorzLine>(m_master, Attributes));
            NextToken();
        } else if (Sy == CenterSy || Sy == DivSy) {
            if (m_nesting >= kMaxNesting) {
                NextToken();
                continue;
            }
            // HandleBody sees the CENTER or DIV itself and opens the block. It then stays until a
            // list end, the end of input or an outer ending token, and hands that token back to
            // this loop.
            SymbSet inner = ending | kListEnds;
            inner.set(EofSy);
            HandleBody(level, inner);
        } else if (Sy == TableSy) {
            // The open item first gets a blank at the table's tag position if it holds nothing
            // yet.
            if (m_section)
                m_section->AddBlankIfEmpty(TagPos);
            HandleTable(level);
        } else if (in(kCommonTags, Sy)) {
            HandleCommonTags(level);
        } else if (in(ending, Sy)) {
            break;
        } else {
            NextToken();
        }
    }
    closeSection();
    --m_nesting;
}

// ---- inline and leaf tags ------------------------------------------------------------------

bool THtmlParser::HandleCommonTags(int level)
{
    if (!in(kCommonTags, Sy))
        return false;
    switch (Sy) {
    // Paragraph, table, PRE and MAP read on themselves. Every other common tag is read past here
    // after commonTag.
    case PSy: case PEndSy:
        handleParagraph(level); // reads on itself
        return true;
    case TableSy:
        HandleTable(level);
        return true;
    case PreSy:
        HandlePre(level);
        return true;
    case MapSy:
        HandleMap(true);
        return true;
    default:
        commonTag(level);
        NextToken();
        m_safeScan = true;
        return true;
    }
}

void THtmlParser::setStyleBit(Symb sy)
{
    switch (sy) {
    case BSy: case StrongSy: Style |= fsBold; break;
    case BEndSy: case StrongEndSy: Style &= TFontStyles(~fsBold); break;
    case ISy: case EmSy: case CiteSy: case VarSy: Style |= fsItalic; break;
    case IEndSy: case EmEndSy: case CiteEndSy: case VarEndSy: Style &= TFontStyles(~fsItalic); break;
    case USy: Style |= fsUnderline; break;
    case UEndSy: Style &= TFontStyles(~fsUnderline); break;
    case SSy: case StrikeSy: Style |= fsStrikeOut; break;
    case SEndSy: case StrikeEndSy: Style &= TFontStyles(~fsStrikeOut); break;
    // Tokens that change no style bit return without rebuilding the font.
    default: return;
    }
    changeFont();
}

void THtmlParser::commonTag(int level)
{
    switch (Sy) {
    case BRSy:
        handleBreak(level);
        break;
    case HeadingSy:
        handleHeading(level);
        break;
    case HeadingEndSy:
        handleHeadingEnd();
        break;
    case AddressSy:
        closeSection();
        // If the font stack is full, ADDRESS still starts its own section but is not italic.
        if (pushFont())
            m_fonts.back().SetStyle(TFontStyles(m_fonts.back().Style() | fsItalic));
        beginSection(level, Justify);
        break;
    case AddressEndSy:
        closeSection();
        popFont();
        break;
    case BSy: case BEndSy: case StrongSy: case StrongEndSy: case ISy: case IEndSy: case EmSy: case EmEndSy:
    case CiteSy: case CiteEndSy: case VarSy: case VarEndSy: case USy: case UEndSy: case SSy: case SEndSy:
    case StrikeSy: case StrikeEndSy:
        setStyleBit(Sy);
        break;
    case SubSy: case SupSy:
        // The section is made before VShift changes, and changeFont then applies the shift to what
        // follows.
        ensureSection(level);
        VShift = Sy == SubSy ? 1 : 2;
        changeFont();
        break;
    case SubEndSy: case SupEndSy:
        VShift = 0;
        changeFont();
        break;
    case TTSy: case CodeSy: case KbdSy: case SampSy:
        // The fixed-pitch font is applied only when the push succeeded.
        if (pushPreformattedFont())
            changeFont();
        break;
    case TTEndSy: case CodeEndSy: case KbdEndSy: case SampEndSy: case FontEndSy: case BigEndSy: case SmallEndSy:
        // These end tags all pop the top of one shared font stack, whichever tag pushed it.
        popFont();
        changeFont();
        break;
    case FontSy: case BaseFontSy:
        if (HandleFont(Sy, false))
            changeFont();
        break;
    case BigSy: case SmallSy:
        HandleBigSmall(Sy);
        break;
    case ASy:
        HandleAnchor(level);
        break;
    case AEndSy:
        HandleAnchorEnd();
        break;
    case TextSy:
        ensureSection(level);
        m_section->AddTextRun(LCText, NoBreak);
        break;
    case ImageSy:
        ensureSection(level);
        m_section->AddImage(Attributes, TagPos, NoBreak);
        break;
    case InputSy: case SelectSy: case TextAreaSy:
        handleFormControl(level);
        break;
    case FormSy:
        // Controls that follow are attached to this form until FORM ends, and after that to none.
        CurrentForm = m_master->AddForm(Attributes);
        break;
    case FormEndSy:
        CurrentForm = nullptr;
        break;
    case ScriptSy:
        HandleScript(true);
        break;
    case NoBrSy: case NoBrEndSy:
        NoBreak = Sy == NoBrSy;
        break;
    case WbrSy:
        // A space is added at the tag's position only inside NOBR and only when a section is open.
        if (m_section && NoBreak)
            m_section->AddChar(' ', TagPos);
        break;
    default: // the end of TEXTAREA, and whatever else is skipped here
        break;
    }
}

void THtmlParser::handleParagraph(int level)
{
    closeSection();
    // Unless the scanner flag forbids it, each run of paragraph tags adds one paragraph space
    // before the new section.
    if (!NoParagraphSpace)
        m_cell->Add(std::make_unique<TParagraphSpace>(m_master));
    for (;;) {
        skipBlanks();
        // In a run of P and /P tags only the last one counts. For "<P ALIGN=right></P><P>" the
        // final P has no ALIGN, so the section takes Justify.
        const int align = Sy == PSy ? alignmentOf(Justify) : Justify;
        // The flag is left set, so the tags in the rest of the run add no further space.
        NoParagraphSpace = true;
        NextToken();
        if (Sy != PSy && Sy != PEndSy) {
            beginSection(level, align);
            return;
        }
    }
}

void THtmlParser::handleBreak(int level)
{
    int align = Justify;
    if (m_section) {
        // An empty line gets a blank at the BR's position, and the new line keeps the
        // justification of the line it ends.
        m_section->AddBlankIfEmpty(TagPos);
        align = m_section->Justify;
    }
    closeSection();
    beginSection(level, align);
    // The break's own attributes apply to the line that follows it.
    m_section->ApplyBreakAttributes(Attributes);
}

void THtmlParser::handleHeading(int level)
{
    // Indexed by the clamped level: H1 gets 24, H3 gets 14 and H6 gets 8, and H9 clamps to 6.
    // Level 0 gets 12 and, unlike H1 to H6, no bold.
    static constexpr int kHeadingSizes[7] = {12, 24, 18, 14, 12, 10, 8};
    // With the font stack full, the heading is ignored whole: no space, no size and no new
    // section.
    if (!pushFont())
        return;
    closeSection();
    const int h = std::clamp(HeadingLevel, 0, 6);
    TMyFont& f = m_fonts.back();
    f.SetRequestedSize(*m_master, kHeadingSizes[h]);
    if (h > 0)
        f.SetStyle(TFontStyles(f.Style() | fsBold));
    // The space is given the unclamped level as scanned.
    m_cell->Add(std::make_unique<THeadingSpace>(m_master, HeadingLevel));
    beginSection(level, alignmentOf(Justify));
}

void THtmlParser::handleHeadingEnd()
{
    // The base font at the bottom of the stack is never popped; with only it left, the end tag
    // does nothing.
    if (m_fonts.size() <= 1)
        return;
    closeSection();
    m_cell->Add(std::make_unique<THeadingSpace>(m_master, HeadingLevel));
    popFont();
}

void THtmlParser::handleFormControl(int level)
{
    // The kind is kept before AddFormControl, since the SELECT and TEXTAREA handlers go on to read
    // the control's content themselves.
    const Symb which = Sy;
    ensureSection(level);
    TFormControlObj* control = m_section->AddFormControl(which, CurrentForm, Attributes, TagPos, NoBreak);
    if (which == SelectSy)
        HandleSelect(control);
    else if (which == TextAreaSy)
        HandleTextArea(control);
}

} // namespace html
