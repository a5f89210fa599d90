// The animation painter: frame delays and speed, loops, disposal, stopping, the canvas check,
// errors, and the synchronous painter's waits and event handling.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEvent>

#include "animation_support.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/image/gif_painter.h"
#include "gif/image/painter_clock.h"
#include "gif/image/sync_queue.h"
#include "gif_test_support.h"
#include "gif/file/header.h"
#include "platform/exception.h"
#include "support/wait.h"

using namespace gif;
using namespace giftest;

namespace {

// kSync lacks gdAsync. Paint with it plays the whole animation before returning and hands back no
// painter, as SynchronousPainterCapsTheDelay shows. kAsync returns a painter that plays on only
// after Start.
constexpr std::uint16_t kAsync = gdAsync | gdAnimate | gdDirect;
constexpr std::uint16_t kSync = gdAnimate | gdDirect;

// The clock starts at 1000 ms. With jump set, every wait moves straight to its deadline, so
// animations finish without Advance calls. The destructor stops painters while image and clock
// still exist; image, declared after clock, is destroyed first.
struct Fixture {
    explicit Fixture(bool jump = false) : clock(std::make_shared<ManualPainterClock>(1000, jump))
    {
        image.SetClock(clock);
        log.attach(image, clock.get());
    }
    ~Fixture() { image.StopDraw(); }

    // Paint also records the painter in `ref`, which the tests expect to be reset to null when the
    // painter ends. Start is skipped when Paint returns no painter.
    TGIFPainter* start(std::uint16_t flags)
    {
        TGIFPainter* painter = image.Paint(ref, canvas, flags, TRect{0, 0, 4, 4});
        if (painter)
            painter->Start();
        return painter;
    }
    // Polls until the log holds at least n painted frames; false means it gave up waiting.
    bool waitForPaints(int n)
    {
        return testsupport::waitUntil([&] { return int(log.painted.size()) >= n; });
    }
    bool waitForWaiting()
    {
        // One waiter on the clock means the painter thread is blocked in its wait, so a following
        // Advance is seen by that wait.
        return testsupport::waitUntil([&] { return clock->Waiting() == 1; });
    }
    bool waitForEnd()
    {
        return testsupport::waitUntil([&] { return image.Painters().Count() == 0; });
    }

    std::shared_ptr<ManualPainterClock> clock;
    TGIFImage image;
    TCanvas canvas{4, 4};
    TGIFPainter* ref = nullptr;
    EventLog log;
};

} // namespace

// A delay unit plays as 12 ms: 25 units give 300. Delays 1 and 2 are raised to 3 units (36 ms),
// and 0 or no extension gives 10 units (120 ms). The wait is scaled by 100 / speed, so 300 becomes
// 150 at speed 200 and 600 at speed 50. Asynchronously 2000 units stay uncapped at 24000.
TEST(GIFPainter, WaitAfterFrameFollowsDelayAndSpeed)
{
    struct Case {
        const char* name;
        std::optional<int> delay;
        int speed;
        std::uint64_t wait;
    } cases[] = {
        {"delay 1 plays as 3 units", 1, 100, 36},
        {"delay 2 plays as 3 units", 2, 100, 36},
        {"delay 0 plays as 10 units", 0, 100, 120},
        {"no control extension plays as 10 units", std::nullopt, 100, 120},
        {"delay 25", 25, 100, 300},
        {"double speed halves the wait", 25, 200, 150},
        {"half speed doubles the wait", 25, 50, 600},
        {"long delay unlimited when asynchronous", 2000, 100, 24000},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.image.SpeedPercent = c.speed;
        FramePlan first;
        first.delay = c.delay;
        buildAnimation(f.image, 4, 4, {first, FramePlan{}});
        f.start(kAsync);
        ASSERT_TRUE(f.waitForPaints(1)) << c.name;
        ASSERT_TRUE(f.waitForWaiting()) << c.name;
        ASSERT_TRUE(f.clock->NextDeadline()) << c.name;
        // The deadline is set after frame 0 is painted; subtracting now gives the wait the painter
        // chose.
        EXPECT_EQ(*f.clock->NextDeadline() - f.clock->nowMs(), c.wait) << c.name;
        // One millisecond short the painter still waits; at the deadline it paints frame 1.
        f.clock->Advance(c.wait - 1);
        EXPECT_EQ(f.clock->Waiting(), 1) << c.name;
        EXPECT_EQ(f.log.painted.size(), 1u) << c.name;
        f.clock->Advance(1);
        ASSERT_TRUE(f.waitForPaints(2)) << c.name;
        // Two frames and no loop: after frame 1 the painter ends, fires "end" and clears `ref`.
        EXPECT_TRUE(f.waitForEnd()) << c.name;
        EXPECT_EQ(f.log.events.back(), "end") << c.name;
        EXPECT_EQ(f.ref, nullptr) << c.name;
    }
}

