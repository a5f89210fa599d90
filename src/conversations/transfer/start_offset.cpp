/*
 * Collects the receiver's start offset: add keeps digits and blanks until a line end, then parse
 * converts the trimmed text. finish parses whatever came when no line end will arrive. Once the
 * state is Complete or Bad, later calls return it unchanged.
 */
#include "conversations/transfer/start_offset.h"

#include <charconv>

#include "platform/text.h"

namespace conversations {

namespace {

bool IsOffsetByte(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t';
}

} // namespace

StartOffset::State StartOffset::add(std::string_view bytes)
{
    if (m_state != State::Waiting)
        return m_state;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n')
            return parse();
        // "12a" turns Bad at 'a', and a 25th kept byte turns it Bad because 24 are already held.
        if (!IsOffsetByte(c) || m_text.size() >= MaxBytes)
            return m_state = State::Bad;
        m_text += c;
    }
    return m_state;
}

StartOffset::State StartOffset::finish()
{
    return m_state == State::Waiting ? parse() : m_state;
}

StartOffset::State StartOffset::parse()
{
    const std::string trimmed = platform::Trim(m_text);
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, m_value);
    // from_chars must use up the whole trimmed text, so an empty text or "4 2" is Bad.
    m_state = error == std::errc() && stop == end ? State::Complete : State::Bad;
    return m_state;
}

} // namespace conversations
