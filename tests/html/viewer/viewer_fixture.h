#pragma once
// Pieces of the viewer tests: a viewer with its own image cache and a manual clock, shown at a
// fixed size under the offscreen platform, and a small line-based document builder standing
// in for the HTML parser, so documents of known shape can be loaded through the viewer.
//
// Builder lines (one section or directive per line):
//   plain text            a paragraph
//   @a NAME               the next section carries the anchor NAME
//   @link URL|TEXT        a paragraph that is one link
//   @img SRC              a paragraph holding one image
//   @imginput SRC|ACTION  a paragraph holding an image input of a form with that ACTION
//   @bg SRC               the document background picture
//   @meta EQUIV|CONTENT   a META tag
//   @title TEXT           the document title
//   @table BORDER|a,b;c,d a table of text cells (rows split by ";", cells by ",")

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "html/document/my_font.h"
#include "html/images/viewer_resources.h"
#include "html/sections/cell_obj.h"
#include "html/sections/section.h"
#include "html/sections/table.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bar_32.h"
#include "platform/text.h"
#include "platform/clock.h"

namespace viewtest {

inline html::TokenObj Token(const std::string& text)
{
    html::TokenObj t;
    for (std::size_t i = 0; i < text.size(); ++i)
        t.AddChar(text[i], int(i));
    return t;
}

inline html::TMyFont BaseFont(const html::TSectionList& list)
{
    html::TMyFont f;
    f.SetName(list.DefaultFace);
    f.SetSize(list.DefaultSize);
    f.SetColor(list.DefaultColour);
    return f;
}

inline void BuildDocument(html::THtmlParser& parser, const std::string& doc, html::TSectionList& list,
                          html::TAnchorList& anchors, bool)
{
    std::vector<std::string> pendingAnchors;
    html::ThtmlForm* form = nullptr;
    std::size_t from = 0;
    while (from <= doc.size()) {
        std::size_t end = doc.find('\n', from);
        if (end == std::string::npos)
            end = doc.size();
        const std::string line = doc.substr(from, end - from);
        from = end + 1;
        if (line.empty())
            continue;
        auto arg = [&](std::size_t n) { return line.substr(n); };
        auto split = [](const std::string& s, std::string& a, std::string& b) {
            const std::size_t bar = s.find('|');
            a = s.substr(0, bar);
            b = bar == std::string::npos ? std::string() : s.substr(bar + 1);
        };
        const html::TMyFont font = BaseFont(list);
        std::unique_ptr<html::TSection> section;
        if (line.rfind("@a ", 0) == 0) {
            pendingAnchors.push_back(platform::UpperCase(arg(3)));
            continue;
        } else if (line.rfind("@bg ", 0) == 0) {
            list.SetBackgroundBitmap(arg(4));
            continue;
        } else if (line.rfind("@title ", 0) == 0) {
            parser.Title = arg(7);
            continue;
        } else if (line.rfind("@meta ", 0) == 0) {
            std::string equiv, content;
            split(arg(6), equiv, content);
            if (parser.OnMeta)
                parser.OnMeta(parser.Sender, equiv, "", content);
            continue;
        } else if (line.rfind("@link ", 0) == 0) {
            std::string url, text;
            split(arg(6), url, text);
            section = std::make_unique<html::TSection>(&list, 0, font, html::TUrlTarget(), 1);
            html::TUrlTarget target;
            target.Assign(url, "");
            html::TMyFont linkFont = font;
            linkFont.SetColor(list.LinkColour);
            linkFont.SetStyle(html::fsUnderline);
            section->HRef(true, linkFont, target);
            section->AddTextRun(Token(text), false);
            section->HRef(false, font, html::TUrlTarget());
        } else if (line.rfind("@table ", 0) == 0) {
            std::string border, cells;
            split(arg(7), border, cells);
            html::TAttributeList tableAttrs;
            tableAttrs.Emplace(html::AttrSymb::Border, std::stoi(border), border);
            auto table = std::make_unique<html::ThtmlTable>(&list, 1, &list, tableAttrs);
            std::size_t rowFrom = 0;
            while (rowFrom <= cells.size()) {
                std::size_t rowEnd = cells.find(';', rowFrom);
                if (rowEnd == std::string::npos)
                    rowEnd = cells.size();
                const std::string row = cells.substr(rowFrom, rowEnd - rowFrom);
                rowFrom = rowEnd + 1;
                html::TCellList* tr = table->AddRow(std::make_unique<html::TCellList>(html::TAttributeList()));
                std::size_t cellFrom = 0;
                while (cellFrom <= row.size()) {
                    std::size_t cellEnd = row.find(',', cellFrom);
                    if (cellEnd == std::string::npos)
                        cellEnd = row.size();
                    auto cell = std::make_unique<html::TCellObj>(&list, 0, html::TAttributeList());
                    auto p = std::make_unique<html::TSection>(&list, 0, font, html::TUrlTarget(), 1);
                    p->AddTextRun(Token(row.substr(cellFrom, cellEnd - cellFrom)), false);
                    p->Finish();
                    cell->Cell->Add(std::move(p));
                    tr->Add(std::move(cell));
                    cellFrom = cellEnd + 1;
                }
            }
            table->Initialize();
            html::TSectionBase* added = list.Add(std::move(table));
            for (const auto& name : pendingAnchors)
                anchors.AddObject(name, added);
            pendingAnchors.clear();
            continue;
        } else if (line.rfind("@img ", 0) == 0) {
            section = std::make_unique<html::TSection>(&list, 0, font, html::TUrlTarget(), 1);
            html::TAttributeList attrs;
            attrs.Emplace(html::AttrSymb::Src, 0, arg(5));
            section->AddImage(attrs, 0, false);
        } else if (line.rfind("@imginput ", 0) == 0) {
            std::string src, action;
            split(arg(10), src, action);
            html::TAttributeList formAttrs;
            formAttrs.Emplace(html::AttrSymb::Action, 0, action);
            form = list.AddForm(formAttrs);
            section = std::make_unique<html::TSection>(&list, 0, font, html::TUrlTarget(), 1);
            html::TAttributeList attrs;
            attrs.Emplace(html::AttrSymb::Type, 0, "image");
            attrs.Emplace(html::AttrSymb::Src, 0, src);
            attrs.Emplace(html::AttrSymb::Name, 0, "pic");
            section->AddFormControl(html::InputSy, form, attrs, 0, false);
        } else {
            section = std::make_unique<html::TSection>(&list, 0, font, html::TUrlTarget(), 1);
            section->AddTextRun(Token(line), false);
        }
        section->Finish();
        html::TSectionBase* added = list.Add(std::move(section));
        for (const auto& name : pendingAnchors)
            anchors.AddObject(name, added);
        pendingAnchors.clear();
    }
}

// n paragraphs "line 0" ... "line n-1", with an anchor NAME before paragraph at.
inline std::string Lines(int n, const std::string& anchor = {}, int at = -1)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i == at)
            out += "@a " + anchor + "\n";
        out += "line " + std::to_string(i) + "\n";
    }
    return out;
}