// Delay 10 plays as 120 ms. Waking 40 ms late, the painter takes half of that, 20 ms, off the next
// wait: 120 - 20 = 100.
TEST(GIFPainter, HalfOfAnOverrunIsTakenOffTheNextWait)
{
    Fixture f;
    FramePlan frame;
    frame.delay = 10;
    buildAnimation(f.image, 4, 4, {frame, frame, frame});
    f.start(kAsync);
    ASSERT_TRUE(f.waitForPaints(1));
    ASSERT_TRUE(f.waitForWaiting());
    f.clock->Advance(120 + 40); // the painter wakes 40 ms late
    ASSERT_TRUE(f.waitForPaints(2));
    ASSERT_TRUE(f.waitForWaiting());
    EXPECT_EQ(*f.clock->NextDeadline() - f.clock->nowMs(), 100u);
}

// Speed 0 waits without a deadline, so no Advance ever moves on to frame 1. StopDraw removes the
// painter and clears `ref` before it returns.
TEST(GIFPainter, SpeedZeroStandsOnTheFirstFrameUntilStopped)
{
    Fixture f;
    f.image.SpeedPercent = 0;
    buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}});
    TGIFPainter* painter = f.start(kAsync);
    ASSERT_TRUE(f.waitForPaints(1));
    ASSERT_TRUE(f.waitForWaiting());
    EXPECT_FALSE(f.clock->NextDeadline()); // no time limit
    f.clock->Advance(1000000);
    EXPECT_EQ(f.clock->Waiting(), 1);
    EXPECT_EQ(f.image.Painters().Count(), 1);
    EXPECT_EQ(f.ref, painter);
    f.image.StopDraw();
    EXPECT_EQ(f.image.Painters().Count(), 0);
    EXPECT_EQ(f.ref, nullptr);
    EXPECT_EQ(f.log.painted, std::vector<int>{0});
    EXPECT_EQ(f.log.count("end"), 0); // a stopped painter calls nothing more
}

