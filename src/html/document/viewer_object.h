#pragma once
// The common base of the objects a document hands out from hit tests and events (images and
// form controls), so callers can tell them apart with dynamic_cast.

namespace html {

class ViewerObject {
public:
    ViewerObject() = default;
    ViewerObject(const ViewerObject&) = delete;
    ViewerObject& operator=(const ViewerObject&) = delete;
    virtual ~ViewerObject() = default;
};

} // namespace html
