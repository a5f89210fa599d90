// html_bench: times the HTML viewer on conversation documents side by side with Qt's own
// rich-text browser (QTextBrowser) on the same documents, and prints each ratio.
//
//   html_bench [repeats [filter]]   (default 5; each figure is the fastest of the repeats; only
//                                    the rows whose name holds filter run)
//
// Documents, built from the Default environment's templates (see board_documents.h): a
// 2,000-record transcript with links and emoticons; the same with one record added; single
// messages of 256 KiB and 1 MiB without a line break; a message of 5,000 font runs; a message
// of 200 animated emoticons; a 2,000-message transcript in mixed scripts (Cyrillic, Greek,
// Chinese, Arabic, emoji); messages of 1 and 2 MiB of Chinese without a blank, and hostile ones
// (1 and 2 MiB with no break opportunity, of lone combining marks, of bytes that are not
// UTF-8). Work timed: load + layout + paint into a 500x600 image. Also timed for the viewer
// alone: adding one record to the shown transcript through the board document until it is painted, and
// a one-notch wheel scroll until repainted; and the ratio of the 2 MiB to the 1 MiB figures.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QWheelEvent>

#include "html/append_document/append_document.h"
#include "html/images/viewer_resources.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/board_documents.h"

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 600;
const std::string kSource = QUORVALE_SOURCE_DIR;
const std::string kReference = kSource + "/share/quorvale/";

