#pragma once
// The one exception family of the program. Every error class of a subsystem derives from
// platform::Exception and carries its fixed message text (UTF-8).

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// A text that is not a valid number (the platform's string-to-integer conversion error).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index out of range of a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened for reading ("Cannot open file \"<name>\". <reason>").
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written ("Cannot create file \"<name>\". <reason>").
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Reports an error that reached an event-loop entry point. The default prints to stderr; the
// dialog service installs a handler that shows the platform's error box. A reporter that throws
// falls back to stderr; ReportError itself never throws.
using ErrorReporter = std::function<void(const std::string& message)>;
void SetErrorReporter(ErrorReporter reporter);
void ReportError(const std::string& message);

// The message of a caught exception: what() of a std::exception, else "Unknown error".
std::string MessageOf(const std::exception_ptr& error);

// Runs an event-loop entry point (slot, timer, socket event). Any exception is caught and
// reported; none ever crosses the event loop. Returns false when one was caught.
template <typename F>
bool guarded(F&& body) noexcept
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unknown error");
    }
    return false;
}

} // namespace platform
