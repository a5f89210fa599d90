#pragma once
// The avatar window ("Change My Avatar"): shows the user's avatar, lets the user choose a
// JPEG picture (cut to a square in the avatar optimizer) and uploads it to the avatar server
// on the window's own connection, Gate:
//
//   connect -> "AUTH b <user>:<digest>" -> "AUTH ... 1..."
//           -> "PUTAV 0 <MD5 of the file>:<size>" -> "PUTAV ... <chunk size>:1"
//           -> per offset line from the server, one chunk of the file from that offset,
//              until the server closes.
//
// The file uploaded is "cache\" + own user name + ".jpg" under the program folder. When the
// upload ends the window closes and, unless the user is in his or her own contact list, the
// new avatar is fetched back into the cache (and so onto the main window).

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>
#include <QWidget>

#include "core/forms/console_log.h"
#include "core/util/string_helpers.h"
#include "platform/client_socket.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace platform {
class Image;
class Label;
class Panel;
} // namespace platform

namespace conversations {

class AvatarClientHost;
class TAvManagerFrm;
class TAvatarOptimizer;

class TAvatarFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 312;
    static constexpr int ClientHeight = 400;
    // One chunk of the upload is at most this many bytes.
    static constexpr int SendBufferSize = 20001;
    static constexpr std::int32_t DefaultChunkSize = 1024;
    // Lines the upload log keeps.
    static constexpr int MaxLogLines = 2000;
    // The longest line the server may send.
    static constexpr std::size_t MaxLineLength = 4096;
    // The open box's filter.
    static constexpr const char* OpenDialogFilter = "JPEG Image File (*.jpg)|*.jpg";

    // manager fetches the avatar back after an upload; optimizer is where a chosen picture is
    // cut. Both must outlive this window.
    TAvatarFRM(AvatarClientHost& host, TAvManagerFrm& manager, TAvatarOptimizer& optimizer,
               QWidget* parent = nullptr);

    // Handlers.
    void FormShow();
    // "Browse": the open box, then the chosen picture in the optimizer.
    void Button1Click();
    // Takes a chosen picture file as Browse does after the open box (a file that is not a
    // readable JPEG raises platform::JpegError and changes nothing).
    void BrowseFile(const QString& fileName);
    void ApplyClick();
    void CloseBtnClick();
    void FormClose();

    // The upload on Gate.
    void GateConnect();
    void GateRead();
    void SendData(const QString& path, std::int32_t offset, platform::SocketConnection& socket);
    void GateDisconnect();
    void GateError(platform::SocketErrorKind kind, int& errorCode);
    // Size of the file in bytes (-1 when it cannot be read).
    static std::int64_t AvatarSize(const QString& path);
    // The pieces of text between separators, and the text after the last separator when it is
    // not empty; an empty text gives one empty piece.
    static core::TStringArray ExplodeStrChar(std::string_view text, std::string_view separator);

    // The default picture of Avatar.
    static QImage DefaultAvatarPicture();

    // The upload: its file, its size when Apply ran, the chunk size, and whether the server
    // has started taking chunks.
    QString UploadFile;
    std::int32_t UploadSize = 0;
    std::int32_t ChunkSize = DefaultChunkSize;
    std::uint8_t Started = 0;

    // Components.
    platform::Label* Label1;
    platform::Panel* AvatarFrame;
    platform::Image* Avatar;
    platform::Label* Label2;
    platform::Label* NoticeUpload;
    QProgressBar* Progress;
    QPushButton* Button1;
    QPushButton* Apply;
    QPushButton* CloseBtn;
    QPlainTextEdit* log;
    platform::ClientSocket* Gate;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A line at the end of the log: in the edit of the read being handled, else as an edit
    // of its own.
    void writeLog(const std::string& text);
    // Handles one line from the server; false once the connection has been closed.
    bool handleLine(const std::string& line);
    void endUpload();

    AvatarClientHost& m_host;
    TAvManagerFrm& m_manager;
    TAvatarOptimizer& m_optimizer;
    // Text from the server without its line end yet.
    std::string m_pending;
    // The log's edit while a read's lines are handled: they go into the log as one change.
    core::ConsoleAppend* m_logEdit = nullptr;
    QImage m_background;
};

} // namespace conversations
