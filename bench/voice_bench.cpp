// voice_bench: the delay of voice chat from a click recorded on one side to its playback on the
// other, through the voice audio of two conversation windows (recorder, outgoing buffer,
// connection, incoming buffer, player) on wave devices that run on a clock of their own.
//
//  1. Real time: the devices run on the steady clock and the two sides are joined by a
//     loopback TCP connection; a click every 530 ms (so it falls anywhere in a recorded block) for ten seconds.
//  2. A simulated hour: the devices run on a simulated clock, the recording device 0.1 %
//     faster than the playing one (and then 0.1 % slower); what one side sends is handed to the
//     other at once. The delay must stay bounded: the surplus is dropped, a shortfall is
//     bridged with silence.
//  3. A stall: on the simulated clock with equal clocks, nothing reaches the playing side for
//     500 ms and then everything held back arrives at once. Prints the steady delay before the
//     stall, how long after the stall ended the delay stayed above the limit, and the delay
//     3 s after it ended; fails when the delay is above the limit for more than 1 s or has not
//     come back near its steady value by then.
//
// Prints the figures of each run and exits with 1 when a delay exceeds the limit.
//
//   voice_bench [--minutes N]   (the simulated runs; 60 by default)

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_setup.h"
#include "platform/client_socket.h"
#include "platform/server_socket.h"
#include "platform/wave_device.h"

using conversations::VoiceAudio;

namespace {

constexpr double Rate = 48000.0; // frames per second of the voice format
constexpr int Frame = 2;         // bytes per frame
constexpr double LimitMs = 300.0;
constexpr std::uint8_t ClickLeft = 0xFF;

// Clicks recorded (by id) and played, in milliseconds of the shared time line.
class ClickLog {
public:
    void recorded(int id, double ms)
    {
        std::lock_guard lock(m_mutex);
        m_recorded[static_cast<std::size_t>(id % Ids)] = ms;
    }
    void played(int id, double ms)
    {
        std::lock_guard lock(m_mutex);
        const double delay = ms - m_recorded[static_cast<std::size_t>(id % Ids)];
        m_delays.push_back(delay);
        m_window.push_back(delay);
    }
    std::vector<double> delays() const
    {
        std::lock_guard lock(m_mutex);
        return m_delays;
    }
    // The delays since the last call.
    std::vector<double> takeWindow()
    {
        std::lock_guard lock(m_mutex);
        std::vector<double> w;
        w.swap(m_window);
        return w;
    }
    static constexpr int Ids = 120;

private:
    mutable std::mutex m_mutex;
    double m_recorded[Ids] = {};
    std::vector<double> m_delays;
    std::vector<double> m_window;
};

// The time line the devices run on: the steady clock, or a simulated one the bench moves.
struct TimeLine {
    std::function<double()> nowMs;
};

// What both virtual devices share: an open handle, a callback, a queue, a lock.
template <class Interface>
class VirtualDevice : public Interface {
public:
    explicit VirtualDevice(double rate) : m_rate(rate) {}
    std::uint32_t getNumDevs() override { return 1; }
    std::uint32_t getDevCaps(int, platform::WaveCaps& caps) override
    {
        caps = {"Virtual wave device", 0xFFF, 2, 0};
        return platform::WaveNoError;
    }
    std::uint32_t open(platform::WaveHandle* handle, int, const platform::WaveFormatEx& format,
                       platform::WaveCallback* callback, std::uint32_t flags) override
    {
        if (flags & platform::WaveFormatQuery)
            return platform::WaveNoError;
        if (format.samplesPerSec != 48000 || format.blockAlign != Frame)
            return platform::WaveBadFormat;
        std::lock_guard lock(m_mutex);
        m_callback = callback;
        *handle = 1;
        m_open = true;
        restart0();
        callback->post(Interface::OpenMessage, nullptr);
        return platform::WaveNoError;
    }
    std::uint32_t close(platform::WaveHandle) override
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        m_callback->post(Interface::CloseMessage, nullptr);
        return platform::WaveNoError;
    }
    std::uint32_t prepareHeader(platform::WaveHandle, platform::WaveHeader* h) override
    {
        return platform::prepareWaveHeader(h);
    }
    std::uint32_t unprepareHeader(platform::WaveHandle, platform::WaveHeader* h) override
    {
        return platform::unprepareWaveHeader(h);
    }
    std::uint32_t reset(platform::WaveHandle) override
    {
        std::lock_guard lock(m_mutex);
        while (!m_queue.empty())
            finishHead();
        restart0();
        return platform::WaveNoError;
    }
    std::uint32_t getPosition(platform::WaveHandle, platform::WaveTime& time) override
    {
        time.type = platform::TimeBytes;
        time.bytes = 0;
        return platform::WaveNoError;
    }
    // Buffers posted back and buffers queued since the open; equal once the component has
    // answered every notification with a new buffer.
    std::uint64_t posted() const { return m_posted; }
    std::uint64_t queuedTotal() const { return m_queuedTotal; }

protected:
    std::uint32_t enqueue(platform::WaveHeader* h)
    {
        std::lock_guard lock(m_mutex);
        if (const std::uint32_t r = platform::enqueueWaveHeader(h))
            return r;
        m_queue.push_back(h);
        ++m_queuedTotal;
        return platform::WaveNoError;
    }
    void finishHead()
    {
        platform::WaveHeader* h = m_queue.front();
        m_queue.pop_front();
        platform::markWaveHeaderDone(h);
        ++m_posted;
        m_callback->post(Interface::DoneMessage, h);
    }
    virtual void restart0() = 0;

