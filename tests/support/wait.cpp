/*
 * Runs the Qt event loop in short slices until a condition holds or a deadline passes; the
 * posted-call and signal waits are built on that loop.
 */
#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace testsupport {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not run deleteLater deletions, so they are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void handlePostedEvents()
{
    // Shared, so the queued lambda never writes to a dead local after a time-out throws.
    auto handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handled] { *handled = true; }, Qt::QueuedConnection);
    if (!waitUntil([&] { return *handled; }))
        throw std::runtime_error("a posted call was not handled");
}

bool waitForSignals(QSignalSpy& spy, int count, int timeoutMs)
{
    return waitUntil([&] { return spy.count() >= count; }, timeoutMs);
}

} // namespace testsupport
