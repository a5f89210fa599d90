#pragma once
// TMapItem: a client-side image map, its areas with their links and regions.

#include <string>
#include <vector>

#include <QRegion>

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

    // Coordinates are read into this range, so a hostile map cannot ask for a huge region.
    static constexpr int kMaxCoordinate = 32767;
    static constexpr int kMaxCoordinates = 301;

private:
    struct Area {
        std::string Href;
        QRegion Region;
        std::string Target;
    };
    std::vector<Area> m_areas;
};

} // namespace html