double bestOf(int repeats, const std::function<void()>& setup, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        if (setup)
            setup();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void flushPaints() { QApplication::processEvents(); }

struct Ours {
    std::shared_ptr<html::ViewerResources> res = std::make_shared<html::ViewerResources>(24);
    std::unique_ptr<html::THtmlView> view;
    std::unique_ptr<html::AppendDocument> board;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    Ours()
    {
        view = std::make_unique<html::THtmlView>(nullptr, res);
        board = std::make_unique<html::AppendDocument>(*view);
        view->SetDefBackground(platform::clWindow);
        view->SetScrollBars(html::ssVertical);
        view->resize(kWidth, kHeight);
        view->show();
        flushPaints();
    }
    ~Ours() { board.reset(); }
    void load(const std::string& doc)
    {
        view->LoadFromString(doc, kReference);
        view->ScrollToAnchor("last");
        view->render(&image);
    }
};

struct Theirs {
    QTextBrowser browser;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    Theirs()
    {
        browser.resize(kWidth, kHeight);
        browser.setSearchPaths({QString::fromStdString(kReference)});
    }
    void load(const std::string& doc)
    {
        browser.setHtml(QString::fromUtf8(doc.data(), int(doc.size())));
        browser.render(&image);
    }
};

void row(const char* what, double ours, double theirs)
{
    std::printf("%-52s %10.2f ms %10.2f ms %8.2f\n", what, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

std::vector<html::DocumentPart> conversationParts(const boarddocs::Templates& t, int first, int count)
{
    std::vector<html::DocumentPart> parts;
    parts.reserve(std::size_t(count));
    for (int i = first; i < first + count; ++i)
        parts.push_back({std::uint64_t(i + 1), boarddocs::ConversationRecord(t, kSource, i, true)});
    return parts;
}

// Message i of a conversation in mixed scripts: Cyrillic, Greek, Chinese, Arabic and emoji,
// a line or two each.
std::string mixedMessage(int i)
{
    static const char* const texts[] = {
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBA\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0? "
        "\xD0\x92\xD1\x81\xD1\x82\xD1\x80\xD0\xB5\xD1\x82\xD0\xB8\xD0\xBC\xD1\x81\xD1\x8F \xD0\xB7\xD0\xB0\xD0\xB2\xD1\x82\xD1\x80\xD0\xB0.",
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1, \xCF\x84\xCE\xB9 \xCE\xBA\xCE\xAC\xCE\xBD\xCE\xB5\xCE\xB9\xCF\x82; "
        "\xCE\xA4\xCE\xB1 \xCE\xBB\xCE\xAD\xCE\xBC\xCE\xB5 \xCE\xB1\xCF\x8D\xCF\x81\xCE\xB9\xCE\xBF.",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE6\x98\x8E\xE5\xA4\xA9\xE4\xB8\x8B\xE5\x8D\x88\xE4\xB8\x89\xE7\x82\xB9"
        "\xE5\x9C\xA8\xE5\x92\x96\xE5\x95\xA1\xE9\xA6\x86\xE8\xA7\x81\xE9\x9D\xA2\xE5\x90\xA7\xE3\x80\x82",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C \xD9\x83\xD9\x8A\xD9\x81 \xD8\xAD\xD8\xA7\xD9\x84\xD9\x83\xD8\x9F "
        "\xD8\xB3\xD9\x86\xD9\x84\xD8\xAA\xD9\x82\xD9\x8A \xD8\xBA\xD8\xAF\xD8\xA7.",
        "Great news \xF0\x9F\x98\x80\xF0\x9F\x8E\x89 see you there \xF0\x9F\x91\x8D \xE2\x9D\xA4\xEF\xB8\x8F",
    };
    return "<font color=\"#000080\" face=\"Verdana\" size=\"2\">" + std::string(texts[i % 5]) + " #" +
           std::to_string(i) + "</font>";
}

std::vector<html::DocumentPart> mixedParts(const boarddocs::Templates& t, int first, int count)
{
    std::vector<html::DocumentPart> parts;
    parts.reserve(std::size_t(count));
    for (int i = first; i < first + count; ++i)
        parts.push_back({std::uint64_t(i + 1),
                         boarddocs::Record(t, i % 2, i % 2 ? "peer" : "me", mixedMessage(i), boarddocs::TimeStamp(i))});
    return parts;
}

// A message of `bytes` bytes of Chinese without a blank.
std::string chineseParagraph(std::size_t bytes)
{
    static const char* const chars[] = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C",
                                        "\xE4\xB8\xAD", "\xE6\x96\x87", "\xEF\xBC\x8C", "\xE3\x80\x82"};
    std::string out = "<font color=\"#000080\" face=\"Verdana\" size=\"2\">";
    std::uint32_t n = 0;
    while (out.size() < bytes)
        out += chars[(n++ * 7) % 8];
    return out + "</font>";
}

// `bytes` bytes of one unit repeated.
std::string repeated(const std::string& unit, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}

std::string concat(const boarddocs::Templates& t, const std::vector<html::DocumentPart>& parts)
{
    std::string doc = t.header;
    for (const auto& p : parts)
        doc += p.Html;
    return doc + boarddocs::Tail(t);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string filter = argc > 2 ? argv[2] : "";
    // HTML_BENCH_OURS_ONLY=1 leaves the peer out (for profiling the viewer alone).
    const bool oursOnly = qEnvironmentVariableIsSet("HTML_BENCH_OURS_ONLY");
    auto wanted = [&](const char* what) { return std::string(what).find(filter) != std::string::npos; };
    const boarddocs::Templates t = boarddocs::LoadDefault(kSource);
    const std::string tail = boarddocs::Tail(t);

    std::vector<html::DocumentPart> parts = conversationParts(t, 0, 2000);
    const std::string transcript = concat(t, parts);
    std::vector<html::DocumentPart> plusOne = parts;
    plusOne.push_back({2001, boarddocs::ConversationRecord(t, kSource, 2000, true)});
    const std::string transcriptPlusOne = concat(t, plusOne);

    auto single = [&](const std::string& data) {
        return t.header + boarddocs::Record(t, 1, "peer", data, "09:00:00") + tail;
    };
    const std::string para256 = single(boarddocs::LongParagraph(256 * 1024));
    const std::string para1m = single(boarddocs::LongParagraph(1024 * 1024));
    const std::string runs = single(boarddocs::ManyRuns(5000));
    const std::string animated = single(boarddocs::AnimatedEmoticons(kSource, 200));

    std::printf("html_bench: best of %d; viewer %dx%d; transcript %zu bytes\n", repeats, kWidth, kHeight,
                transcript.size());
    std::printf("%-52s %13s %13s %8s\n", "work", "THtmlView", "QTextBrowser", "ratio");

    Ours ours;
    Theirs theirs;
    auto compare = [&](const char* what, const std::string& doc) {
        if (!wanted(what))
            return;
        const double a = bestOf(repeats, [&] { ours.view->Clear(); }, [&] { ours.load(doc); });
        const double b = oursOnly ? 0 : bestOf(repeats, [&] { theirs.browser.clear(); }, [&] { theirs.load(doc); });
        row(what, a, b);
        // HTML_BENCH_PNG=folder keeps the last picture of each side, to look at.
        if (const QString folder = qEnvironmentVariable("HTML_BENCH_PNG"); !folder.isEmpty()) {
            const QString name = QString::fromLatin1(what).section(' ', 0, 3).replace(',', "").replace(' ', '_');
            ours.image.save(folder + "/" + name + "_ours.png");
            theirs.image.save(folder + "/" + name + "_qt.png");
        }
    };
    compare("2,000-record transcript: load + layout + paint", transcript);
    if (wanted("transcript + one record, full reload")) {
        const double a = bestOf(repeats, [&] { ours.load(transcript); }, [&] { ours.load(transcriptPlusOne); });
        const double b = bestOf(repeats, [&] { theirs.load(transcript); }, [&] { theirs.load(transcriptPlusOne); });
        row("transcript + one record, full reload", a, b);
    }
    compare("one message of 256 KiB without a line break", para256);
    compare("one message of 1 MiB without a line break", para1m);
    compare("one message of 5,000 font runs", runs);
    compare("one message of 200 animated emoticons", animated);

    // Text in every script.
    const std::vector<html::DocumentPart> mixed = mixedParts(t, 0, 2000);
    compare("2,000-message mixed-script transcript", concat(t, mixed));
    compare("one message of 1 MiB of Chinese without a blank", single(chineseParagraph(1024 * 1024)));
    if (wanted("add one mixed-script message (AppendDocument::Show), painted")) {
        std::vector<html::DocumentPart> shown, next;
        int nextRecord = 2000;
        const double add = bestOf(
            repeats * 4,
            [&] {
                if (shown.empty()) {
                    shown = mixed;
                    ours.board->Show(t.header, shown, tail, kReference, true);
                    ours.view->ScrollToAnchor("last");
                    flushPaints();
                }
                next = shown;
                next.erase(next.begin());
                next.push_back(mixedParts(t, nextRecord++, 1).front());
            },
            [&] {
                ours.board->Show(t.header, next, tail, kReference, false);
                ours.view->ScrollToAnchor("last");
                ours.view->PaintPanel()->repaint();
                shown.swap(next);
            });
        row("add one mixed-script message (AppendDocument::Show), painted", add, 0);
    }
    // Twice the text costs twice the time: the viewer alone, 1 MiB against 2 MiB.
    auto scaling = [&](const char* what, const std::function<std::string(std::size_t)>& make) {
        if (!wanted(what))
            return;
        const std::string one = single(make(1024 * 1024)), two = single(make(2 * 1024 * 1024));
        const double a = bestOf(repeats, [&] { ours.view->Clear(); }, [&] { ours.load(one); });
        const double b = bestOf(repeats, [&] { ours.view->Clear(); }, [&] { ours.load(two); });
        std::printf("%-52s %10.2f ms %10.2f ms %8.2f\n", what, a, b, b / a);
    };
    if (wanted("Chinese without a blank") || wanted("hostile"))
        std::printf("%-52s %13s %13s %8s\n", "viewer alone, 1 MiB against 2 MiB", "1 MiB", "2 MiB", "ratio");
    scaling("Chinese without a blank", chineseParagraph);
    scaling("hostile: no break opportunity", [](std::size_t n) { return repeated("x\xC2\xA0\xE4\xB8\xAD\xE2\x81\xA0", n); });
    scaling("hostile: lone combining marks", [](std::size_t n) { return repeated("\xCC\x81", n); });
    scaling("hostile: bytes that are not UTF-8", [](std::size_t n) { return repeated("\xE4\xBD", n); });

    // The board's own paths: one record added to the shown conversation, and a wheel notch.
    if (wanted("add one record at the bound (AppendDocument::Show), painted")) {
        std::vector<html::DocumentPart> shown;
        std::vector<html::DocumentPart> next;
        int nextRecord = 0;
        const double reloadTheirs =
            bestOf(repeats, [&] { theirs.load(transcript); }, [&] { theirs.load(transcriptPlusOne); });
        const double add = bestOf(
            repeats * 4,
            [&] {
                if (shown.empty()) {
                    shown = conversationParts(t, 0, 2000);
                    nextRecord = 2000;
                    ours.board->Show(t.header, shown, tail, kReference, true);
                    ours.view->ScrollToAnchor("last");
                    flushPaints();
                }
                next = shown;
                next.erase(next.begin()); // at the bound: the oldest goes as one arrives
                next.push_back({std::uint64_t(nextRecord + 1),
                                boarddocs::ConversationRecord(t, kSource, nextRecord, true)});
                ++nextRecord;
            },
            [&] {
                ours.board->Show(t.header, next, tail, kReference, false);
                ours.view->ScrollToAnchor("last");
                ours.view->PaintPanel()->repaint();
                shown.swap(next);
            });
        row("add one record at the bound (AppendDocument::Show), painted", add, reloadTheirs);
    }
    if (wanted("one wheel notch on the transcript, repainted")) {
        ours.view->LoadFromString(transcript, kReference);
        ours.view->ScrollToAnchor("last");
        ours.view->ScrollTo(ours.view->DocumentHeight() / 2);
        flushPaints();
        int direction = 1;
        const double wheel = bestOf(
            repeats * 4, nullptr, [&] {
                QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120 * direction),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(ours.view.get(), &e);
                flushPaints();
                direction = -direction;
            });
        row("one wheel notch on the transcript, repainted", wheel, 0);
    }
    return 0;
}
