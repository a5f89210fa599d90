#pragma once
// Waiting in tests without sleeping blindly: the event loop runs until a condition holds or a
// time-out passes.

#include <functional>

#include <QObject>
#include <QSignalSpy>

namespace testsupport {

// Runs the event loop until condition() is true or timeoutMs has passed; returns condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Waits until the spy has recorded at least count signals.
bool waitForSignals(QSignalSpy& spy, int count = 1, int timeoutMs = 5000);

} // namespace testsupport
