#pragma once
// The audio between a voice connection and the device that plays (or the recorder whose audio
// is sent): a bounded queue of bytes with its own lock, written on one thread and read on
// another. It holds at most Capacity bytes; when a write would exceed that, the oldest audio is
// dropped. Reading and dropping both go by whole sample frames, so what is held always starts
// on a frame boundary of the stream.
//
// The ring's storage is made by the first append and kept until Release: a buffer that never
// carries audio (a conversation without a voice call) costs no storage.

#include <cstddef>
#include <mutex>
#include <vector>

namespace conversations {

class TAudioBuffer {
public:
    // One second of the voice format: 48000 frames of two bytes (8-bit stereo).
    static constexpr std::size_t DefaultCapacity = 96000;

    explicit TAudioBuffer(std::size_t capacity = DefaultCapacity, std::size_t blockAlign = 1);
    TAudioBuffer(const TAudioBuffer&) = delete;
    TAudioBuffer& operator=(const TAudioBuffer&) = delete;

    // Bytes per sample frame (at least 1), set before the stream starts. The capacity is kept a
    // whole number of frames.
    std::size_t BlockAlign() const;
    void SetBlockAlign(std::size_t blockAlign);
    // The most bytes held, rounded down to whole frames (at least one frame). Lowering it drops
    // the oldest bytes beyond it.
    std::size_t Capacity() const;
    void SetCapacity(std::size_t bytes);

    // Appends the count bytes at data (the bytes actually received, nothing more); returns the
    // number of bytes dropped to stay within the capacity: a whole number of frames, the oldest
    // held first, then the oldest of these bytes when they alone exceed it.
    std::size_t Append(const void* data, std::size_t count);
    // Moves the oldest whole frames, up to count bytes, to dest; returns how many bytes were
    // moved. A frame not yet complete stays until the rest of it is appended.
    std::size_t Read(void* dest, std::size_t count);
    // Hands every whole frame held to the caller as a block from std::malloc (released with
    // std::free); false, with data nullptr and count 0, when there is none (or the block cannot
    // be had, in which case the bytes stay).
    bool TakeAll(void*& data, std::size_t& count);
    std::size_t Size() const;
    // Keeps at most the newest bytes (rounded down to whole frames) and drops the older ones;
    // returns the number of bytes dropped.
    std::size_t KeepNewest(std::size_t bytes);
    void Clear();
    // Empties the buffer and gives its storage back; the next append makes it again.
    void Release();
    // The bytes of storage the ring holds now: 0 before the first append and after Release,
    // else the capacity.
    std::size_t StorageBytes() const;

private:
    // Under the lock.
    void dropLocked(std::size_t bytes);
    void copyOutLocked(char* dest, std::size_t count) const;
    // Applies the requested capacity in whole frames, dropping the oldest bytes beyond it.
    void applyCapacityLocked();
    std::size_t wholeFramesAtLeast(std::size_t bytes) const;
    std::size_t wholeFramesAtMost(std::size_t bytes) const;

    mutable std::mutex m_mutex;
    std::vector<char> m_ring; // empty, or m_capacity bytes: a ring from m_head
    std::size_t m_capacity = 0; // in whole frames, at least one frame
    std::size_t m_head = 0;   // index of the oldest byte
    std::size_t m_size = 0;
    std::size_t m_requested = 0; // the capacity asked for
    std::size_t m_blockAlign = 1;
};

} // namespace conversations
