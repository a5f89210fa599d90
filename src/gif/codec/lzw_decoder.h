#pragma once
// The LZW decoder of a frame's image data: minimum code size byte, codes least significant bit
// first in data sub-blocks, zero-length terminator. Tables are fixed (4096 entries) and live for
// one frame; the sub-blocks are read ahead into an input buffer of bounded size (at most 64 KiB
// whatever the frame holds). Corrupt data never reads or writes outside them: a chain of table
// entries longer than the table raises "Circular decoder table entry", codes missing after the
// terminator give the warning "Decoder bit buffer under-run" and end the frame.

#include <array>
#include <cstdint>
#include <memory>

#include "gif/core/gif_helpers.h"
#include "gif/core/stream.h"

namespace gif {

class LzwDecoder {
public:
    LzwDecoder(TStream& stream, TGIFWarning onWarning, const void* sender);

    // Decodes into data (width * height bytes, already filled with the value that pixels the data
    // never reach keep). Afterwards the stream stands after the frame's block terminator: the
    // sub-blocks after the last pixel are skipped by their lengths, never decoded.
    void Decode(std::uint8_t* data, int width, int height, bool interlaced);

private:
    // Decodes up to total pixels into out; returns how many were written. result is 0 when all
    // were, else the negative code that stopped the decoding (under-run or end code). Bytes past
    // the returned count, up to kSlack of them, may have been overwritten.
    std::int64_t decodePixels(std::uint8_t* out, std::int64_t total, int& result);
    // Decodes codes that name an entry of the table or the one being defined, each string copied
    // from where it already stands in out, from done on; stops before any other code (clear, end,
    // one past the table) or when the input runs out, leaving that code unread. Returns the new
    // count of pixels written.
    std::int64_t decodeRun(std::uint8_t* out, std::int64_t total, std::int64_t done);
    // Decodes the next string onto the stack: 1 for the literal right after a clear, 0 for any
    // other string, or why there is none (negative).
    int stringStep();
    int stringFromCode(int code);
    // The next code, or kUnderRun when the data ends before it (the first call gives the clear
    // code that starts every frame).
    int readCode();
    // Reads sub-blocks into the input buffer (after moving the unread bytes to its start) until it
    // is nearly full or the data ended; true when at least bits unread bits stand in it.
    bool refill(int bits);
    // The warning for a sub-block cut short by the end of the stream, given once the codes reach
    // the place where its bytes stop.
    void reportCut();
    // Adds the entry of a string spelled on the stack (while the table has room).
    void addEntry(int prefix, std::uint8_t first);
    // Sets the table up for a frame; resetTable empties it at a clear code.
    void initTable();
    void resetTable();
    // Makes every entry at and past the next free one read as an empty chain (once per frame;
    // resetTable keeps it so).
    void emptyUndefinedEntries();
    void skipToTerminator();
    void warning(const char* message);

    TStream& m_stream;
    TGIFWarning m_onWarning;
    const void* m_sender;

    // Per entry: the previous code and the string's last pixel, which spell the string by a chain
    // back to a literal; and, while every code since the last clear named a defined entry (or the
    // one being defined), where the string stands (in the output, or the literals' table) and its
    // length. The clear and end codes have length 0.
    // The tables are not cleared when the decoder is made (small frames would pay for it):
    // initTable sets the literals' entries, and entries at or past m_nextFree are read only
    // after emptyUndefinedEntries.
    std::array<std::uint16_t, 4096> m_prefix;
    std::array<std::uint8_t, 4096> m_suffix;
    std::array<const std::uint8_t*, 4096> m_string;
    std::array<std::uint16_t, 4096> m_length;
    std::array<std::uint8_t, 4100> m_stack;
    // Where the previous code's string was written, and its length.
    const std::uint8_t* m_lastString = nullptr;
    int m_lastLength = 0;
    int m_stackSize = 0;
    bool m_undefinedEmpty = false;
    // Pixels written before the current slow step or refill: where the fill is put back when
    // the decoding stops by an exception.
    std::int64_t m_written = 0;

    int m_minCodeSize = 0;
    int m_codeSize = 0;
    int m_clearCode = 0;
    int m_endCode = 0;
    int m_nextFree = 0;
    int m_limit = 0;
    int m_firstCode = 0;
    int m_oldCode = 0;

    // The sub-blocks' bytes joined, read ahead; m_bitPosition counts the bits of them already
    // taken. Eight bytes past m_inputBytes are kept zero so a code is read with one 8-byte load.
    std::unique_ptr<std::uint8_t[]> m_input;
    std::int64_t m_inputCapacity = 0;
    std::int64_t m_inputBytes = 0;
    std::uint64_t m_bitPosition = 0;
    static constexpr std::uint64_t kNoCut = ~std::uint64_t(0);
    std::uint64_t m_cutBit = kNoCut; // where the bytes of a sub-block cut short stop
    bool m_firstCall = true;
    bool m_done = false;       // the zero-length sub-block (or the end of the stream) was reached
    bool m_zeroBlock = false;  // the stream stands after the frame's terminator
};

} // namespace gif