// Frame 1 carries the loop extension, and each repeat restarts from it. Each pass ends at frame 2,
// so passes are counted by the occurrences of 2, and a one-frame play counts as one pass. For
// example {0, 1, 2, 1, 2} has 2 passes and expects 1 "repeat".
TEST(GIFPainter, LoopCountsAndRestartFrame)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        std::optional<int> loopsOnFrame1;
        std::vector<int> painted; // empty: endless, stopped after 12 paints
    } cases[] = {
        {"no loop extension plays once", kAsync | gdLoop, std::nullopt, {0, 1, 2}},
        {"without gdLoop once", kAsync, 2, {0, 1, 2}},
        {"loops 2: two passes, the second from the frame with the extension", kAsync | gdLoop, 2, {0, 1, 2, 1, 2}},
        {"loops 3", kAsync | gdLoop, 3, {0, 1, 2, 1, 2, 1, 2}},
        {"loops 0 asynchronous loops until stopped", kAsync | gdLoop, 0, {}},
        {"gdLoopForever overrides the count", kAsync | gdLoop | gdLoopForever, 2, {}},
        {"loops 0 synchronous plays once", kSync | gdLoop, 0, {0, 1, 2}},
        {"synchronous loops 2", kSync | gdLoop, 2, {0, 1, 2, 1, 2}},
        {"without gdAnimate one frame", gdAsync | gdDirect | gdLoop, 2, {0}},
    };
    for (const Case& c : cases) {
        // A jumping clock plays every wait at once, so only frame order matters here.
        Fixture f(true);
        FramePlan withLoop;
        withLoop.loops = c.loopsOnFrame1;
        buildAnimation(f.image, 4, 4, {FramePlan{}, withLoop, FramePlan{}});
        f.start(c.flags);
        if (c.painted.empty()) {
            ASSERT_TRUE(f.waitForPaints(12)) << c.name;
            f.image.StopDraw();
            EXPECT_EQ(f.image.Painters().Count(), 0) << c.name;
            // Endless cases are stopped from the outside; their first five paints must show the
            // restart at frame 1.
            EXPECT_EQ(std::vector<int>(f.log.painted.begin(), f.log.painted.begin() + 5),
                      (std::vector<int>{0, 1, 2, 1, 2}))
                << c.name;
            continue;
        }
        ASSERT_TRUE(f.waitForEnd()) << c.name;
        EXPECT_EQ(f.log.painted, c.painted) << c.name;
        EXPECT_EQ(f.log.events.front(), "start") << c.name;
        EXPECT_EQ(f.log.events.back(), "end") << c.name;
        const int passes = int(std::count(c.painted.begin(), c.painted.end(), 2)) + (c.painted.size() == 1 ? 1 : 0);
        EXPECT_EQ(f.log.count("repeat"), passes - 1) << c.name;
    }
}

// A zero-size frame 1 ends each pass, so looping forever shows frame 0 over and over and never
// reaches frame 2.
TEST(GIFPainter, EmptyFrameEndsThePass)
{
    Fixture f(true);
    FramePlan empty;
    empty.width = 0;
    empty.height = 0;
    buildAnimation(f.image, 4, 4, {FramePlan{}, empty, FramePlan{}});
    f.start(kAsync | gdLoop | gdLoopForever);
    ASSERT_TRUE(f.waitForPaints(3));
    f.image.StopDraw();
    for (int shown : f.log.painted)
        EXPECT_EQ(shown, 0);
}

// Setting ActiveImage in OnFramePainted picks the frame painted next. Frame 0 jumps to 3, the last
// frame, so frames 1 and 2 are skipped and the play ends.
TEST(GIFPainter, HandlerChoosesTheNextFrame)
{
    Fixture f(true);
    buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}, FramePlan{}, FramePlan{}});
    f.image.OnFramePainted = [](TGIFPainter* painter) {
        if (painter->ActiveImage == 0)
            painter->ActiveImage = 3;
    };
    f.start(kAsync);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.log.painted, (std::vector<int>{0, 3}));
}