    const double m_rate; // frames per second of this device's clock, per second of the time line
    std::recursive_mutex m_mutex;
    platform::WaveCallback* m_callback = nullptr;
    bool m_open = false;
    std::deque<platform::WaveHeader*> m_queue;
    std::atomic<std::uint64_t> m_posted{0};
    std::atomic<std::uint64_t> m_queuedTotal{0};
};

// Records silence with a click (0xFF left, the click's id right) every clickEveryMs of its
// own clock, at the pace of the time line.
class VirtualWaveIn final : public VirtualDevice<platform::WaveInDevice> {
public:
    VirtualWaveIn(double rate, double clickEveryMs, ClickLog& log) : VirtualDevice(rate), m_clickEvery(clickEveryMs), m_log(log) {}
    std::uint32_t addBuffer(platform::WaveHandle, platform::WaveHeader* h) override
    {
        h->bytesRecorded = 0;
        return enqueue(h);
    }
    std::uint32_t start(platform::WaveHandle) override
    {
        std::lock_guard lock(m_mutex);
        m_startPending = true;
        return platform::WaveNoError;
    }
    std::uint32_t stop(platform::WaveHandle) override
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0)
            finishHead();
        return platform::WaveNoError;
    }
    // Records what the device's clock has captured by time now.
    void advance(double nowMs)
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        if (m_startPending) {
            m_startPending = false;
            m_running = true;
            m_startMs = nowMs;
            m_frames = 0;
        }
        if (!m_running)
            return;
        const auto due = static_cast<std::uint64_t>((nowMs - m_startMs) / 1000.0 * Rate * m_rate);
        while (m_frames < due) {
            if (m_queue.empty()) {
                m_frames = due; // nowhere to record: the audio is lost, as on a real device
                break;
            }
            platform::WaveHeader* h = m_queue.front();
            const std::uint64_t room = (h->bufferLength - h->bytesRecorded) / Frame;
            const std::uint64_t n = std::min(room, due - m_frames);
            for (std::uint64_t i = 0; i < n; ++i) {
                char* p = h->data + h->bytesRecorded + i * Frame;
                const std::uint64_t frame = m_frames + i;
                const double frameMs = static_cast<double>(frame) / (Rate * m_rate) * 1000.0;
                const auto clickFrame = static_cast<std::uint64_t>(static_cast<double>(m_clicks) * m_clickEvery / 1000.0 * Rate * m_rate);
                if (frame == clickFrame) {
                    p[0] = static_cast<char>(ClickLeft);
                    p[1] = static_cast<char>(1 + m_clicks % ClickLog::Ids);
                    m_log.recorded(static_cast<int>(m_clicks), m_startMs + frameMs);
                    ++m_clicks;
                } else {
                    p[0] = p[1] = static_cast<char>(0x80);
                }
            }
            h->bytesRecorded += static_cast<std::uint32_t>(n * Frame);
            m_frames += n;
            if (h->bytesRecorded == h->bufferLength)
                finishHead();
        }
    }

private:
    void restart0() override
    {
        m_running = false;
        m_startPending = false;
    }

    const double m_clickEvery;
    ClickLog& m_log;
    bool m_running = false;
    bool m_startPending = false;
    double m_startMs = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_clicks = 0;
};

