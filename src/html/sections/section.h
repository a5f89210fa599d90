#pragma once
// TSection: a paragraph of running text with its font runs, inline and floating images, form
// controls and links. The parser fills it token by token; the cell lays it out into lines
// for a width, draws the lines that meet the clip rectangle and answers the viewer's
// questions (link, image, character or position under a point, selection text, search,
// source positions).
//
// Buff holds the characters (Unicode; one byte each while all are Latin-1) with placeholders: #2 a form control,
// #4 an image, #6 a control and #7 an image inside a no-break run; #160 is a non-breaking
// space. Text tokens arrive as bytes: UTF-8, where a byte that starts no valid sequence is a
// byte of the run's code page (Windows-1252, or the code page of a FONT charset). Positions,
// lengths, hit tests and the selection all count characters.
//
// Most text is simple: its width is the sum of its characters' advances. Stretches that need
// shaping (combining marks, right-to-left and Indic scripts, emoji sequences) are measured and
// drawn as a whole through Qt's text layout. Lines end after blanks and breakable objects, and
// wherever Unicode's line breaking allows next to a character past U+00FF (so Chinese and
// Japanese wrap between characters).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/document/font_obj.h"
#include "html/document/image_obj.h"
#include "html/document/my_font.h"
#include "html/document/section_base.h"
#include "html/sections/char_buffer.h"
#include "html/sections/list_controls.h"
#include "html/utils/attribute_list.h"
#include "html/utils/placeholders.h"
#include "html/utils/token_obj.h"
#include "html/utils/url_target.h"
#include "html/vocabulary/html_vocabulary.h"

namespace html {

class ThtmlForm;

// One laid-out line of a paragraph.
struct LineRec {
    int Start = 0;       // index of its first character in Buff
    int SpaceBefore = 0; // rows above the text for taller images and controls
    int SpaceAfter = 0;  // rows below the text
    int LineHt = 0;      // the largest font height of its runs
    int LineImgHt = 0;   // its full height, or the bottom of the floats placed on it if lower
    int Ln = 0;          // its character count
    int Descent = 0;     // the largest descent of its runs
    int LineIndent = 0;  // x where the text starts, after alignment (from the cell's left)
    int LeftIndent = 0;  // x where the line's room starts (list level, floats), before alignment
    int DrawXX = 0;      // the x it was last drawn at
    bool WordGoesOn = false; // the layout broke it inside a word: the next line goes on with it
    int Height() const { return SpaceBefore + LineHt + SpaceAfter; }
};

// A run of buffer positions whose source positions follow each other.
struct SIndexRec {
    int Pos = 0;   // position in Buff
    int Index = 0; // source position at Pos
};

class TSection : public TSectionBase {
public:
    // The first font run starts at 0 with AFont plus Style (and the sub/superscript shift
    // VShift: 1 subscript, 2 superscript); with a non-empty URL it carries the link, which is
    // added to the document's link list. AJustify: 1 left, 2 centre, 3 right.
    TSection(TSectionList* AList, int ALevel, const TMyFont& AFont, const TUrlTarget& AnURL, int AJustify,
             TFontStyles Style = 0, int VShift = 0);
    ~TSection() override;

    TCharBuffer Buff;
    std::vector<int> XP;          // source position of each character while building
    TFontList Fonts;
    TImageObjList Images;
    TFormControlList FormControls;
    std::vector<SIndexRec> SIndexList;
    int ListLevel = 0;
    int Indent = 0;               // ListLevel x the list indent
    std::vector<LineRec> Lines;
    TMyFont SectionFont;          // the starting font
    std::uint8_t ListType = 0;    // 0 paragraph, 1 ordered, 2 unordered, 3 definition
    int Justify = 1;
    int ClearAttr = 0;            // 0 none, 1 left, 2 right, 3 all
    int StartX = 0;               // x of the first line

    int Len() const { return int(Buff.size()); }

    // ---- building ----
    // Appends a text token (see the no-break and leading-blank rules in the source).
    virtual void AddTextRun(const TokenObj& Token, bool NoBreak);
    void AddChar(char C, int Index);
    // The characters from Start (N of them) as UTF-8, no-break spaces as blanks; placeholders
    // are kept.
    std::string TextUtf8(int Start, int N) const;
    std::string TextUtf8() const { return TextUtf8(0, Len()); }
    TImageObj* AddImage(const TAttributeList& L, int Index, bool NoBreak);
    // INPUT, SELECT or TEXTAREA. A hidden input appends nothing; an image input becomes an
    // image carrying the control. Returns the control (for SELECT options and TEXTAREA text).
    TFormControlObj* AddFormControl(Symb Which, ThtmlForm*& Form, const TAttributeList& L, int Index, bool NoBreak);
    void ChangeFont(const TMyFont& NewFont, TFontStyles Style = 0, int VShift = 0);
    // The start (AnchorSy) or end of a link.
    void HRef(bool Start, const TMyFont& NewFont, const TUrlTarget& AnURL, TFontStyles Style = 0, int VShift = 0);
    // A section still empty gets one blank, so that it lays out as one line.
    void AddBlankIfEmpty(int Index);
    // CLEAR of a BR: "left" 1, "right" 2, any other value 3.
    void ApplyBreakAttributes(const TAttributeList& L);
    // The first run of a paragraph still empty takes this font, shift and link.
    void RestoreFirstRun(const TMyFont& Font, int SScript, const TUrlTarget& Url);
    // Ends building: the source map is made and the per-character positions freed.
    void Finish() override;
    bool Finished() const { return m_finished; }

