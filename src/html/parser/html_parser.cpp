/*
 * Reads document bytes into characters and groups them into tokens for the parse. rawRead takes
 * bytes from the document or from included text and advances Position only for document bytes.
 * readNormalized folds line-end pairs into '\r' and tabs into blanks, and GetCh skips "<!"
 * constructs or switches to include text. NextToken then yields one token: a tag with its
 * attributes, a text run with entities expanded, a single other character, or the end. It records
 * the reader state before and after each token so checkpoints can test it.
 */
#include "html/parser/html_parser.h"

#include <cstdint>

#include <QString>

#include "html/sections/section.h"
#include "html/utils/html_helpers.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace html {

namespace {

constexpr std::size_t kMaxTagName = 255;
constexpr std::size_t kMaxAttributeName = 255;
constexpr int kMaxTextRun = 100;
constexpr int kMaxEntityDigits = 5;
constexpr const char* kOpenComment = "Open Comment at End of HTML File";

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || isUpperLetter(c); }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || isUpperLetter(c); }

} // namespace

THtmlParser::THtmlParser() = default;
THtmlParser::~THtmlParser() = default;

// Bytes 0 to 12 and 14 to 31 are not text, while 13 (CR) and every byte from 128 up are. '&' and
// '<' start entities and tags.
bool THtmlParser::IsTextChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 12 || (u >= 14 && u <= 31))
        return false;
    return c != '&' && c != '<';
}

void THtmlParser::BeginRead(std::string_view doc, int positionBase)
{
    m_doc = doc;
    m_docPos = 0;
    m_include.clear();
    m_incPos = 0;
    m_mode = Mode::Main;
    m_savedMode = Mode::Main;
    m_lineEnd = LineEnd::None;
    m_holdPosition = false;
    m_inDirective = false;
    m_atEnd = false;
    // Position starts one below the base because rawRead raises it before each document byte, so
    // the first byte gets positionBase.
    Position = positionBase - 1;
    InPre = false;
    NoComments = false;
    NoParagraphSpace = false;
    NoBreak = false;
    TagPos = -1;
    HeadingLevel = 0;
    Sy = EofSy;
    Attributes.Clear();
    LCText.Clear();
    // Reads the first character at once so LCh is ready for NextToken; an unclosed comment at the
    // start already throws here.
    GetCh();
}

HtmlToken THtmlParser::ReadToken()
{
    NextToken();
    HtmlToken t;
    t.Sy = Sy;
    t.Text = LCText.S;
    t.Positions = LCText.I;
    // Tag symbols sort below TextSy. Attributes are copied only for tags whose attributes readTag
    // kept.
    const bool isTag = Sy < TextSy;
    if (isTag) {
        t.TagPos = TagPos;
        t.HeadingLevel = HeadingLevel;
        if (TagKeepsAttributes(Sy))
            for (const auto& a : Attributes)
                t.Attributes.push_back(*a);
    }
    return t;
}

// ---- character reader ----------------------------------------------------------------------

int THtmlParser::rawRead()
{
    for (;;) {
        // Included text is read first and leaves Position unchanged; when it runs out, the saved
        // mode comes back and the document goes on.
        if (m_mode == Mode::Include) {
            if (m_incPos < m_include.size())
                return static_cast<unsigned char>(m_include[m_incPos++]);
            m_mode = m_savedMode;
            m_include.clear();
            m_incPos = 0;
            continue;
        }
        if (m_docPos >= m_doc.size())
            return kEnd;
        // processInclude has already advanced Position, so the first document byte after an
        // include takes that position instead of moving it again.
        if (m_holdPosition)
            m_holdPosition = false;
        else
            ++Position;
        return static_cast<unsigned char>(m_doc[m_docPos++]);
    }
}

int THtmlParser::peekRaw() const
{
    if (m_mode == Mode::Include && m_incPos < m_include.size())
        return static_cast<unsigned char>(m_include[m_incPos]);
    if (m_docPos < m_doc.size())
        return static_cast<unsigned char>(m_doc[m_docPos]);
    return -1;
}

int THtmlParser::readNormalized()
{
    int c = rawRead();
    // A line end of either order counts once, because the second byte of a CR LF or LF CR pair is
    // read away. For example, "a\r\n\r\nb" gives a, '\r', '\r', b.
    if ((c == '\n' && m_lineEnd == LineEnd::CR) || (c == '\r' && m_lineEnd == LineEnd::LF))
        c = rawRead();
    m_lineEnd = c == '\r' ? LineEnd::CR : c == '\n' ? LineEnd::LF : LineEnd::None;
    if (c == '\n')
        c = '\r';
    else if (c == '\t')
        c = ' ';
    return c;
}