// Plays its queue at the pace of the time line (an empty queue waits), noting when each click
// is played.
class VirtualWaveOut final : public VirtualDevice<platform::WaveOutDevice> {
public:
    VirtualWaveOut(double rate, ClickLog& log) : VirtualDevice(rate), m_log(log) {}
    std::uint32_t write(platform::WaveHandle, platform::WaveHeader* h) override
    {
        h->bytesRecorded = 0; // the bytes of this buffer played so far
        return enqueue(h);
    }
    std::uint32_t pause(platform::WaveHandle) override { return platform::WaveNoError; }
    std::uint32_t restart(platform::WaveHandle) override { return platform::WaveNoError; }
    std::uint32_t getVolume(platform::WaveHandle, std::uint32_t& v) override { v = 0xFFFFFFFF; return platform::WaveNoError; }
    std::uint32_t setVolume(platform::WaveHandle, std::uint32_t) override { return platform::WaveNoError; }
    std::uint32_t getPitch(platform::WaveHandle, std::uint32_t&) override { return platform::WaveNotSupported; }
    std::uint32_t setPitch(platform::WaveHandle, std::uint32_t) override { return platform::WaveNotSupported; }
    std::uint32_t getPlaybackRate(platform::WaveHandle, std::uint32_t&) override { return platform::WaveNotSupported; }
    std::uint32_t setPlaybackRate(platform::WaveHandle, std::uint32_t) override { return platform::WaveNotSupported; }

    void advance(double nowMs)
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        if (m_lastMs < 0)
            m_lastMs = nowMs;
        // Frames the device's clock plays between the last step and now (fractions carry).
        m_credit += (nowMs - m_lastMs) / 1000.0 * Rate * m_rate;
        m_lastMs = nowMs;
        while (m_credit >= 1.0) {
            if (m_queue.empty()) {
                m_credit = 0; // an empty queue plays nothing: what comes next starts now
                break;
            }
            platform::WaveHeader* h = m_queue.front();
            const std::uint32_t left = (h->bufferLength - h->bytesRecorded) / Frame;
            const auto n = static_cast<std::uint32_t>(std::min<double>(left, m_credit));
            for (std::uint32_t i = 0; i < n; ++i) {
                const char* p = h->data + h->bytesRecorded + i * Frame;
                if (static_cast<std::uint8_t>(p[0]) == ClickLeft) {
                    // The frame's time: now less the credit still to play after it.
                    const double at = nowMs - (m_credit - i) / (Rate * m_rate) * 1000.0;
                    m_log.played(static_cast<std::uint8_t>(p[1]) - 1, at);
                }
            }
            h->bytesRecorded += n * Frame;
            m_credit -= n;
            if (h->bytesRecorded >= h->bufferLength)
                finishHead();
            else if (n == 0)
                break;
        }
    }

private:
    void restart0() override
    {
        m_lastMs = -1;
        m_credit = 0;
    }

    ClickLog& m_log;
    double m_lastMs = -1;
    double m_credit = 0;
};

struct Side {
    std::shared_ptr<VirtualWaveIn> in;
    std::shared_ptr<VirtualWaveOut> out;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<VoiceAudio> audio;
};

// A side that records with a clock rate of inRate and plays at outRate.
Side makeSide(double inRate, double outRate, ClickLog& recordedHere, ClickLog& playedHere)
{
    Side s;
    s.in = std::make_shared<VirtualWaveIn>(inRate, 530.0, recordedHere);
    s.out = std::make_shared<VirtualWaveOut>(outRate, playedHere);
    conversations::VoiceDevices devices;
    devices.input = [in = s.in] { return in; };
    devices.output = [out = s.out] { return out; };
    s.owner = std::make_unique<QWidget>();
    s.audio = std::make_unique<VoiceAudio>(*s.owner, devices, VoiceAudio::Events{});
    return s;
}

struct Figures {
    std::size_t clicks = 0;
    double min = 0, median = 0, p99 = 0, max = 0;
};

Figures figures(std::vector<double> d)
{
    Figures f;
    f.clicks = d.size();
    if (d.empty())
        return f;
    std::sort(d.begin(), d.end());
    f.min = d.front();
    f.median = d[d.size() / 2];
    f.p99 = d[std::min(d.size() - 1, d.size() * 99 / 100)];
    f.max = d.back();
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-44s clicks %6zu  delay ms: min %6.1f  median %6.1f  p99 %6.1f  max %6.1f\n", what, f.clicks, f.min,
                f.median, f.p99, f.max);
}

