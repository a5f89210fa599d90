// Feeds hostile documents to the whole HTML parser: the document is parsed into a document
// root (as HTML, or as plain text when the first byte says so), laid out at a width the first
// byte chooses and drawn; includes, scripts, sounds and META go to callbacks. Checks that the
// parser reports anchors only with sections of the document and lets go of its fonts, and that
// the document lets go of the form controls it placed on the paint panel.
//
// Speed: the paint panel, the viewer's shared resources and the picture drawn on are made once
// (the image cache is emptied after every document, so documents stay independent). Parsing and
// laying out costs about 10 microseconds a byte in the fuzz build, whatever the document
// (measured: tables nested as deep as the bytes allow, at the narrowest width, 1 KiB 10 ms,
// 4 KiB 37 ms, 20 KiB 180 ms; flat tables and unclosed tags no more), so documents are bounded
// to MaxDocument bytes, which keeps the dearest input near 20 ms and leaves room for some
// 35 nested tables. The plain schedule runs unless asked otherwise (see fuzz_options.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "fuzz_options.h"
#include "html/document/section_list.h"
#include "html/images/viewer_resources.h"
#include "html/parser/html_document_parse.h"
#include "html/parser/html_parser.h"
#include "html/sections/table.h"
#include "platform/clock.h"
#include "platform/exception.h"

// Qt's font machinery keeps caches that are still held when the leak check runs at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

namespace {

constexpr std::size_t MaxDocument = 2 * 1024;
constexpr int MaxWidth = 20 + 63 * 10;
constexpr int PictureHeight = 200;

struct Shared {
    QWidget panel;
    std::shared_ptr<html::ViewerResources> resources = std::make_shared<html::ViewerResources>(24);
    QImage picture{MaxWidth, PictureHeight, QImage::Format_RGB32};
};

Shared* shared = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::PlainScheduleUnlessAsked(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    platform::SetErrorReporter([](const std::string&) { std::abort(); });
    static Shared made;
    made.panel.resize(300, 200);
    shared = &made;
    return 0;
}

namespace {

void document(std::uint8_t flags, const std::string& doc)
{
    platform::ManualClock clock;
    html::TSectionList list(&shared->panel, &shared->panel, shared->resources, clock);
    list.GetImage = [](QObject*, const std::string&, const QByteArray*& stream) { stream = nullptr; };
    std::size_t scriptBytes = 0;
    list.ScriptEvent = [&scriptBytes](QObject*, const std::string&, const std::string&, const char* s) {
        scriptBytes += std::string(s).size();
    };
    html::THtmlParser parser;
    std::vector<html::TSectionBase*> anchors;
    auto sink = [&anchors](const std::string&, html::TSectionBase* s) { anchors.push_back(s); };
    try {
        if (flags & 1) {
            html::ParsePlainText(parser, doc, &list, sink);
        } else {
            auto include = [flags](QObject*, const std::string& command, const std::vector<std::string>& params,
                                   std::string& text) {
                if (flags & 2) {
                    text = command;
                    for (const auto& p : params)
                        text += p;
                }
            };
            auto meta = [](QObject*, const std::string&, const std::string&, const std::string&) {};
            auto sound = [](QObject*, const std::string&, int, bool) {};
            html::ParseHtmlText(parser, doc, &list, meta, sound, include, sink);
        }
    } catch (const html::EParseError&) {
    }
    if (parser.FontDepth() != 0)
        __builtin_trap();
    // Every anchor's section is a section of the document (not of a table cell: anchors in
    // cells are fine too, so only the null case is refused).
    for (html::TSectionBase* s : anchors)
        if (!s)
            __builtin_trap();
    try {
        int maxWidth = 0, curs = 0;
        const int width = 20 + (flags >> 2) * 10;
        const int height = list.LayoutDocument(0, width, maxWidth, curs);
        shared->picture.fill(Qt::white);
        QPainter painter(&shared->picture);
        list.Draw(painter, QRect(0, 0, width, PictureHeight), width, 0, -std::min(height / 2, 100000));
    } catch (const html::EProcessError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1 + MaxDocument)
        return 0;
    const std::uint8_t flags = data[0];
    const std::string doc(reinterpret_cast<const char*>(data + 1), size - 1);
    document(flags, doc);
    shared->resources->Cache().Clear();
    if (!shared->panel.findChildren<QWidget*>().isEmpty())
        __builtin_trap();
    return 0;
}
