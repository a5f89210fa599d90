#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) end the program the way its Exit command
// does. The signal handler only writes the signal's number to a pipe; a socket notifier on the
// pipe's other end runs the exit on the user-interface thread, from the event loop.
//
// A process-group kill (a session manager, `timeout`, a terminal closing) can deliver a signal
// twice, or two of them, within microseconds: signals that come within RepeatWindowMs of the
// first are the same request to end and change nothing. Only a signal that comes later (the
// orderly end is stuck, or the user insists) ends the program at once, by the signal's default
// action.
//
// Signals belong to the process: one instance at a time (the program entry's).

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace app {

class ExitSignals final : public QObject {
    Q_OBJECT
public:
    // How long after the first signal another one is still the same request.
    static constexpr int RepeatWindowMs = 1000;

    // onSignal(number) runs on the event loop once, for the first signal.
    explicit ExitSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // The pipe and the handlers are in place.
    bool installed() const { return m_notifier != nullptr; }

private:
    void readPipe();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace app