void THtmlParser::setCurrent(int c)
{
    m_atEnd = c == kEnd;
    LCh = m_atEnd ? EofChar : static_cast<char>(c);
    LCToken = platform::AsciiUpperChar(LCh);
}

void THtmlParser::GetCh()
{
    for (;;) {
        const int c = readNormalized();
        // A '<' followed by '!' is skipped with its whole construct and never reaches the scanner,
        // except while NoComments is set or inside an include directive's attributes.
        if (c == '<' && !NoComments && !m_inDirective && peekRaw() == '!') {
            rawRead(); // the "!"
            // Clearing the line-end memory keeps a line end right after the construct from being
            // taken as the second half of one before it.
            m_lineEnd = LineEnd::None;
            skipConstruct();
            continue;
        }
        setCurrent(c);
        break;
    }
}

void THtmlParser::skipToGreater(int c)
{
    while (c != '>') {
        // Reaching the end of the document with the construct still open throws EParseError.
        if (c == kEnd)
            throw EParseError(kOpenComment);
        c = readNormalized();
    }
}

void THtmlParser::skipCommentBody(int c)
{
    int prev = 0;
    for (;;) {
        // Looks for "--", then swallows further dashes and blanks; only a '>' then ends the
        // comment, and anything else restarts the search. For example, "-- x -- >" ends at its
        // '>', while "--x>" does not end there.
        while (!(prev == '-' && c == '-')) {
            if (c == kEnd)
                throw EParseError(kOpenComment);
            prev = c;
            c = readNormalized();
        }
        do
            c = readNormalized();
        while (c == '-');
        while (c == ' ' || c == '\r')
            c = readNormalized();
        if (c == '>')
            return;
        if (c == kEnd)
            throw EParseError(kOpenComment);
        prev = 0;
    }
}

void THtmlParser::skipConstruct()
{
    int c = readNormalized();
    // A "<!" not followed by "--" is a declaration and is skipped to the next '>'.
    if (c != '-')
        return skipToGreater(c);
    c = readNormalized();
    if (c != '-')
        return skipToGreater(c);
    c = readNormalized();
    // "<!--#" starts an include only with an OnInclude handler and only in main mode, so included
    // text cannot include again.
    if (c == '#' && OnInclude && m_mode == Mode::Main)
        return processInclude();
    skipCommentBody(c);
}

void THtmlParser::processInclude()
{
    // m_inDirective keeps GetCh from starting a new construct at a "<!" met while the directive's
    // attributes are read.
    m_inDirective = true;
    m_includeCommand.clear();
    int c = readNormalized();
    // The command is the letters after '#', capped at kMaxTagName bytes. setCurrent then makes the
    // stopping character LCh, so GetAttribute can read on from it.
    while (c != kEnd && isAsciiLetter(char(c))) {
        if (m_includeCommand.size() < kMaxTagName)
            m_includeCommand += char(c);
        c = readNormalized();
    }
    setCurrent(c);
    m_includeParams.clear();
    AttrSymb which;
    std::string name, text;
    int value;
    while (GetAttribute(which, name, value, text))
        m_includeParams.push_back(name + "=\"" + text + "\"");
    skipCommentBody(m_atEnd ? kEnd : static_cast<unsigned char>(LCh));
    m_inDirective = false;

    std::string included;
    OnInclude(Sender, m_includeCommand, m_includeParams, included);
    // Empty include text changes nothing; otherwise the characters GetCh reads next come from the
    // included text.
    if (!included.empty()) {
        m_savedMode = m_mode;
        m_mode = Mode::Include;
        m_include = std::move(included);
        m_incPos = 0;
        // Included characters carry the position of the character after the comment.
        ++Position;
        m_holdPosition = true;
    }
}

void THtmlParser::skipBlanksAndLineEnds()
{
    while (LCh == ' ' || LCh == '\r')
        GetCh();
}

// ---- token scanner -------------------------------------------------------------------------

THtmlParser::ScanState THtmlParser::scanState() const
{
    return ScanState{m_docPos, Position, NoBreak, InPre, NoComments, NoParagraphSpace};
}

