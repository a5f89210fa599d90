#pragma once
// TMapItem: a client-side image map, its areas with their links and regions.

#include <string>
#include <vector>

#include <QPolygon>
#include <QRect>

#include "html/utils/attribute_list.h"
#include "html/utils/url_target.h"

namespace html {

class TMapItem {
public:
    std::string MapName; // upper case

    // Adds an AREA from its attributes (HREF, TARGET, NOHREF, SHAPE, COORDS). An area with
    // too few coordinates for its shape is not added.
    void AddArea(const TAttributeList& Attrib);
    // The first area containing the point decides: true with its link when it has one.
    bool UrlAtPoint(int X, int Y, TUrlTarget& UrlTarg) const;
    int AreaCount() const { return int(m_areas.size()); }

    // Coordinates are read into this range, which keeps every computation well inside 32 bits.
    static constexpr int kMaxCoordinate = 1000000;
    static constexpr int kMaxCoordinates = 301;

private:
    // An area's region, kept as its shape so that testing a point costs no region building.
    struct Area {
        enum class Shape { Rect, Circle, Poly } Kind = Shape::Rect;
        std::string Href;
        QRect Rect;      // rectangle
        QPoint Center;   // circle
        int Radius = 0;  // circle
        QPolygon Points; // polygon (winding fill)
        std::string Target;
        bool Contains(const QPoint& p) const;
    };
    std::vector<Area> m_areas;
};

} // namespace html
