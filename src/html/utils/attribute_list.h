#pragma once
// The attributes of one tag: code, numeric value and text value.

#include <string>

#include "html/utils/free_list.h"
#include "html/vocabulary/html_vocabulary.h"

namespace html {

struct TAttribute {
    AttrSymb Which = AttrSymb::Unknown;
    int Value = 0;    // the numeric value
    std::string Name; // the text value

    TAttribute() = default;
    TAttribute(AttrSymb which, int value, std::string name) : Which(which), Value(value), Name(std::move(name)) {}
};

class TAttributeList : public TFreeList<TAttribute> {
public:
    // The first attribute with that code, or nullptr.
    TAttribute* Find(AttrSymb code) const
    {
        for (const auto& a : *this)
            if (a->Which == code)
                return a.get();
        return nullptr;
    }
};

} // namespace html
