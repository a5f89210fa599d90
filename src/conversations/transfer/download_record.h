#pragma once
// One download of the download manager: the offer it answers, its own connection to the
// sender (when this side asks for the file) and the file being written.

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>

#include "conversations/transfer/file_receiver.h"

namespace platform {
class ClientSocket;
} // namespace platform

namespace conversations {

class ConnectDeadline;

class TDownloadRecord final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::string User;
    std::string FileName;
    std::string Signature;
    std::string Key;
    std::int64_t Size = 0;
    std::int64_t Received = 0;
    std::int32_t ChunkSize = 0;
    std::int64_t LastReceived = 0;
    std::unique_ptr<FileReceiver> Stream;
    // This side's connection to the sender (owned by the record).
    platform::ClientSocket* Socket = nullptr;
    // 1 once data may flow.
    std::uint8_t Active = 0;
    ConnectDeadline* Timer = nullptr;
    std::string SavePath;
    // The reply line of the sender as far as it has come.
    std::string Reply;
    // When the download last moved (a byte, or a step of its hand-shake), on the manager's clock.
    std::uint64_t LastProgressMs = 0;

signals:
    // The user ends the download: the connection that writes the file closes.
    void closeRequested();
};

} // namespace conversations
