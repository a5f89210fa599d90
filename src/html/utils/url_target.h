#pragma once
// A link: its URL and its target frame.

#include <string>

namespace html {

struct TUrlTarget {
    std::string Url;
    std::string Target;

    void Assign(const std::string& url, const std::string& target)
    {
        Url = url;
        Target = target;
    }
    bool operator==(const TUrlTarget&) const = default;
    void Clear()
    {
        Url.clear();
        Target.clear();
    }
};

} // namespace html
