#pragma once
// A strict reader of the tags in formatted message HTML, for checking that a message cannot
// bring markup of its own: every "<" must open a complete tag, every attribute value must be
// double-quoted.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace conversations::testing {

struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The tags of html in order; nullopt when some "<" does not start a well-formed tag.
inline std::optional<std::vector<Tag>> ReadTags(const std::string& html)
{
    std::vector<Tag> tags;
    std::size_t i = 0;
    auto isNameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/'; };
    while ((i = html.find('<', i)) != std::string::npos) {
        ++i;
        Tag tag;
        while (i < html.size() && isNameChar(html[i]))
            tag.name += html[i++];
        if (tag.name.empty())
            return std::nullopt;
        for (;;) {
            if (i >= html.size())
                return std::nullopt;
            if (html[i] == '>') {
                ++i;
                break;
            }
            if (html[i] != ' ')
                return std::nullopt;
            ++i;
            std::string name;
            while (i < html.size() && isNameChar(html[i]))
                name += html[i++];
            if (name.empty() || i + 1 >= html.size() || html[i] != '=' || html[i + 1] != '"')
                return std::nullopt;
            i += 2;
            const std::size_t close = html.find('"', i);
            if (close == std::string::npos)
                return std::nullopt;
            tag.attributes.emplace_back(name, html.substr(i, close - i));
            i = close + 1;
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

// True when every tag is one the formatter writes, with exactly its attributes.
inline bool OnlyFormatterTags(const std::vector<Tag>& tags)
{
    auto names = [](const Tag& tag) {
        std::vector<std::string> out;
        for (const auto& attribute : tag.attributes)
            out.push_back(attribute.first);
        return out;
    };
    for (const Tag& tag : tags) {
        const std::vector<std::string> attributes = names(tag);
        if (tag.name == "font" && attributes == std::vector<std::string>{"color", "face", "size"})
            continue;
        if (tag.name == "img" && attributes == std::vector<std::string>{"src", "border"})
            continue;
        if (tag.name == "a" && attributes == std::vector<std::string>{"href"})
            continue;
        if ((tag.name == "/font" || tag.name == "/a") && attributes.empty())
            continue;
        return false;
    }
    return true;
}

} // namespace conversations::testing
