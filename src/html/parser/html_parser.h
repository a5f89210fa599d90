#pragma once
// THtmlParser, lower half: the character reader (line ends, upper-casing, comments and
// declarations, one level of server-side include) and the token scanner (tags with their
// attributes, entities, text runs with the source position of every character).
//
// The reader and scanner can be driven alone: BeginRead(doc) followed by ReadToken() until
// EofSy returns every token with its kind, text, positions and attributes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/parser/html_vocabulary.h"
#include "html/parser/parse_error.h"
#include "html/utils/attribute_list.h"
#include "html/utils/token_obj.h"
#include "html/utils/url_target.h"

class QObject;

namespace html {

// OnInclude(Sender, Command, Params, IString): Params holds NAME="value" lines; a non-empty
// IString on return is read in place of the include comment.
using TIncludeType = std::function<void(QObject* Sender, const std::string& Command,
                                        const std::vector<std::string>& Params, std::string& IString)>;
// OnSoundRequest(Sender, SRC, Loop, Terminate).
using TSoundType = std::function<void(QObject* Sender, const std::string& SRC, int Loop, bool Terminate)>;
// OnMeta(Sender, HttpEq, Name, Content).
using TMetaType = std::function<void(QObject* Sender, const std::string& HttpEq, const std::string& Name,
                                     const std::string& Content)>;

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
    void BeginRead(std::string_view doc);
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

    // One attribute of a tag or include comment (the reader is on its first character).
    // Returns false when there is no further attribute. UpperName receives the name.
    bool GetAttribute(AttrSymb& Which, std::string& UpperName, int& Value, std::string& Text);

private:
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

// Integer conversion of an attribute text: optional sign, decimal digits or "$"/"0x" hex;
// the default for anything else or a value beyond 32 bits.
int StrToIntDef(std::string_view s, int def);

} // namespace html
