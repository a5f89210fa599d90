#include "html/parser/html_document_parse.h"

#include "html/sections/preformatted.h"
#include "html/sections/section.h"
#include "html/sections/section_list.h"

namespace html {

namespace {

// Ends the parse on every way out, so that a parse error leaves no half-built state behind.
class DocumentGuard {
public:
    explicit DocumentGuard(THtmlParser& p) : m_parser(p) {}
    DocumentGuard(const DocumentGuard&) = delete;
    DocumentGuard& operator=(const DocumentGuard&) = delete;
    ~DocumentGuard() { m_parser.EndDocument(m_complete); }
    void complete() { m_complete = true; }

private:
    THtmlParser& m_parser;
    bool m_complete = false;
};

} // namespace

void ParseHtmlText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TMetaType MetaEvent,
                   TSoundType SoundEvent, TIncludeType IncludeEvent, TAnchorSink AnchorList)
{
    Parser.OnMeta = std::move(MetaEvent);
    Parser.OnSoundRequest = std::move(SoundEvent);
    Parser.OnInclude = std::move(IncludeEvent);
    DocumentGuard guard(Parser);
    Parser.BeginDocument(Doc, SectionList, std::move(AnchorList));
    Parser.NextToken();
    Parser.HandleBody(0, SymbSet());
    guard.complete();
}

void ParsePlainText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TAnchorSink AnchorList)
{
    Parser.OnMeta = nullptr;
    Parser.OnSoundRequest = nullptr;
    Parser.OnInclude = nullptr;
    DocumentGuard guard(Parser);
    Parser.BeginDocument(Doc, SectionList, std::move(AnchorList));
    Parser.HandlePlainText();
    guard.complete();
}

// ---- set-up and the shared section and font helpers ------------------------------------------

void THtmlParser::BeginDocument(std::string_view doc, TSectionList* List, TAnchorSink Anchors)
{
    m_master = List;
    m_cell = List;
    m_anchors = std::move(Anchors);
    m_pendingAnchors.clear();
    m_anchorCount = 0;
    Sender = List->TheOwner;
    m_fonts.clear();
    TMyFont base;
    base.SetName(List->DefaultFace);
    base.SetColor(PaletteRelative(List->DefaultColour));
    base.SetCharset(List->Charset);
    base.SetRequestedSize(*List, 12);
    m_fonts.push_back(base);
    UrlTarget.Clear();
    InHref = false;
    m_hrefFont = false;
    BaseFontSize = 3;
    Title.clear();
    Base.clear();
    BaseTarget.clear();
    MarginWidth = -1;
    MarginHeight = -1;
    Justify = 1;
    Style = 0;
    VShift = 0;
    CurrentForm = nullptr;
    m_nesting = 0;
    m_tableNesting = 0;
    BeginRead(doc); // also: InPre, NoComments, NoParagraphSpace, NoBreak off; Position -1
    m_section = std::make_unique<TSection>(m_master, 0, TopFont(), TUrlTarget(), Justify);
}

void THtmlParser::EndDocument(bool complete)
{
    Attributes.Clear();
    if (complete)
        closeSection();
    m_section.reset();
    m_pendingAnchors.clear();
    m_fonts.clear();
    UrlTarget.Clear();
    InHref = false;
    InPre = false;
    NoComments = false;
    CurrentForm = nullptr;
    m_cell = nullptr;
    m_master = nullptr;
    m_anchors = nullptr;
    BeginRead(std::string_view()); // the reader lets go of the document
}

void THtmlParser::closeSection()
{
    if (m_section && m_cell) {
        TSectionBase* added = m_cell->Add(std::move(m_section));
        for (const std::string& name : m_pendingAnchors)
            if (m_anchors)
                m_anchors(name, added);
    }
    m_section.reset();
    m_pendingAnchors.clear();
}

void THtmlParser::discardSection()
{
    m_section.reset();
    m_pendingAnchors.clear();
}

void THtmlParser::beginSection(int level, int justify)
{
    closeSection();
    m_section = std::make_unique<TSection>(m_master, level, TopFont(), UrlTarget, justify, Style, VShift);
}

void THtmlParser::ensureSection(int level)
{
    if (!m_section)
        beginSection(level, Justify);
}

void THtmlParser::changeFont()
{
    if (m_section)
        m_section->ChangeFont(TopFont(), Style, VShift);
}

bool THtmlParser::pushFont()
{
    if (int(m_fonts.size()) >= kMaxFonts)
        return false;
    m_fonts.push_back(m_fonts.back());
    return true;
}

void THtmlParser::popFont()
{
    if (m_fonts.size() > 1)
        m_fonts.pop_back();
}

void THtmlParser::popFontsTo(int depth)
{
    while (int(m_fonts.size()) > std::max(depth, 1))
        m_fonts.pop_back();
}

void THtmlParser::skipBlanks()
{
    while (!m_atEnd && (LCh == ' ' || LCh == '\r'))
        GetCh();
}

// ---- plain text ----------------------------------------------------------------------------

namespace {
// Bytes the document keeps for itself inside section text (control and image placeholders,
// the no-break blank); in plain or preformatted text they are dropped.
bool isPlaceholderByte(char c) { return static_cast<unsigned char>(c) < 32; }
constexpr int kPreFlush = 200;
} // namespace

void THtmlParser::HandlePlainText()
{
    const bool pushed = pushFont();
    if (pushed) {
        TMyFont& f = m_fonts.back();
        f.SetName(m_master->PreformattedFace);
        f.FixedPitch = true;
        f.SetRequestedSize(*m_master, 10);
    }
    discardSection(); // the empty paragraph every parse starts with: plain text is all lines
    m_section = std::make_unique<TPreFormated>(m_master, 0, TopFont(), TUrlTarget());
    InPre = true;
    TokenObj line;
    auto flush = [&] {
        if (line.Leng() > 0)
            m_section->AddTextRun(line, false);
        line.Clear();
    };
    while (!m_atEnd) {
        if (LCh == '\r') {
            flush();
            closeSection();
            m_section = std::make_unique<TPreFormated>(m_master, 0, TopFont(), TUrlTarget());
        } else if (!isPlaceholderByte(LCh)) {
            line.AddChar(LCh, Position);
            if (line.Leng() > kPreFlush)
                flush();
        }
        GetCh();
    }
    flush();
    closeSection();
    InPre = false;
    if (pushed)
        popFont();
}

} // namespace html
