#include "html/utils/map_item.h"

#include <algorithm>

#include <QPolygon>

#include "html/parser/html_parser.h"
#include "platform/ansi.h"

namespace html {

namespace {

std::vector<int> readCoordinates(const std::string& text)
{
    std::vector<int> out;
    const std::string s = platform::Trim(text);
    std::size_t i = 0;
    while (i < s.size() && int(out.size()) < TMapItem::kMaxCoordinates) {
        while (i < s.size() && (s[i] == ',' || s[i] == ' '))
            ++i;
        if (i >= s.size())
            break;
        std::size_t end = i;
        while (end < s.size() && s[end] != ',' && s[end] != ' ')
            ++end;
        const std::string number = s.substr(i, std::min<std::size_t>(end - i, 20));
        out.push_back(std::clamp(StrToIntDef(number, 0), -TMapItem::kMaxCoordinate, TMapItem::kMaxCoordinate));
        i = end;
    }
    return out;
}

} // namespace

void TMapItem::AddArea(const TAttributeList& Attrib)
{
    enum class Shape { Rect, Circle, Poly };
    std::string href, target, coords;
    Shape shape = Shape::Rect;
    for (const auto& a : Attrib) {
        switch (a->Which) {
        case AttrSymb::Href: href = a->Name; break;
        case AttrSymb::Target: target = a->Name; break;
        case AttrSymb::NoHref: href.clear(); break;
        case AttrSymb::Coords: coords = a->Name; break;
        case AttrSymb::Shape: {
            const std::string kind = platform::AnsiLowerCase(a->Name).substr(0, 4);
            shape = kind == "circ" ? Shape::Circle : kind == "poly" ? Shape::Poly : Shape::Rect;
            break;
        }
        default: break;
        }
    }
    const std::vector<int> c = readCoordinates(coords);
    QRegion region;
    switch (shape) {
    case Shape::Rect:
        if (c.size() < 4)
            return;
        region = QRegion(QRect(QPoint(c[0], c[1]), QPoint(c[2], c[3])).normalized());
        break;
    case Shape::Circle: {
        if (c.size() < 3)
            return;
        const int r = std::abs(c[2]);
        region = QRegion(QRect(c[0] - r, c[1] - r, 2 * r + 1, 2 * r + 1), QRegion::Ellipse);
        break;
    }
    case Shape::Poly: {
        if (c.size() < 6)
            return;
        QPolygon polygon;
        for (std::size_t i = 0; i + 1 < c.size(); i += 2)
            polygon << QPoint(c[i], c[i + 1]);
        region = QRegion(polygon, Qt::WindingFill);
        break;
    }
    }
    m_areas.push_back({href, region, target});
}

bool TMapItem::UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg) const
{
    for (const auto& area : m_areas) {
        if (!area.Region.contains(QPoint(X, Y)))
            continue;
        if (area.Href.empty())
            return false;
        UrlTarg.Assign(area.Href, area.Target);
        return true;
    }
    return false;
}

} // namespace html
