#pragma once
// What the whole-client benchmarks share: a client started offscreen from a seeded program
// folder, the event loop turned until something holds, and a probe of the loop's longest stall
// and of the resident memory.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/quorvale_app.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace benchclient {

// Points the program folder into home (found the way the program finds it) and seeds its
// Config.ini with the primary IM server on loopback; the caller adds what its client needs.
inline platform::IniFile seedProgramFolder(const QTemporaryDir& home, int primaryPort)
{
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qunsetenv("QUORVALE_HOME");
    platform::IniFile config(QDir(platform::ProgramFolder()).filePath(QStringLiteral("Config.ini")));
    config.writeString("ImServers", "PrimaryHost", "127.0.0.1");
    config.writeInteger("ImServers", "PrimaryPort", primaryPort);
    return config;
}

// The program started silently from a program folder (the seeded one by default), past its
// start-up, its main window shown unless ShowMain is false.
inline std::unique_ptr<app::QuorvaleApp> startClient(const QString& programFolder = platform::ProgramFolder(),
                                                      bool showMain = true)
{
    app::StartupOptions options;
    options.programFolder = programFolder;
    options.arguments = {QStringLiteral("-silent")};
    options.terminate = [] {};
    options.listenForMessages = false;
    auto app = std::make_unique<app::QuorvaleApp>(std::move(options));
    app->Start();
    app->loadFrm()->Timer->stop();
    app->RunStartup(*app->loadFrm());
    if (showMain)
        app->mainFrm()->show();
    return app;
}

// Turns the event loop until done() or limitMs have passed; returns done().
inline bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Resident memory of this process, in bytes.
inline double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// The times the machine itself stood still: a thread spinning on a core of its own notes every
// gap of over 2 ms between two reads of the clock. On a quiet machine those are the pauses a
// virtual machine's host makes (they stop every thread alike, and a thread's processor time
// runs on through them); on a loaded one, the spinning thread's own waits for a processor too.
class PauseWatch {
public:
    ~PauseWatch() { stop(); }
    void start()
    {
        stop();
        m_pauses.clear();
        m_stop = false;
        m_thread = std::thread([this] {
            qint64 last = monotonicNs();
            while (!m_stop.load(std::memory_order_relaxed)) {
                const qint64 now = monotonicNs();
                if (now - last > 2'000'000) {
                    std::lock_guard lock(m_mutex);
                    m_pauses.emplace_back(last, now);
                }
                last = now;
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The paused time within [from, to].
    qint64 pausedWithin(qint64 from, qint64 to)
    {
        std::lock_guard lock(m_mutex);
        qint64 paused = 0;
        for (auto p = m_pauses.rbegin(); p != m_pauses.rend() && p->second > from; ++p)
            paused += std::max<qint64>(0, std::min(to, p->second) - std::max(from, p->first));
        return paused;
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_pauses.size();
    }
    double longestMs()
    {
        std::lock_guard lock(m_mutex);
        qint64 longest = 0;
        for (const auto& [from, to] : m_pauses)
            longest = std::max(longest, to - from);
        return static_cast<double>(longest) / 1e6;
    }
    static qint64 monotonicNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{true};
    std::mutex m_mutex;
    std::vector<std::pair<qint64, qint64>> m_pauses;
};

// A 1 ms timer: the longest gap between two of its ticks is the longest time the event loop
// did not turn; it samples the resident memory as it goes. It measures the gaps in the thread's
// processor time too: the longest of those is what the program's own work held the loop, the
// time the thread waited for a processor on a loaded machine (or for the disk) left out.
// Watching the machine's pauses, it also measures each gap less the time the machine stood still.
class Probe {
public:
    enum Watch { LoopOnly, MachinePausesToo };
    explicit Probe(Watch watch = LoopOnly) : m_watchPauses(watch == MachinePausesToo)
    {
        m_timer.setObjectName(QStringLiteral("BenchProbe"));
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_baseline = residentBytes();
        m_peak = m_baseline;
        m_longest = 0;
        m_longestBusy = 0;
        m_ticks = 0;
        m_last = PauseWatch::monotonicNs();
        m_lastBusy = threadProcessorNs();
        m_longestUnpaused = 0;
        if (m_watchPauses)
            m_pauses.start();
        m_timer.start();
    }
    // The time since the last tick counts too.
    void stop()
    {
        tick();
        m_timer.stop();
        m_pauses.stop();
    }
    double longestStallMs() const { return static_cast<double>(m_longest) / 1e6; }
    double longestBusyMs() const { return static_cast<double>(m_longestBusy) / 1e6; }
    double peakGrowthMb() const { return (m_peak - m_baseline) / (1024.0 * 1024.0); }
    bool watchesPauses() const { return m_watchPauses; }
    // The longest gap less the time within it that the machine stood still.
    double longestUnpausedMs() const { return static_cast<double>(m_longestUnpaused) / 1e6; }
    std::size_t pauses() { return m_pauses.count(); }
    double longestPauseMs() { return m_pauses.longestMs(); }

    // The processor time this thread used so far.
    static qint64 threadProcessorNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

private:
    void tick()
    {
        const qint64 now = PauseWatch::monotonicNs();
        m_longest = std::max(m_longest, now - m_last);
        if (m_watchPauses)
            m_longestUnpaused = std::max(m_longestUnpaused, now - m_last - m_pauses.pausedWithin(m_last, now));
        m_last = now;
        const qint64 busy = threadProcessorNs();
        m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
        m_lastBusy = busy;
        if (++m_ticks % 8 == 0)
            m_peak = std::max(m_peak, residentBytes());
    }

    QTimer m_timer;
    qint64 m_last = 0; // the last tick, on the monotonic clock
    qint64 m_longest = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longestBusy = 0;
    long m_ticks = 0;
    double m_baseline = 0;
    double m_peak = 0;
    bool m_watchPauses = false;
    PauseWatch m_pauses;
    qint64 m_longestUnpaused = 0;
};

} // namespace benchclient
