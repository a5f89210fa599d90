#pragma once
// THtmlParser, lower half: the character reader (line ends, upper-casing, comments and
// declarations, one level of server-side include) and the token scanner (tags with their
// attributes, entities, text runs with the source position of every character).
//
// The reader and scanner can be driven alone: BeginRead(doc) followed by ReadToken() until
// EofSy returns every token with its kind, text, positions and attributes.

#include <bitset>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/document/my_font.h"
#include "html/parser/parse_error.h"
#include "html/utils/attribute_list.h"
#include "html/utils/token_obj.h"
#include "html/utils/url_target.h"
#include "html/vocabulary/html_vocabulary.h"

class QObject;

namespace html {

class TSectionBase;
class TCell;
class TFormControlObj;
class TSection;
class TSectionList;
class ThtmlForm;

// Receives each named anchor (A NAME=...): the name in upper case without a leading "#", and
// the section that holds it, once that section is part of the document.
using TAnchorSink = std::function<void(const std::string& Name, TSectionBase* Section)>;

// A set of token kinds (the ending sets of the handlers).
using SymbSet = std::bitset<EolSy + 1>;

// OnInclude(Sender, Command, Params, IString): Params holds NAME="value" lines; a non-empty
// IString on return is read in place of the include comment.
using TIncludeType = std::function<void(QObject* Sender, const std::string& Command,
                                        const std::vector<std::string>& Params, std::string& IString)>;
// OnSoundRequest(Sender, SRC, Loop, Terminate).
using TSoundType = std::function<void(QObject* Sender, const std::string& SRC, int Loop, bool Terminate)>;
// OnMeta(Sender, HttpEq, Name, Content).
using TMetaType = std::function<void(QObject* Sender, const std::string& HttpEq, const std::string& Name,
                                     const std::string& Content)>;

// The parser's state where one part of a document ends and the next begins (see
// THtmlParser::RecordCheckpoints). A valid checkpoint is one the parse can be resumed from:
// the top-level body loop was about to handle a tag starting exactly there, nothing but the
// plain token scan had looked at that tag, and the state holds nothing a resumed parse could
// not rebuild (an open table, list, form or a paragraph with text in it). The document counts
// say how many sections, forms and maps the document had then.
struct TParserCheckpoint {
    bool Valid = false;
    int Boundary = 0;
    int Sections = 0;
    int Forms = 0;
    int Maps = 0;
    int AnchorCount = 0;
    // The scan flags the tag at the boundary was read with.
    bool NoBreak = false;
    bool InPre = false;
    bool NoComments = false;
    bool NoParagraphSpace = false;
    // Everything else the rest of the parse depends on.
    int Justify = 1;
    int BaseFontSize = 3;
    std::string Title, Base, BaseTarget;
    TUrlTarget UrlTarget;
    bool InHref = false;
    std::uint8_t Style = 0;
    int VShift = 0;
    int MarginWidth = -1;
    int MarginHeight = -1;
    std::vector<TMyFont> Fonts;
    bool HrefFont = false;
    int BodyTags = 0; // tags that act only on an empty document (BODY, BASEFONT) read so far
    // The paragraph opened but still empty at the boundary, if any.
    bool HasSection = false;
    int SectionLevel = 0;
    int SectionJustify = 1;
    TMyFont SectionFont;
    TMyFont RunFont;
    int RunSScript = 0;
    TUrlTarget RunUrl;

    // Whether a parse in this state reads what follows exactly as one in the other's state
    // (positions and document counts aside).
    bool SameState(const TParserCheckpoint& Other) const;
};

// One token as the scanner produced it.
struct HtmlToken {
    Symb Sy = EofSy;
    std::string Text;            // text tokens and single characters
    std::vector<int> Positions;  // source position of each character of Text
    int TagPos = -1;             // position of the "<" of a tag
    int HeadingLevel = 0;        // the digit after H
    std::vector<TAttribute> Attributes; // kept attributes of a tag
};

// LCh at the end of input. The end itself is signalled out of band (AtEnd): a 0x1A byte in the
// document is an ordinary control character.
constexpr char EofChar = '\x1A';

class THtmlParser {
public:
    THtmlParser();
    THtmlParser(const THtmlParser&) = delete;
    THtmlParser& operator=(const THtmlParser&) = delete;
    ~THtmlParser();

