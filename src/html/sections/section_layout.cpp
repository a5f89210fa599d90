// TSection: measuring, line layout and drawing.

#include <algorithm>

#include <QChar>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "html/document/section_list.h"
#include "html/sections/section.h"
#include "html/utils/html_helpers.h"
#include "platform/emoji.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

namespace html {

namespace {

// This is the width a preformatted line lays out in, and the width of the clip rectangle each line
// gets when drawn.
constexpr int kNoWrapWidth = 32000;
// A bullet's centre sits this far left of the line's drawn x.
constexpr int kBulletOffset = 8;
// These are the pixels between an ordered marker's right end and the text.
constexpr int kMarkerGap = 5;
// The longest piece laid out shaped as a whole: a longer stretch (hostile, or a long line of
// Arabic) is cut, after a blank where one is near, so that shaping costs stay linear.
constexpr int kMaxShapedPiece = 256;
// Simple text drawn in one piece up to this length; a longer piece is drawn only where it
// meets the clip rectangle.
constexpr int kClipDrawnPiece = 512;

// Where a line may end: after a blank or a breakable placeholder.
bool isBreak(char32_t c) { return c == ' ' || c == FmCtlChar || c == ImgChar; }

// A character that joins the one before it in shaping: a mark, a joiner or other format
// character, a variation selector, a skin tone.
bool attachesToPrevious(char32_t c)
{
    // Nothing below U+0300 attaches, and values beyond Unicode never do.
    if (c < 0x300 || c > 0x10FFFF)
        return false;
    // Skin tone modifiers attach to the emoji before them.
    if (c >= 0x1F3FB && c <= 0x1F3FF)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// A character of no script (blanks, punctuation, digits, symbols, emoji): a shaped stretch
// runs on over these to its next shaped character, so a right-to-left sentence stays whole.
bool isNeutral(char32_t c)
{
    // Placeholders are never neutral, so a shaped stretch never runs across an image or a control.
    if (IsPlaceholderChar(c) || c > 0x10FFFF)
        return false;
    // In ASCII everything but a Latin letter is neutral, so digits, blanks and punctuation are
    // neutral.
    if (c < 0x80)
        return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return !NeedsShaping(c) && QChar::script(c) == QChar::Script_Common;
}

} // namespace

QString TSection::pieceText(int Pos, int N) const
{
    const std::size_t n = std::size_t(std::max(0, N));
    // A narrow buffer (all characters up to U+00FF) and a wide one are read through different
    // views.
    QString s = Buff.Narrow() ? ToQString(Buff.NarrowPiece(std::size_t(Pos), n))
                              : ToQString(Buff.WidePiece(std::size_t(Pos), n));
    // Non-breaking spaces are drawn as blanks, matching how pieceWidth measures them.
    s.replace(QChar(0xA0), QChar(u' '));
    return s;
}

int TSection::shapedStretchAt(int Pos) const
{
    indexText();
    if (m_shaped.empty())
        return -1;
    // Stretches are sorted and do not overlap, so the first one ending after Pos is the only one
    // that can hold it. With [3,8) and [10,12), Pos 9 finds [10,12), which starts later, so the
    // result is -1.
    const auto it = std::upper_bound(m_shaped.begin(), m_shaped.end(), Pos,
                                     [](int p, const std::pair<int, int>& r) { return p < r.second; });
    return it != m_shaped.end() && it->first <= Pos ? int(it - m_shaped.begin()) : -1;
}

bool TSection::shapedAt(int Pos) const
{
    return shapedStretchAt(Pos) >= 0;
}

bool TSection::emojiAt(int Pos) const
{
    const int k = shapedStretchAt(Pos);
    return k >= 0 && m_shapedEmoji[std::size_t(k)] != 0;
}

bool TSection::breaksLongWords() const
{
    return ParentSectionList && ParentSectionList->BreakLongWords;
}

bool TSection::breakBefore(int Index) const
{
    // There is no break before the first character or at or past the end.
    if (Index <= 0 || Index >= Len())
        return false;
    return isBreak(Buff[std::size_t(Index) - 1]) || unicodeBreakBefore(Index);
}

int TSection::pieceWidth(const TFontObj* FO, int Pos, int N) const
{
    if (!FO || N <= 0)
        return 0;
    // The advance table measures a no-break space as a blank, as the shaped measure does.
    if (Buff.Narrow())
        return FO->TextWidth(Buff.NarrowPiece(std::size_t(Pos), std::size_t(N))) - FO->Overhang;
    const std::u32string_view text = Buff.WidePiece(std::size_t(Pos), std::size_t(N));
    const int k = shapedStretchAt(Pos);
    if (k < 0)
        return FO->TextWidth(text) - FO->Overhang;
    const bool emoji = m_shapedEmoji[std::size_t(k)] != 0;
    auto measure = [&] { return emoji ? FO->Widths().EmojiWidth(text) : FO->ShapedWidth(text); };
    const std::pair<int, int>& stretch = m_shaped[std::size_t(k)];
    // Only a piece that is exactly a whole stretch uses and fills the cache; a prefix, as
    // charsThatFit asks for, is shaped anew each time.
    if (stretch.first == Pos && stretch.second == Pos + N && std::size_t(k) < m_shapedWidths.size()) {
        if (m_shapedWidths[std::size_t(k)] < 0)
            m_shapedWidths[std::size_t(k)] = measure();
        return m_shapedWidths[std::size_t(k)] - FO->Overhang;
    }
    return measure() - FO->Overhang;
}

void TSection::indexText() const
{
    // The tables are rebuilt only when the buffer's length has changed since the last build; the
    // build is lazy because callers may be const.
    if (m_indexedLen == Len())
        return;
    const int n = Len();
    m_placeholders.clear();
    m_shaped.clear();
    m_shapedEmoji.clear();
    m_breaks.clear();
    char32_t widest = 0;
    for (int i = 0; i < n; ++i) {
        const char32_t c = Buff[std::size_t(i)];
        // Placeholders are all below 8, so the category test runs only for those few values.
        if (c < 8 && IsPlaceholderChar(c))
            m_placeholders.push_back(i);
        widest = std::max(widest, c);
    }
    // With nothing past U+00FF there are no shaped stretches and no Unicode breaks, and the tables
    // stay empty.
    const bool wide = widest > 0xFF;
    m_indexedLen = n;
    m_shapedWidths.clear();
    if (!wide)
        return;

    // Stretches that are shaped: from a character that needs shaping (and the character it
    // attaches to) over the characters that need it and the neutral ones between them.
    auto push = [&](int start, int end) {
        // A stretch longer than kMaxShapedPiece is cut. The cut goes after a blank found by
        // looking back through the piece's second half: from a = 0, a blank at 199 gives [0,200).
        for (int a = start; a < end;) {
            int b = std::min(end, a + kMaxShapedPiece);
            if (b < end) {
                int c = b;
                while (c > a + kMaxShapedPiece / 2 && Buff[std::size_t(c) - 1] != ' ')
                    --c;
                if (Buff[std::size_t(c) - 1] == ' ') {
                    b = c;
                } else {
                    // Not before a mark: it stays with its base (unless there is none near).
                    int d = b;
                    // With no blank, the cut moves back over marks so that none begins the next
                    // piece; if only marks lie back to the halfway point, the cut stays at b.
                    while (d > a + kMaxShapedPiece / 2 && attachesToPrevious(Buff[std::size_t(d)]))
                        --d;
                    if (!attachesToPrevious(Buff[std::size_t(d)]))
                        b = d;
                }
            }
            m_shaped.emplace_back(a, b);
            m_shapedEmoji.push_back(0);
            a = b;
        }
    };
    // An emoji sequence is a stretch of its own, drawn in the colour emoji font.
    const std::u32string_view all = Buff.WidePiece(0, std::size_t(n));
    auto emojiEnd = [&](int at) {
        return at + int(platform::EmojiSequenceLength(all, std::size_t(at)));
    };
    for (int i = 0; i < n;) {
        const char32_t c = Buff[std::size_t(i)];
        // An emoji sequence is taken before the shaping test, and its length decides where the
        // scan goes on.
        if (platform::MayBeginEmoji(c)) {
            if (const int e = emojiEnd(i); e > i) {
                m_shaped.emplace_back(i, e);
                m_shapedEmoji.push_back(1);
                i = e;
                continue;
            }
        }
        if (!NeedsShaping(c)) {
            ++i;
            continue;
        }
        int start = i;
        // A mark pulls the character before it into the stretch, unless that character is a blank
        // or a placeholder.
        if (attachesToPrevious(c) && i > 0 && !IsPlaceholderChar(Buff[std::size_t(i) - 1]) &&
            Buff[std::size_t(i) - 1] != ' ') {
            start = i - 1;
            // If the previous stretch already holds that character, it is taken back and merged,
            // so a base is never split from its mark.
            if (!m_shaped.empty() && m_shaped.back().second > start) {
                start = m_shaped.back().first;
                m_shaped.pop_back();
                m_shapedEmoji.pop_back();
            }
        }
        int end = i + 1;
        for (;;) {
            // After a joiner (U+200D) the next character is always added, so the joined sequence
            // stays in one stretch.
            if (Buff[std::size_t(end) - 1] == 0x200D && end < n && !IsPlaceholderChar(Buff[std::size_t(end)])) {
                ++end; // a joiner joins the next character too
                continue;
            }
            int k = end;
            // Neutral characters that begin no emoji are skipped. The stretch grows through them
            // only if a character that needs shaping follows, so trailing punctuation stays
            // outside.
            while (k < n && isNeutral(Buff[std::size_t(k)]) && emojiEnd(k) == k)
                ++k;
            if (k < n && NeedsShaping(Buff[std::size_t(k)])) {
                end = k + 1;
                continue;
            }
            break;
        }
        push(start, end);
        i = end;
    }

    // There is one unmeasured width per stretch, so the cache indices follow m_shaped.
    m_shapedWidths.assign(m_shaped.size(), -1);

    // Unicode's line break opportunities, kept where a character past U+00FF is next to them
    // (text in Western scripts keeps breaking at blanks only). Objects stand in as U+FFFC.
    QString text;
    // A UTF-16 copy is made for the boundary finder, and unitStart maps each character to its
    // offset. For "a", an emoji past U+FFFF and "b", the offsets are {0,1,3,4}.
    text.reserve(n);
    std::vector<int> unitStart;
    unitStart.reserve(std::size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        unitStart.push_back(int(text.size()));
        const char32_t c = Buff[std::size_t(i)];
        // Objects, lone surrogate values and values beyond Unicode become U+FFFC, so each still
        // takes exactly one unit.
        if (IsPlaceholderChar(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            text.append(QChar(0xFFFC));
        } else if (c >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
        } else {
            text.append(QChar(char16_t(c)));
        }
    }
    unitStart.push_back(int(text.size()));
    m_breaks.assign(std::size_t(n) + 1, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int i = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        // i moves to the first character starting at or after the boundary.
        while (i < n && unitStart[std::size_t(i)] < at)
            ++i;
        // Boundaries at the very start or end, or inside a surrogate pair, are skipped.
        if (i <= 0 || i >= n || unitStart[std::size_t(i)] != at)
            continue;
        const char32_t before = Buff[std::size_t(i) - 1];
        const char32_t after = Buff[std::size_t(i)];
        // A boundary is kept only between two characters that are not placeholders, at least one
        // of them past U+00FF.
        if (!IsPlaceholderChar(before) && !IsPlaceholderChar(after) && (before > 0xFF || after > 0xFF))
            m_breaks[std::size_t(i)] = 1;
    }
}

int TSection::textPieceEnd(int Pos, int Limit) const
{
    // The piece ends at the next run, the next placeholder, the edge of a shaped stretch or
    // Limit, whichever comes first.
    indexText();
    int end = Limit;
    int runIndex = 0;
    // GetFontObjAt gives the index of the run in effect at Pos, and the piece stops where the next
    // run starts. An index below 0, before any run, cuts at the first run.
    if (Fonts.GetFontObjAt(Pos, runIndex); runIndex + 1 < Fonts.Count())
        end = std::min(end, Fonts.Items(runIndex + 1)->Pos);
    else if (runIndex < 0 && Fonts.Count() > 0)
        end = std::min(end, Fonts.Items(0)->Pos);
    const auto sh = std::upper_bound(m_shaped.begin(), m_shaped.end(), Pos,
                                     [](int p, const std::pair<int, int>& r) { return p < r.second; });
    // A Pos inside a stretch ends the piece at the stretch's end; a Pos before the next stretch
    // ends it at that stretch's start.
    if (sh != m_shaped.end())
        end = std::min(end, sh->first <= Pos ? sh->second : sh->first);
    // A placeholder at Pos itself gives an empty piece, so callers handle placeholders before
    // asking.
    const auto it = std::lower_bound(m_placeholders.begin(), m_placeholders.end(), Pos);
    if (it != m_placeholders.end() && *it < end)
        return *it;
    return end;
}

int TSection::FindTextWidth(int Start, int N, bool RemoveSpaces) const
{
    // N is cut to the end of the buffer, and RemoveSpaces drops only ordinary trailing blanks, not
    // non-breaking spaces.
    N = std::min(N, Len() - Start);
    if (RemoveSpaces)
        while (N > 0 && Buff[std::size_t(Start + N - 1)] == U' ')
            --N;
    int width = 0;
    int pos = Start;
    const int end = Start + N;
    while (pos < end) {
        const char32_t c = Buff[std::size_t(pos)];
        // A floating image takes no width inside the line; an inline one adds its width plus
        // HSpace on both sides, so 100 with HSpace 4 adds 108.
        if (IsImageChar(c)) {
            if (const TImageObj* img = Images.FindImage(pos); img && !img->IsFloating())
                width += img->DrawnWidth + 2 * img->HSpace;
            ++pos;
        } else if (IsControlChar(c)) {
            if (const TFormControlObj* ctrl = FormControls.FindControl(pos))
                width += ctrl->Width();
            ++pos;
        } else {
            // Text is summed a piece at a time, so each piece has one font and is either simple or
            // one shaped stretch.
            const int pend = textPieceEnd(pos, end);
            int oh = 0;
            width += pieceWidth(Fonts.GetFontAt(pos, oh), pos, pend - pos);
            pos = pend;
        }
    }
    return width;
}

int TSection::charsThatFit(const TFontObj* FO, int Pos, int N, int Width) const
{
    if (!FO || N <= 0)
        return 0;
    // One pass over the characters that fit (and the one that does not): a long piece costs
    // what its fitting part costs.
    if (Buff.Narrow())
        return FO->CountThatFits(Buff.NarrowPiece(std::size_t(Pos), std::size_t(N)), Width);
    if (!shapedAt(Pos))
        return FO->CountThatFits(Buff.WidePiece(std::size_t(Pos), std::size_t(N)), Width);
    // A shaped piece (short: see kMaxShapedPiece): whole when it fits (its width is kept),
    // else widths of its prefixes, the bound growing by doubling first.
    if (pieceWidth(FO, Pos, N) <= Width)
        return N;
    // The bound doubles from 16 while the prefix still fits, then a binary search runs between the
    // last fit and the bound. With N 100 and 40 fitting, 16 and 32 fit, 64 does not, and the
    // search runs between 32 and 64.
    int lo = 0, hi = std::min(N, 16);
    while (hi < N && pieceWidth(FO, Pos, hi) <= Width) {
        lo = hi;
        hi = std::min(N, hi * 2);
    }
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (pieceWidth(FO, Pos, mid) <= Width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool TSection::isPlaced(const TImageObj* Img) const
{
    return std::any_of(m_floats.begin(), m_floats.end(), [&](const FloatPlace& f) { return f.Image == Img; });
}

// A left float sits at the left indent and a right float ends at the right indent, at row Y. X is
// measured from the cell's left, so LfEdge is taken off.
void TSection::placeFloat(TImageObj* Img, int Y, IndentManager& IMgr)
{
    FloatPlace f;
    f.Image = Img;
    f.Y = Y;
    if (Img->Alignment == ALeft)
        f.X = IMgr.LeftIndent(Y) - IMgr.LfEdge;
    else
        f.X = IMgr.RightIndent(Y) - IMgr.LfEdge - Img->DrawnWidth;
    Img->Indent = f.X;
    Img->PlaceFloat(IMgr, Y);
    m_floats.push_back(f);
}

// The result is how many characters from Start fit in Width. It stops at the first object that
// does not fit or inside the piece that overflows.
int TSection::countThatFits(int Width, int Start, int Max, int Y, IndentManager& IMgr)
{
    int used = 0;
    int count = 0;
    int pos = Start;
    bool atStart = true;
    while (count < Max) {
        const char32_t c = Buff[std::size_t(pos)];
        if (IsImageChar(c) || IsControlChar(c)) {
            int w = 0;
            if (IsImageChar(c)) {
                TImageObj* img = Images.FindImage(pos);
                if (img && img->IsFloating()) {
                    // A float opening the line is placed at once and narrows it; a later one
                    // is placed below the line.
                    if (atStart && !isPlaced(img)) {
                        placeFloat(img, Y, IMgr);
                        // A float placed at the line's start uses up its width plus one HSpace of
                        // the line.
                        used += img->DrawnWidth + img->HSpace;
                    }
                    // A float seen after other content counts as a character of no width; the
                    // layout places it below the line.
                    ++count;
                    ++pos;
                    continue;
                }
                if (img)
                    w = img->DrawnWidth + 2 * img->HSpace;
            } else if (const TFormControlObj* ctrl = FormControls.FindControl(pos)) {
                w = ctrl->Width();
            }
            // After any inline object or text, floats are no longer at the start of the line.
            atStart = false;
            if (used + w > Width)
                break;
            used += w;
            ++count;
            ++pos;
            continue;
        }
        atStart = false;
        const int pend = textPieceEnd(pos, Start + Max);
        const int n = pend - pos;
        int oh = 0;
        const TFontObj* fo = Fonts.GetFontAt(pos, oh);
        // Fewer than the whole piece fitting means the line is full inside it, so the count stops
        // there.
        const int fit = charsThatFit(fo, pos, n, Width - used);
        count += fit;
        if (fit < n)
            break;
        used += pieceWidth(fo, pos, n);
        pos = pend;
    }
    return count;
}

void TSection::finishLine(LineRec& Line, int Lf, int Rt)
{
    const int end = Line.Start + Line.Ln;
    Line.LineHt = 0;
    Line.Descent = 0;
    // The runs that meet the line: from the one in effect at its start to the last starting
    // before its end.
    int first = 0;
    Fonts.GetFontObjAt(Line.Start, first);
    // The runs covering the line are found: those starting before its end whose next run starts
    // after the line's start. Empty runs are skipped.
    for (int i = std::max(0, first); i < Fonts.Count(); ++i) {
        const TFontObj* fo = Fonts.Items(i);
        if (fo->Pos >= end)
            break;
        const int runEnd = i + 1 < Fonts.Count() ? Fonts.Items(i + 1)->Pos : Len();
        if (runEnd > Line.Start && runEnd > fo->Pos) {
            Line.LineHt = std::max(Line.LineHt, fo->FontHeight);
            Line.Descent = std::max(Line.Descent, fo->Descent);
        }
    }
    // This is the case where no run covers the line.
    if (Line.LineHt == 0) {
        // Only a run that starts at the end of the buffer covers the line.
        int oh = 0;
        if (const TFontObj* fo = Fonts.GetFontAt(Line.Start, oh)) {
            Line.LineHt = fo->FontHeight;
            Line.Descent = fo->Descent;
        }
    }
    Line.SpaceBefore = 0;
    Line.SpaceAfter = 0;
    for (int pos = Line.Start; pos < end; ++pos) {
        const char32_t c = Buff[std::size_t(pos)];
        if (IsImageChar(c)) {
            const TImageObj* img = Images.FindImage(pos);
            if (!img || img->IsFloating())
                continue;
            // d is how much taller the image is than the line's text.
            const int d = img->DrawnHeight - Line.LineHt;
            switch (img->Alignment) {
            case ATop:
                Line.SpaceAfter = std::max(Line.SpaceAfter, d);
                break;
            case AMiddle:
                // A middle-aligned image splits the extra height, so d = 9 gives 4 below and 5
                // above.
                Line.SpaceAfter = std::max(Line.SpaceAfter, d / 2);
                Line.SpaceBefore = std::max(Line.SpaceBefore, d - d / 2);
                break;
            default:
                // Other alignments stand the image on the baseline, so the room above is its
                // height plus the descent minus the line height: 40 + 3 - 16 gives 27.
                Line.SpaceBefore = std::max(Line.SpaceBefore, img->DrawnHeight + Line.Descent - Line.LineHt);
                break;
            }
        } else if (IsControlChar(c)) {
            bool onBaseline = false;
            const int h = FormControls.GetHeightAt(pos, onBaseline);
            // A control standing on the baseline also needs the descent above the line; a negative
            // height adds nothing.
            if (h >= 0)
                Line.SpaceBefore = std::max(Line.SpaceBefore, h - Line.LineHt + (onBaseline ? Line.Descent : 0));
        }
    }
    // Alignment uses the width without trailing blanks, so the blanks a line keeps at its end do
    // not shift it.
    const int tw = FindTextWidth(Line.Start, Line.Ln, true);
    Line.LeftIndent = Lf;
    // Centring never goes left of Lf: with Lf 0, Rt 400 and a width of 100 the text starts at 150.
    if (Justify == 2)
        Line.LineIndent = std::max(Lf, (Rt + Lf - tw) / 2);
    else if (Justify == 3)
        Line.LineIndent = Rt - tw - 1;
    else
        Line.LineIndent = Lf;
    // The line's full height starts as its own height; LayoutContent raises it to the bottom of
    // any floats placed on it.
    Line.LineImgHt = Line.Height();
    // Until the line is drawn, questions about points take its place in the cell.
    Line.DrawXX = Line.LineIndent;
}

int TSection::LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs)
{
    // Every call rebuilds lines and floats from scratch, so the section can be laid out again for
    // a new width.
    FirstPosition = Curs;
    TopY = Y;
    TextLength = Len();
    Lines.clear();
    m_floats.clear();
    IMgr.SetLevel(Y, ListLevel);
    const int edge = IMgr.LfEdge;
    int height = 0;
    MaxWidth = 0;

    if (ClearAttr != 0) {
        int cl = 0, cr = 0;
        IMgr.GetClearY(cl, cr);
        // A spacer line of no characters reaches to one row above the cleared float bottom. With Y
        // 100 and floats ending at 160, it is 59 rows high.
        const int clearY = ClearAttr == 1 ? cl : ClearAttr == 2 ? cr : std::max(cl, cr);
        const int h = std::max(0, clearY - Y - 1);
        if (h > 0) {
            LineRec r;
            r.LineHt = h;
            r.LineImgHt = h;
            r.LineIndent = IMgr.LeftIndent(Y) - edge;
            r.LeftIndent = r.LineIndent;
            Lines.push_back(r);
            height += h;
        }
    }

    if (Len() > 0) {
        int y = Y + height;
        // Images are laid out against the first line's width, and MaxWidth grows to the widest
        // image or control past StartX.
        StartX = IMgr.LeftIndent(y) - edge;
        MaxWidth = IMgr.RtEdge - IMgr.LfEdge;
        const int available = std::max(0, IMgr.RightIndent(y) - IMgr.LeftIndent(y));
        for (const auto& img : Images) {
            int oh = 0;
            img->LayoutContent(available, Fonts.GetFontAt(img->Position, oh));
            MaxWidth = std::max(MaxWidth, img->DrawnWidth + StartX);
        }
        for (const TFormControlObj* ctrl : FormControls)
            MaxWidth = std::max(MaxWidth, ctrl->Width() + StartX);

        // The tables are built once here, before line breaking asks about stretches and breaks.
        indexText();
        int p = 0;
        while (p < Len()) {
            const int remaining = Len() - p;
            int lf = IMgr.LeftIndent(y);
            int rt = IMgr.RightIndent(y);
            const int width = NoWrap() ? kNoWrapWidth : rt - lf;
            // At least one character goes on each line, so the loop always moves on even when
            // nothing fits.
            const int n = std::max(1, countThatFits(width, p, remaining, y, IMgr));
            int ln = 0;
            if (NoWrap() || n >= remaining) {
                ln = remaining;
            } else if (Buff[std::size_t(p + n - 1)] == ' ' || Buff[std::size_t(p + n)] == ' ') {
                // A line that ends at a blank, or at the end of a word, takes the blanks after it.
                ln = n;
                while (p + ln < Len() && Buff[std::size_t(p + ln)] == ' ')
                    ++ln;
            } else if (Buff[std::size_t(p + n)] == FmCtlChar || Buff[std::size_t(p + n)] == ImgChar ||
                       unicodeBreakBefore(p + n)) {
                ln = n;
            } else {
                // The search goes back through the part that fits for the last place a line may
                // end.
                int k = n - 1;
                while (k >= 0 && !breakBefore(p + k + 1))
                    --k;
                if (k >= 0) {
                    ln = k + 1;
                } else if (breaksLongWords()) {
                    // As much of the word as fits, but a mark stays with the character it
                    // belongs to.
                    ln = n;
                    // The cut moves back off marks, so a mark never starts the next line.
                    while (ln > 1 && attachesToPrevious(Buff[std::size_t(p + ln)]))
                        --ln;
                    // Only a line narrower than one character is wider than the line.
                    MaxWidth = std::max(MaxWidth, FindTextWidth(p, ln, true) + lf - edge);
                } else {
                    // A word longer than the line stays whole.
                    int e = p + n;
                    // The word runs on to its next blank, breakable object or Unicode break, and
                    // its trailing blanks come too.
                    while (e < Len() && !isBreak(Buff[std::size_t(e)]) && !unicodeBreakBefore(e))
                        ++e;
                    while (e < Len() && Buff[std::size_t(e)] == ' ')
                        ++e;
                    ln = e - p;
                    MaxWidth = std::max(MaxWidth, FindTextWidth(p, ln, true) + lf - edge);
                }
            }
            // The indents are read again, since countThatFits may have placed a float at y that
            // narrows this line.
            lf = IMgr.LeftIndent(y);
            rt = IMgr.RightIndent(y);
            LineRec line;
            line.Start = p;
            line.Ln = ln;
            // A line whose last character and the next line's first are both not blanks or
            // breakable objects goes on with a word. This includes a cut at a Unicode break
            // between two Chinese characters, so copied text joins them.
            line.WordGoesOn = p + ln < Len() && !isBreak(Buff[std::size_t(p + ln - 1)]) && !isBreak(Buff[std::size_t(p + ln)]);
            finishLine(line, lf - edge, rt - edge);
            const int lineTop = y;
            y += line.Height();
            height += line.Height();
            int bottom = lineTop + line.Height();
            // A float met inside the line and not yet placed goes below it, at the y already moved
            // past the line.
            for (int pos = p; pos < p + ln; ++pos) {
                if (!IsImageChar(Buff[std::size_t(pos)]))
                    continue;
                TImageObj* img = Images.FindImage(pos);
                if (!img || !img->IsFloating())
                    continue;
                if (!isPlaced(img))
                    placeFloat(img, y, IMgr);
                const auto it = std::find_if(m_floats.begin(), m_floats.end(),
                                             [&](const FloatPlace& f) { return f.Image == img; });
                // The line's image height reaches to the bottom of every float on it, with VSpace
                // above and below.
                bottom = std::max(bottom, it->Y + img->DrawnHeight + 2 * img->VSpace);
            }
            line.LineImgHt = bottom - lineTop;
            Lines.push_back(line);
            p += ln;
        }
    }
    Lines.shrink_to_fit();
    Curs = FirstPosition + Len();
    // A list item is at least as tall as the indent manager's next level requires.
    if (ListLevel > 0)
        height = std::max(height, IMgr.NextLevelY() - Y);
    FlowHeight = height;
    // The paint height also covers floats that hang below the flow height.
    int paint = height;
    for (const FloatPlace& f : m_floats)
        paint = std::max(paint, f.Y + f.Image->DrawnHeight + 2 * f.Image->VSpace - Y);
    PaintHeight = paint;
    return FlowHeight;
}

// Max is the whole text on one line plus every float and Indent. Min is the widest word or object
// plus the floats and Indent.
void TSection::MeasureWidths(int& Min, int& Max)
{
    int floats = 0;
    int widestObject = 0;
    for (const auto& img : Images) {
        int oh = 0;
        // Images are laid out at width 0; those sized in percent add nothing here.
        img->LayoutContent(0, Fonts.GetFontAt(img->Position, oh));
        if (img->WidthIsPercent)
            continue;
        if (img->IsFloating())
            floats += img->DrawnWidth + img->HSpace;
        else
            widestObject = std::max(widestObject, img->DrawnWidth);
    }
    for (const TFormControlObj* ctrl : FormControls)
        widestObject = std::max(widestObject, ctrl->Width());
    Max = floats + FindTextWidth(0, Len(), false) + Indent;
    int widestWord = 0;
    indexText();
    int p = 0;
    while (p < Len()) {
        // Blanks and images separate words, and Unicode breaks split them further.
        while (p < Len() && (Buff[std::size_t(p)] == ' ' || IsImageChar(Buff[std::size_t(p)])))
            ++p;
        // A word ends at a blank or an image, or where Unicode lets a line end (between two
        // Chinese characters).
        int e = p;
        while (e < Len() && Buff[std::size_t(e)] != ' ' && !IsImageChar(Buff[std::size_t(e)]) &&
               !(e > p && unicodeBreakBefore(e)))
            ++e;
        if (e > p) {
            // A word that may break between its characters needs no more than its widest
            // character (with the marks that join it).
            int widest = FindTextWidth(p, e - p, false);
            // When long words may break, only a word that could become the widest is cut into
            // characters, each with the marks that join it.
            if (breaksLongWords() && widest > widestWord && e - p > 1) {
                int widestPiece = 0;
                // The loop stops once one piece is as wide as the whole word, since no cut can
                // help then.
                for (int c = p; c < e && widestPiece < widest;) {
                    int d = c + 1;
                    while (d < e && attachesToPrevious(Buff[std::size_t(d)]))
                        ++d;
                    widestPiece = std::max(widestPiece, FindTextWidth(c, d - c, false));
                    c = d;
                }
                widest = std::min(widest, widestPiece);
            }
            widestWord = std::max(widestWord, widest);
        }
        p = e;
    }
    Min = std::max(widestObject, widestWord) + floats + Indent;
}

// ---- drawing -------------------------------------------------------------------------------

int TSection::drawText(QPainter& Canvas, const TFontObj* FO, int X, int Baseline, int Pos, int N, bool Selected,
                       const QRect& LineRect) const
{
    if (!FO || N <= 0)
        return 0;
    const QFont& font = FO->QtFont();
    const bool shaped = shapedAt(Pos);
    // The advance includes the overhang, which is taken off again in the return value.
    const int advance = pieceWidth(FO, Pos, N) + FO->Overhang;
    int y = Baseline;
    // A subscript is lowered by half the descent plus one. A superscript is raised by a third of
    // the font height, so 12 gives 4.
    if (FO->SScript == 1)
        y += FO->Descent / 2 + 1;
    else if (FO->SScript == 2)
        y -= FO->FontHeight / 3;
    // The text is drawn half an overhang to the left.
    const int x = X - FO->Overhang / 2;
    // A piece wholly left or right of the clip rectangle is not drawn (a long line is many
    // pieces; each costs a text layout when drawn).
    if (Canvas.hasClipping()) {
        // Even a piece that is not drawn returns its advance, so the pieces after it keep their x.
        const QRect clip = Canvas.clipBoundingRect().toAlignedRect();
        if (x > clip.right() || x + advance < clip.left())
            return advance - FO->Overhang;
    }
    // Of a long simple piece only the characters that meet the clip rectangle are drawn: their
    // places are the sums of the advances before them.
    int drawFrom = 0, drawTo = N, drawX = x;
    // The 64-bit advances are summed to find the first character that reaches the clip's left
    // edge, then summed on through its right edge. Shaped pieces are always drawn whole.
    if (!shaped && N > kClipDrawnPiece && Canvas.hasClipping()) {
        const QRect clip = Canvas.clipBoundingRect().toAlignedRect();
        const FontWidths& widths = FO->Widths();
        std::int64_t sum = 0;
        int k = 0;
        auto at = [&](int i) { return Buff[std::size_t(Pos + i)]; };
        while (k < N && x + FontWidths::Pixels(sum + widths.Advance64(at(k))) < clip.left()) {
            sum += widths.Advance64(at(k));
            ++k;
        }
        drawFrom = k;
        drawX = x + FontWidths::Pixels(sum);
        while (k < N && x + FontWidths::Pixels(sum) <= clip.right()) {
            sum += widths.Advance64(at(k));
            ++k;
        }
        drawTo = k;
    }
    Canvas.save();
    // Preformatted text is also clipped to its line's rectangle, on top of any clipping already
    // set.
    if (NoWrap()) {
        if (Canvas.hasClipping())
            Canvas.setClipRect(LineRect, Qt::IntersectClip);
        else
            Canvas.setClipRect(LineRect);
    }
    const bool emoji = shaped && emojiAt(Pos);
    // An emoji is drawn in the colour emoji font, a shaped stretch in the shaping font, and simple
    // text in the run's own font.
    Canvas.setFont(emoji ? FO->Widths().EmojiFont() : shaped ? FO->Widths().ShapingFont() : font);
    const QColor fontColour = platform::ToQColor(FO->TheFont().Color());
    // Selected text is drawn in reverse: the cell is filled in the text colour and the glyphs take
    // the page background, or white without a list.
    if (Selected) {
        const int ascent = FO->tmHeight - FO->Descent;
        Canvas.fillRect(QRect(x, y - ascent, advance, FO->tmHeight), fontColour);
        Canvas.setPen(platform::ToQColor(ParentSectionList ? ParentSectionList->Background : platform::clWhite));
    } else {
        Canvas.setPen(fontColour);
    }
    // An emoji sequence is drawn from the buffer as a whole, with no trimming to the clip
    // rectangle.
    if (emoji)
        Canvas.drawText(drawX, y, platform::EmojiDrawnText(Buff.WidePiece(std::size_t(Pos), std::size_t(N))));
    else if (drawTo > drawFrom)
        Canvas.drawText(drawX, y, pieceText(Pos + drawFrom, drawTo - drawFrom));
    Canvas.restore();
    return advance - FO->Overhang;
}

void TSection::drawMarker(QPainter& Canvas, const LineRec& Line, int LineTop)
{
    if (!ParentSectionList)
        return;
    const int x = Line.DrawXX;
    Canvas.save();
    // Only an unordered item whose class draws bullets gets a circle; an ordered item draws its
    // marker text.
    if (ListType == 2 && DrawsBullet()) {
        const int bx = x - kBulletOffset;
        const int by = LineTop + Line.SpaceBefore + Line.LineHt / 2;
        const platform::TColor bg = ParentSectionList->Background;
        const platform::TColor rgb = platform::ColorToRGB(bg);
        // On a light page the bullet is filled with a colour by level, so levels 1 to 6 cycle red,
        // navy and maroon and deeper levels use the default colour. On other pages it is an
        // outline only.
        const bool lightPage = bg == platform::clBtnFace || rgb == platform::clWhite || rgb == platform::clSilver;
        const QColor outline = platform::ToQColor(ParentSectionList->DefaultColour);
        if (lightPage) {
            static const QColor byLevel[3] = {QColor(255, 0, 0), QColor(0, 0, 128), QColor(128, 0, 0)};
            const int depth = ListLevel - 1;
            const QColor fill = depth >= 0 && depth < 6 ? byLevel[depth % 3] : outline;
            Canvas.setPen(fill);
            Canvas.setBrush(fill);
        } else {
            Canvas.setPen(outline);
            Canvas.setBrush(Qt::NoBrush);
        }
        // Antialiasing is turned off, so the 4-pixel circle lands on whole pixels.
        Canvas.setRenderHint(QPainter::Antialiasing, false);
        // The ellipse's box runs from (bx - 2, by - 2) to (bx + 3, by + 3), exclusive.
        Canvas.drawEllipse(QRect(bx - 2, by - 2, 4, 4));
    } else if (ListType == 1) {
        const std::string marker = ListMarker();
        if (!marker.empty()) {
            const QFont font = SectionFont.ToQFont();
            const int w = platform::TextWidth(font, marker);
            // The marker shares the line's text baseline and ends kMarkerGap pixels left of the
            // text.
            const int baseline = LineTop + Line.SpaceBefore + Line.LineHt - Line.Descent;
            Canvas.setFont(font);
            Canvas.setPen(platform::ToQColor(SectionFont.Color()));
            Canvas.drawText(x - kMarkerGap - w, baseline, platform::FromUtf8(marker));
        }
    }
    Canvas.restore();
}

int TSection::Draw(QPainter& Canvas, const QRect& ARect, int, int X, int Y)
{
    // Each line's DrawXX is updated as it is drawn, so later hit tests use the drawn x.
    DrawY = Y;
    TSectionList* list = ParentSectionList;
    const bool hasSel = list && list->SelectionEnd > list->SelectionStart;
    const int selB = list ? list->SelectionStart - FirstPosition : -1;
    const int selE = list ? list->SelectionEnd - FirstPosition : -1;
    // A caret is drawn only when the list asks for one and there is no selection.
    const bool caret = list && list->ShowDummyCaret && !hasSel && list->SelectionStart >= 0;
    bool firstText = true;
    int y = Y;
    for (LineRec& line : Lines) {
        line.DrawXX = X + line.LineIndent;
        const int h = line.Height();
        // A line counts as visible if its rows, or the floats placed on it, meet the rectangle.
        const bool visible = y + std::max(h, line.LineImgHt) > ARect.top() && y <= ARect.bottom();
        if (line.Ln > 0 && visible) {
            // The list marker goes on the first line that has characters.
            if (firstText && ListType != 0)
                drawMarker(Canvas, line, y);
            const int baseline = y + line.SpaceBefore + line.LineHt - line.Descent;
            const int lineBottom = y + line.SpaceBefore + line.LineHt;
            const QRect lineRect(line.DrawXX, y, kNoWrapWidth, h);
            int x = line.DrawXX;
            int pos = line.Start;
            const int end = line.Start + line.Ln;
            while (pos < end) {
                const char32_t c = Buff[std::size_t(pos)];
                if (IsImageChar(c)) {
                    TImageObj* img = Images.FindImage(pos);
                    if (img && !img->IsFloating()) {
                        int oh = 0;
                        img->Draw(Canvas, x + img->HSpace, y + line.SpaceBefore, baseline, Fonts.GetFontAt(pos, oh));
                        x += img->DrawnWidth + 2 * img->HSpace;
                    }
                    ++pos;
                    continue;
                }
                if (IsControlChar(c)) {
                    if (TFormControlObj* ctrl = FormControls.FindControl(pos)) {
                        // A control's bottom sits on the line's text bottom, raised by the descent
                        // when it stands on the baseline.
                        const int top = lineBottom - ctrl->Height() - (StandsOnBaseline(ctrl) ? line.Descent : 0);
                        ctrl->PlaceAt(x, top);
                        x += ctrl->Width();
                    }
                    ++pos;
                    continue;
                }
                int pend = textPieceEnd(pos, end);
                // Pieces are cut at the selection's ends, so each piece is either wholly selected
                // or not at all.
                if (hasSel) {
                    if (pos < selB && pend > selB)
                        pend = selB;
                    if (pos < selE && pend > selE)
                        pend = selE;
                }
                const bool selected = hasSel && pos >= selB && pos < selE;
                int oh = 0;
                const TFontObj* fo = Fonts.GetFontAt(pos, oh);
                if (caret && fo) {
                    const int at = list->SelectionStart - FirstPosition;
                    // The caret is drawn only in the piece that holds its position, at the width
                    // of the characters before it.
                    if (at >= pos && at < pend) {
                        const int cx = x + pieceWidth(fo, pos, at - pos);
                        const int bottom = baseline + fo->Descent;
                        Canvas.save();
                        Canvas.setPen(platform::ToQColor(fo->TheFont().Color()));
                        Canvas.drawLine(cx, bottom - 1, cx, bottom - fo->FontHeight);
                        Canvas.restore();
                    }
                }
                x += drawText(Canvas, fo, x, baseline, pos, pend - pos, selected, lineRect);
                pos = pend;
            }
        }
        if (line.Ln > 0)
            firstText = false;
        y += h;
    }
    for (const FloatPlace& f : m_floats) {
        // A float's Y is a document row, so it is turned into a drawing row by its offset from
        // TopY.
        const int fy = Y + (f.Y - TopY);
        const int fh = f.Image->DrawnHeight + 2 * f.Image->VSpace;
        if (fy + fh > ARect.top() && fy <= ARect.bottom()) {
            int oh = 0;
            f.Image->Draw(Canvas, X + f.X, fy, fy, Fonts.GetFontAt(f.Image->Position, oh));
        }
    }
    return Y + FlowHeight;
}

} // namespace html
