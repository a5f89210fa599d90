#include "app/exit_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/exception.h"

namespace app {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes to: [0] read end, [1] write end; -1 when none.
int g_pipe[2] = {-1, -1};

// When the first signal came (monotonic nanoseconds; 0: none yet). Set once, by whichever
// thread the first signal is delivered to.
std::atomic<std::int64_t> g_firstSignalNs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the signal handler may only use lock-free atomics");

std::int64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return ns > 0 ? ns : 1;
}

void setAction(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // While one of them is handled the others wait, so two never race in two threads.
    for (const int other : Signals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

extern "C" void onExitSignal(int number)
{
    const int saved = errno;
    const std::int64_t now = monotonicNs();
    std::int64_t first = 0;
    if (g_firstSignalNs.compare_exchange_strong(first, now)) {
        // The request to end: the event loop acts on it. A full pipe already holds one.
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    } else if (now - first >= static_cast<std::int64_t>(ExitSignals::RepeatWindowMs) * 1000000) {
        // Well after the first: the orderly end has not come, so the program ends now, by the
        // signal's default action once this handler returns.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
        ::raise(number);
    }
    // Within the window: the same request as the first; nothing more to do.
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] != -1)
        return; // another instance has them
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_firstSignalNs.store(0);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { platform::guarded([this] { readPipe(); }); });
    for (const int number : Signals)
        setAction(number, onExitSignal);
}

ExitSignals::~ExitSignals()
{
    if (!m_notifier)
        return;
    for (const int number : Signals)
        setAction(number, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ExitSignals::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        // Only the first signal writes: one request to end.
        for (ssize_t i = 0; i < n; ++i)
            if (m_onSignal)
                m_onSignal(bytes[i]);
    }
}

} // namespace app
