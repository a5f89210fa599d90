#pragma once
// What a test needs from the machine: a tool of the install (an independent oracle, a real
// peer) or a system file. Without it the test is skipped on a developer's machine and fails in
// continuous integration (CI=true), where the install must be complete: a missing tool never
// turns into a quiet pass there.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

inline bool inContinuousIntegration()
{
    return qgetenv("CI") == "true";
}

} // namespace testsupport

// Ends the test (skipped, or failed in CI) unless present holds; what names what is missing.
#define QUORVALE_NEEDS(present, what)                                                              \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            if (::testsupport::inContinuousIntegration())                                          \
                FAIL() << (what) << " is missing, and CI=true needs every tool of the install";   \
            GTEST_SKIP() << (what) << " is missing";                                              \
        }                                                                                          \
    } while (false)
