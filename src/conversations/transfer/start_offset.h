#pragma once
// The receiver's start offset on a served file: decimal text the receiver sends after the
// sender's "1". It may come in pieces. It is complete at its line end, or, from receivers that
// send no line end, once no more bytes have come for a short while. Bounded: more than a number's
// worth of bytes, or a byte that is neither a digit nor a blank, makes it bad at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace conversations {

class StartOffset {
public:
    enum class State { Waiting, Complete, Bad };
    // Bytes kept at most before the offset counts as bad (a 64-bit number and its blanks).
    static constexpr std::size_t MaxBytes = 24;

    // Adds received bytes; bytes after the line end are ignored.
    State add(std::string_view bytes);
    // Takes what came as the whole offset (no more is coming).
    State finish();
    State state() const { return m_state; }
    // The offset, once complete.
    std::int64_t value() const { return m_value; }
    // The text received so far.
    const std::string& text() const { return m_text; }

private:
    State parse();

    std::string m_text;
    std::int64_t m_value = -1;
    State m_state = State::Waiting;
};

} // namespace conversations
