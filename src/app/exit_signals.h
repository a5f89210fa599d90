#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) end the program the way its Exit command
// does. The signal handler only writes the signal's number to a pipe; a socket notifier on the
// pipe's other end runs the exit on the user-interface thread, from the event loop. After the
// first signal the default action is back, so a second one ends the program at once.
//
// Signals belong to the process: one instance at a time (the program entry's).

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace app {

class ExitSignals final : public QObject {
    Q_OBJECT
public:
    // onSignal(number) runs on the event loop once per arrival.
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