// (0, 0) lies in the green quarter and (3, 3) in the blue one. The value after blue shows what
// green's disposal left behind.
TEST(GIFPainter, DisposalOnTheCanvas)
{
    // A red screen, then a green top-left quarter, then a blue bottom-right quarter.
    struct Case {
        const char* name;
        int greenDisposal;
        QRgb topLeftAfterGreen;
        QRgb topLeftAfterBlue;
    } cases[] = {
        {"no disposal keeps the green", dmNoDisposal, rgbOf(Green), rgbOf(Green)},
        {"restore to previous: the blue frame is composed on the red picture", dmPrevious, rgbOf(Green), rgbOf(Red)},
        {"restore to background: white where the green was", dmBackground, rgbOf(Green), qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        Fixture f(true);
        // 0xFFFFFF is white in either byte order.
        f.image.BackColor = 0xFFFFFF;
        FramePlan red;
        red.disposal = dmNoDisposal;
        FramePlan green = at(0, 0, 2, 2, Green);
        green.disposal = c.greenDisposal;
        FramePlan blue = at(2, 2, 2, 2, Blue);
        blue.disposal = dmNoDisposal;
        buildAnimation(f.image, 4, 4, {red, green, blue});
        std::vector<QRgb> topLeft, bottomRight;
        f.image.OnFramePainted = [&](TGIFPainter*) {
            topLeft.push_back(pixel(f.canvas, 0, 0));
            bottomRight.push_back(pixel(f.canvas, 3, 3));
        };
        f.start(kSync);
        ASSERT_EQ(topLeft.size(), 3u) << c.name;
        EXPECT_EQ(topLeft[0], rgbOf(Red)) << c.name;
        EXPECT_EQ(topLeft[1], c.topLeftAfterGreen) << c.name;
        EXPECT_EQ(topLeft[2], c.topLeftAfterBlue) << c.name;
        EXPECT_EQ(bottomRight[2], rgbOf(Blue)) << c.name;
    }
}

// After green is painted, the painter holds a buffer while the canvas shows green. When the play
// ends, green's disposal is not applied: the canvas keeps green at (0, 0) and red where green
// never covered.
TEST(GIFPainter, PreviousDisposalAfterDisposalOneDrawsOnTheCanvasOnly)
{
    Fixture f(true);
    FramePlan red;
    red.disposal = dmNoDisposal;
    FramePlan green = at(0, 0, 2, 2, Green);
    green.disposal = dmPrevious;
    buildAnimation(f.image, 4, 4, {red, green});
    bool bufferKeptRed = false;
    f.image.OnFramePainted = [&](TGIFPainter* painter) {
        if (painter->ActiveImage == 1)
            bufferKeptRed = painter->HasBuffer() && pixel(f.canvas, 0, 0) == rgbOf(Green);
    };
    f.start(kSync);
    EXPECT_TRUE(bufferKeptRed);
    EXPECT_EQ(pixel(f.canvas, 0, 0), rgbOf(Green));
    EXPECT_EQ(pixel(f.canvas, 3, 3), rgbOf(Red));
}

TEST(GIFPainter, TransparentPixelsShowTheCanvas)
{
    Fixture f(true);
    // 0x00FFFF turns out as qRgb(255, 255, 0), so this colour type keeps red in its low byte.
    f.canvas.FillRect(TRect{0, 0, 4, 4}, 0x00FFFF); // yellow
    FramePlan seeThrough = at(0, 0, 4, 4, Blue);
    // Every pixel of this frame is the transparent index, so with gdTransparent the yellow canvas
    // stays visible wherever green does not cover it.
    seeThrough.transparent = Blue;
    FramePlan green = at(0, 0, 2, 2, Green);
    buildAnimation(f.image, 4, 4, {seeThrough, green});
    f.start(kSync | gdTransparent);
    EXPECT_EQ(pixel(f.canvas, 3, 3), qRgb(255, 255, 0));
    EXPECT_EQ(pixel(f.canvas, 0, 0), rgbOf(Green));
}

// Synchronously the 2000-unit delay is capped at 1000 units of 12 ms. Starting at 1000 ms, the
// first paint comes one unit later at 1012, then one every 12000 ms: 13012 and 25012.
TEST(GIFPainter, SynchronousPainterCapsTheDelay)
{
    Fixture f(true);
    FramePlan slow;
    slow.delay = 2000;
    buildAnimation(f.image, 4, 4, {slow, slow, slow});
    EXPECT_EQ(f.start(kSync), nullptr);
    EXPECT_EQ(f.ref, nullptr);
    EXPECT_EQ(f.image.Painters().Count(), 0);
    // One unit before the first frame, then 1000 units (12 s) between frames.
    EXPECT_EQ(f.log.paintTime, (std::vector<std::uint64_t>{1012, 13012, 25012}));
    EXPECT_EQ(f.log.events.back(), "end");
}

// Frame 0 posts a Quit. The synchronous painter's event handling ends the play before frame 1 is
// announced, and it fires no "end".
TEST(GIFPainter, QuitDuringSynchronousAnimationEndsPainterAndStaysQueued)
{
    Fixture f(true);
    buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}, FramePlan{}});
    f.image.OnFramePaint = [&](TGIFPainter* painter) {
        f.log.painted.push_back(painter->ActiveImage);
        if (painter->ActiveImage == 0)
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    };
    f.start(kSync);
    EXPECT_EQ(f.log.painted, std::vector<int>{0});
    EXPECT_EQ(f.log.count("end"), 0);

    // The quit request is still waiting for the application's own loop.
    struct Catcher : QObject {
        int quits = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
                ++quits;
                return true;
            }
            return false;
        }
    } catcher;
    QCoreApplication::instance()->installEventFilter(&catcher);
    // Delivers only the Quit events posted to the application object. A count of 1 shows that the
    // painter left the posted Quit in place.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QCoreApplication::instance()->removeEventFilter(&catcher);
    EXPECT_EQ(catcher.quits, 1);
}

