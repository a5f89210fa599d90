// Feeds hostile documents to the viewer's inline objects: every IMG becomes an image that is
// fetched, sized and drawn (its picture is the bytes after the first NUL), every INPUT a form
// control that is sized and submitted, every FORM a form and every TD or TH a table cell.
// The first byte chooses the available width and whether images sit in a link.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "html/document/font_obj.h"
#include "html/document/html_form.h"
#include "html/document/image_obj.h"
#include "html/document/input_controls.h"
#include "html/document/section_base.h"
#include "html/document/section_list.h"
#include "html/images/viewer_resources.h"
#include "html/parser/html_parser.h"
#include "html/sections/cell_obj.h"
#include "platform/clock.h"
#include "platform/exception.h"

// Qt's font machinery keeps caches that are still held when the leak check runs at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

// The offscreen platform lets widgets and fonts work without a display; the application is made
// once for the whole run, and any reported error aborts so the fuzzer records it as a crash.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    platform::SetErrorReporter([](const std::string&) { std::abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Bit 7 makes every image wait on the viewer's wait stream instead of getting the picture, bit
    // 6 puts the images in a link, and the low six bits give the width in steps of 16 (0 to 1008).
    const std::uint8_t flags = data[0];
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = all.find('\0');
    const std::string doc = all.substr(0, nul);
    // Without a NUL the picture is empty; for "<img>", NUL, then "xyz", the document is "<img>"
    // and the picture "xyz".
    const QByteArray picture = nul == std::string::npos ? QByteArray() : QByteArray(all.data() + nul + 1, qsizetype(all.size() - nul - 1));

    platform::ManualClock clock;
    QWidget panel;
    panel.resize(300, 200);
    auto resources = std::make_shared<html::ViewerResources>(24);
    html::TSectionList list(&panel, &panel, resources, clock);
    list.GetImage = [&picture, flags](QObject*, const std::string&, const QByteArray*& stream) {
        stream = (flags & 0x80) ? html::ViewerWaitStream() : &picture;
    };
    list.OnSubmitForm = [](const std::string&, const std::string&, const std::string&, const std::string&,
                           platform::StringList results) {
        if (results.count() > 100000)
            __builtin_trap();
    };
    html::TSectionBase section(&list);
    html::TUrlTarget link;
    if (flags & 0x40)
        link.Assign("x.htm", "");
    // The font run that images are laid out and drawn against; it carries the link chosen by bit
    // 6.
    html::TFontObj run(&section, 0, std::make_unique<html::TMyFont>(), link);
    const int width = (flags & 0x3F) * 16;

    std::vector<std::unique_ptr<html::TImageObj>> images;
    std::vector<std::unique_ptr<html::TCellObj>> cells;
    // Each FORM tag replaces it, so an INPUT goes to the latest form seen.
    html::ThtmlForm* form = nullptr;
    QImage canvas(64, 64, QImage::Format_RGB32);
    QPainter painter(&canvas);
    html::THtmlParser parser;
    try {
        parser.BeginRead(doc);
        // Bounded to four tokens per byte plus 100 and to 50 images, so the loop ends even if the
        // parser never reports the end.
        for (std::size_t n = 0; n < 4 * doc.size() + 100 && images.size() < 50; ++n) {
            const html::HtmlToken t = parser.ReadToken();
            if (t.Sy == html::EofSy)
                break;
            // The token's attributes copied into the list type the objects take.
            html::TAttributeList attrs;
            for (const auto& a : t.Attributes)
                attrs.Emplace(a.Which, a.Value, a.Name);
            switch (t.Sy) {
            case html::ImageSy: {
                auto img = std::make_unique<html::TImageObj>(&list, int(n), attrs);
                // Laid out at two widths so an image is sized again after its first layout, then
                // hovered on and off.
                img->LayoutContent(width, &run);
                img->LayoutContent(width / 2, &run);
                img->Draw(painter, 0, 0, 32, &run);
                img->SetHover(true);
                img->SetHover(false);
                images.push_back(std::move(img));
                break;
            }
            case html::InputSy: {
                html::TFormControlObj* c = html::CreateInputControl(&list, form, int(n), attrs);
                c->SetHeightWidth();
                // Image controls are clicked at (1, 2); any other control submits its form, whose
                // results reach the trap above.
                if (auto* image = dynamic_cast<html::TImageFormControlObj*>(c))
                    image->ImageClick(1, 2);
                else
                    form->SubmitForm(c);
                break;
            }
            case html::FormSy:
                form = list.AddForm(attrs);
                break;
            case html::TDSy:
            case html::THSy:
                cells.push_back(std::make_unique<html::TCellObj>(&list, 1, attrs));
                break;
            default:
                break;
            }
        }
    } catch (const html::EParseError&) {
    }
    // The whole list is laid out, drawn and animated even when parsing stopped with an error.
    int maxWidth = 0, curs = 0;
    list.LayoutDocument(0, width, maxWidth, curs);
    list.Draw(painter, QRect(0, 0, 64, 64), 6000, 0, 0);
    list.AnimationTimer();
    images.clear();
    return 0;
}
