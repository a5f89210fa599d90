#pragma once
// Marked-up message text (font segments) to the HTML a conversation shows: font tags, the
// emoticon pack's pictures and links. Message text comes from peers, so everything taken from
// it is escaped: the only markup in the result is what the formatter writes itself.

#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "core/config/settings.h"
#include "platform/string_list.h"

namespace conversations {

class EmoticonPictures;

// What the formatter reads of the settings.
struct MessageFormatOptions {
    QString programFolder;                         // emoticon files are looked up below it
    std::string emoticonPack;                      // [Chatting] EmScheme
    bool allowEmoticons = true;                    // [Chatting] AllowEmoticons
    bool highlightUrl = true;                      // [Chatting] HighlightURL
    const platform::StringList* emoticons = nullptr; // "code file hint" lines, longer codes first
    core::FontChoice startFont;                    // size and colour used for a head whose size
                                                   // or colour cannot be read
    EmoticonPictures* pictures = nullptr;          // when set: the pictures of the list, kept
                                                   // across messages
};

// The emoticons of a list whose picture exists in the pack folder, each as the escaped code to
// look for and the image tag that replaces it. Kept across messages while the list, the pack
// and the folder stay the same; the files are looked at again after PictureCheckMs, as they
// may come and go.
class EmoticonPictures {
public:
    static constexpr qint64 PictureCheckMs = 2000;
    struct Picture {
        std::string code;
        std::string image;
    };
    // The pictures for options' list, pack and folder (nowMs: the time in ms).
    const std::vector<Picture>& of(const MessageFormatOptions& options, qint64 nowMs);
    // The pictures, looked up afresh.
    static std::vector<Picture> resolve(const MessageFormatOptions& options);

private:
    QString m_folder;
    std::string m_pack;
    platform::StringList m_list;
    qint64 m_resolvedMs = 0;
    bool m_valid = false;
    std::vector<Picture> m_pictures;
};

// The options of a client's settings.
MessageFormatOptions MessageFormatOptionsOf(const core::Settings& settings, const QString& programFolder);

// The HTML of marked-up text:
// - each segment's text follows a font tag <font color="#RRGGBB" face="..." size="n"> when its
//   font differs from the segment before (the first segment always opens one); the last
//   segment is followed by "</font>". Raw "<" and ">" in the text are escaped.
// - emoticon codes of the list whose picture exists in the pack folder become
//   <img src="path" border="0"> (longer codes first, case ignored; never inside an escaped
//   character such as "&lt;"; at most 200 pictures per message);
// - each word starting with "http://" becomes <a href="word">word</a>; the word ends at a
//   blank or line break, a double quote, "&lt;" or "&gt;".
// Text before the first head is not shown; text without any head gives an empty result.
std::string FormatMessageHtml(const MessageFormatOptions& options, std::string_view markup);

// The HTML font size of a point size: odd sizes drop to the even size below, below 8 counts as
// 8, then 8..20 become 1..7; even sizes above 20 stay as they are.
int HtmlFontSize(int pointSize);

} // namespace conversations
