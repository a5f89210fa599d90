#pragma once
// Streams a file over a connected socket on the user-interface thread. The socket's
// "bytes written" event drives it: each time the system has taken bytes, the pump hands it
// further blocks of the file while fewer than MaxQueuedBytes wait to be sent, so the socket
// never holds more than that and nothing sleeps or blocks.
//
// The pump does not close the socket when the whole file is sent (the receiver closes it
// when it has every byte).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QFile>
#include <QString>

namespace platform {
class SocketConnection;
} // namespace platform

namespace conversations {

class SendFilePump {
public:
    static constexpr std::int64_t MaxQueuedBytes = 256 * 1024;
    // The file is read in pieces of this size, then handed out block by block.
    static constexpr std::int64_t ReadAhead = 256 * 1024;

    // blockSize: bytes handed to the socket per write (1 to 65536).
    SendFilePump(platform::SocketConnection& socket, QString path, std::int32_t blockSize);
    SendFilePump(const SendFilePump&) = delete;
    SendFilePump& operator=(const SendFilePump&) = delete;

    // Opens the file for reading; false when it cannot be opened.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    // The next byte to send (0 to size). False, and nothing changes, for an offset past the end.
    bool seek(std::int64_t offset);
    // Starts sending from the current position.
    void start();
    // The socket took bytes: hand it more.
    void written();
    // Sends no more (the file stays open until the pump is destroyed).
    void stop() { m_running = false; }
    // Called (outside any write) when the file can no longer be read to its announced end,
    // as when it shrank while it was sent; the transfer has failed.
    void setFailed(std::function<void()> failed) { m_onFailed = std::move(failed); }
    bool failed() const { return m_failed; }

    bool running() const { return m_running; }
    // Bytes handed to the socket so far (from the start offset on, counted from the file's start).
    std::int64_t position() const { return m_position; }
    std::int64_t size() const { return m_size; }
    // Every byte of the file has been handed to the socket.
    bool finished() const { return m_position >= m_size; }

private:
    void fill();
    bool readAhead();

    platform::SocketConnection& m_socket;
    QFile m_file;
    std::int32_t m_blockSize;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    bool m_running = false;
    bool m_filling = false;
    bool m_failed = false;
    std::function<void()> m_onFailed;
    std::vector<char> m_ahead;
    std::size_t m_aheadUsed = 0;
};

} // namespace conversations
