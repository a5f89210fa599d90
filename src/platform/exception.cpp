#include "platform/exception.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex g_reporterMutex;
ErrorReporter& reporterSlot()
{
    static ErrorReporter reporter;
    return reporter;
}
} // namespace

void SetErrorReporter(ErrorReporter reporter)
{
    std::lock_guard lock(g_reporterMutex);
    reporterSlot() = std::move(reporter);
}

void ReportError(const std::string& message)
{
    ErrorReporter reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = reporterSlot();
    }
    if (reporter) {
        // guarded() is noexcept: a reporter that fails (a dialog that cannot be shown) must
        // not end the process, so its failure falls back to stderr.
        try {
            reporter(message);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "Error: %s\n", message.c_str());
}

std::string MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

} // namespace platform