    // Starts reading doc from its first character (the reader's part of a parse's
    // initialisation) and reads the first character. The document must outlive the reading.
    // Source positions count from positionBase.
    void BeginRead(std::string_view doc, int positionBase = 0);
    // Scans the next token and returns it.
    HtmlToken ReadToken();

    // The character reader: one character into LCh and LCToken.
    void GetCh();
    // True once the reader has passed the last character (LCh is then EofChar).
    bool AtEnd() const { return m_atEnd; }
    // The token scanner: the next token into Sy (and the text token, attributes, TagPos).
    void NextToken();

    // Scanner state (read by the handlers).
    Symb Sy = EofSy;
    bool InPre = false;
    int Justify = 1;
    int BaseFontSize = 3;
    bool NoComments = false;
    bool NoParagraphSpace = false;
    bool NoBreak = false;
    int TagPos = -1;
    TAttributeList Attributes;
    char LCh = EofChar;
    char LCToken = EofChar;
    int Position = -1;
    int HeadingLevel = 0;
    TokenObj LCText; // the text token

    TIncludeType OnInclude;
    TSoundType OnSoundRequest;
    TMetaType OnMeta;
    QObject* Sender = nullptr;

    std::string Title;
    std::string Base;
    std::string BaseTarget;
    TUrlTarget UrlTarget;
    bool InHref = false;

    // Text character: everything but codes 0-12, 14-31, "&", "<" and the end of input.
    static bool IsTextChar(char c);

    // ---- document building (the handlers; see html_document_parse.h for the entry points) ----
    static constexpr int kMaxFonts = 25;
    // Nested lists, blocks and tables deeper than these are read as if not nested, so that a
    // hostile document cannot exhaust the stack (each level is a few frames of recursion); a
    // nested table level doubles the work of laying its content out, so tables nest less.
    static constexpr int kMaxNesting = 100;
    static constexpr int kMaxTableNesting = 6;

    TFontStyles Style = 0;        // bold, italic, underline, strike-out added to font changes
    int VShift = 0;               // 0 normal, 1 subscript, 2 superscript
    ThtmlForm* CurrentForm = nullptr;
    // BODY MARGINWIDTH and MARGINHEIGHT (0..200) of the last parse, -1 when not given; the
    // viewer reads them after a parse, as it reads Title.
    int MarginWidth = -1;
    int MarginHeight = -1;

    // Sets up a parse of doc into List (both entries): reader, fonts, first section.
    void BeginDocument(std::string_view doc, TSectionList* List, TAnchorSink Anchors);
    // Ends a parse (also after an error): the section being filled is added to the document
    // (not after an error), fonts, link and attributes are let go.
    void EndDocument(bool complete);
    void HandleBody(int level, const SymbSet& ending);
    void HandlePlainText();

    // The next HTML parse records a checkpoint at each of Boundaries (ascending source
    // positions) into Out, one per boundary, valid or not.
    void RecordCheckpoints(std::vector<int> Boundaries, std::vector<TParserCheckpoint>* Out);
    // Sets up a parse of doc (whose first character is at source position positionBase) into
    // List as the parse that made From would have gone on. False (and nothing changed) when
    // the parse cannot go on from there with this text.
    bool ResumeDocument(std::string_view doc, int positionBase, const TParserCheckpoint& From, TSectionList* List,
                        TAnchorSink Anchors);
    // Checkpoints recorded so far in this parse (anchors are told apart by it).
    int CheckpointsPassed() const { return m_checkpointsPassed; }
    // Tags that act only on an empty document (BODY, BASEFONT) read so far in this parse
    // (counting on from a checkpoint's).
    int BodyTags() const { return m_bodyTags; }

    // The font stack (read by tests).
    int FontDepth() const { return int(m_fonts.size()); }
    const TMyFont& TopFont() const { return m_fonts.back(); }