// The handler releases the canvas handle after every frame. A checking painter still announces
// frame 1 but does not draw it, so the canvas keeps frame 0's red and no "end" fires. A painter
// that does not check draws all three frames and ends on blue.
TEST(GIFPainter, CanvasCheck)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        int paints;      // frames announced
        bool ended;      // OnPaintEnd fired
        QRgb finalColor; // what the canvas shows at the end
    } cases[] = {
        {"a released context ends a checking painter", kSync | gdCheckCanvas, 2, false, rgbOf(Red)},
        {"a painter that does not check goes on", kSync, 3, true, rgbOf(Blue)},
        {"composed painting checks too", kSync | gdCheckCanvas | gdClearOnLoop, 2, false, rgbOf(Red)},
    };
    for (const Case& c : cases) {
        Fixture f(true);
        buildAnimation(f.image, 4, 4, {FramePlan{}, at(0, 0, 4, 4, Green), at(0, 0, 4, 4, Blue)});
        f.image.OnFramePainted = [&](TGIFPainter*) { f.canvas.ReleaseHandle(); };
        f.start(c.flags);
        EXPECT_EQ(int(f.log.painted.size()), c.paints) << c.name;
        EXPECT_EQ(f.log.count("end"), c.ended ? 1 : 0) << c.name;
        EXPECT_EQ(pixel(f.canvas, 1, 1), c.finalColor) << c.name;
    }
}

// The canvas is destroyed while the painter waits after frame 0. At the 120 ms deadline the
// painter finds it gone and ends without "end".
TEST(GIFPainter, DestroyedCanvasEndsAsynchronousPainter)
{
    Fixture f;
    auto canvas = std::make_unique<TCanvas>(4, 4);
    buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}});
    TGIFPainter* painter = f.image.Paint(f.ref, *canvas, kAsync, TRect{0, 0, 4, 4});
    painter->Start();
    ASSERT_TRUE(f.waitForPaints(1));
    ASSERT_TRUE(f.waitForWaiting());
    canvas.reset();
    f.clock->Advance(120);
    EXPECT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.log.count("end"), 0);
}

// The reporter collects messages raised on the painter thread. The inner block destroys the
// fixture before the reporter is reset, so no painter can report after that.
TEST(GIFPainter, ErrorInBody)
{
    std::vector<std::string> reported;
    platform::SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
    {
        Fixture f(true);
        buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}});
        f.image.OnFramePaint = [](TGIFPainter*) { throw GIFException("Frame handler failed"); };
        f.start(kAsync);
        EXPECT_TRUE(f.waitForEnd());
        EXPECT_TRUE(testsupport::waitUntil([&] { return !reported.empty(); }));
        EXPECT_EQ(reported, std::vector<std::string>{"Frame handler failed"});
        EXPECT_EQ(f.ref, nullptr);

        // A synchronous painter raises it in its caller, after cleaning up.
        EXPECT_EQ(errorOf([&] { f.start(kSync); }), "Frame handler failed");
        EXPECT_EQ(f.image.Painters().Count(), 0);
        EXPECT_EQ(f.ref, nullptr);
    }
    platform::SetErrorReporter(nullptr);
}

// A painter stopped before Start paints nothing and ends. Stop also resets its Priority to
// tpNormal.
TEST(GIFPainter, StopBeforeStartEndsThePainter)
{
    Fixture f;
    buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}});
    TGIFPainter* painter = f.image.Paint(f.ref, f.canvas, kAsync, TRect{0, 0, 4, 4});
    ASSERT_NE(painter, nullptr);
    EXPECT_FALSE(painter->Started());
    painter->Priority = 1;
    painter->Stop();
    EXPECT_EQ(painter->Priority, tpNormal);
    EXPECT_TRUE(f.waitForEnd());
    EXPECT_TRUE(f.log.painted.empty());
}