void THtmlParser::NextToken()
{
    m_safeScan = false;
    // -1 while the current character comes from included text or an include has just ended, so no
    // checkpoint is taken at such a token.
    m_tokenStart = m_mode == Mode::Main && !m_holdPosition ? Position : -1;
    m_preScan = scanState();
    LCText.Clear();
    for (;;) {
        if (m_atEnd) {
            Sy = EofSy;
            break;
        }
        if (LCh == '<') {
            readTag();
            break;
        }
        if (LCh == '&') {
            std::string chars;
            std::vector<int> positions;
            readEntity(chars, positions);
            for (std::size_t i = 0; i < chars.size(); ++i)
                LCText.AddChar(chars[i], positions[i]);
            Sy = TextSy;
            break;
        }
        if (IsTextChar(LCh)) {
            getText();
            if (LCText.Leng() > 0) {
                Sy = TextSy;
                break;
            }
            continue;
        }
        Sy = OtherChar;
        LCText.AddChar(LCh, Position);
        GetCh();
        break;
    }
    // NoParagraphSpace lasts until content arrives: any of these tokens clears it, and every other
    // token leaves it set.
    if (NoParagraphSpace) {
        switch (Sy) {
        case BRSy: case HeadingSy: case HRSy: case ImageSy: case TextSy: case TableSy:
        case InputSy: case TextAreaSy: case SelectSy:
            NoParagraphSpace = false;
            break;
        default:
            break;
        }
    }
    // noteCheckpoints compares this with the reader's later state to see whether anything was read
    // after the token.
    m_postScan = scanState();
}

void THtmlParser::readTag()
{
    TagPos = Position;
    GetCh();
    bool endTag = false;
    if (LCh == '/') {
        endTag = true;
        GetCh();
    } else if (!isUpperLetter(LCToken)) {
        Sy = TextSy;
        LCText.AddChar('<', TagPos);
        return;
    }
    std::string name;
    // Names are upper-cased through LCToken and capped at kMaxTagName bytes; a longer name is
    // still read to its end, but only its first part is looked up.
    while (isUpperLetter(LCToken)) {
        if (name.size() < kMaxTagName)
            name += LCToken;
        GetCh();
    }
    Sy = LookupTag(name, endTag);
    skipBlanksAndLineEnds();
    HeadingLevel = 0;
    // A digit from 1 to 6 after a heading tag's name, with blanks allowed in between, is taken as
    // the heading level; otherwise the level stays 0.
    if ((Sy == HeadingSy || Sy == HeadingEndSy) && LCh >= '1' && LCh <= '6') {
        HeadingLevel = LCh - '0';
        GetCh();
    }
    // Attributes are always read in order to move past them, but they are kept only for tags that
    // use them; for other tags the previous Attributes stay as they were.
    const bool keep = TagKeepsAttributes(Sy);
    if (keep)
        Attributes.Clear();
    AttrSymb which;
    std::string attrName, text;
    int value;
    while (GetAttribute(which, attrName, value, text))
        if (keep)
            Attributes.Emplace(which, value, text);
    while (LCh != '>' && !m_atEnd)
        GetCh();
    const bool mainExhausted =
        m_docPos >= m_doc.size() && (m_mode == Mode::Main || m_incPos >= m_include.size());
    // When the document runs out right after a </P> or <BR>, the '>' becomes a blank instead of
    // being followed by the end, so one more text token, a single blank, comes before EofSy.
    if (mainExhausted && (Sy == PEndSy || Sy == BRSy)) {
        LCh = ' ';
        LCToken = ' ';
    } else {
        GetCh();
    }
}

bool THtmlParser::GetAttribute(AttrSymb& Which, std::string& UpperName, int& Value, std::string& Text)
{
    skipBlanksAndLineEnds();
    if (!isUpperLetter(LCToken))
        return false;
    UpperName.clear();
    while (isUpperLetter(LCToken) || LCToken == '-') {
        if (UpperName.size() < kMaxAttributeName)
            UpperName += LCToken;
        GetCh();
    }
    Which = LookupAttribute(UpperName);
    skipBlanksAndLineEnds();
    // BORDER given without a value counts as 1; any other attribute without a value counts as 0.
    Value = Which == AttrSymb::Border ? 1 : 0;
    Text.clear();
    if (LCh != '=')
        return true;
    GetCh();
    skipBlanksAndLineEnds();
    if (LCh == '"' || LCh == '\'') {
        const char quote = LCh;
        GetCh();
        std::vector<int> unused;
        while (LCh != quote && !m_atEnd) {
            // Line ends inside a quoted value are dropped, and entities are expanded into Text.
            if (LCh == '\r') {
                GetCh();
            } else if (LCh == '&') {
                readEntity(Text, unused);
            } else {
                Text += LCh;
                GetCh();
            }
        }
        if (LCh == quote)
            GetCh();
        // The number of a quoted value is its trimmed text without one trailing '%'; for example,
        // " 50% " gives 50, and text that is not a number gives 0.
        std::string number = platform::Trim(Text);
        if (!number.empty() && number.back() == '%')
            number.pop_back();
        Value = StrToIntDef(number, 0);
    } else if (LCh == '+' || LCh == '-' || isDigit(LCh)) {
        std::string number;
        // An unquoted number runs to a blank, line end, '%' or '>'. A following '%', even after
        // blanks, is added to Text, so 50% and "50 %" both give Value 50 and Text "50%".
        while (LCh != ' ' && LCh != '\r' && LCh != '%' && LCh != '>' && !m_atEnd) {
            number += LCh;
            GetCh();
        }
        skipBlanksAndLineEnds();
        Value = StrToIntDef(number, 0);
        Text = number;
        if (LCh == '%') {
            Text += '%';
            GetCh();
        }
    } else {
        // Other unquoted values run to a blank, line end or '>', with no entity expansion.
        while (LCh != ' ' && LCh != '\r' && LCh != '>' && !m_atEnd) {
            Text += LCh;
            GetCh();
        }
    }
    return true;
}

