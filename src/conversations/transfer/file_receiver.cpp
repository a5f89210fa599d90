#include "conversations/transfer/file_receiver.h"

#include <algorithm>
#include <utility>

#include "platform/ansi.h"
#include "platform/client_socket.h"

namespace conversations {

namespace {
constexpr std::int64_t ReadPiece = 64 * 1024;
} // namespace

FileReceiver::FileReceiver(QString path, std::int64_t size, std::string signature)
    : m_path(std::move(path)), m_file(m_path), m_size(std::clamp<std::int64_t>(size, 0, MaxSize)),
      m_signature(std::move(signature))
{
}

bool FileReceiver::create()
{
    if (m_file.isOpen())
        return true;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_failed = true;
        return false;
    }
    m_position = 0;
    m_md5.reset();
    if (m_size == 0)
        finish();
    return true;
}

bool FileReceiver::take(platform::SocketConnection& socket)
{
    m_buffer.resize(static_cast<std::size_t>(ReadPiece));
    while (m_file.isOpen() && m_position < m_size && socket.ReceiveLength() > 0) {
        const int want = static_cast<int>(std::min<std::int64_t>(ReadPiece, m_size - m_position));
        const int got = socket.ReceiveBuf(m_buffer.data(), want);
        if (got <= 0)
            break;
        if (!write(m_buffer.data(), got))
            return false;
    }
    return !m_failed;
}

bool FileReceiver::write(const char* data, std::int64_t count)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    count = std::min(count, m_size - m_position);
    if (count <= 0)
        return true;
    if (m_file.write(data, count) != count) {
        m_failed = true;
        m_file.close();
        return false;
    }
    m_md5.update(data, static_cast<std::size_t>(count));
    m_position += count;
    if (m_position >= m_size)
        finish();
    return !m_failed;
}

void FileReceiver::finish()
{
    if (!m_file.flush())
        m_failed = true;
    m_file.close();
    const std::string digest = core::Md5ToHex(m_md5.finish());
    m_verified = !m_failed && platform::AnsiSameText(digest, m_signature);
}

void FileReceiver::close()
{
    if (m_file.isOpen())
        m_file.close();
}

} // namespace conversations
