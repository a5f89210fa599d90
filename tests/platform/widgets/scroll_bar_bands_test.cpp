// Scroll bars painted in bands: the same pixels as the style paints whole, and no fill waits
// for Qt's thread pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QImage>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

#include "platform/widgets/scroll_bar_bands.h"

using namespace platform;

namespace {

struct BarCase {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int value;
};

std::unique_ptr<QScrollBar> makeBar(const BarCase& c, bool banded)
{
    auto bar = std::make_unique<QScrollBar>(c.orientation);
    if (banded)
        PaintInBands(bar.get());
    bar->resize(c.size);
    bar->setRange(0, 100000);
    bar->setPageStep(700);
    bar->setValue(c.value);
    return bar;
}

class BandedBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(BandedBar, PaintsThePixelsOfTheWholeStyle)
{
    const BarCase& c = GetParam();
    const QImage whole = makeBar(c, false)->grab().toImage();
    const QImage banded = makeBar(c, true)->grab().toImage();
    ASSERT_EQ(banded.size(), c.size);
    // Where the style blends an edge over what lies under the bar, the band's own image can
    // round it apart by a few levels: a corner pixel or two, never a line or an area.
    int apart = 0, most = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = whole.pixel(x, y), b = banded.pixel(x, y);
            if (a == b)
                continue;
            ++apart;
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(apart, 4);
    EXPECT_LE(most, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BandedBar,
    ::testing::Values(BarCase{"TallVertical", Qt::Vertical, QSize(17, 700), 43000},
                      BarCase{"ShortVertical", Qt::Vertical, QSize(17, 40), 0},
                      BarCase{"BandPlusOneRow", Qt::Vertical, QSize(17, ScrollBarBand + 1), 100000},
                      BarCase{"WideHorizontal", Qt::Horizontal, QSize(650, 17), 70000}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// Every thread of the global pool held until release() (or the give-up time), so that work
// handed to the pool waits for it.
class HeldPool {
public:
    HeldPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                m_running.release();
                m_hold.acquire();
            });
        m_holding = m_running.tryAcquire(m_threads, 60000);
    }
    ~HeldPool()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Lets the pool's threads go after ms, from a thread of its own.
    void releaseAfter(std::chrono::milliseconds ms)
    {
        m_timer = std::thread([this, ms] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, ms, [this] { return m_released; });
            letGoLocked();
        });
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            letGoLocked();
        }
        m_wake.notify_all();
        if (m_timer.joinable())
            m_timer.join();
    }
    // Whether every thread of the pool was taken.
    bool holding() const { return m_holding; }
    bool released()
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    void letGoLocked()
    {
        if (!m_released)
            m_hold.release(m_threads);
        m_released = true;
    }

    int m_threads = 0;
    bool m_holding = false;
    QSemaphore m_running, m_hold;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::thread m_timer;
};

TEST(BandedBarThreads, ATallBarPaintsWhileThePoolIsBusy)
{
    const BarCase tall{"TallVertical", Qt::Vertical, QSize(17, 900), 50000};
    // The style paints a tall bar whole with the pool's help: held, it waits until let go.
    {
        auto whole = makeBar(tall, false);
        HeldPool pool;
        ASSERT_TRUE(pool.holding());
        pool.releaseAfter(std::chrono::milliseconds(100));
        whole->grab();
        if (!pool.released())
            GTEST_SKIP() << "this Qt paints a scroll bar without its thread pool";
    }
    auto banded = makeBar(tall, true);
    HeldPool pool;
    ASSERT_TRUE(pool.holding());
    pool.releaseAfter(std::chrono::seconds(30));
    const QImage painted = banded->grab().toImage();
    EXPECT_FALSE(pool.released());
    EXPECT_EQ(painted.size(), tall.size);
}

} // namespace
