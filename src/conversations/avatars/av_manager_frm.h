#pragma once
// The avatar manager: the avatars in the download cache ("cache\Avatars\" + nick + ".jpg"
// under the program folder), a preview of one, and its "Re-Download" button; and the
// downloads themselves, each on a connection of its own to the avatar server:
//
//   connect -> "AUTH b <user>:<digest>" -> "AUTH ... 1..."
//           -> "GETAV 0 <nick>:<MD5 of the cached file>" -> "GETAV ... <size>:<status>"
//   status "1": "0", then per piece of file data the running total of bytes written, until
//   the server closes; "-1": the cached file is current; other: failed.
//
// The end of every download (whatever its outcome) fills the list again from the cache and
// shows the own avatar on the main window. A finished download's record and connection are
// dropped; at most MaxDownloads run at once. A server cannot hold a download's place for long:
// a download is ended when the server is silent for a minute, when it has not finished within
// MaxDownloadMs, or when after RateGraceMs it has heard less than MinBytesPerSecond on average.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "conversations/avatars/avatar_download.h"
#include "core/commands/avatar_requests.h"
#include "platform/client_socket.h"

class QGroupBox;
class QTimer;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace platform {
class Clock;
class Image;
class Label;
} // namespace platform

namespace conversations {

class AvatarClientHost;

class TAvManagerFrm final : public QWidget, public core::AvatarRequests {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 429;
    static constexpr int ClientHeight = 343;
    // One read of file data takes at most this many bytes.
    static constexpr int ReceiveBufferSize = 22000;
    // The largest avatar file accepted, and the longest reply line.
    static constexpr std::int32_t MaxAvatarBytes = 1024 * 1024;
    static constexpr std::size_t MaxReplyLength = 4096;
    // Downloads running at once; a request beyond is refused (logged).
    static constexpr std::size_t MaxDownloads = 32;
    // Lines the download log keeps.
    static constexpr int MaxLogLines = 2000;
    // A connected download that hears nothing from the server for this long is ended.
    static constexpr int DefaultIdleTimeoutMs = 60000;
    static constexpr std::uint64_t MaxDownloadMs = 120000;
    static constexpr std::uint64_t RateGraceMs = 10000;
    static constexpr std::int64_t MinBytesPerSecond = 256;
    // How often the running downloads are measured against their limits.
    static constexpr int WatchIntervalMs = 250;

    explicit TAvManagerFrm(AvatarClientHost& host, QWidget* parent = nullptr);
    ~TAvManagerFrm() override;

    // The list filled from the cache.
    void FormCreate();
    // With an entry selected: "Re-Download" enabled, the entry's picture in preview and its
    // size in Reslabel; with none: "Re-Download" disabled.
    void AvatarListClick();
    void redownloadClick();

    // Starts a download of nick's avatar. A nick that cannot be a cache file name (or holds a
    // blank) is refused and logged.
    void RequestAvatar(const std::string& nick) override;
    void RequestOwnAvatar() override;

    // The events of a download's socket.
    void AvatarSocketConnect(platform::ClientSocket* socket);
    void AvatarSocketRead(platform::ClientSocket* socket);
    void AppendAvatar(platform::ClientSocket* socket);
    void AvatarSocketDisconnect(platform::ClientSocket* socket);
    void AvatarSocketError(platform::ClientSocket* socket, platform::SocketErrorKind kind, int& errorCode);
    // Index of the download running on socket, -1 when none.
    int FindDownloadBySocket(const platform::ClientSocket* socket) const;

    // The folder of the cache, and the cache file of a nick (empty when the nick cannot be a
    // file name).
    QString cacheFolder() const;
    QString cacheFile(const std::string& nick) const;
    // Fills the list from the cache.
    void FillAvatarList();
    // The captions and sub-items of the list, in order ("alice downloaded").
    std::vector<std::string> listEntries() const;
    // The silence after which a connected download is ended (tests shorten it).
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    // The clock the limits are measured on (the system's unless set).
    void setClock(const platform::Clock* clock) { m_clock = clock; }
    // Ends the downloads past a limit (the watch timer calls this).
    void checkLimits();
    // The downloads running.
    const std::vector<std::unique_ptr<TAvatarDownload>>& downloads() const { return m_downloads; }

    // Components.
    QTreeWidget* AvatarList;
    QGroupBox* GroupBox1;
    platform::Image* preview;
    platform::Label* Label1;
    platform::Label* Label2;
    platform::Label* nicklabel;
    platform::Label* Reslabel;
    QPushButton* redownload;
    QGroupBox* GroupBox2;
    platform::Label* Label3;
    platform::Label* progress;
    QPlainTextEdit* Log;

private:
    void log(const std::string& text);
    void handleReply(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& reply);
    void handleGetAv(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& reply);
    // Ends a download whose file data broke the rules: its partial file is removed and its
    // connection closed.
    void abandon(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& why);
    void finish(platform::ClientSocket* socket);
    void refreshDisplays();
    // Why the download should end now (empty while it is within its limits).
    std::string pastLimit(const TAvatarDownload& download, std::uint64_t now) const;

    AvatarClientHost& m_host;
    std::vector<std::unique_ptr<TAvatarDownload>> m_downloads;
    // Downloads started so far (names their partial files).
    std::uint64_t m_partCount = 0;
    int m_idleTimeoutMs = DefaultIdleTimeoutMs;
    const platform::Clock* m_clock = nullptr;
    QTimer* m_watch;
};

} // namespace conversations
