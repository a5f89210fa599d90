/*
 * Holds the clickable areas of one image map and finds the link under a point. AddArea reads one
 * area tag's attributes, parses its coordinate list into bounded integers and stores a rectangle,
 * circle or polygon; a tag with too few coordinates adds nothing. UrlAtPoint tests the areas in
 * the order they were added, and the first one containing the point decides the answer.
 */
#include "html/utils/map_item.h"

#include <algorithm>

#include <cstdint>

#include <QPolygonF>

#include "html/utils/html_helpers.h"
#include "platform/text.h"

namespace html {

namespace {

std::vector<int> readCoordinates(const std::string& text)
{
    std::vector<int> out;
    const std::string s = platform::Trim(text);
    std::size_t i = 0;
    // At most kMaxCoordinates numbers are read; the rest of the list is ignored.
    while (i < s.size() && int(out.size()) < TMapItem::kMaxCoordinates) {
        while (i < s.size() && (s[i] == ',' || s[i] == ' '))
            ++i;
        if (i >= s.size())
            break;
        std::size_t end = i;
        while (end < s.size() && s[end] != ',' && s[end] != ' ')
            ++end;
        // Tokens longer than 20 characters are cut, and a non-numeric token becomes 0: "10,
        // 20,abc" gives 10, 20, 0.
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
        // 64-bit squares keep the sum from overflowing; points exactly on the circle count as
        // inside.
        const std::int64_t dx = p.x() - Center.x();
        const std::int64_t dy = p.y() - Center.y();
        return dx * dx + dy * dy <= std::int64_t(Radius) * Radius;
    }
    case Shape::Poly: {
        // A polygon region holds the pixels whose centres lie inside, so its right and bottom
        // edges are exclusive like those of every other area.
        QPolygonF outline;
        for (const QPoint& q : Points)
            outline << QPointF(q);
        return outline.containsPoint(QPointF(p.x() + 0.5, p.y() + 0.5), Qt::WindingFill);
    }
    }
    return false;
}

void TMapItem::AddArea(const TAttributeList& Attrib)
{
    using Shape = Area::Shape;
    std::string href, target, coords;
    Shape shape = Shape::Rect;
    // Attributes apply in order, so a later value wins and NoHref clears only an Href seen before
    // it.
    for (const auto& a : Attrib) {
        switch (a->Which) {
        case AttrSymb::Href: href = a->Name; break;
        case AttrSymb::Target: target = a->Name; break;
        case AttrSymb::NoHref: href.clear(); break;
        case AttrSymb::Coords: coords = a->Name; break;
        case AttrSymb::Shape: {
            // Only the first four letters count: "circle" and "polygon" match, and any other shape
            // is a rectangle.
            const std::string kind = platform::LowerCase(a->Name).substr(0, 4);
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
    case Shape::Rect: {
        if (c.size() < 4)
            return;
        // The region runs from x1, y1 to x2 + 1, y2 + 1, right and bottom edges excluded; a
        // rectangle given the wrong way round is turned round as a region is.
        const int left = std::min(c[0], c[2] + 1), right = std::max(c[0], c[2] + 1);
        const int top = std::min(c[1], c[3] + 1), bottom = std::max(c[1], c[3] + 1);
        // Example: coords 10,20,5,30 give left 6, right 10, top 20, bottom 31, so QRect(6, 20, 4,
        // 11).
        area.Rect = QRect(left, top, right - left, bottom - top);
        break;
    }
    case Shape::Circle:
        if (c.size() < 3)
            return;
        area.Center = QPoint(c[0], c[1]);
        // A negative radius is taken by its size.
        area.Radius = std::abs(c[2]);
        break;
    case Shape::Poly:
        if (c.size() < 6)
            return;
        // An odd last coordinate is ignored; six or more values give at least three points.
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
        // An area without an href ends the search, so it hides any later area beneath it.
        if (area.Href.empty())
            return false;
        UrlTarg.Assign(area.Href, area.Target);
        return true;
    }
    return false;
}

} // namespace html
