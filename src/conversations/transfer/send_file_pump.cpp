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
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = m_file.size();
    m_position = 0;
    return true;
}

bool SendFilePump::seek(std::int64_t offset)
{
    if (!m_file.isOpen() || offset < 0 || offset > m_size || !m_file.seek(offset))
        return false;
    m_position = offset;
    return true;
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
    m_block.resize(static_cast<std::size_t>(m_blockSize));
    while (m_running && m_position < m_size && m_socket.PendingWriteBytes() < MaxQueuedBytes) {
        const std::int64_t want = std::min<std::int64_t>(m_blockSize, m_size - m_position);
        const qint64 got = m_file.read(m_block.data(), want);
        if (got <= 0) {
            // The file shrank or cannot be read: nothing more can be sent.
            m_running = false;
            break;
        }
        const int sent = m_socket.SendText(std::string_view(m_block.data(), static_cast<std::size_t>(got)));
        if (sent < 0) {
            m_running = false;
            break;
        }
        m_position += sent;
        if (sent < got && !m_file.seek(m_position)) {
            m_running = false;
            break;
        }
    }
    m_filling = false;
}

} // namespace conversations