inline QImage Checker(int w, int h, QRgb a, QRgb b, int cell)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / cell + y / cell) % 2) ? b : a);
    return img;
}

class Viewer {
public:
    // Documents are built by BuildDocument unless htmlParser is set.
    explicit Viewer(int w = 300, int h = 200, bool htmlParser = false)
        : Resources(std::make_shared<html::ViewerResources>(24)),
          View(std::make_unique<html::THtmlView>(nullptr, Resources, Clock))
    {
        if (!htmlParser)
            View->SetDocumentParser(BuildDocument);
        View->SetDefFontName("Courier New");
        View->SetDefFontSize(10);
        View->SetDefBackground(platform::clWhite);
        View->SetDefFontColor(platform::clBlack);
        View->resize(w, h);
        View->show();
    }

    // A file in the temporary folder; returns its full name.
    std::string File(const std::string& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(QString::fromStdString(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path.toStdString();
    }
    std::string Path(const std::string& name) const { return Dir.filePath(QString::fromStdString(name)).toStdString(); }

    static QByteArray Encoded(const QImage& img, const char* format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, format);
        return bytes;
    }

    // The panel is painted first, as a screen would be: sections answer hit tests where they
    // were drawn.
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        View->PaintPanel()->grab();
        QMouseEvent e(type, QPointF(p), View->PaintPanel()->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(View->PaintPanel(), &e);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, b, p, b); }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) { Mouse(QEvent::MouseMove, Qt::NoButton, p, held); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, b, p, Qt::NoButton); }
    void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        Press(p, b);
        Release(p, b);
    }
    void DoubleClick(QPoint p)
    {
        Press(p);
        Release(p);
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, p, Qt::LeftButton);
        Release(p);
    }

    // Where document character Index is drawn on the paint panel (the middle of its row).
    QPoint PointOf(int index)
    {
        View->PaintPanel()->grab();
        int x = 0, y = 0;
        View->SectionList().CursorToXY(index, x, y);
        return QPoint(x + 2, y - View->VScrollPos() + 5);
    }

    QImage Grab() { return View->PaintPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    platform::ManualClock Clock;
    QTemporaryDir Dir;
    std::shared_ptr<html::ViewerResources> Resources;
    std::unique_ptr<html::THtmlView> View;
};

} // namespace viewtest
