/*
 * Implements the locked audio ring: every public method takes m_mutex, and the helpers named
 * Locked expect it held. Append makes the storage on first use and Release gives it back, while
 * applyCapacityLocked turns the requested capacity into whole frames and, when storage exists,
 * copies the kept bytes to the start of a new ring. Every drop goes through dropLocked, which also
 * puts the head back at 0 once the ring is empty. Drops round up to whole frames and reads round
 * down, which keeps the held bytes starting on a frame boundary.
 */
#include "conversations/voice/audio_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace conversations {

// A blockAlign of 0 becomes 1; since m_capacity starts at 0, the capacity is always set here.
// Capacity 96001 with blockAlign 2 gives 96000.
TAudioBuffer::TAudioBuffer(std::size_t capacity, std::size_t blockAlign)
    : m_requested(capacity), m_blockAlign(std::max<std::size_t>(blockAlign, 1))
{
    applyCapacityLocked();
}

std::size_t TAudioBuffer::BlockAlign() const
{
    const std::lock_guard lock(m_mutex);
    return m_blockAlign;
}

void TAudioBuffer::SetBlockAlign(std::size_t blockAlign)
{
    const std::lock_guard lock(m_mutex);
    m_blockAlign = std::max<std::size_t>(blockAlign, 1);
    applyCapacityLocked();
}

std::size_t TAudioBuffer::Capacity() const
{
    const std::lock_guard lock(m_mutex);
    return m_capacity;
}

void TAudioBuffer::SetCapacity(std::size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_requested = bytes;
    applyCapacityLocked();
}

std::size_t TAudioBuffer::Append(const void* data, std::size_t count)
{
    const std::lock_guard lock(m_mutex);
    if (count == 0)
        return 0;
    const std::size_t capacity = m_capacity;
    // The storage is made on the first append after construction or Release.
    if (m_ring.empty())
        m_ring.resize(capacity);
    const auto* bytes = static_cast<const char*>(data);
    std::size_t dropped = 0;
    if (m_size + count > capacity) {
        // The capacity is at least one frame, so the drop never takes all of the new bytes.
        dropped = wholeFramesAtLeast(m_size + count - capacity);
        const std::size_t fromHeld = std::min(dropped, m_size);
        dropLocked(fromHeld);
        bytes += dropped - fromHeld;
        count -= dropped - fromHeld;
    }
    // The write starts just past the newest byte; the loop copies at most twice, up to the end of
    // the storage and then from index 0.
    std::size_t tail = (m_head + m_size) % capacity;
    while (count > 0) {
        const std::size_t n = std::min(count, capacity - tail);
        std::memcpy(m_ring.data() + tail, bytes, n);
        bytes += n;
        count -= n;
        m_size += n;
        tail = (tail + n) % capacity;
    }
    return dropped;
}

std::size_t TAudioBuffer::Read(void* dest, std::size_t count)
{
    const std::lock_guard lock(m_mutex);
    // Whole frames only: asking for 5 bytes with blockAlign 2 moves 4.
    const std::size_t n = wholeFramesAtMost(std::min(count, m_size));
    copyOutLocked(static_cast<char*>(dest), n);
    dropLocked(n);
    return n;
}

bool TAudioBuffer::TakeAll(void*& data, std::size_t& count)
{
    data = nullptr;
    count = 0;
    const std::lock_guard lock(m_mutex);
    const std::size_t n = wholeFramesAtMost(m_size);
    if (n == 0)
        return false;
    // The caller frees the block with std::free; if it cannot be had, nothing is dropped.
    auto* block = static_cast<char*>(std::malloc(n));
    if (!block)
        return false;
    copyOutLocked(block, n);
    dropLocked(n);
    data = block;
    count = n;
    return true;
}

std::size_t TAudioBuffer::Size() const
{
    const std::lock_guard lock(m_mutex);
    return m_size;
}

std::size_t TAudioBuffer::KeepNewest(std::size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    if (m_size <= bytes)
        return 0;
    // What is held starts on a frame boundary; so does what stays.
    const std::size_t drop = wholeFramesAtLeast(m_size - bytes);
    const std::size_t dropped = std::min(drop, m_size);
    dropLocked(dropped);
    return dropped;
}

void TAudioBuffer::Clear()
{
    const std::lock_guard lock(m_mutex);
    // Keeps the storage for the next append; Release below frees it by swapping in an empty
    // vector.
    m_head = 0;
    m_size = 0;
}

void TAudioBuffer::Release()
{
    const std::lock_guard lock(m_mutex);
    m_head = 0;
    m_size = 0;
    std::vector<char>().swap(m_ring);
}

std::size_t TAudioBuffer::StorageBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_ring.size();
}

void TAudioBuffer::dropLocked(std::size_t bytes)
{
    m_size -= bytes;
    // Starting an empty ring at index 0 keeps the next append in one piece.
    m_head = m_size == 0 ? 0 : (m_head + bytes) % m_capacity;
}

void TAudioBuffer::copyOutLocked(char* dest, std::size_t count) const
{
    if (count == 0)
        return;
    // The first copy runs to the end of the storage and the second takes the rest from index 0;
    // the second is empty when nothing wraps.
    const std::size_t first = std::min(count, m_ring.size() - m_head);
    std::memcpy(dest, m_ring.data() + m_head, first);
    std::memcpy(dest + first, m_ring.data(), count - first);
}

std::size_t TAudioBuffer::wholeFramesAtLeast(std::size_t bytes) const
{
    return (bytes + m_blockAlign - 1) / m_blockAlign * m_blockAlign;
}

std::size_t TAudioBuffer::wholeFramesAtMost(std::size_t bytes) const
{
    return bytes / m_blockAlign * m_blockAlign;
}

void TAudioBuffer::applyCapacityLocked()
{
    // A requested capacity of 0 still gives one frame, so Append always has room for at least one
    // frame.
    const std::size_t capacity = std::max(wholeFramesAtMost(m_requested), m_blockAlign);
    if (capacity == m_capacity)
        return;
    // What is kept moves to the start of a new ring: the newest bytes, in whole frames.
    const std::size_t drop = m_size > capacity ? wholeFramesAtLeast(m_size - capacity) : 0;
    dropLocked(std::min(drop, m_size));
    // Without storage nothing is held, so only the new capacity is recorded.
    if (m_ring.empty()) {
        m_capacity = capacity; // nothing held: the storage waits for the first append
        return;
    }
    std::vector<char> ring(capacity);
    copyOutLocked(ring.data(), m_size);
    m_ring.swap(ring);
    m_capacity = capacity;
    m_head = 0;
}

} // namespace conversations
