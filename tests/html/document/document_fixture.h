#pragma once
// Shared pieces of the document tests: attribute lists written as tags write them, pictures
// as image-request streams, a section kind with a fixed size and text, and a document on a
// paint panel with its own image cache.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "html/document/section_base.h"
#include "html/document/section_list.h"
#include "html/images/viewer_resources.h"
#include "html/utils/attribute_list.h"
#include "html/utils/indent_manager.h"
#include "html/utils/sel_text.h"
#include "html/vocabulary/html_vocabulary.h"
#include "platform/clock.h"

namespace doctest {

// Attributes as the tokenizer gives them: the text value, and the number read from it (a
// trailing "%" removed; 0 when it is not a number).
inline html::TAttributeList Attrs(std::vector<std::pair<html::AttrSymb, std::string>> list)
{
    html::TAttributeList out;
    for (auto& [which, text] : list) {
        std::string number = text;
        if (!number.empty() && number.back() == '%')
            number.pop_back();
        int value = 0;
        try {
            std::size_t used = 0;
            value = std::stoi(number, &used);
        } catch (...) {
            value = which == html::AttrSymb::Border ? 1 : 0;
        }
        out.Emplace(which, value, text);
    }
    return out;
}

// A picture of the given size: left half red, right half blue.
inline QImage TwoColourImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

inline QByteArray Encoded(const QImage& img, const char* format = "BMP")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// A section of a fixed height and text. It answers hit tests for its rows with its URL, finds
// its text, copies its selected part and, when asked, leaves a floating block in the indent
// manager as a floating image would. Like a paragraph, it takes and gives X in the columns it
// was last drawn at (from 0 until drawn), one character every 10 pixels.
class FixedSection : public html::TSectionBase {
public:
    FixedSection(html::TSectionList* list, int height, std::string text, std::string url = {})
        : TSectionBase(list), Text(std::move(text)), Url(std::move(url))
    {
        FlowHeight = height;
    }

    std::string Text;
    std::string Url;
    int FloatHeight = 0; // a left float of this height from the top
    int SettingsApplied = 0;
    int SizeSeen = 0;
    int UrlQuestions = 0;
    int DrawnX = 0;

    int LayoutContent(int Y, html::IndentManager& IMgr, int& MaxWidth, int& Curs) override
    {
        TSectionBase::LayoutContent(Y, IMgr, MaxWidth, Curs);
        TextLength = int(Text.size());
        Curs += TextLength;
        if (FloatHeight > 0)
            IMgr.UpdateTable(Y, 30, html::ALeft, FloatHeight);
        MaxWidth = 50 + int(Text.size());
        return FlowHeight;
    }
    int Draw(QPainter& Canvas, const QRect& ARect, int ClipWidth, int X, int Y) override
    {
        DrawnX = X;
        return TSectionBase::Draw(Canvas, ARect, ClipWidth, X, Y);
    }
    bool UrlAtPoint(int, int, html::TUrlTarget& UrlTarg, html::TFormControlObj*&, std::string&) override
    {
        ++UrlQuestions;
        if (Url.empty())
            return false;
        UrlTarg.Assign(Url, "");
        return true;
    }
    int FindString(int From, const std::string& ToFind, bool) override
    {
        const auto at = Text.find(ToFind, std::size_t(std::max(0, From - FirstPosition)));
        return at == std::string::npos ? -1 : FirstPosition + int(at);
    }
    int SourceToDocPos(int SourcePos, bool) override
    {
        return SourcePos >= FirstPosition && SourcePos < FirstPosition + TextLength ? SourcePos : -1;
    }
    int CursorAtPoint(int X, int, int& YPos, int& XPos, bool& InText) override
    {
        const int dx = X - DrawnX;
        const int index = std::clamp(dx / 10, 0, TextLength - 1);
        YPos = TopY;
        XPos = DrawnX + index * 10;
        InText = dx >= 0 && dx / 10 < TextLength;
        return FirstPosition + index;
    }
    bool PositionToPoint(int Cursor, int& X, int& Y) override
    {
        if (Cursor < FirstPosition || Cursor >= FirstPosition + TextLength)
            return false;
        X = DrawnX + (Cursor - FirstPosition) * 10;
        Y = TopY;
        return true;
    }
    bool CharAtPosition(int Pos, char32_t& Ch, html::TSectionBase*& Obj) override
    {
        if (Pos < FirstPosition || Pos >= FirstPosition + TextLength)
            return false;
        Ch = static_cast<unsigned char>(Text[std::size_t(Pos - FirstPosition)]);
        Obj = this;
        return true;
    }
    void CopyToClipboard() override
    {
        const int from = std::max(ParentSectionList->SelectionStart, FirstPosition) - FirstPosition;
        const int to = std::min(ParentSectionList->SelectionEnd, FirstPosition + TextLength) - FirstPosition;
        if (to > from)
            ParentSectionList->SelectionCopier->AddText(Text.data() + from, to - from);
    }
    void ApplyListSettings() override
    {
        ++SettingsApplied;
        SizeSeen = ParentSectionList ? ParentSectionList->DefaultSize : 0;
    }
    void MeasureWidths(int& Min, int& Max) override
    {
        Min = int(Text.size());
        Max = 10 * int(Text.size());
    }
};

// A document on a paint panel, with its own image cache and a manual clock; image requests
// are answered from Streams (by the name asked for) and counted.
class Document {
public:
    Document()
        : Panel(std::make_unique<QWidget>()), Resources(std::make_shared<html::ViewerResources>(24)),
          List(std::make_unique<html::TSectionList>(Panel.get(), Panel.get(), Resources, Clock))
    {
        Panel->resize(400, 300);
        List->GetImage = [this](QObject*, const std::string& src, const QByteArray*& stream) {
            ++Requests[src];
            const auto it = Streams.find(src);
            stream = it == Streams.end() ? nullptr : it->second;
        };
    }
    ~Document()
    {
        List.reset();
    }

    platform::ManualClock Clock;
    std::unique_ptr<QWidget> Panel;
    std::shared_ptr<html::ViewerResources> Resources;
    std::unique_ptr<html::TSectionList> List;
    std::map<std::string, const QByteArray*> Streams;
    std::map<std::string, int> Requests;
};

} // namespace doctest
