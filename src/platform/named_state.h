#pragma once
// A state that is one value of an enum, changed only through set(), which tells a logger each
// change as "<from> -> <to>" in the enum's own names. The owner's logger says whose state it is
// (for example "*** Peer link: " in front) and where the line goes.

#include <functional>
#include <string>
#include <utility>

namespace platform {

template <typename Enum>
class NamedState {
public:
    using Name = const char* (*)(Enum);
    using Logger = std::function<void(const std::string& change)>;

    NamedState(Enum initial, Name name, Logger log) : m_value(initial), m_name(name), m_log(std::move(log)) {}
    NamedState(const NamedState&) = delete;
    NamedState& operator=(const NamedState&) = delete;

    Enum get() const { return m_value; }
    bool is(Enum value) const { return m_value == value; }

    // Changes the state and logs the change; false (and nothing logged) when it is value already.
    bool set(Enum value)
    {
        if (value == m_value)
            return false;
        if (m_log)
            m_log(std::string(m_name(m_value)) + " -> " + m_name(value));
        m_value = value;
        return true;
    }

private:
    Enum m_value;
    Name m_name;
    Logger m_log;
};

} // namespace platform