void THtmlParser::readEntity(std::string& chars, std::vector<int>& positions)
{
    // Every byte produced by an expanded numeric entity carries the '&' position, and a named one
    // uses amp + k. Text that is not a valid entity is given back byte for byte with its own
    // positions.
    const int amp = Position;
    std::string raw(1, '&');
    std::vector<int> rawPos{amp};
    auto keepRaw = [&] {
        raw += LCh;
        rawPos.push_back(Position);
        GetCh();
    };
    auto giveRaw = [&] {
        chars += raw;
        positions.insert(positions.end(), rawPos.begin(), rawPos.end());
    };
    auto give = [&](char c) {
        chars += c;
        positions.push_back(amp);
    };
    GetCh();
    if (LCh == '#') {
        keepRaw();
        std::string digits;
        while (isDigit(LCh)) {
            // After kMaxEntityDigits digits the entity stops: "&#123456" gives back "&#12345" as
            // written, and the '6' is read as ordinary text.
            if (int(digits.size()) == kMaxEntityDigits)
                return giveRaw();
            digits += LCh;
            keepRaw();
        }
        if (digits.empty())
            return giveRaw();
        // The ';' is optional; without it, the entity ends at the first non-digit.
        if (LCh == ';')
            keepRaw();
        const int code = std::stoi(digits);
        // A code is that Unicode character, written as UTF-8; 128 to 159 are read as the
        // Windows-1252 characters pages mean by them. Control codes (which would bring in a
        // NUL or one of the placeholder codes the viewer keeps in paragraph text) and
        // surrogate halves stay as written.
        if (code == 9)
            return give(' ');
        if (code == 10 || (code >= 32 && code < 128))
            return give(static_cast<char>(code));
        if (code < 32 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return giveRaw();
        std::string utf8;
        // Codes from 128 to 159 go through Windows-1252, while 160 and up are written as that code
        // point; for example, &#233; gives U+00E9 as two UTF-8 bytes, each with the '&' position.
        if (code < 160) {
            const char byte = static_cast<char>(code);
            utf8 = platform::ToUtf8(platform::FromCp1252(std::string_view(&byte, 1)));
        } else {
            const char32_t cp = char32_t(code);
            utf8 = platform::ToUtf8(QString::fromUcs4(&cp, 1));
        }
        for (char c : utf8)
            give(c);
        return;
    }
    if (!isAsciiAlnum(LCh))
        return giveRaw();
    std::string name;
    while (isAsciiAlnum(LCh)) {
        // Names longer than kMaxEntityName are given back as written.
        if (name.size() == kMaxEntityName)
            return giveRaw();
        name += LCh;
        keepRaw();
    }
    if (LCh == ';')
        keepRaw();
    const auto replacement = LookupEntity(name);
    // An unknown name keeps its raw text, including the ';' if one was read.
    if (!replacement)
        return giveRaw();
    for (std::size_t k = 0; k < replacement->size(); ++k) {
        chars += (*replacement)[k];
        positions.push_back(amp + int(k));
    }
}

void THtmlParser::getText()
{
    // A run ends at its length limit, but not inside a UTF-8 sequence: the continuation bytes
    // of the last character (three at most) stay with it.
    auto continues = [&] {
        const auto u = static_cast<unsigned char>(LCh);
        return (u & 0xC0) == 0x80 && LCText.Leng() < kMaxTextRun + 3;
    };
    // A run stops at kMaxTextRun bytes unless the next byte continues a UTF-8 sequence. With 100
    // bytes collected, a continuation byte is still added, while a lead byte is left for the next
    // run.
    while ((LCText.Leng() < kMaxTextRun || continues()) && IsTextChar(LCh)) {
        // Outside PRE, each stretch of blanks and line ends becomes one byte: a blank, or '\x05'
        // while NoBreak is set.
        if (!InPre && (LCh == ' ' || LCh == '\r')) {
            LCText.AddChar(NoBreak ? '\x05' : ' ', Position);
            do
                GetCh();
            while (LCh == ' ' || LCh == '\r');
        } else {
            LCText.AddChar(LCh, Position);
            GetCh();
        }
    }
}

} // namespace html
