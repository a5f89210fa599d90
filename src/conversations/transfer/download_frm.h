#pragma once
// TDownloadFrm: the download manager. It lists every download (user, file name, where it is
// saved, progress, speed, size, signature, whether it is active), receives the files of
// accepted offers (over its own connection to the sender, or through the connection the
// sender pushes the file over), and shows the selected one's progress.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {
class TMainFrm;
} // namespace core

namespace platform {
class Clock;
class ClientSocket;
enum class SocketErrorKind;
} // namespace platform

namespace conversations {

class TDownloadRecord;

class TDownloadFrm final : public QWidget {
    Q_OBJECT
public:
    enum Column { ColUser, ColFileName, ColFilePath, ColProgress, ColSpeed, ColSize, ColSignature, ColActive };
    static constexpr int ReadClockMs = 1000;
    static constexpr std::uint64_t ConnectTimeoutMs = 5000;
    static constexpr int DesignWidth = 840;
    static constexpr int DesignHeight = 400;
    static constexpr const char* SignatureMismatchText = "Failed: the file does not match its signature";
    static constexpr const char* CheckingText = "Checking the file...";
    static constexpr const char* PathInUseText = "Another download is being saved to this file";
    // A download that moves no byte for this long ends.
    static constexpr std::uint64_t StallLimitMs = 30000;
    static constexpr const char* StalledText = "Stopped: no data for 30 seconds";
    static constexpr const char* NoAnswerText = "Stopped: the sender did not answer";
    static constexpr const char* BadAnswerText = "Stopped: the sender's answer makes no sense";
    static constexpr const char* GoneText = "Stopped: the sender no longer offers this file";
    // Offers refused before they were shown, because a number in them cannot be used.
    static constexpr const char* RefusedSizeText = "Refused: files of 2 GB or more cannot be received";
    static constexpr const char* RefusedBlockSizeText = "Refused: the sender's block size cannot be used";
    static constexpr const char* RefusedPortText = "Refused: the sender's port cannot be used";
    // Rows of refused offers kept at most (the oldest goes first).
    static constexpr int MaxRefusedRows = 20;

    // main must outlive the window.
    explicit TDownloadFrm(core::TMainFrm& main, platform::Clock& clock, QWidget* parent = nullptr);
    ~TDownloadFrm() override;

    void StartDownload(const std::string& host, const std::string& user, const std::string& signature,
                       const std::string& fileName, const std::string& savePath, const std::string& key, int port,
                       std::int64_t size, std::int32_t chunkSize);
    TDownloadRecord* FindDownload(const std::string& user, const std::string& fileName,
                                  const std::string& signature) const;
    TDownloadRecord* AddDownload(const std::string& user, const std::string& fileName, const std::string& signature);
    // The record only (its row stays, no longer active); RemoveDownload: record and row.
    void DeleteDownload(const std::string& user, const std::string& fileName, const std::string& signature);
    void RemoveDownload(const std::string& user, const std::string& fileName, const std::string& signature);
    // The active row of that download, or -1.
    int FindRow(const std::string& user, const std::string& fileName, const std::string& signature) const;
    TDownloadRecord* FindBySocket(const platform::ClientSocket* socket) const;
    // A download in the list is saved to path (or to its temporary file).
    bool PathInUse(const std::string& path) const;

    // Creates the record's file; false when it cannot be created. resume: takes the bytes
    // waiting on the connection that writes the file (after the signature check fell behind).
    bool StartReceiving(TDownloadRecord& record, std::function<void()> resume);
    void SetProgressText(TDownloadRecord& record, const std::string& text);
    // The connection that wrote the record's file has ended: the row shows how, and the
    // record goes.
    void ReceivingEnded(TDownloadRecord& record);
    // Ends the download with that text in its row (its connection closes, its file goes).
    void EndWith(TDownloadRecord& record, const std::string& text);
    // An offer refused before it was shown (its size, block size or port cannot be used): a
    // row that says why, in a window shown without taking the focus. size is the offer's
    // size in bytes, or -1 when it is not a number.
    void OfferRefused(const std::string& user, const std::string& fileName, const std::string& signature,
                      std::int64_t size, const std::string& reason);
    // The sender could not reach this side, nor this side the sender.
    void TransferNotSupported(const std::string& user, const std::string& fileName, const std::string& signature);

    // The record's connection.
    void SocketConnecting(TDownloadRecord& record);
    void SocketConnect(TDownloadRecord& record);
    void SocketRead(TDownloadRecord& record);
    void SocketDisconnect(TDownloadRecord& record);
    void SocketError(TDownloadRecord& record, platform::SocketErrorKind kind, int& errorCode);
    void ConnectTimeout(TDownloadRecord& record);
    void HandleReply(TDownloadRecord& record);

    void ReadClockTimer();
    void DownloadsLISTClick();
    void DownloadsLISTDblClick();
    void DisconnectClick();
    void OpenBtnClick();

    // The text of a cell of a row.
    std::string cell(int row, Column column) const;
    const std::vector<TDownloadRecord*>& records() const { return m_records; }

    QTreeWidget* DownloadsLIST;
    QLabel* label_filename;
    QLabel* Label_Progress;
    QLabel* Label_Source;
    QLabel* dlabel_source;
    QLabel* DownloadedLBL;
    QLabel* FileIcon;
    QPushButton* Disconnect;
    QProgressBar* ProgressBar;
    QTimer* ReadClock;
    QPushButton* OpenBtn;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QTreeWidgetItem* rowOf(const TDownloadRecord& record) const;
    void setCell(TDownloadRecord& record, Column column, const std::string& text);
    void receive(TDownloadRecord& record);
    void release(TDownloadRecord& record);
    void showDetails(QTreeWidgetItem* item);
    void hideDetails();
    // The labels, picture, bar and button that describe the selected download.
    void setDetailsVisible(bool visible);
    // The saved file of the selected row when it is complete and exists (empty otherwise).
    std::string selectedCompletedFile() const;

    core::TMainFrm& m_main;
    platform::Clock& m_clock;
    std::vector<TDownloadRecord*> m_records;
};

} // namespace conversations
