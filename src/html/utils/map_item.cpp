#include "html/utils/map_item.h"

#include <algorithm>

#include <cstdint>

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

bool TMapItem::Area::Contains(const QPoint& p) const
{
    switch (Kind) {
    case Shape::Rect:
        return Rect.contains(p);
    case Shape::Circle: {
        const std::int64_t dx = p.x() - Center.x();
        const std::int64_t dy = p.y() - Center.y();
        return dx * dx + dy * dy <= std::int64_t(Radius) * Radius;
    }
    case Shape::Poly:
        return Points.containsPoint(p, Qt::WindingFill);
    }
    return false;
}

void TMapItem::AddArea(const TAttributeList& Attrib)
{
    using Shape = Area::Shape;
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
    Area area;
    area.Kind = shape;
    area.Href = href;
    area.Target = target;
    switch (shape) {
    case Shape::Rect:
        if (c.size() < 4)
            return;
        area.Rect = QRect(QPoint(c[0], c[1]), QPoint(c[2], c[3])).normalized();
        break;
    case Shape::Circle:
        if (c.size() < 3)
            return;
        area.Center = QPoint(c[0], c[1]);
        area.Radius = std::abs(c[2]);
        break;
    case Shape::Poly:
        if (c.size() < 6)
            return;
        for (std::size_t i = 0; i + 1 < c.size(); i += 2)
            area.Points << QPoint(c[i], c[i + 1]);
        break;
    }
    m_areas.push_back(std::move(area));
}

bool TMapItem::UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg) const
{
    for (const auto& area : m_areas) {
        if (!area.Contains(QPoint(X, Y)))
            continue;
        if (area.Href.empty())
            return false;
        UrlTarg.Assign(area.Href, area.Target);
        return true;
    }
    return false;
}

} // namespace html
