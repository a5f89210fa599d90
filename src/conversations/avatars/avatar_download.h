#pragma once
// One avatar download: the nick fetched, its state, its own connection to the avatar server
// and the bytes written so far.

#include <cstdint>
#include <string>

#include <QString>

namespace platform {
class ClientSocket;
}

namespace conversations {

struct TAvatarDownload {
    // Reply lines expected (signing in, asking), or file data expected.
    static constexpr std::uint8_t StateReplies = 0;
    static constexpr std::uint8_t StateData = 12;

    std::string Nick;
    std::uint8_t State = StateReplies;
    // Owned by the avatar manager window; freed (later) once the download has ended.
    platform::ClientSocket* Socket = nullptr;
    // Set once connected: when (on the manager's clock), when the server was last heard, and
    // the bytes heard from it so far (replies and data), which the manager's deadlines measure.
    bool Connected = false;
    std::uint64_t StartedMs = 0;
    std::uint64_t HeardMs = 0;
    std::int64_t BytesHeard = 0;
    // Bytes of file data written so far.
    std::int32_t Received = 0;
    // The file size the server announced for this download.
    std::int32_t Announced = 0;
    // The nick's cache file, and the file the data is written to until it is complete.
    QString CacheFile;
    QString PartFile;
    // Reply text received without its line end yet.
    std::string Pending;
};

} // namespace conversations