// A given BackColor wins. clNone falls back to the colour at the global table's background index,
// and with no global table to clWindow.
TEST(GIFPainter, BackgroundColour)
{
    struct Case {
        const char* name;
        platform::TColor backColor;
        bool globalTable;
        platform::TColor expected;
    } cases[] = {
        {"given colour", 0x123456, true, 0x123456},
        {"none: the global table's background", clNone, true, 0x0000FF /* red, index 1 */},
        {"none without a global table: the window colour", clNone, false, clWindow},
    };
    for (const Case& c : cases) {
        Fixture f;
        buildAnimation(f.image, 4, 4, {FramePlan{}, FramePlan{}});
        // Index 1, which the expected value 0x0000FF names as red.
        f.image.Header().LogicalScreenDescriptor.BackgroundColorIndex = 1;
        if (!c.globalTable)
            f.image.Header().ColorMap().Clear();
        f.image.BackColor = c.backColor;
        TGIFPainter* painter = f.image.Paint(f.ref, f.canvas, kAsync, TRect{0, 0, 4, 4});
        EXPECT_EQ(painter->BackgroundColor(), c.expected) << c.name;
        f.image.StopDraw();
    }
}

// Each action is taken in the first frame's handler of an endless play. Only one frame may follow,
// and the painter must still end.
TEST(GIFPainter, HandlerMayStopClearOrDestroyTheImage)
{
    enum class Action { Stop, Clear, Destroy };
    for (Action action : {Action::Stop, Action::Clear, Action::Destroy}) {
        auto clock = std::make_shared<ManualPainterClock>(0, true);
        auto image = std::make_unique<TGIFImage>();
        image->SetClock(clock);
        buildAnimation(*image, 4, 4, {FramePlan{}, FramePlan{}, FramePlan{}});
        TCanvas canvas(4, 4);
        int painted = 0;
        bool acted = false;
        image->OnFramePainted = [&](TGIFPainter*) {
            ++painted;
            if (action == Action::Stop)
                image->StopDraw();
            else if (action == Action::Clear)
                image->Clear();
            else
                image.reset();
            acted = true;
        };
        TGIFPainter* ref = nullptr;
        image->Paint(ref, canvas, kAsync | gdLoop | gdLoopForever, TRect{0, 0, 4, 4})->Start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return acted; }));
        // The painter ends: it lets go of the clock when it is gone.
        EXPECT_TRUE(testsupport::waitUntil([&] { return clock.use_count() == (image ? 2 : 1); }));
        if (image) {
            EXPECT_EQ(image->Painters().Count(), 0);
        }
        EXPECT_EQ(painted, 1);
    }
}

// gdTile repeats the 4x4 image over the 8x8 canvas. After green both tiles show green. Once
// green's background disposal runs, white appears at (0, 0) and (5, 5), the green quarter of two
// tiles, while red and blue stay elsewhere.
TEST(GIFPainter, TiledBackgroundIsRestoredAtEveryTile)
{
    Fixture f(true);
    f.image.BackColor = 0xFFFFFF;
    FramePlan red;
    red.disposal = dmNoDisposal;
    FramePlan green = at(0, 0, 2, 2, Green);
    green.disposal = dmBackground;
    FramePlan blue = at(2, 2, 2, 2, Blue);
    blue.disposal = dmNoDisposal;
    buildAnimation(f.image, 4, 4, {red, green, blue});
    TCanvas canvas(8, 8);
    std::vector<QRgb> afterGreen;
    f.image.OnFramePainted = [&](TGIFPainter* painter) {
        if (painter->ActiveImage == 1)
            afterGreen = {pixel(canvas, 0, 0), pixel(canvas, 4, 4)};
    };
    f.image.Paint(f.ref, canvas, kSync | gdTile, TRect{0, 0, 8, 8});
    EXPECT_EQ(afterGreen, (std::vector<QRgb>{rgbOf(Green), rgbOf(Green)}));
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(pixel(canvas, 0, 0), white);
    EXPECT_EQ(pixel(canvas, 5, 5), white);
    EXPECT_EQ(pixel(canvas, 2, 0), rgbOf(Red));
    EXPECT_EQ(pixel(canvas, 6, 6), rgbOf(Blue));
}

