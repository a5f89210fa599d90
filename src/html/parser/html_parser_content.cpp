// THtmlParser, upper half: preformatted text, form contents (TEXTAREA, SELECT), image maps,
// scripts and styles, fonts, links, and the head tags (BASE, BGSOUND, META, TITLE).

#include <algorithm>

#include "html/document/form_control_obj.h"
#include "html/document/section_list.h"
#include "html/parser/html_parser.h"
#include "html/sections/list_controls.h"
#include "html/sections/preformatted.h"
#include "html/sections/section.h"
#include "html/utils/map_item.h"
#include "platform/text.h"

namespace html {

namespace {

// HandlePre hands its buffer to the section once it holds more than 200 characters, so a long line
// reaches the section in runs of at most 201.
constexpr int kPreFlush = 200;
// Cap on an option's VALUE and text, counted by platform::Utf8Left and Utf8Length.
constexpr std::size_t kMaxOptionText = 255;
constexpr std::size_t kMaxFace = 50;
// Cap on Title, counted in bytes of the std::string.
constexpr std::size_t kMaxTitle = 1024;
// Most plain characters one inner loop pass takes in HandleTextArea and HandleScript before the
// outer loop checks again for '<', '&' and line ends.
constexpr int kMaxRun = 100;
// A "<" run inside TEXTAREA longer than this is text, whatever follows.
constexpr std::size_t kMaxTagRun = 255;

// ASCII letters only; HandleScript uses it to gather a tag name after '<'.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes the document keeps for itself inside section text (control and image placeholders,
// the no-break blank): dropped from preformatted text.
bool isPlaceholderByte(char c) { return static_cast<unsigned char>(c) < 32; }

// A missing attribute gives an empty string, so callers treat missing and empty values alike.
std::string attrText(const TAttribute* a) { return a ? a->Name : std::string(); }

} // namespace

// ---- PRE -----------------------------------------------------------------------------------

void THtmlParser::HandlePre(int level)
{
    // The preformatted text starts a fresh section. outerDepth is where the font stack returns at
    // the end, and preDepth marks the preformatted font itself, so a stray </FONT> inside cannot
    // pop it.
    closeSection();
    const int outerDepth = FontDepth();
    pushPreformattedFont();
    const int preDepth = FontDepth();
    // Each preformatted line gets its own section, built from the current top font, link target,
    // style and vertical shift.
    auto begin = [&] { m_section = std::make_unique<TPreFormated>(m_master, level, TopFont(), UrlTarget, Style, VShift); };
    begin();
    InPre = true;
    TokenObj buffer;
    // Moves buffered text into the section, first making a new one if none is open.
    auto flush = [&] {
        if (buffer.Leng() > 0) {
            if (!m_section)
                begin();
            m_section->AddTextRun(buffer, false);
        }
        buffer.Clear();
    };
    // A line end closes the current line's section and opens the next.
    auto endLine = [&] {
        flush();
        closeSection();
        begin();
    };
    bool done = false;
    while (!done) {
        // Input that ends without an end tag still reaches the cleanup after the loop.
        if (m_atEnd)
            break;
        if (LCh == '\r') {
            endLine();
            GetCh();
        } else if (LCh == '&') {
            // NextToken decodes the entity into LCText.
            NextToken();
            buffer.AddToken(LCText);
        } else if (LCh == '<') {
            NextToken();
            switch (Sy) {
            // A cell end also ends the preformatted text. The NextToken after the loop then reads
            // the token that follows.
            case PreEndSy: case TDEndSy: case THEndSy:
                done = true;
                break;
            case PSy: case BRSy:
                endLine();
                // A line break right after P or BR is swallowed, so the tag and the newline give
                // one line end rather than two.
                if (LCh == '\r')
                    GetCh();
                break;
            case BSy: case BEndSy: case ISy: case IEndSy: case EmSy: case EmEndSy: case StrongSy: case StrongEndSy:
            case USy: case UEndSy: case CiteSy: case CiteEndSy: case VarSy: case VarEndSy: case SSy: case SEndSy:
            case StrikeSy: case StrikeEndSy:
                // Buffered text goes out under the old style before the style bit changes.
                flush();
                setStyleBit(Sy);
                break;
            case ASy: case AEndSy: case ImageSy: case InputSy: case SelectSy: case TextAreaSy: case FormSy:
            case FormEndSy: case ScriptSy:
                flush();
                commonTag(level);
                break;
            case MapSy:
                flush();
                HandleMap(false);
                break;
            case FontSy: case BaseFontSy:
                flush();
                // inPre true makes the size come from the preformatted size table, and changeFont
                // runs only if some attribute took effect.
                if (HandleFont(Sy, true))
                    changeFont();
                break;
            case FontEndSy:
                flush();
                // Only fonts pushed inside the preformatted text are popped here.
                if (FontDepth() > preDepth) {
                    popFont();
                    changeFont();
                }
                break;
            case TextSy: // a "<" that begins no tag is shown
                buffer.AddToken(LCText);
                break;
            default:
                break;
            }
        } else {
            // Control bytes are dropped; every other character is kept with its Position.
            if (!isPlaceholderByte(LCh))
                buffer.AddChar(LCh, Position);
            GetCh();
            if (buffer.Leng() > kPreFlush)
                flush();
        }
    }
    flush();
    closeSection();
    InPre = false;
    // Drops the preformatted font and any FONT left unclosed inside it.
    popFontsTo(outerDepth);
    NextToken();
}

// ---- TEXTAREA and SELECT -------------------------------------------------------------------

void THtmlParser::HandleTextArea(TFormControlObj* control)
{
    // If the control is not a textarea control, the text is still read up to the end tag and then
    // discarded.
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(control);
    std::string line;
    // Each line ended by a CR becomes one item, empty lines included.
    auto handOver = [&] {
        if (area)
            area->AddItemText(line);
        line.clear();
    };
    while (!m_atEnd) {
        if (LCh == '\r') {
            handOver();
            GetCh();
        } else if (LCh == '<') {
            // Collects "<" and what follows it up to a blank, CR, '>' or 255 characters. Only
            // "</textarea" (any case) ends the text; anything else stays literal text. For
            // example, "<b>" gives the run "<b", and the following '>' is added by the
            // plain-character branch.
            std::string run;
            while (!m_atEnd && LCh != ' ' && LCh != '\r' && LCh != '>' && run.size() < kMaxTagRun) {
                run += LCh;
                GetCh();
            }
            if (platform::SameText(run, "</textarea")) {
                // Reads through the closing '>' so the caller resumes after the end tag.
                while (!m_atEnd && LCh != '>')
                    GetCh();
                if (!m_atEnd)
                    GetCh();
                break;
            }
            line += run;
        } else if (LCh == '&') {
            NextToken();
            line += LCText.S;
        } else {
            // Stops at CR, '&' and '<' so those branches handle them.
            for (int n = 0; n < kMaxRun && !m_atEnd && LCh != '\r' && LCh != '&' && LCh != '<'; ++n) {
                if (!isPlaceholderByte(LCh))
                    line += LCh;
                GetCh();
            }
        }
    }
    // A last line without a CR is handed over only if it holds text, so a CR just before the end
    // tag adds no empty item.
    if (!line.empty())
        handOver();
}

void THtmlParser::HandleSelect(TFormControlObj* control)
{
    // At most one of these casts succeeds. If neither does, the options are parsed and dropped.
    auto* listBox = dynamic_cast<TListBoxFormControlObj*>(control);
    auto* combo = dynamic_cast<TComboFormControlObj*>(control);
    // NoBreak is cleared while options are read and restored afterwards.
    const bool savedNoBreak = NoBreak;
    NoBreak = false;
    bool inOption = false;
    bool selected = false;
    std::string text, value;
    // An option whose trimmed text is empty is dropped along with its value.
    auto addOption = [&] {
        const std::string t = platform::Trim(text);
        if (!t.empty()) {
            if (listBox)
                listBox->AddItemText(t, value, selected);
            else if (combo)
                combo->AddItemText(t, value, selected);
        }
        text.clear();
    };
    NextToken();
    // Stops on </SELECT> or end of input and leaves Sy on it.
    while (Sy != SelectEndSy && Sy != EofSy) {
        // Both OPTION and </OPTION> close an open option, and only OPTION opens one. VALUE and
        // SELECTED are captured here because Attributes changes with the next token.
        if (Sy == OptionSy || Sy == OptionEndSy) {
            if (inOption)
                addOption();
            inOption = Sy == OptionSy;
            if (inOption) {
                value = platform::Utf8Left(attrText(attribute(AttrSymb::Value)), kMaxOptionText);
                selected = attribute(AttrSymb::Selected) != nullptr;
            }
        } else if (Sy == TextSy && inOption) {
            // Appends only what is left of the 255 cap. With 250 characters held and a
            // 10-character token, min(255, 250) = 250 and 5 characters are appended; once 255 or
            // more are held, nothing is.
            text += platform::Utf8Left(LCText.S, kMaxOptionText - std::min(kMaxOptionText, platform::Utf8Length(text)));
        }
        NextToken();
    }
    if (inOption)
        addOption();
    NoBreak = savedNoBreak;
}

// ---- MAP -----------------------------------------------------------------------------------

void THtmlParser::HandleMap(bool readNext)
{
    auto map = std::make_unique<TMapItem>();
    // The map name is stored upper-cased.
    map->MapName = platform::UpperCase(attrText(attribute(AttrSymb::Name)));
    // Counts tokens that are neither AREA nor text; the third one abandons the scan, which ends a
    // map missing its </MAP>.
    int strays = 0;
    NextToken();
    while (Sy != MapEndSy && Sy != EofSy) {
        if (Sy == AreaSy)
            map->AddArea(Attributes);
        else if (Sy != TextSy && ++strays >= 3)
            break;
        NextToken();
    }
    // Only a map closed by </MAP> is added; an abandoned one is discarded.
    if (Sy == MapEndSy)
        m_master->Maps.Add(std::move(map));
    // With readNext false, Sy is left on </MAP> or on the token that stopped the scan.
    if (readNext)
        NextToken();
}

// ---- SCRIPT and STYLE ----------------------------------------------------------------------

void THtmlParser::HandleScript(bool withCallback)
{
    // The text is collected and handed over only when asked for and when the master has a
    // ScriptEvent handler. Otherwise it is only skipped up to the end tag.
    const TScriptEvent* callback = withCallback && m_master->ScriptEvent ? &m_master->ScriptEvent : nullptr;
    std::string name, language;
    if (callback) {
        language = attrText(attribute(AttrSymb::Language));
        name = attrText(attribute(AttrSymb::Name));
    }
    // NoComments stays raised while the raw text is read and is lowered before the callback runs.
    NoComments = true;
    std::string script;
    while (!m_atEnd) {
        if (LCh == '<') {
            // run keeps the original case for the script text, while upper uses LCToken for
            // matching. Eight characters is exactly the length of "</SCRIPT", so "</script>"
            // matches.
            std::string run(1, '<'), upper(1, '<');
            GetCh();
            while (run.size() < 8 && !m_atEnd && (LCh == '/' || isLetter(LCh))) {
                run += LCh;
                upper += LCToken;
                GetCh();
            }
            // "</STYLE" also ends the text, but only when no callback is in use.
            const bool end = upper == "</SCRIPT" || (!callback && upper == "</STYLE");
            if (end) {
                while (!m_atEnd && LCh != '>')
                    GetCh();
                if (!m_atEnd)
                    GetCh();
                break;
            }
            if (callback)
                script += run;
        } else if (LCh == '\r') {
            // Each CR is stored as CR LF in the script text.
            if (callback)
                script += "\r\n";
            GetCh();
        } else {
            for (int n = 0; n < kMaxRun && !m_atEnd && LCh != '\r' && LCh != '<'; ++n) {
                if (callback)
                    script += LCh;
                GetCh();
            }
        }
    }
    NoComments = false;
    if (callback)
        (*callback)(Sender, name, language, script.c_str());
}

// ---- fonts ---------------------------------------------------------------------------------

bool THtmlParser::HandleFont(Symb tag, bool inPre)
{
    // A size of 0 means no usable SIZE attribute was seen.
    int size = 0; // none
    platform::TColor color = 0;
    bool hasColor = false;
    std::string face;
    for (const auto& a : Attributes) {
        switch (a->Which) {
        case AttrSymb::Size: {
            long long v = a->Value;
            // A value written with a sign, such as "+2", is taken relative to BaseFontSize. With a
            // base of 3 and a Value of 2 the size is 5, and a Value of 6 gives 9, clamped to 7.
            if (a->Name.size() >= 2 && (a->Name[0] == '+' || a->Name[0] == '-'))
                v += BaseFontSize;
            size = int(std::clamp<long long>(v, 1, 7));
            // BASEFONT also makes the clamped size the new base.
            if (tag == BaseFontSy)
                BaseFontSize = size;
            break;
        }
        case AttrSymb::Color:
            // COLOR and FACE take effect only on FONT, not on BASEFONT.
            if (tag == FontSy && ColorFromString(a->Name, color))
                hasColor = true;
            break;
        case AttrSymb::Face:
            if (tag == FontSy) {
                std::string f(platform::Utf8Left(a->Name, kMaxFace));
                // Keeps the first name of a list, trimmed: " Arial , Helvetica" gives "Arial".
                f = platform::Trim(f.substr(0, f.find(',')));
                if (!f.empty())
                    face = f;
            }
            break;
        default:
            break;
        }
    }
    if (tag != FontSy)
        ++m_bodyTags; // acts only on an empty document, as BODY does
    // BASEFONT pushes a font only while the current cell is the master and the master is still
    // empty; otherwise it returns false with the stack unchanged.
    if (tag != FontSy && !(m_cell == m_master && m_master->Count() == 0))
        return false;
    // If pushFont fails, nothing is applied.
    if (!pushFont())
        return false;
    TMyFont& f = m_fonts.back();
    bool applied = false;
    if (hasColor) {
        f.SetColor(PaletteRelative(color));
        f.OwnColor = true;
        applied = true;
    }
    if (size > 0) {
        f.SetRequestedSize(*m_master, FontSizeForIndex(size, inPre));
        applied = true;
    }
    if (!face.empty()) {
        f.SetName(face);
        f.OwnFace = true;
        applied = true;
    }
    // True only if some attribute changed the pushed font. A FONT with no usable attributes still
    // leaves its pushed font on the stack.
    return applied;
}

void THtmlParser::HandleBigSmall(Symb tag)
{
    // A size that is none of the table's (a heading's) counts as the nearest table size.
    int index = FontSizeIndex(TopFont().RequestedSize, false);
    // A tie between two table sizes goes to the lower index, because the comparison is strict.
    if (index == 0) {
        index = 1;
        for (int i = 2; i <= 7; ++i)
            if (std::abs(FontSizeForIndex(i, false) - TopFont().RequestedSize) <
                std::abs(FontSizeForIndex(index, false) - TopFont().RequestedSize))
                index = i;
    }
    // The index stays within 1..7, so BIG at 7 or SMALL at 1 pushes a font of the same size.
    if (tag == BigSy && index < 7)
        ++index;
    else if (tag == SmallSy && index > 1)
        --index;
    if (!pushFont())
        return;
    m_fonts.back().SetRequestedSize(*m_master, FontSizeForIndex(index, false));
    changeFont();
}

// ---- links ---------------------------------------------------------------------------------

void THtmlParser::HandleAnchor(int level)
{
    // HREF and NAME are handled as they come, so one tag can both open a link and queue a name.
    for (const auto& a : Attributes) {
        if (a->Which == AttrSymb::Href && !a->Name.empty()) {
            // A new link first ends any open link, so link fonts never stack.
            HandleAnchorEnd();
            UrlTarget.Assign(a->Name, attrText(attribute(AttrSymb::Target)));
            InHref = true;
            // m_hrefFont records whether a font was pushed, so HandleAnchorEnd pops only in that
            // case.
            m_hrefFont = pushFont();
            if (m_hrefFont) {
                TMyFont& f = m_fonts.back();
                f.SetStyle(TFontStyles(f.Style() | m_master->UnLine));
                f.SetColor(PaletteRelative(m_master->LinkColour));
                f.OwnColor = false; // a link takes the link colours
            }
            if (m_section)
                m_section->HRef(true, TopFont(), UrlTarget, Style, VShift);
        } else if (a->Which == AttrSymb::Name && !a->Name.empty()) {
            // A section is made sure to exist before the name is queued.
            ensureSection(level);
            std::string name = a->Name;
            // A leading '#' is dropped; a bare "#" becomes empty and is ignored. Names are stored
            // upper-cased, and any beyond kMaxAnchors are ignored.
            if (name[0] == '#')
                name.erase(0, 1);
            if (!name.empty() && m_anchorCount < kMaxAnchors) {
                ++m_anchorCount;
                m_pendingAnchors.push_back(platform::UpperCase(name));
            }
        }
    }
}

void THtmlParser::HandleAnchorEnd()
{
    // Even with no link open, an open section is still told that the link has ended.
    if (InHref) {
        UrlTarget.Clear();
        InHref = false;
        if (m_hrefFont)
            popFont();
        m_hrefFont = false;
    }
    if (m_section)
        m_section->HRef(false, TopFont(), UrlTarget, Style, VShift);
}

// ---- head tags -----------------------------------------------------------------------------

void THtmlParser::HandleBase()
{
    // Each attribute that is present replaces its setting; an absent one keeps the earlier value.
    if (const TAttribute* a = attribute(AttrSymb::Href))
        Base = a->Name;
    if (const TAttribute* a = attribute(AttrSymb::Target))
        BaseTarget = a->Name;
}

void THtmlParser::HandleSound()
{
    const TAttribute* src = attribute(AttrSymb::Src);
    // Needs a handler and a non-empty SRC. Without LOOP, the sound plays once.
    if (!OnSoundRequest || !src || src->Name.empty())
        return;
    const TAttribute* loop = attribute(AttrSymb::Loop);
    OnSoundRequest(Sender, src->Name, loop ? loop->Value : 1, false);
}

void THtmlParser::HandleMeta()
{
    const std::string httpEq = attrText(attribute(AttrSymb::HttpEquiv));
    const std::string name = attrText(attribute(AttrSymb::Name));
    const std::string content = attrText(attribute(AttrSymb::Content));
    if (platform::SameText(httpEq, "content-type")) {
        // A content-type META switches the top font's charset, falling back to the master's
        // charset when CharsetFromContent finds none.
        m_fonts.back().SetCharset(CharsetFromContent(content).value_or(m_master->Charset));
        changeFont(); // the paragraph begun before the META reads its text in that charset too
    }
    // Every META reaches OnMeta, content-type ones included.
    if (OnMeta)
        OnMeta(Sender, httpEq, name, content);
}

void THtmlParser::HandleTitle()
{
    NextToken();
    // Consecutive text tokens are joined, and no-break blanks become spaces. Title stops growing
    // at 1024 bytes, and Sy is left on the first non-text token.
    while (Sy == TextSy) {
        for (char c : LCText.S)
            if (Title.size() < kMaxTitle)
                Title += c == NbBlankChar ? ' ' : c;
        NextToken();
    }
}

} // namespace html
