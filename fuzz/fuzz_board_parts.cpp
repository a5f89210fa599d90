// Feeds hostile records to a conversation board: the input, cut into records at 0x01 bytes,
// is shown as parts of a board document (half of them loaded whole, the rest appended in place,
// the oldest then dropped), the board is scrolled to its top so that the parts below fold, and
// is then selected whole, which reads every folded part again. Checks that the board holds
// exactly the text and the height a fresh load of the whole document gives, and draws the same
// top rows.
//
// Speed: the two viewers are made once; records are bounded to MaxInput bytes in all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "fuzz_options.h"
#include "html/append_document/append_document.h"
#include "html/images/viewer_resources.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"
#include "platform/clock.h"
#include "platform/exception.h"

// Qt's font machinery keeps caches that are still held when the leak check runs at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

namespace {

constexpr std::size_t MaxInput = 600;
const std::string Head = "<html><body bgcolor=\"#F4F7FA\"><font face=\"Verdana\" size=\"2\">\r\n";
const std::string Tail = "<a name=\"last\"></a>\r\n</font></body></html>\r\n";

struct Shared {
    platform::ManualClock clock;
    std::shared_ptr<html::ViewerResources> resources = std::make_shared<html::ViewerResources>(24);
    html::THtmlView board{nullptr, resources, clock};
    html::AppendDocument document{board};
    html::THtmlView fresh{nullptr, resources, clock};
};

Shared* shared = nullptr;

void setUp(html::THtmlView& view)
{
    view.SetBorderStyle(html::htNone);
    view.SetBreakLongWords(true);
    view.resize(260, 90);
    view.show();
}

// A record as a conversation window makes one: a table around what was sent.
std::string record(const std::string& text)
{
    return "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr><td>" + text +
           "</td></tr>\r\n</table>\r\n";
}

QImage page(html::THtmlView& view) { return view.PaintPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The viewers are kept for the run and hold their caches from one input to the next.
    fuzzing::KeptStateFlagsUnlessAsked(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end too: shown viewers leave input devices that Qt's teardown at exit trips on.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    platform::SetErrorReporter([](const std::string&) { std::abort(); });
    // Made once and kept to the end: the viewers go with the process, after Qt's own teardown.
    shared = new Shared;
    setUp(shared->board);
    setUp(shared->fresh);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    std::vector<html::DocumentPart> parts;
    std::string text;
    std::uint64_t id = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0x01) {
            // Each record a few times over, so that the board is many screens high.
            for (int k = 0; k < 3; ++k)
                parts.push_back({++id, record(text)});
            text.clear();
        } else {
            text += char(data[i]);
        }
    }
    html::THtmlView& board = shared->board;
    html::AppendDocument& document = shared->document;
    html::THtmlView& fresh = shared->fresh;
    const std::size_t half = parts.size() / 2;
    document.Show(Head, std::vector<html::DocumentPart>(parts.begin(), parts.begin() + std::ptrdiff_t(half)), Tail,
                    "", true);
    document.Show(Head, parts, Tail, "", false);
    parts.erase(parts.begin());
    document.Show(Head, parts, Tail, "", false);
    board.ScrollTo(0);
    QCoreApplication::processEvents();

    std::string whole = Head;
    for (const html::DocumentPart& p : parts)
        whole += p.Html;
    whole += Tail;
    fresh.LoadFromString(whole, "");
    fresh.ScrollTo(0);
    if (board.DocumentHeight() != fresh.DocumentHeight() || page(board) != page(fresh))
        std::abort();
    board.SelectAll();
    fresh.SelectAll();
    if (board.GetSelText() != fresh.GetSelText() || board.DocumentHeight() != fresh.DocumentHeight())
        std::abort();
    return 0;
}