    // One attribute of a tag or include comment (the reader is on its first character).
    // Returns false when there is no further attribute. UpperName receives the name.
    bool GetAttribute(AttrSymb& Which, std::string& UpperName, int& Value, std::string& Text);

private:
    // ---- handlers ----
    void HandleLists(int level, Symb tag, const SymbSet& ending);
    // Handles an inline or leaf token and reads the next one; false (nothing consumed) for
    // any other token.
    bool HandleCommonTags(int level);
    // The part of HandleCommonTags that does not read the next token (shared with PRE).
    void commonTag(int level);
    void HandleTable(int level);
    void HandlePre(int level);
    void HandleTextArea(TFormControlObj* control);
    void HandleSelect(TFormControlObj* control);
    void HandleMap(bool readNext);
    void HandleScript(bool withCallback);
    bool HandleFont(Symb tag, bool inPre);
    void HandleBigSmall(Symb tag);
    void HandleAnchor(int level);
    void HandleAnchorEnd();
    void HandleBase();
    void HandleSound();
    void HandleMeta();
    void HandleTitle();
    void handleBodyTag(int level);
    void handleBlock(int level, const SymbSet& ending);
    void handleListItemAtTop(int level);
    void handleParagraph(int level);
    void handleBreak(int level);
    void handleHeading(int level);
    void handleHeadingEnd();
    void handleFormControl(int level);

    // Section helpers: the section being filled goes into the current cell.
    void closeSection();
    void discardSection();
    void beginSection(int level, int justify);
    void ensureSection(int level);
    void changeFont();
    bool pushFont();
    // pushFont, the copy set to the preformatted (fixed-pitch) face at size 10.
    bool pushPreformattedFont();
    void popFont();
    void popFontsTo(int depth);
    void setStyleBit(Symb sy);
    void skipBlanks();
    int alignmentOf(int dflt) const;
    const TAttribute* attribute(AttrSymb which) const { return Attributes.Find(which); }

    // Checkpoints: called at the head of the top-level body loop.
    void noteCheckpoints();
    void finishCheckpoints();
    bool sectionRestorable() const;
    // The place and flags of the token being scanned, and the scan's results, so a checkpoint
    // can tell that nothing but the scan touched them.
    struct ScanState {
        std::size_t DocPos = 0;
        int Position = 0;
        bool NoBreak = false, InPre = false, NoComments = false, NoParagraphSpace = false;
        bool operator==(const ScanState&) const = default;
    };
    ScanState scanState() const;

    std::vector<int> m_boundaries;
    std::vector<TParserCheckpoint>* m_checkpointOut = nullptr;
    std::size_t m_nextBoundary = 0;
    int m_checkpointsPassed = 0;
    // The document's section count at the last checkpoint (or where the parse began). An
    // empty paragraph right after another does nothing more and is left out, but never right
    // after one from before that count, so that a part reads alike alone and in the whole.
    int m_sectionsAtCheckpoint = 0;
    int m_bodyTags = 0;
    int m_tokenStart = -1;      // source position of the token in Sy (-1 inside an include)
    ScanState m_preScan;        // flags at the start of the scan of Sy
    ScanState m_postScan;       // state at the end of the scan of Sy
    bool m_safeScan = false;    // Sy was read by a caller that does not look at it

    std::unique_ptr<TSection> m_section;
    TCell* m_cell = nullptr;
    TSectionList* m_master = nullptr;
    TAnchorSink m_anchors;
    // Anchors of the section being filled, handed on when it is added to a cell (a section
    // that is discarded takes its anchors with it).
    std::vector<std::string> m_pendingAnchors;
    // Anchors beyond this many are not recorded.
    static constexpr int kMaxAnchors = 100000;
    int m_anchorCount = 0;
    std::vector<TMyFont> m_fonts;
    bool m_hrefFont = false; // the open link pushed a font
    int m_nesting = 0;
    int m_tableNesting = 0;

    enum class Mode { Main, Include };
    enum class LineEnd { None, CR, LF };

    // Raw and normalised reads give a byte 0..255, or kEnd past the end of input.
    static constexpr int kEnd = -1;
    int rawRead();
    int peekRaw() const;
    int readNormalized();
    void skipConstruct();
    void skipCommentBody(int c);
    void skipToGreater(int c);
    void setCurrent(int c);
    void processInclude();
    void skipBlanksAndLineEnds();
    void readTag();
    void readEntity(std::string& chars, std::vector<int>& positions);
    void getText();

    std::string_view m_doc;
    std::size_t m_docPos = 0;
    std::string m_include;
    std::size_t m_incPos = 0;
    Mode m_mode = Mode::Main;
    Mode m_savedMode = Mode::Main;
    LineEnd m_lineEnd = LineEnd::None;
    bool m_holdPosition = false;   // the next main read keeps Position (after an include began)
    bool m_inDirective = false;    // reading an include comment: no nested constructs
    bool m_atEnd = false;
    std::vector<std::string> m_includeParams;
    std::string m_includeCommand;
};

} // namespace html
