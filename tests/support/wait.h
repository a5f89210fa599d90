#pragma once
// Waiting in tests without sleeping blindly: the event loop runs until a condition holds or a
// time-out passes.

#include <functional>

#include <QObject>
#include <QSignalSpy>

namespace testsupport {

// How long a test waits for what must happen. It is long because a machine running many
// sanitized tests at once can be many times slower than an idle one; a passing test waits only
// as long as the thing takes, so only a failing test waits all of it.
inline constexpr int DefaultWaitMs = 20000;

// Runs the event loop until condition() is true or timeoutMs has passed; returns condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = DefaultWaitMs);

// Runs the event loop until a call posted now has run. Posted calls run in the order they were
// posted, so everything posted before (QTimer::singleShot(0, ...), queued connections) has run
// by then: what such a call would have done has been done.
void handlePostedEvents();

// Waits until the spy has recorded at least count signals.
bool waitForSignals(QSignalSpy& spy, int count = 1, int timeoutMs = DefaultWaitMs);

} // namespace testsupport