// Each case destroys the image at a different point of a synchronous play. Draw or Paint must
// still return, and only one frame may have begun.
TEST(GIFPainter, SynchronousPainterEndsWhenItsImageIsDestroyed)
{
    enum class When { FramePaint, FramePainted, EventPump, BufferChanged };
    struct Case {
        const char* name;
        When when;
        std::uint16_t flags;
        bool throughDraw; // else Paint with a reference of the caller's
    } cases[] = {
        {"in OnFramePaint, direct Draw", When::FramePaint, kSync, true},
        {"in OnFramePainted, buffered Draw", When::FramePainted, gdAnimate, true},
        {"in the event pump, buffered Draw", When::EventPump, gdAnimate, true},
        {"in the event pump, direct Draw", When::EventPump, kSync, true},
        {"in the event pump, Paint", When::EventPump, kSync, false},
        {"when the buffer changes, composed painting", When::BufferChanged, gdAnimate | gdClearOnLoop, true},
    };
    for (const Case& c : cases) {
        auto image = std::make_unique<TGIFImage>();
        image->SetClock(std::make_shared<ManualPainterClock>(0, true));
        FramePlan frame;
        frame.disposal = dmBackground;
        buildAnimation(*image, 4, 4, {frame, frame, frame});
        image->DrawFlags = c.flags;
        int paints = 0;
        const auto destroy = [&] { image.reset(); };
        image->OnFramePaint = [&](TGIFPainter*) {
            ++paints;
            if (c.when == When::FramePaint)
                destroy();
        };
        image->OnFramePainted = [&](TGIFPainter*) {
            if (c.when == When::FramePainted)
                destroy();
            else if (c.when == When::EventPump)
                QMetaObject::invokeMethod(QCoreApplication::instance(), destroy, Qt::QueuedConnection);
        };
        image->OnChange = [&](const void*) {
            if (c.when == When::BufferChanged && image)
                destroy();
        };
        TCanvas canvas(4, 4);
        if (c.throughDraw) {
            image->Draw(canvas, TRect{0, 0, 4, 4});
        } else {
            TGIFPainter* ref = nullptr;
            image->Paint(ref, canvas, c.flags, TRect{0, 0, 4, 4});
            EXPECT_EQ(ref, nullptr) << c.name;
        }
        EXPECT_EQ(image, nullptr) << c.name;
        EXPECT_EQ(paints, 1) << c.name;
    }
}

// The clock does not jump and starts at 0, so the painter stays at its first queued call until
// this thread runs the queue.
TEST(GIFPainter, QueuedCallsOfAStoppedPainterDoNotRun)
{
    auto clock = std::make_shared<ManualPainterClock>();
    TGIFImage image;
    image.SetClock(clock);
    buildAnimation(image, 4, 4, {FramePlan{}, FramePlan{}});
    int starts = 0;
    image.OnPassStart = [&](TGIFPainter*) { ++starts; };
    TCanvas canvas(4, 4);
    TGIFPainter* ref = nullptr;
    TGIFPainter* painter = image.Paint(ref, canvas, kAsync, TRect{0, 0, 4, 4});
    ASSERT_NE(painter, nullptr);
    painter->Start();
    // The painter's first call waits in the queue; this thread runs no events meanwhile.
    for (int i = 0; i < 5000 && image.Synchronizer()->Pending() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(image.Synchronizer()->Pending(), 1);
    painter->Stop();
    // Waiting for the painter runs the queued calls: the stopped painter's handler is not called.
    image.StopDraw();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(image.Painters().Count(), 0);
    EXPECT_EQ(ref, nullptr);
}
