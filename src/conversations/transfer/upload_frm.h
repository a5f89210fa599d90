#pragma once
// TUploadFRM: the window of one file being sent to a contact. It measures the file, computes
// its MD5 signature (on a worker thread), offers it through the IM server (SENDFILE), and then
// either pushes it over its own connection to the receiver (PUTFILE on OSocket) or shows the
// progress of the peer-to-peer connection that serves it (GETFILE, ServedFile). It stays
// open after the end with its last status.
//
// States: preparing (measuring, the signature) -> offered (SENDFILE sent) -> accepted (the
// receiver accepted: the file is pushed, or asked for on the listener) or serving (the
// receiver asked for it on the listener) -> ended. It changes only through m_state.set, which
// logs the change.

#include <cstdint>
#include <memory>
#include <string>

#include <QWidget>

#include "platform/named_state.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class ClientSocket;
enum class SocketErrorKind;
} // namespace platform

namespace conversations {

class ConnectDeadline;
class FileDigest;
class PeerCloseWatch;
class SendFilePump;
class ServedFile;
class TransferWindows;

enum class UploadState { Preparing, Offered, Accepted, Serving, Ended };
const char* UploadStateName(UploadState state);

class TUploadFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t DefaultBlockSize = 8192;
    static constexpr std::uint64_t ConnectTimeoutMs = 5000;
    static constexpr int UpdateIntervalMs = 500;
    // Files this large or larger cannot be offered (sizes travel as 32-bit numbers).
    static constexpr std::int64_t MaxFileSize = 0x7FFFFFFF;
    // A transfer that moves no byte for this long ends.
    static constexpr std::uint64_t StallLimitMs = 30000;
    static constexpr const char* StalledText = "Stopped: no data moved for 30 seconds";
    static constexpr const char* ServerLostText = "Canceled: the connection to the server was lost";
    static constexpr int DesignWidth = 420;
    static constexpr int DesignHeight = 236;

    // registry: the upload windows' registry (null for the form made at start-up, which sends
    // nothing).
    explicit TUploadFRM(TransferWindows* registry, QWidget* parent = nullptr);
    ~TUploadFRM() override;

    // Measures the file at FullPath, computes its signature and offers it to User.
    void PrepareUpload();
    // The server's answers: the transfer key, the receiver's acceptance (host "0": the
    // receiver will ask for the file on this side's listener) and a refusal.
    void KeyReceived(const std::string& key);
    void FileAccepted(const std::string& host, const std::string& port);
    void FileDenied(bool cannotReceive);
    // The listener's connection that serves the file has accepted the receiver's GETFILE.
    void ServingStarted();
    // The IM connection has dropped: an offer still waiting for its answer is canceled.
    void ImConnectionLost();
    UploadState state() const { return m_state.get(); }
    bool ended() const { return m_state.is(UploadState::Ended); }
    void setStatus(const std::string& text);
    // The transfer is over (done, refused or failed) with that status: the cancel button
    // becomes a close button.
    void Ended(const std::string& text);
    std::string status() const;
    // The progress bar at position of size bytes.
    void showProgress(std::int64_t position, std::int64_t size);

    // OSocket's events (the push).
    void OSocketConnecting();
    void OSocketConnect();
    void OSocketRead();
    void OSocketWrite();
    void OSocketDisconnect();
    void OSocketError(platform::SocketErrorKind kind, int& errorCode);
    void ConnectTimeoutTimer();
    void UpdateTimerTimer();
    void CancelButtonClick();

    QLabel* Label1;
    QLabel* SpeedLabel;
    QProgressBar* ProgressBar;
    QLabel* FileSizeLabel;
    QLabel* StatusLabel;
    platform::ClientSocket* OSocket;
    QPushButton* CancelButton;
    QPlainTextEdit* SentFiles;
    ConnectDeadline* ConnectTimeout;
    QTimer* UpdateTimer;

    // The receiver.
    std::string User;
    // The full path until the upload is prepared, then the name without folders.
    std::string FileName;
    std::string Key;
    std::string Signature;
    std::string FullPath;
    std::int64_t Size = 0;
    std::int32_t BlockSize = DefaultBlockSize;
    std::uint8_t Cancelled = 0;
    std::uint8_t ReplyReceived = 0;
    std::int64_t SpeedReference = 0;
    // The pushed file.
    std::unique_ptr<SendFilePump> Stream;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    // The receiver accepted (or asked for the file) and the transfer has not ended.
    bool moving() const { return m_state.is(UploadState::Accepted) || m_state.is(UploadState::Serving); }
    void signatureReady(const std::string& signature);
    // No direct connection came: the sender gives up and tells the server.
    void noConnection();
    // Ends a transfer that has not moved for the limit.
    void checkStall(std::int64_t position);
    std::uint64_t nowMs() const;
    // The listener's connection that serves this window's file, or null.
    ServedFile* servedBy() const;

    TransferWindows* m_registry;
    std::unique_ptr<FileDigest> m_digest;
    // The push's reply line as far as it has come.
    std::string m_reply;
    platform::NamedState<UploadState> m_state;
    // Accepted or served: from then on the transfer must move.
    std::uint64_t m_lastMoveMs = 0;
    std::int64_t m_lastPosition = -1;
    // While the file is pushed: tells the receiver's orderly close from a reset.
    std::unique_ptr<PeerCloseWatch> m_closeWatch;
    std::string m_failure;
};

} // namespace conversations
