#pragma once
// Shared pieces of the table tests: a section of given narrowest and widest widths that wraps
// like text (one line per available width it needs) and paints a block, and a builder of tables
// in a holding cell of a document.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QPainter>

#include "../document/document_fixture.h"
#include "html/sections/cell_obj.h"
#include "html/sections/table.h"

namespace tabletest {

using AttrPairs = std::vector<std::pair<html::AttrSymb, std::string>>;

// Narrowest MinW, widest MaxW; laid out narrower than MaxW it takes as many lines of LineH as
// it needs, like wrapped text. It paints a block of its colour over its laid-out width.
class BoxSection : public html::TSectionBase {
public:
    BoxSection(html::TSectionList* list, int minW, int maxW, int lineH, QColor colour, std::string text)
        : TSectionBase(list), MinW(minW), MaxW(maxW), LineH(lineH), Colour(colour), Text(std::move(text))
    {
    }

    int MinW, MaxW, LineH;
    QColor Colour;
    std::string Text;
    int LaidWidth = 0;
    int DrawnX = -1;
    int DrawnY = -1;

    int LayoutContent(int Y, html::IndentManager& IMgr, int& MaxWidth, int& Curs) override
    {
        TSectionBase::LayoutContent(Y, IMgr, MaxWidth, Curs);
        LaidWidth = IMgr.RtEdge - IMgr.LeftIndent(Y);
        const int lines = LaidWidth >= MaxW || LaidWidth <= 0 ? 1 : (MaxW + LaidWidth - 1) / LaidWidth;
        FlowHeight = PaintHeight = lines * LineH;
        TextLength = int(Text.size());
        Curs += TextLength;
        MaxWidth = std::min(MaxW, LaidWidth);
        return FlowHeight;
    }
    int Draw(QPainter& Canvas, const QRect&, int, int X, int Y) override
    {
        DrawY = Y;
        DrawnX = X;
        DrawnY = Y;
        Canvas.fillRect(QRect(X, Y, std::min(MaxW, LaidWidth), FlowHeight), Colour);
        return Y + FlowHeight;
    }
    void MeasureWidths(int& Min, int& Max) override
    {
        Min = MinW;
        Max = MaxW;
    }
};

// A document with a holding cell and the table being built in it.
class TableBuilder {
public:
    TableBuilder() : Outer(std::make_unique<html::TCell>(Doc.List.get())) {}

    doctest::Document Doc;
    std::unique_ptr<html::TCell> Outer;
    html::ThtmlTable* Table = nullptr;
    html::TCellList* Row = nullptr;

    html::TSectionList* List() const { return Doc.List.get(); }

    html::ThtmlTable* NewTable(AttrPairs attrs = {}, int justify = 1, html::TCell* container = nullptr)
    {
        html::TCell* into = container ? container : Outer.get();
        Table = static_cast<html::ThtmlTable*>(
            into->Add(std::make_unique<html::ThtmlTable>(List(), justify, into, doctest::Attrs(std::move(attrs)))));
        Row = nullptr;
        return Table;
    }
    html::TCellList* NewRow(AttrPairs attrs = {})
    {
        Row = Table->AddRow(std::make_unique<html::TCellList>(doctest::Attrs(std::move(attrs))));
        return Row;
    }
    // A cell holding one box section (none when maxW is 0).
    html::TCellObj* NewCell(int minW, int maxW, int lineH, AttrPairs attrs = {}, int valign = 1,
                            QColor colour = Qt::black, std::string text = {})
    {
        auto cell = std::make_unique<html::TCellObj>(List(), valign, doctest::Attrs(std::move(attrs)));
        if (maxW > 0)
            cell->Cell->Add(std::make_unique<BoxSection>(List(), minW, maxW, lineH, colour, std::move(text)));
        return Row->Add(std::move(cell));
    }
    html::TCellObj* NewTextCell(const std::string& text, int height, const std::string& url = {})
    {
        auto cell = std::make_unique<html::TCellObj>(List(), 0, html::TAttributeList());
        cell->Cell->Add(std::make_unique<doctest::FixedSection>(List(), height, text, url));
        return Row->Add(std::move(cell));
    }
    BoxSection* Box(html::TCellObj* cell) const { return static_cast<BoxSection*>(cell->Cell->Items(0)); }

    // Lays the holding cell out across width; returns its height.
    int Layout(int width)
    {
        int maxWidth = 0, curs = 0;
        return Outer->LayoutDocument(0, width, maxWidth, curs);
    }
    std::vector<int> Widths() const
    {
        return std::vector<int>(Table->ColumnWidths.begin(), Table->ColumnWidths.begin() + Table->ColumnCount);
    }
};

} // namespace tabletest
