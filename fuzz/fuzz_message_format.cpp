// Received message markup to HTML: any bytes must format without a crash, and the result may
// hold only the tags the formatter writes (font, img, a), each well formed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/conversations/html_tags.h"
#include "conversations/format/message_formatter.h"
#include "core/config/data_folders.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace {

const conversations::MessageFormatOptions& options()
{
    static const platform::StringList list = [] {
        try {
            return core::LoadEmoticonList(platform::DefaultProgramFolder(), "default");
        } catch (const platform::Exception&) {
            return platform::StringList({":) smile.gif Smile", ":( sad.gif Sad", "&gt;:( angry.gif Angry"});
        }
    }();
    static const conversations::MessageFormatOptions opts = [] {
        conversations::MessageFormatOptions o;
        o.programFolder = platform::DefaultProgramFolder();
        o.emoticonPack = "default";
        o.emoticons = &list;
        o.startFont = {"Verdana", 12, 8404992};
        return o;
    }();
    return opts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string markup(reinterpret_cast<const char*>(data), size);
    const std::string html = conversations::FormatMessageHtml(options(), markup);
    const auto tags = conversations::testing::ReadTags(html);
    if (!tags || !conversations::testing::OnlyFormatterTags(*tags))
        std::abort();
    return 0;
}
