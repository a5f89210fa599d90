/*
 * Builds one paragraph from the parser's calls and then answers the viewer's questions about it.
 * Each text run, image and control is appended to Buff, while XP records the source position of
 * every character. Finish squeezes XP into SIndexList, the runs of consecutive source positions
 * that DocToSourcePos and SourceToDocPos walk. Font runs that carry a URL are kept in the parent
 * list's LinkList from the moment they become links until the section is destroyed. Every document
 * position handed in or out is a buffer index offset by FirstPosition, which LayoutContent sets.
 */
#include "html/sections/section.h"

#include <algorithm>
#include <utility>

#include "html/document/input_controls.h"
#include "html/document/section_list.h"
#include "html/utils/html_helpers.h"
#include "html/utils/run_text.h"
#include "html/utils/sel_text.h"
#include "platform/text.h"

#include <QChar>
#include <QString>

namespace html {

namespace {

// The result is a fresh copy with Style's bits added. Only a subscript (1) or superscript (2)
// shift changes the size, to three quarters, so a 12 becomes MulDiv(12, 3, 4) = 9.
std::unique_ptr<TMyFont> runFont(const TMyFont& font, TFontStyles style, int vShift)
{
    auto f = std::make_unique<TMyFont>(font);
    f->SetStyle(TFontStyles(font.Style() | style));
    if (vShift == 1 || vShift == 2)
        f->SetSize(platform::MulDiv(font.Size(), 3, 4));
    return f;
}

} // namespace

// Indent is the list level times ListIndent, so level 2 is two list steps in.
TSection::TSection(TSectionList* AList, int ALevel, const TMyFont& AFont, const TUrlTarget& AnURL, int AJustify,
                   TFontStyles Style, int VShift)
    : TSectionBase(AList), ListLevel(ALevel), Indent(ALevel * ListIndent), SectionFont(AFont), Justify(AJustify)
{
    // The first run starts at position 0 with no target; the URL is set afterwards, so only a
    // non-empty URL puts the run into the link list.
    TFontObj* fo = Fonts.Add(std::make_unique<TFontObj>(this, 0, runFont(AFont, Style, VShift), TUrlTarget()));
    fo->SScript = VShift == 1 || VShift == 2 ? VShift : 0;
    if (!AnURL.Url.empty()) {
        fo->UrlTarget = AnURL;
        addLink(fo);
    }
}

// Every run is taken out of the document's link list, so the list keeps no pointer to a freed run;
// std::remove finds nothing for a run that never was a link.
TSection::~TSection()
{
    if (ParentSectionList)
        for (const auto& fo : Fonts)
            removeLink(fo.get());
}

void TSection::addLink(TFontObj* FO)
{
    if (ParentSectionList)
        ParentSectionList->LinkList.push_back(FO);
}

// Every occurrence is erased. The pointer to the link under the mouse is cleared too, so it cannot
// outlive the run.
void TSection::removeLink(TFontObj* FO)
{
    if (!ParentSectionList)
        return;
    auto& links = ParentSectionList->LinkList;
    links.erase(std::remove(links.begin(), links.end(), FO), links.end());
    if (ParentSectionList->LinkUnderMouse == FO)
        ParentSectionList->LinkUnderMouse = nullptr;
}

// ---- building ------------------------------------------------------------------------------

void TSection::appendChars(std::u32string_view S, const std::vector<int>& Idx)
{
    // Source positions are recorded only before Finish; characters added later get none, and the
    // source map does not cover them.
    Buff += S;
    if (!m_finished)
        XP.insert(XP.end(), Idx.begin(), Idx.end());
}

void TSection::AddTextRun(const TokenObj& Token, bool NoBreak)
{
    if (Token.S.empty())
        return;
    // The bytes become characters in the code page of the run they join; the blank rules
    // then apply to them before they go to the end of the buffer.
    const std::size_t start = Buff.size();
    std::u32string tail;
    std::vector<int> positions;
    // Bytes are decoded in the code page of the last font run, the run the text joins. positions
    // receives one source index per decoded character.
    DecodeRunText(Token.S, Token.I, Fonts.Items(Fonts.Count() - 1)->TheFont().CodePage(), tail, positions);
    // Tokens are short (the tokenizer cuts text runs), so dropping a blank may move the rest.
    auto size = [&] { return tail.size(); };
    auto at = [&](std::size_t i) -> char32_t& { return tail[i]; };
    // Every erase removes the character and its source position together, so tail and positions
    // stay the same length for appendChars.
    auto erase = [&](std::size_t i) {
        tail.erase(i, 1);
        positions.erase(positions.begin() + std::ptrdiff_t(i));
    };
    // The character already at the end of the buffer, or NUL when the paragraph is empty, decides
    // whether a leading blank is kept.
    const char32_t last = start == 0 ? U'\0' : Buff[start - 1];
    constexpr char32_t nbBlank = char32_t(NbBlankChar);
    // In a no-break run, no-break blanks are thinned next to other blanks and then turned into
    // real non-breaking spaces.
    if (NoBreak) {
        // A leading no-break blank is dropped at the start of the paragraph or after a blank, a
        // no-break blank or a non-breaking space already in the buffer.
        if (size() > 0 && at(0) == nbBlank && (start == 0 || last == nbBlank || last == ' ' || last == NbSpaceChar))
            erase(0);
        // A no-break blank right after an ordinary blank is dropped; i stays put after an erase,
        // so the next character is checked against the same blank.
        for (std::size_t i = 1; i < size();)
            if (at(i) == nbBlank && at(i - 1) == ' ')
                erase(i);
            else
                ++i;
        // Of two adjacent no-break blanks the first is dropped.
        for (std::size_t i = 0; i + 1 < size(); ++i)
            if (at(i) == nbBlank && at(i + 1) == nbBlank)
                erase(i);
        // A no-break blank just before an ordinary blank is dropped.
        for (std::size_t i = 0; i + 1 < size();)
            if (at(i) == nbBlank && at(i + 1) == ' ')
                erase(i);
            else
                ++i;
        // The no-break blanks still left become #160, which breakBefore never treats as a break.
        std::replace(tail.begin(), tail.end(), nbBlank, NbSpaceChar);
    } else if (size() > 0 && at(0) == ' ' && (start == 0 || last == ' ')) {
        erase(0);
    }
    if (size() == 0)
        return;
    // A blank right after floating images at the start of the paragraph is not kept.
    if (start > 0 && (at(0) == ' ' || at(0) == NbSpaceChar)) {
        // Every character before the new text must be an image placeholder whose image floats; an
        // inline image, a control or any text keeps the blank.
        bool onlyFloats = true;
        for (std::size_t i = 0; i < start && onlyFloats; ++i) {
            const TImageObj* img = IsImageChar(Buff[i]) ? Images.FindImage(int(i)) : nullptr;
            onlyFloats = img && img->IsFloating();
        }
        if (onlyFloats)
            erase(0);
    }
    appendChars(tail, positions);
}

void TSection::AddChar(char C, int Index)
{
    // A single character goes through the same rules as a breakable text token.
    TokenObj t;
    t.AddChar(C, Index);
    AddTextRun(t, false);
}

TImageObj* TSection::AddImage(const TAttributeList& L, int Index, bool NoBreak)
{
    // The image is created with Len() before its placeholder is appended, so its position is the
    // placeholder's index.
    TImageObj* img = Images.Add(std::make_unique<TImageObj>(ParentSectionList, Len(), L));
    appendChars(std::u32string(1, NoBreak ? NbImgChar : ImgChar), {Index});
    return img;
}

TFormControlObj* TSection::AddFormControl(Symb Which, ThtmlForm*& Form, const TAttributeList& L, int Index,
                                          bool NoBreak)
{
    // A null or hidden control is returned without a placeholder, so it takes no room in the text.
    TFormControlObj* ctrl = CreateFormControl(Which, ParentSectionList, Form, Len(), L);
    if (!ctrl || ctrl->IsHidden())
        return ctrl;
    // An image input is placed as an image, not as a control: image and control point to each
    // other, and the control is not added to FormControls.
    if (auto* imageInput = dynamic_cast<TImageFormControlObj*>(ctrl)) {
        TImageObj* img = AddImage(L, Index, NoBreak);
        img->MyFormControl = imageInput;
        imageInput->MyImage = img;
        return ctrl;
    }
    FormControls.Add(ctrl);
    appendChars(std::u32string(1, NoBreak ? NbFmCtlChar : FmCtlChar), {Index});
    return ctrl;
}

// A font change right where the last run starts, with no characters since, reuses that run instead
// of leaving an empty run behind.
void TSection::ChangeFont(const TMyFont& NewFont, TFontStyles Style, int VShift)
{
    TFontObj* lastRun = Fonts.Items(Fonts.Count() - 1);
    const int shift = VShift == 1 || VShift == 2 ? VShift : 0;
    if (lastRun->Pos == Len()) {
        lastRun->TheFont().Assign(*runFont(NewFont, Style, VShift));
        lastRun->SScript = shift;
        return;
    }
    // The new run takes over the previous run's link target, so a font change inside a link keeps
    // the link, and the run is added to the link list.
    TFontObj* fo = Fonts.Add(std::make_unique<TFontObj>(this, Len(), runFont(NewFont, Style, VShift), lastRun->UrlTarget));
    fo->SScript = shift;
    if (fo->IsLink())
        addLink(fo);
}

void TSection::HRef(bool Start, const TMyFont& NewFont, const TUrlTarget& AnURL, TFontStyles Style, int VShift)
{
    // ChangeFont gives the link boundary a run of its own, unless the last run is still empty, in
    // which case that run is reused.
    ChangeFont(NewFont, Style, VShift);
    TFontObj* fo = Fonts.Items(Fonts.Count() - 1);
    // The run leaves the link list before its target is cleared; a start tag with a URL then adds
    // it again with the new target.
    if (fo->IsLink())
        removeLink(fo);
    fo->UrlTarget.Clear();
    if (Start && !AnURL.Url.empty()) {
        fo->UrlTarget = AnURL;
        addLink(fo);
    }
}

void TSection::RestoreFirstRun(const TMyFont& Font, int SScript, const TUrlTarget& Url)
{
    TFontObj* run = Fonts.Items(0);
    run->TheFont().Assign(Font);
    run->SScript = SScript;
    // Link-list membership follows the target: the run is removed under its old target and added
    // back only if the new one is a link.
    if (run->IsLink())
        removeLink(run);
    run->UrlTarget = Url;
    if (run->IsLink())
        addLink(run);
}

void TSection::AddBlankIfEmpty(int Index)
{
    if (Buff.empty())
        appendChars(U" ", {Index});
}

void TSection::ApplyBreakAttributes(const TAttributeList& L)
{
    // With no CLEAR attribute ClearAttr keeps its value. An empty or unknown value gives 3, which
    // clears both sides.
    if (const TAttribute* a = L.Find(AttrSymb::Clear)) {
        const std::string s = platform::LowerCase(platform::Trim(a->Name));
        ClearAttr = s == "left" ? 1 : s == "right" ? 2 : 3;
    }
}

void TSection::Finish()
{
    // A second call does nothing, so XP is read only once.
    if (m_finished)
        return;
    m_finished = true;
    SIndexList.clear();
    // A new SIndexRec starts wherever a source position is not one more than the one before. For
    // example, XP {10,11,12,20,21} gives {0,10} and {3,20}.
    for (int i = 0; i < int(XP.size()); ++i)
        if (i == 0 || XP[std::size_t(i)] != XP[std::size_t(i) - 1] + 1)
            SIndexList.push_back({i, XP[std::size_t(i)]});
    XP.clear();
    XP.shrink_to_fit();
    Buff.shrink_to_fit();
}

// ---- questions -----------------------------------------------------------------------------

void TSection::CopyToClipboard()
{
    TSectionList* list = ParentSectionList;
    if (!list || !list->SelectionCopier)
        return;
    // The selection is turned into buffer indices; either end may lie outside this section.
    const int selB = list->SelectionStart - FirstPosition;
    const int selE = list->SelectionEnd - FirstPosition;
    bool wordGoesOn = false;
    // A line with no characters, such as the spacer for a CLEAR, adds nothing.
    for (const LineRec& line : Lines) {
        if (line.Ln <= 0)
            continue;
        // continuesWord receives the previous line's WordGoesOn, while wordGoesOn keeps this
        // line's for the next pass.
        const bool continuesWord = std::exchange(wordGoesOn, line.WordGoesOn);
        const int lineEnd = line.Start + line.Ln;
        if (selB >= lineEnd || selE <= line.Start)
            continue;
        // The indent is added only when the selection takes the line from its start and the line
        // does not go on with a word; a LeftIndent of two list steps gives 6 blanks.
        if (selB <= line.Start && !continuesWord) {
            // Three blanks per list step: the indent where the line's room begins, so a centred
            // or right-aligned line gets none for its alignment.
            const std::string spaces(std::size_t(std::max(0, line.LeftIndent) / ListIndent * 3), ' ');
            if (!spaces.empty())
                list->SelectionCopier->AddText(spaces.data(), int(spaces.size()));
        }
        const int from = std::max(selB, line.Start);
        const int to = std::min(selE, lineEnd);
        const std::string text = TextUtf8(from, to - from);
        list->SelectionCopier->AddText(text.data(), int(text.size()));
        // A line the layout broke inside a word goes on in the next: no line break of the text.
        if (selE >= lineEnd && !line.WordGoesOn)
            list->SelectionCopier->AddText("\r\n", 2);
    }
}

// Line heights are summed from TopY. The result is -1 above the first line or below the last, and
// LineTop is written only when a line is found.
int TSection::lineAt(int Y, int& LineTop) const
{
    int top = TopY;
    if (Y < top)
        return -1;
    for (int i = 0; i < int(Lines.size()); ++i) {
        const int h = Lines[std::size_t(i)].Height();
        if (Y < top + h) {
            LineTop = top;
            return i;
        }
        top += h;
    }
    return -1;
}

// This is a linear search, and lines with no characters are never returned.
int TSection::lineOfIndex(int Index) const
{
    for (int i = 0; i < int(Lines.size()); ++i) {
        const LineRec& l = Lines[std::size_t(i)];
        if (l.Ln > 0 && Index >= l.Start && Index < l.Start + l.Ln)
            return i;
    }
    return -1;
}

// This is a binary search that takes the width of a prefix to grow with its length. mid rounds up
// so that lo = mid always moves; with Ln 5 it tries 3 first.
int TSection::countAtX(const LineRec& Line, int DX) const
{
    // The largest count of characters whose width fits DX.
    int lo = 0, hi = Line.Ln;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (FindTextWidth(Line.Start, mid, false) <= DX)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool TSection::UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string&)
{
    int ix = 0, iy = 0;
    bool isMap = false;
    TMapItem* map = nullptr;
    TImageObj* img = nullptr;
    // Images are hit-tested before text, so an image inside a link answers for its own area.
    if (Images.PtInImage(X, Y, ix, iy, isMap, map, img)) {
        if (ParentSectionList)
            ParentSectionList->ImageUnderMouse = img;
        // An image input answers with its control rather than a URL.
        if (img->MyFormControl) {
            FormControl = img->MyFormControl;
            return true;
        }
        // A client-side map decides from the point inside the image.
        if (map)
            return map->UrlAtPoint(ix, iy, UrlTarg);
        // Otherwise the image is a link only if the font run at its position is one.
        int oh = 0;
        const TFontObj* fo = Fonts.GetFontAt(img->Position, oh);
        if (!fo || !fo->IsLink())
            return false;
        UrlTarg = fo->UrlTarget;
        // A server-side map gets the point inside the image as a query, so ix 12, iy 7 gives
        // "?12,7".
        if (isMap)
            UrlTarg.Url += "?" + std::to_string(ix) + "," + std::to_string(iy);
        return true;
    }
    int lineTop = 0;
    const int li = lineAt(Y, lineTop);
    if (li < 0)
        return false;
    const LineRec& line = Lines[std::size_t(li)];
    if (line.Ln <= 0 || X < line.DrawXX)
        return false;
    // The character under X is the count of characters whose width fits into the distance from the
    // line's drawn x.
    const int n = countAtX(line, X - line.DrawXX);
    // A point right of the line's last character is not over a link.
    if (n >= line.Ln)
        return false;
    const int pos = line.Start + n;
    if (IsImageChar(Buff[std::size_t(pos)]))
        return false;
    int oh = 0;
    TFontObj* fo = Fonts.GetFontAt(pos, oh);
    if (!fo || !fo->IsLink())
        return false;
    UrlTarg = fo->UrlTarget;
    if (ParentSectionList)
        ParentSectionList->LinkUnderMouse = fo;
    return true;
}

bool TSection::ObjectAtPoint(int X, int Y, ViewerObject*& Obj, int& IX, int& IY)
{
    bool isMap = false;
    TMapItem* map = nullptr;
    TImageObj* img = nullptr;
    if (!Images.PtInImage(X, Y, IX, IY, isMap, map, img))
        return false;
    Obj = img;
    return true;
}

int TSection::CursorAtPoint(int X, int Y, int& YPos, int& XPos, bool& InText)
{
    int lineTop = 0;
    const int li = lineAt(Y, lineTop);
    if (li < 0)
        return -1;
    const LineRec& line = Lines[std::size_t(li)];
    YPos = lineTop;
    // A point left of the text, or on a line with no characters, puts the cursor at the line's
    // start and counts as outside the text.
    if (X < line.DrawXX || line.Ln <= 0) {
        InText = false;
        XPos = line.DrawXX;
        return FirstPosition + line.Start;
    }
    const int dx = X - line.DrawXX;
    int n = countAtX(line, dx);
    const int w = FindTextWidth(line.Start, n, false);
    InText = n < line.Ln;
    // The cursor moves past the character under the point when X is beyond its midpoint. With
    // prefix widths 30 and 40, a dx of 36 is past 35, so n grows by one.
    if (n < line.Ln) {
        const int next = FindTextWidth(line.Start, n + 1, false);
        if (dx > (w + next) / 2)
            ++n;
    }
    XPos = line.DrawXX + FindTextWidth(line.Start, n, false);
    return FirstPosition + line.Start + n;
}

bool TSection::PositionToPoint(int Cursor, int& X, int& Y)
{
    // The index must be a character of this section; the end position itself gives false.
    const int index = Cursor - FirstPosition;
    if (index < 0 || index >= Len())
        return false;
    const int li = lineOfIndex(index);
    if (li < 0)
        return false;
    // Y is the top of the line, found by adding the heights of the lines above from TopY. X uses
    // DrawXX, the drawn x or, before drawing, the layout's indent.
    int top = TopY;
    for (int i = 0; i < li; ++i)
        top += Lines[std::size_t(i)].Height();
    const LineRec& line = Lines[std::size_t(li)];
    Y = top;
    X = line.DrawXX + FindTextWidth(line.Start, index - line.Start, false);
    return true;
}

bool TSection::CharAtPosition(int Pos, char32_t& Ch, TSectionBase*& Obj)
{
    const int index = Pos - FirstPosition;
    if (index < 0 || index >= Len())
        return false;
    Ch = Buff[std::size_t(index)];
    Obj = this;
    return true;
}

int TSection::FindString(int From, const std::string& ToFind, bool MatchCase)
{
    if (ToFind.empty())
        return -1;
    // A search starting before this section begins at its first character.
    const int start = std::max(0, From - FirstPosition);
    if (start >= Len())
        return -1;
    // The needle is turned into UCS-4 and, unless case must match, case-folded once, so each
    // buffer character is folded only while it is compared.
    const QString q = platform::FromUtf8(ToFind);
    std::u32string needle;
    for (const char32_t c : q.toUcs4())
        needle.push_back(MatchCase ? c : char32_t(QChar::toCaseFolded(c)));
    if (needle.empty())
        return -1;
    if (MatchCase) {
        // A case-sensitive search is a plain substring find in Buff.
        const std::size_t at = Buff.find(needle, std::size_t(start));
        return at == TCharBuffer::npos ? -1 : FirstPosition + int(at);
    }
    // ASCII is lowered directly; values beyond U+10FFFF are compared as they are.
    auto fold = [](char32_t c) {
        if (c < 128)
            return c >= 'A' && c <= 'Z' ? char32_t(c + 32) : c;
        return c > 0x10FFFF ? c : char32_t(QChar::toCaseFolded(c));
    };
    // The scan tries each start in turn, so its cost is the buffer length times the needle length.
    for (std::size_t at = std::size_t(start); at + needle.size() <= Buff.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && fold(Buff[at + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return FirstPosition + int(at);
    }
    return -1;
}

std::string TSection::TextUtf8(int Start, int N) const
{
    std::string out;
    // Out-of-range arguments are clamped. A Start of -5 becomes 0, and an N past the end stops at
    // Len().
    Start = std::clamp(Start, 0, Len());
    N = std::clamp(N, 0, Len() - Start);
    out.reserve(std::size_t(N));
    for (int i = Start; i < Start + N; ++i) {
        const char32_t c = Buff[std::size_t(i)];
        AppendUtf8(out, c == NbSpaceChar ? U' ' : c);
    }
    return out;
}

int TSection::DocToSourcePos(int DocPos)
{
    const int index = DocPos - FirstPosition;
    // The buffer index is mapped through the last SIndexRec that starts at or before it. With runs
    // {0,10} and {3,20}, index 4 gives 20 + 1 = 21.
    if (index < 0 || index >= Len() || SIndexList.empty())
        return -1;
    const SIndexRec* run = nullptr;
    for (const SIndexRec& r : SIndexList) {
        if (r.Pos > index)
            break;
        run = &r;
    }
    return run ? run->Index + (index - run->Pos) : -1;
}

int TSection::SourceToDocPos(int SourcePos, bool Prev)
{
    const int n = int(SIndexList.size());
    if (n == 0 || Len() == 0)
        return -1;
    // A run reaches to the next run's start, and the last run to the end of the buffer.
    auto runEnd = [&](int k) { return k + 1 < n ? SIndexList[std::size_t(k) + 1].Pos : Len(); };
    // A run holding the source position.
    for (int k = 0; k < n; ++k) {
        const SIndexRec& r = SIndexList[std::size_t(k)];
        const int length = runEnd(k) - r.Pos;
        // With runs {0,10} and {3,20}, source 12 lies in the first run (source 10 to 12) and gives
        // FirstPosition + 2.
        if (SourcePos >= r.Index && SourcePos < r.Index + length)
            return FirstPosition + r.Pos + (SourcePos - r.Index);
    }
    const SIndexRec& firstRun = SIndexList.front();
    const SIndexRec& lastRun = SIndexList.back();
    // A source position before the text maps to the first character, or to -1 when the position
    // before it is wanted.
    if (SourcePos < firstRun.Index)
        return Prev ? -1 : FirstPosition;
    // A position past the text maps to the last character when Prev is set, and to -1 otherwise.
    if (SourcePos >= lastRun.Index + (Len() - lastRun.Pos))
        return Prev ? FirstPosition + Len() - 1 : -1;
    // Between two runs: the end of the earlier or the start of the later.
    for (int k = 0; k + 1 < n; ++k) {
        const SIndexRec& r = SIndexList[std::size_t(k)];
        const SIndexRec& next = SIndexList[std::size_t(k) + 1];
        // In the example, source 15 falls between 13 and 20; Prev gives FirstPosition + 2, the
        // last character of the first run, and otherwise FirstPosition + 3.
        if (SourcePos >= r.Index + (next.Pos - r.Pos) && SourcePos < next.Index)
            return Prev ? FirstPosition + next.Pos - 1 : FirstPosition + next.Pos;
    }
    return -1;
}

void TSection::MoveBy(int DY, int DCurs)
{
    TSectionBase::MoveBy(DY, DCurs);
    // Float rows and image DrawY are kept in document rows, so they move with the section.
    for (FloatPlace& f : m_floats)
        f.Y += DY;
    for (const auto& img : Images)
        img->DrawY += DY;
}

void TSection::UpdateFonts()
{
    // Widths of shaped stretches measured in the old fonts are forgotten and measured again when
    // next needed.
    std::fill(m_shapedWidths.begin(), m_shapedWidths.end(), -1);
    if (ParentSectionList) {
        Fonts.UpdateFonts(*ParentSectionList);
        // A subscript or superscript run keeps its smaller size.
        for (const auto& fo : Fonts)
            if (fo->SScript != 0)
                fo->TheFont().SetSize(platform::MulDiv(fo->TheFont().Size(), 3, 4));
        SectionFont.UpdateFont(*ParentSectionList, ParentSectionList->DefaultColour);
    }
    TSectionBase::UpdateFonts();
}

} // namespace html
