/*
 * Streams a file to a socket. open records the file's size, seek sets where sending starts, and
 * start begins sending. After that, each written() call tops up the socket from a read-ahead
 * buffer until MaxQueuedBytes are waiting or the file ends. fill is the only sending loop:
 * m_filling keeps a write that reports progress from inside itself from re-entering it, and
 * running short of the size recorded at open marks the pump failed and runs the failure callback
 * once.
 */
#include "conversations/transfer/send_file_pump.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/client_socket.h"

namespace conversations {

SendFilePump::SendFilePump(platform::SocketConnection& socket, QString path, std::int32_t blockSize)
    : m_socket(socket), m_file(std::move(path)), m_blockSize(std::clamp<std::int32_t>(blockSize, 1, 65536))
{
}

bool SendFilePump::open()
{
    if (m_file.isOpen())
        return true;
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // The size is taken only here, so a file that later shrinks shows up in readAhead as a read
    // that returns nothing.
    m_size = m_file.size();
    m_position = 0;
    return true;
}

bool SendFilePump::seek(std::int64_t offset)
{
    if (!m_file.isOpen() || offset < 0 || offset > m_size || !m_file.seek(offset))
        return false;
    m_position = offset;
    // Dropping the buffered bytes makes the next fill read from the new position instead of
    // handing out bytes read before the seek.
    m_ahead.clear();
    m_aheadUsed = 0;
    return true;
}

bool SendFilePump::readAhead()
{
    // At most ReadAhead bytes, never past the size recorded at open: with 100 bytes left, only 100
    // are requested.
    m_ahead.resize(static_cast<std::size_t>(std::min<std::int64_t>(ReadAhead, m_size - m_position)));
    m_aheadUsed = 0;
    std::size_t filled = 0;
    while (filled < m_ahead.size()) {
        const qint64 got = m_file.read(m_ahead.data() + filled, static_cast<qint64>(m_ahead.size() - filled));
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    m_ahead.resize(filled);
    return filled > 0;
}

void SendFilePump::start()
{
    if (!m_file.isOpen())
        return;
    m_running = true;
    fill();
}

void SendFilePump::written()
{
    if (m_running)
        fill();
}

void SendFilePump::fill()
{
    // A write can report bytes written from inside itself; the outer pass goes on.
    if (m_filling)
        return;
    m_filling = true;
    while (m_running && m_position < m_size && m_socket.PendingWriteBytes() < MaxQueuedBytes) {
        if (m_ahead.size() - m_aheadUsed == 0 && !readAhead()) {
            // The file shrank or cannot be read: nothing more can be sent.
            m_running = false;
            m_failed = true;
            break;
        }
        // With block 4096 and 10000 bytes buffered, 4096 go out; a short write advances only by
        // what was sent, and the rest goes in the next pass.
        const std::size_t block = std::min<std::size_t>(static_cast<std::size_t>(m_blockSize), m_ahead.size() - m_aheadUsed);
        const int sent = m_socket.SendText(std::string_view(m_ahead.data() + m_aheadUsed, block));
        if (sent <= 0) {
            m_running = false;
            break;
        }
        m_aheadUsed += static_cast<std::size_t>(sent);
        m_position += sent;
    }
    m_filling = false;
    if (m_failed && m_onFailed) {
        // The callback is moved out and cleared before it is called, so it runs only once even if
        // it leads back into fill.
        const std::function<void()> failed = std::move(m_onFailed);
        m_onFailed = nullptr;
        failed();
    }
}

} // namespace conversations