    // ---- layout and queries ----
    void CopyToClipboard() override;
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
    int Draw(QPainter& Canvas, const QRect& ARect, int IMgrWidth, int X, int Y) override;
    bool UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& Title) override;
    bool ObjectAtPoint(int X, int Y, ViewerObject*& Obj, int& IX, int& IY) override;
    int CursorAtPoint(int X, int Y, int& YPos, int& XPos, bool& InText) override;
    int FindString(int From, const std::string& ToFind, bool MatchCase) override;
    int DocToSourcePos(int DocPos) override;
    int SourceToDocPos(int SourcePos, bool Prev) override;
    bool PositionToPoint(int Cursor, int& X, int& Y) override;
    bool CharAtPosition(int Pos, char32_t& Ch, TSectionBase*& Obj) override;
    void UpdateFonts() override;
    void MeasureWidths(int& Min, int& Max) override;
    void MoveBy(int DY, int DCurs) override;

    // Width of N characters from buffer index Start (optionally without trailing blanks).
    int FindTextWidth(int Start, int N, bool RemoveSpaces) const;

protected:
    // Layout without wrapping (preformatted lines).
    virtual bool NoWrap() const { return false; }
    // The marker an ordered list item draws before its first line ("" for none).
    virtual std::string ListMarker() const { return {}; }
    // Whether an unordered item draws its bullet.
    virtual bool DrawsBullet() const { return false; }
    void appendChars(std::u32string_view S, const std::vector<int>& Idx);

private:
    struct FloatPlace {
        TImageObj* Image = nullptr;
        int X = 0; // from the cell's left
        int Y = 0; // document row of its top
    };

    int textPieceEnd(int Pos, int Limit) const;
    // Whether the piece from Pos (which textPieceEnd ends) is measured and drawn shaped, and
    // whether it is an emoji sequence (drawn in the colour emoji font).
    bool shapedAt(int Pos) const;
    bool emojiAt(int Pos) const;
    // The index of the shaped stretch that holds Pos, or -1.
    int shapedStretchAt(int Pos) const;
    // Whether a line may end before Index by Unicode's rules (beyond the blanks and objects).
    bool unicodeBreakBefore(int Index) const
    {
        return !m_breaks.empty() && Index > 0 && Index < int(m_breaks.size()) && m_breaks[std::size_t(Index)] != 0;
    }
    // Whether a line may end before Index: after a blank or a breakable object, or where
    // Unicode allows.
    bool breakBefore(int Index) const;
    // Whether a word wider than its line is broken between characters (the viewer's choice).
    bool breaksLongWords() const;
    // Width of N characters of one run from Pos, less the run's overhang.
    int pieceWidth(const TFontObj* FO, int Pos, int N) const;
    void indexText() const;
    int countThatFits(int Width, int Start, int Max, int Y, IndentManager& IMgr);
    QString pieceText(int Pos, int N) const;
    bool isPlaced(const TImageObj* Img) const;
    int charsThatFit(const TFontObj* FO, int Pos, int N, int Width) const;
    void placeFloat(TImageObj* Img, int Y, IndentManager& IMgr);
    void finishLine(LineRec& Line, int Lf, int Rt);
    int lineAt(int Y, int& LineTop) const;
    int lineOfIndex(int Index) const;
    int countAtX(const LineRec& Line, int DX) const;
    void drawMarker(QPainter& Canvas, const LineRec& Line, int LineTop);
    // Draws a piece of one run at its baseline; returns its advance.
    int drawText(QPainter& Canvas, const TFontObj* FO, int X, int Baseline, int Pos, int N, bool Selected,
                 const QRect& LineRect) const;
    void addLink(TFontObj* FO);
    void removeLink(TFontObj* FO);

    std::vector<FloatPlace> m_floats;
    bool m_finished = false;
    // Made for the buffer's current length: the positions of the image and control
    // placeholders; the stretches [first, second) that are shaped; where Unicode allows a line
    // break (empty when the text has no character past U+00FF).
    mutable std::vector<int> m_placeholders;
    mutable std::vector<std::pair<int, int>> m_shaped;
    // For each shaped stretch, 1 when it is an emoji sequence.
    mutable std::vector<std::uint8_t> m_shapedEmoji;
    mutable std::vector<std::uint8_t> m_breaks;
    mutable int m_indexedLen = -1;
    // The width of each shaped stretch drawn whole in one run (-1 until measured), so that
    // layout passes shape each stretch once; forgotten when fonts change.
    mutable std::vector<int> m_shapedWidths;
};

} // namespace html