// ---- 1. real time over a loopback connection ----

bool realTime(double seconds)
{
    ClickLog log;
    ClickLog unused;
    // alice records clicks, bob plays them; bob records and alice plays as well (both ways).
    Side alice = makeSide(1.0, 1.0, log, unused);
    Side bob = makeSide(1.0, 1.0, unused, log);

    platform::ServerSocket server;
    server.setBindAddress("127.0.0.1");
    server.setPort(0);
    platform::ServerClientSocket* accepted = nullptr;
    QObject::connect(&server, &platform::ServerSocket::OnClientConnect, [&](platform::ServerClientSocket* s) { accepted = s; });
    QObject::connect(&server, &platform::ServerSocket::OnClientRead, [&](platform::ServerClientSocket* s) { alice.audio->ReadFrom(*s); });
    server.Open();
    platform::ClientSocket client;
    client.setHost("127.0.0.1");
    client.setPort(server.Port());
    QObject::connect(&client, &platform::ClientSocket::OnRead, [&] { bob.audio->ReadFrom(client); });
    client.Open();
    const auto t0 = std::chrono::steady_clock::now();
    const auto nowMs = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
    while ((!accepted || !client.Active()) && nowMs() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!accepted || !client.Active()) {
        std::printf("no loopback connection\n");
        return false;
    }
    std::string error;
    if (!alice.audio->Start(*accepted, error) || !bob.audio->Start(client, error)) {
        std::printf("the voice audio did not start: %s\n", error.c_str());
        return false;
    }
    // The devices run on their own thread at the pace of the steady clock.
    std::atomic<bool> stop{false};
    std::thread pacer([&] {
        while (!stop) {
            const double now = nowMs();
            for (Side* s : {&alice, &bob}) {
                s->in->advance(now);
                s->out->advance(now);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    while (nowMs() < seconds * 1000.0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    pacer.join();
    alice.audio->Stop();
    bob.audio->Stop();
    const Figures f = figures(log.delays());
    print("real time, loopback, same clocks", f);
    return f.clicks >= static_cast<std::size_t>(seconds * 1000 / 530) - 2 && f.max <= LimitMs;
}

// ---- 2. a simulated hour with clocks apart ----

// Waits (briefly) until every buffer a device posted back has been answered by the component.
void settle(VirtualWaveIn& in, VirtualWaveOut& out, std::uint64_t inBase, std::uint64_t outBase)
{
    for (int spins = 0; spins < 200000; ++spins) {
        if (in.queuedTotal() - inBase >= in.posted() && out.queuedTotal() - outBase >= out.posted())
            return;
        std::this_thread::yield();
    }
}

bool simulated(double minutes, double recordRate, const char* title)
{
    ClickLog log;
    ClickLog unused;
    Side alice = makeSide(recordRate, 1.0, log, unused);
    Side bob = makeSide(1.0, 1.0, unused, log);
    // The connection is not used: what alice sends is handed to bob as it leaves.
    platform::ClientSocket idleA;
    platform::ClientSocket idleB;
    std::string error;
    if (!alice.audio->Start(idleA, error) || !bob.audio->Start(idleB, error)) {
        std::printf("the voice audio did not start: %s\n", error.c_str());
        return false;
    }
    // The buffers the components queued at the start are not answers to notifications.
    double now = 0;
    for (int i = 0; i < 200 && (bob.out->queuedTotal() < VoiceAudio::BufferCount || alice.in->queuedTotal() < VoiceAudio::BufferCount); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::uint64_t inBase = alice.in->queuedTotal();
    const std::uint64_t outBase = bob.out->queuedTotal();

    const double stepMs = 2.0;
    const double endMs = minutes * 60000.0;
    double nextReport = 0;
    double worst = 0;
    bool ok = true;
    std::printf("%s\n", title);
    while (now < endMs) {
        now += stepMs;
        alice.in->advance(now);
        bob.out->advance(now);
        settle(*alice.in, *bob.out, inBase, outBase);
        void* data = nullptr;
        std::size_t count = 0;
        if (alice.audio->outgoing().TakeAll(data, count)) {
            bob.audio->Receive(static_cast<const char*>(data), count);
            std::free(data);
        }
        if (now >= nextReport + 5 * 60000.0 || now >= endMs) {
            const Figures f = figures(log.takeWindow());
            worst = std::max(worst, f.max);
            char what[64];
            std::snprintf(what, sizeof what, "  minute %5.1f", now / 60000.0);
            print(what, f);
            nextReport = now;
            ok = ok && f.max <= LimitMs && f.clicks > 0;
        }
    }
    const Figures all = figures(log.delays());
    print("  whole run", all);
    std::printf("  dropped %.1f ms of surplus audio in all\n",
                static_cast<double>(bob.audio->droppedBytes()) / (Rate * Frame) * 1000.0);
    alice.audio->Stop();
    bob.audio->Stop();
    return ok && all.max <= LimitMs;
}


// ---- 3. a 500 ms stall of what reaches the playing side ----

bool stall()
{
    ClickLog log;
    ClickLog unused;
    Side alice = makeSide(1.0, 1.0, log, unused);
    Side bob = makeSide(1.0, 1.0, unused, log);
    platform::ClientSocket idleA;
    platform::ClientSocket idleB;
    std::string error;
    if (!alice.audio->Start(idleA, error) || !bob.audio->Start(idleB, error)) {
        std::printf("the voice audio did not start: %s\n", error.c_str());
        return false;
    }
    for (int i = 0; i < 200 && (bob.out->queuedTotal() < VoiceAudio::BufferCount || alice.in->queuedTotal() < VoiceAudio::BufferCount); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::uint64_t inBase = alice.in->queuedTotal();
    const std::uint64_t outBase = bob.out->queuedTotal();

    const double stepMs = 2.0;
    const double stallFrom = 20000.0;
    const double stallTo = stallFrom + 500.0;
    const double endMs = stallTo + 20000.0;
    std::vector<char> held;
    // (time played, delay) of every click, to look at around the stall.
    std::vector<std::pair<double, double>> timeline;
    double now = 0;
    std::size_t seen = 0;
    while (now < endMs) {
        now += stepMs;
        alice.in->advance(now);
        bob.out->advance(now);
        settle(*alice.in, *bob.out, inBase, outBase);
        void* data = nullptr;
        std::size_t count = 0;
        if (alice.audio->outgoing().TakeAll(data, count)) {
            held.insert(held.end(), static_cast<const char*>(data), static_cast<const char*>(data) + count);
            std::free(data);
        }
        if ((now < stallFrom || now >= stallTo) && !held.empty()) {
            bob.audio->Receive(held.data(), held.size());
            held.clear();
        }
        const std::vector<double> d = log.delays();
        for (; seen < d.size(); ++seen)
            timeline.emplace_back(now, d[seen]);
    }
    alice.audio->Stop();
    bob.audio->Stop();

    std::vector<double> before, after3s;
    double lastAbove = stallTo;
    double worst = 0;
    for (const auto& [at, delay] : timeline) {
        if (at >= stallFrom - 10000.0 && at < stallFrom)
            before.push_back(delay);
        if (at >= stallTo) {
            worst = std::max(worst, delay);
            if (delay > LimitMs)
                lastAbove = std::max(lastAbove, at);
        }
        if (at >= stallTo + 3000.0 && at < stallTo + 8000.0)
            after3s.push_back(delay);
    }
    const Figures steady = figures(before);
    const Figures late = figures(after3s);
    const double aboveMs = lastAbove - stallTo;
    std::printf("500 ms stall on the simulated clock\n");
    print("  10 s before the stall", steady);
    print("  3 s to 8 s after the stall ended", late);
    std::printf("  delay above %.0f ms for %.0f ms after the stall ended (at most 1000), worst %.1f ms\n", LimitMs,
                aboveMs, worst);
    return steady.clicks > 0 && late.clicks > 0 && aboveMs <= 1000.0 && late.max <= steady.max + 30.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double minutes = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
    std::printf("voice delay, click recorded on one side to its playback on the other (limit %.0f ms)\n", LimitMs);
    bool ok = realTime(10);
    char title[96];
    std::snprintf(title, sizeof title, "simulated %.0f minutes, recording clock 0.1%% fast", minutes);
    ok = simulated(minutes, 1.001, title) && ok;
    std::snprintf(title, sizeof title, "simulated %.0f minutes, recording clock 0.1%% slow", minutes);
    ok = simulated(minutes, 0.999, title) && ok;
    ok = stall() && ok;
    std::printf("%s\n", ok ? "PASS: every delay within the limit" : "FAIL: a delay beyond the limit");
    return ok ? 0 : 1;
}
