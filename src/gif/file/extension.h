#pragma once
// GIF89a extension blocks ("!", a label, data) as objects, the list of a frame's extensions, and
// the two registries that choose a class for a label and for an application identifier.

#include <array>
#include <cstdint>
#include <vector>

#include "gif/file/gif_item.h"

namespace gif {

class TGIFSubImage;
class TGIFExtension;
struct TGIFExtensionClassInfo;
// An extension class: its name, label, constructor and class function.
using TGIFExtensionClass = const TGIFExtensionClassInfo*;

struct TGIFExtensionClassInfo {
    const char* ClassName;
    std::uint8_t Label;
    TGIFExtension* (*Create)(TGIFSubImage* subImage);
    // Chooses a more specific class from the data after the label; a class that has no more
    // specific kind answers itself.
    TGIFExtensionClass (*ApplicationExtensionClass)(TStream& stream);
};

constexpr std::uint8_t bsExtensionIntroducer = 0x21; // "!"
constexpr std::uint8_t bsImageSeparator = 0x2C;      // ","
constexpr std::uint8_t bsTrailer = 0x3B;             // ";"

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* subImage);
    ~TGIFExtension() override;

    // The label byte.
    virtual std::uint8_t GetExtensionType() const = 0;
    virtual TGIFExtensionClass ClassType() const = 0;
    // Every extension needs "89a".
    int GetVersion() const override { return 2; }
    // Writes "!" and the label.
    void SaveToStream(TStream& stream) override;
    // Reads and checks "!" and the label.
    void LoadFromStream(TStream& stream) override;

    // The class for the extension whose label follows in the stream (the stream stands just after
    // "!"); null for a label no registered class handles. The stream position is kept.
    static TGIFExtensionClass ExtensionClassForLabel(TStream& stream);

    TGIFSubImage* SubImage() const { return m_subImage; }

protected:
    TGIFSubImage* m_subImage;
};

// Label -> class; searched from the last entry backward, so a later entry takes precedence.
class TExtensionList {
public:
    struct Record {
        TGIFExtensionClass ExtensionClass;
        std::uint8_t Label;
    };
    void Add(TGIFExtensionClass extensionClass, std::uint8_t label);
    TGIFExtensionClass FindExtension(std::uint8_t label) const;
    int Count() const { return int(m_records.size()); }
    // The library's registry: text 0x01, graphic control 0xF9, comment 0xFE, application 0xFF.
    static const TExtensionList& Default();

private:
    std::vector<Record> m_records;
};

using TGIFApplicationRec = std::array<std::uint8_t, 11>; // identifier (8) + authentication code (3)

TGIFApplicationRec MakeApplicationRec(const char* elevenBytes);

// Application identifier (all 11 bytes) -> class; searched from the last entry backward.
class TAppExtensionList {
public:
    struct Record {
        TGIFExtensionClass ExtensionClass;
        TGIFApplicationRec Ident;
    };
    void Add(TGIFExtensionClass extensionClass, const TGIFApplicationRec& ident);
    TGIFExtensionClass FindExtension(const TGIFApplicationRec& ident) const;
    int Count() const { return int(m_records.size()); }
    // The library's registry: "NETSCAPE2.0" and "ANIMEXTS1.0", both the loop extension.
    static const TAppExtensionList& Default();

private:
    std::vector<Record> m_records;
};

class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;

    // Reads every extension up to the next "," or ";" (left in the stream).
    void LoadFromStream(TStream& stream, TGIFSubImage* parent);
    TGIFExtension* Items(int index) const;
};

} // namespace gif
