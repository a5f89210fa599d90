/*
 * Drives a THtmlParser over one document. The free functions set the callbacks, start or resume
 * the read, and run the body or plain-text handler under a guard, so EndDocument runs on every way
 * out and is told complete only when the handler returned. Setup puts a base font, taken from the
 * section list's face, colour, charset and size, at the bottom of the font stack and opens an
 * empty paragraph. During the parse, noteCheckpoints records a state snapshot at each requested
 * boundary, and ResumeDocument restores such a snapshot to go on from there. closeSection moves
 * the open paragraph into the current cell and folds repeated empty paragraphs into one.
 */
#include "html/parser/html_document_parse.h"

#include <typeinfo>

#include "html/document/section_list.h"
#include "html/sections/block_sections.h"
#include "html/sections/preformatted.h"
#include "html/sections/section.h"
#include "platform/text.h"

namespace html {

namespace {

// Ends the parse on every way out, so that a parse error leaves no half-built state behind.
class DocumentGuard {
public:
    explicit DocumentGuard(THtmlParser& p) : m_parser(p) {}
    DocumentGuard(const DocumentGuard&) = delete;
    DocumentGuard& operator=(const DocumentGuard&) = delete;
    // The destructor ends the document even when an EParseError leaves the handler. complete()
    // must be called after the handler returns, or the last paragraph is dropped instead of being
    // closed into the list.
    ~DocumentGuard() { m_parser.EndDocument(m_complete); }
    DocumentGuard(THtmlParser& p, bool complete) : m_parser(p), m_complete(complete) {}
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
    // The guard exists before BeginDocument because BeginDocument already reads the first
    // character, and a comment left open there throws.
    DocumentGuard guard(Parser);
    Parser.BeginDocument(Doc, SectionList, std::move(AnchorList));
    Parser.NextToken();
    Parser.HandleBody(0, SymbSet());
    guard.complete();
}

bool ResumeHtmlText(THtmlParser& Parser, std::string_view Doc, int PositionBase, const TParserCheckpoint& From,
                    TSectionList* SectionList, TMetaType MetaEvent, TSoundType SoundEvent, TIncludeType IncludeEvent,
                    TAnchorSink AnchorList)
{
    Parser.OnMeta = std::move(MetaEvent);
    Parser.OnSoundRequest = std::move(SoundEvent);
    Parser.OnInclude = std::move(IncludeEvent);
    // A refused checkpoint ends the document by hand and adds no section; the guard covers only
    // the body parse that follows a successful restore.
    if (!Parser.ResumeDocument(Doc, PositionBase, From, SectionList, std::move(AnchorList))) {
        Parser.EndDocument(false);
        return false;
    }
    DocumentGuard guard(Parser);
    Parser.HandleBody(0, SymbSet());
    guard.complete();
    return true;
}

void ParsePlainText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TAnchorSink AnchorList)
{
    // Plain text has no meta, sound or include handling. With OnInclude empty, a "<!--#" is
    // skipped as an ordinary comment.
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
    // Zero lets closeSection fold an empty paragraph into any earlier one in the root.
    // ResumeDocument sets this to the root's count instead, and noteCheckpoints moves it forward
    // at each checkpoint.
    m_checkpointsPassed = 0;
    m_sectionsAtCheckpoint = 0;
    m_bodyTags = 0;
    m_master = List;
    m_cell = List;
    m_anchors = std::move(Anchors);
    m_pendingAnchors.clear();
    m_anchorCount = 0;
    Sender = List->TheOwner;
    m_fonts.clear();
    // The base font is the bottom of the stack; popFont and popFontsTo never remove it.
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
    // Every parse opens with an empty plain paragraph at level 0; ParsePlainText discards it
    // again.
    m_section = std::make_unique<TSection>(m_master, 0, TopFont(), TUrlTarget(), Justify);
}

bool TParserCheckpoint::SameState(const TParserCheckpoint& o) const
{
    // The boundary, the section, form, map and anchor counts and BodyTags are not compared, so
    // checkpoints at different places can still hold the same state.
    return Valid && o.Valid && NoBreak == o.NoBreak && InPre == o.InPre && NoComments == o.NoComments &&
           NoParagraphSpace == o.NoParagraphSpace && Justify == o.Justify && BaseFontSize == o.BaseFontSize &&
           Title == o.Title && Base == o.Base && BaseTarget == o.BaseTarget && UrlTarget == o.UrlTarget &&
           InHref == o.InHref && Style == o.Style && VShift == o.VShift && MarginWidth == o.MarginWidth &&
           MarginHeight == o.MarginHeight && Fonts == o.Fonts && HrefFont == o.HrefFont &&
           HasSection == o.HasSection &&
           // A plain paragraph's starting font only serves list markers and preformatted
           // lines, which it has none of: its runs are what it shows.
           (!HasSection || (SectionLevel == o.SectionLevel && SectionJustify == o.SectionJustify &&
                            RunFont == o.RunFont && RunSScript == o.RunSScript && RunUrl == o.RunUrl));
}

void THtmlParser::RecordCheckpoints(std::vector<int> Boundaries, std::vector<TParserCheckpoint>* Out)
{
    // Boundaries are handled one at a time in the given order as the scan passes them. Out is
    // written until EndDocument runs finishCheckpoints, so it must live at least that long.
    m_boundaries = std::move(Boundaries);
    m_checkpointOut = Out;
    m_nextBoundary = 0;
}

// A paragraph that a resumed parse can open again as it was: a plain one, still empty.
bool THtmlParser::sectionRestorable() const
{
    // With no paragraph open, only pending anchors stop a restore. An open paragraph must be
    // exactly a TSection, with no text, images, controls or clear attribute and with only its
    // first font run, because a checkpoint stores just that run.
    if (!m_section)
        return m_pendingAnchors.empty();
    return typeid(*m_section) == typeid(TSection) && m_section->Len() == 0 && m_section->Images.Count() == 0 &&
           m_section->FormControls.Count() == 0 && m_section->ClearAttr == 0 && m_section->Fonts.Count() == 1 &&
           m_pendingAnchors.empty();
}

void THtmlParser::noteCheckpoints()
{
    // A boundary counts as reached once the current token starts at or after it, or once the
    // document has ended with no main-document token start. One long token can pass several
    // boundaries; each gets a record, invalid unless the token starts exactly there.
    while (m_nextBoundary < m_boundaries.size()) {
        const int b = m_boundaries[m_nextBoundary];
        if (m_tokenStart < b && !(m_tokenStart < 0 && m_atEnd))
            return;
        TParserCheckpoint cp;
        cp.Boundary = b;
        // The tag at the boundary is read alone whatever came before it: text before a "<"
        // ends there, and a "<" not followed by "!" is no comment.
        const std::size_t at = std::size_t(b - (Position - int(m_docPos) + 1));
        const bool tagStarts = at + 1 < m_doc.size() && m_doc[at] == '<' && m_doc[at + 1] != '!';
        // Valid only when the token began exactly at the boundary as a tag read alone, the scan is
        // marked safe, and the reader has not moved since the token was scanned. The parser must
        // also sit at the root's top level: main mode, no table, cell or form, nesting 1, a
        // restorable paragraph and anchors below kMaxAnchors.
        cp.Valid = m_tokenStart == b && tagStarts && m_safeScan && m_postScan == scanState() &&
                   m_mode == Mode::Main && m_cell == m_master && m_tableNesting == 0 && m_nesting == 1 &&
                   !CurrentForm && sectionRestorable() && m_anchorCount < kMaxAnchors;
        cp.Sections = m_master->Count();
        cp.Forms = m_master->Forms.Count();
        cp.Maps = m_master->Maps.Count();
        cp.AnchorCount = m_anchorCount;
        // The reader flags come from m_preScan, the state before the boundary token was scanned,
        // because a resumed parse reads that token again.
        cp.NoBreak = m_preScan.NoBreak;
        cp.InPre = m_preScan.InPre;
        cp.NoComments = m_preScan.NoComments;
        cp.NoParagraphSpace = m_preScan.NoParagraphSpace;
        cp.Justify = Justify;
        cp.BaseFontSize = BaseFontSize;
        cp.Title = Title;
        cp.Base = Base;
        cp.BaseTarget = BaseTarget;
        cp.UrlTarget = UrlTarget;
        cp.InHref = InHref;
        cp.Style = Style;
        cp.VShift = VShift;
        cp.MarginWidth = MarginWidth;
        cp.MarginHeight = MarginHeight;
        cp.Fonts = m_fonts;
        cp.HrefFont = m_hrefFont;
        cp.BodyTags = m_bodyTags;
        // Paragraph fields are stored only for a valid checkpoint, where sectionRestorable has
        // made sure the paragraph holds exactly one run, so Items(0) exists.
        if (m_section && cp.Valid) {
            cp.HasSection = true;
            cp.SectionLevel = m_section->ListLevel;
            cp.SectionJustify = m_section->Justify;
            cp.SectionFont = m_section->SectionFont;
            const TFontObj* run = m_section->Fonts.Items(0);
            cp.RunFont = run->TheFont();
            cp.RunSScript = run->SScript;
            cp.RunUrl = run->UrlTarget;
        }
        m_checkpointOut->push_back(std::move(cp));
        ++m_nextBoundary;
        ++m_checkpointsPassed;
        // From here on, closeSection folds an empty paragraph only into sections added after this
        // checkpoint, so the sections before the boundary stay as a resumed parse will find them.
        m_sectionsAtCheckpoint = m_master->Count();
    }
}

void THtmlParser::finishCheckpoints()
{
    // Boundaries never reached still get a record with only Boundary set, so Out ends with one
    // entry for each requested boundary.
    if (m_checkpointOut)
        for (; m_nextBoundary < m_boundaries.size(); ++m_nextBoundary) {
            TParserCheckpoint cp;
            cp.Boundary = m_boundaries[m_nextBoundary];
            m_checkpointOut->push_back(cp);
        }
    m_checkpointOut = nullptr;
    m_boundaries.clear();
    m_nextBoundary = 0;
}

bool THtmlParser::ResumeDocument(std::string_view doc, int positionBase, const TParserCheckpoint& From,
                                 TSectionList* List, TAnchorSink Anchors)
{
    // The first tag of the text must start it and be read alone, as at the checkpoint.
    if (!From.Valid || doc.size() < 2 || doc[0] != '<' || doc[1] == '!')
        return false;
    m_master = List;
    m_cell = List;
    m_anchors = std::move(Anchors);
    m_pendingAnchors.clear();
    m_anchorCount = From.AnchorCount;
    m_bodyTags = From.BodyTags;
    m_checkpointsPassed = 0;
    // Sections already in List are treated as lying before the checkpoint, so closeSection will
    // not fold an empty paragraph into them.
    m_sectionsAtCheckpoint = List->Count();
    Sender = List->TheOwner;
    m_fonts = From.Fonts;
    UrlTarget = From.UrlTarget;
    InHref = From.InHref;
    m_hrefFont = From.HrefFont;
    BaseFontSize = From.BaseFontSize;
    Title = From.Title;
    Base = From.Base;
    BaseTarget = From.BaseTarget;
    MarginWidth = From.MarginWidth;
    MarginHeight = From.MarginHeight;
    Justify = From.Justify;
    Style = From.Style;
    VShift = From.VShift;
    CurrentForm = nullptr;
    m_nesting = 0;
    m_tableNesting = 0;
    // BeginRead clears InPre, NoComments, NoParagraphSpace and NoBreak, so the checkpoint's flags
    // must be set after it, not before.
    BeginRead(doc, positionBase);
    InPre = From.InPre;
    NoComments = From.NoComments;
    NoParagraphSpace = From.NoParagraphSpace;
    NoBreak = From.NoBreak;
    m_section.reset();
    // Rebuilds the open paragraph from the recorded level, font and justification and restores its
    // single first run; without a recorded paragraph, none is open.
    if (From.HasSection) {
        m_section = std::make_unique<TSection>(m_master, From.SectionLevel, From.SectionFont, TUrlTarget(),
                                               From.SectionJustify);
        m_section->RestoreFirstRun(From.RunFont, From.RunSScript, From.RunUrl);
    }
    // Reads the boundary's tag again as the first token.
    NextToken();
    m_safeScan = true;
    return true;
}

void THtmlParser::EndDocument(bool complete)
{
    // Runs on success and on error. Unreached checkpoints are filled in first; only a complete
    // parse closes the last paragraph into the list, and an aborted one drops it with its pending
    // anchors.
    finishCheckpoints();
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
    m_sectionsAtCheckpoint = 0;
    BeginRead(std::string_view()); // the reader lets go of the document
}

void THtmlParser::closeSection()
{
    if (m_section && m_cell) {
        // A paragraph that ended empty keeps only what its layout does (see TEmptyParagraph).
        const TSection& p = *m_section;
        std::unique_ptr<TSectionBase> section;
        // Empty means a plain TSection with no text, no clear attribute and list level 0; a
        // subclass such as TPreFormated is never treated as empty.
        const bool empty = typeid(p) == typeid(TSection) && p.Len() == 0 && p.ClearAttr == 0 && p.ListLevel == 0;
        // An empty paragraph is dropped when no anchor needs it and the cell already ends with a
        // TEmptyParagraph; in the root, that last section must also come after the latest
        // checkpoint. A run of empty paragraphs thus becomes one.
        if (empty && m_pendingAnchors.empty() && m_cell->Count() > 0 &&
            (m_cell != m_master || m_cell->Count() > m_sectionsAtCheckpoint)) {
            const TSectionBase* last = m_cell->Items(m_cell->Count() - 1);
            if (typeid(*last) == typeid(TEmptyParagraph)) {
                m_section.reset();
                return;
            }
        }
        if (empty)
            section = std::make_unique<TEmptyParagraph>(m_master);
        else
            section = std::move(m_section);
        // Pending anchors are reported with the section just added, which may be the
        // TEmptyParagraph standing in for the empty paragraph.
        TSectionBase* added = m_cell->Add(std::move(section));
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
    // A new paragraph takes the top font, the current link target, Style and VShift.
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
    // At kMaxFonts the stack stays as it is and false is returned; callers pop only after a push
    // succeeded, as HandlePlainText does.
    if (int(m_fonts.size()) >= kMaxFonts)
        return false;
    m_fonts.push_back(m_fonts.back());
    return true;
}

bool THtmlParser::pushPreformattedFont()
{
    if (!pushFont())
        return false;
    TMyFont& f = m_fonts.back();
    f.SetName(m_master->PreformattedFace);
    f.FixedPitch = true;
    f.OwnFace = false;
    f.SetRequestedSize(*m_master, 10);
    return true;
}

void THtmlParser::popFont()
{
    if (m_fonts.size() > 1)
        m_fonts.pop_back();
}

void THtmlParser::popFontsTo(int depth)
{
    // A depth below 1 is raised to 1, so the base font stays; for example, a stack of 5 with depth
    // 3 loses two entries.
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
// A plain-text line is handed to its section in pieces once it grows past this many bytes.
constexpr int kPreFlush = 200;

// Whether the bytes end inside a UTF-8 sequence (its lead byte read, a continuation byte still
// to come), so that a hand-over waits for the rest of the character.
bool endsInsideSequence(const std::string& s)
{
    // Counts up to three trailing continuation bytes, then checks whether the byte before them is
    // a lead byte of at least 0xC2 whose sequence, as Utf8SequenceLength gives it, needs more
    // bytes than are present. For example, E2 82 gives k = 1 and a three-byte lead, so the result
    // is true.
    std::size_t k = 0;
    while (k < 3 && k < s.size() && (static_cast<unsigned char>(s[s.size() - 1 - k]) & 0xC0) == 0x80)
        ++k;
    // A string made only of continuation bytes, or an empty one, counts as not inside a sequence.
    if (k == s.size())
        return false;
    const auto lead = static_cast<unsigned char>(s[s.size() - 1 - k]);
    return lead >= 0xC2 && platform::Utf8SequenceLength(lead) > k + 1;
}
} // namespace

void THtmlParser::HandlePlainText()
{
    // The push can fail at the font limit; the text then uses the current top font and nothing is
    // popped at the end.
    const bool pushed = pushPreformattedFont();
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
        // GetCh has already turned CR LF, LF CR and a lone LF into one '\r', so each line end
        // closes the line's TPreFormated section and opens a new one.
        if (LCh == '\r') {
            flush();
            // Since TPreFormated is not a plain TSection, closeSection adds even an empty line as
            // it is instead of turning it into a TEmptyParagraph.
            closeSection();
            m_section = std::make_unique<TPreFormated>(m_master, 0, TopFont(), TUrlTarget());
        } else if (!isPlaceholderByte(LCh)) {
            line.AddChar(LCh, Position);
            // Long lines are handed over in pieces of just over kPreFlush bytes, never between a
            // UTF-8 lead byte and its continuation bytes.
            if (line.Leng() > kPreFlush && !endsInsideSequence(line.S))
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
