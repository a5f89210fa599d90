/*
 * Drives one upload window from building its widgets to the end of the transfer. PrepareUpload
 * measures the file and starts a FileDigest, signatureReady sends the SENDFILE offer, and the
 * server's answers arrive through KeyReceived, FileAccepted and FileDenied. For a real host the
 * window connects OSocket, sends a PUTFILE line and, on the reply "1", hands the socket to a
 * SendFilePump; for host "0" a listener's ServedFile carries the data and ServingStarted reports
 * it. The 500 ms UpdateTimer reads progress from whichever of the two is in use, shows the speed
 * and ends stalled transfers. Ended is the one place that sets the final state.
 */
#include "conversations/transfer/upload_frm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/transfer/file_digest.h"
#include "conversations/transfer/peer_file_verbs.h"
#include "conversations/transfer/peer_close_watch.h"
#include "conversations/transfer/send_file_pump.h"
#include "conversations/transfer/transfer_windows.h"
#include "core/main/main_frm.h"
#include "core/protocol/escaping.h"
#include "core/util/byte_size.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/client_socket.h"
#include "platform/exception.h"

namespace conversations {

namespace {

// The last path component, after a "\" or a "/".
std::string baseName(const std::string& path)
{
    // Both separators count, so "C:\dir/a.txt" gives "a.txt"; with no separator the whole path is
    // the name, and a path ending in a separator gives an empty name.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    // The parent owns the label, so the caller never frees it.
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Names and file names from peers are shown as written, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

} // namespace

TUploadFRM::TUploadFRM(TransferWindows* registry, QWidget* parent)
    : QWidget(parent, Qt::Window), m_registry(registry),
      m_state(UploadState::Preparing, UploadStateName, [this](const std::string& change) {
          // The form made at start-up has no registry, so its state changes go unlogged.
          if (m_registry)
              m_registry->main().debugLog("*** Upload of " + FileName + " to " + User + ": " + change);
      })
{
    setObjectName(QStringLiteral("UploadFRM"));
    build();
    OSocket = new platform::ClientSocket(this);
    OSocket->setObjectName(QStringLiteral("OSocket"));
    // The deadline and the stall check (through nowMs) read the same clock: the registry's when
    // there is one, the system clock otherwise.
    platform::Clock& clock = registry ? registry->clock() : platform::SystemClock::instance();
    ConnectTimeout = new ConnectDeadline(clock, ConnectTimeoutMs, [this] { ConnectTimeoutTimer(); }, this);
    ConnectTimeout->setObjectName(QStringLiteral("ConnectTimeout"));
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(UpdateIntervalMs);
    // Wraps a member handler so that each socket, timer and button handler below runs through
    // platform::guarded; OnError gets its own lambda because it passes arguments.
    const auto on = [this](void (TUploadFRM::*handler)()) {
        return [this, handler] { platform::guarded([&] { (this->*handler)(); }); };
    };
    connect(OSocket, &platform::ClientSocket::OnConnecting, this, on(&TUploadFRM::OSocketConnecting));
    connect(OSocket, &platform::ClientSocket::OnConnect, this, on(&TUploadFRM::OSocketConnect));
    connect(OSocket, &platform::ClientSocket::OnRead, this, on(&TUploadFRM::OSocketRead));
    connect(OSocket, &platform::ClientSocket::OnWrite, this, on(&TUploadFRM::OSocketWrite));
    connect(OSocket, &platform::ClientSocket::OnDisconnect, this, on(&TUploadFRM::OSocketDisconnect));
    connect(OSocket, &platform::ClientSocket::OnError, this,
            [this](platform::SocketErrorKind kind, int& code) { platform::guarded([&] { OSocketError(kind, code); }); });
    connect(UpdateTimer, &QTimer::timeout, this, on(&TUploadFRM::UpdateTimerTimer));
    connect(CancelButton, &QPushButton::clicked, this, on(&TUploadFRM::CancelButtonClick));
    // Polling starts at once, but checkStall acts only after acceptance, so an offer still waiting
    // is never ended by it.
    UpdateTimer->start();
}

TUploadFRM::~TUploadFRM()
{
    // The digest and the pump go before the socket, which as a child is destroyed after this body;
    // disconnecting its signals keeps them from reaching a window that is being destroyed.
    m_closeWatch.reset();
    m_digest.reset();
    if (Stream)
        Stream->stop();
    OSocket->disconnect(this);
}

void TUploadFRM::build()
{
    resize(DesignWidth, DesignHeight);
    setMinimumSize(360, DesignHeight);
    setWindowTitle(QStringLiteral("Upload a file"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    Label1 = label(this, "Label1", QStringLiteral("Sending a file"));
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSize(heading.pointSize() + 2);
    Label1->setFont(heading);
    layout->addWidget(Label1);
    SentFiles = new QPlainTextEdit(this);
    SentFiles->setObjectName(QStringLiteral("SentFiles"));
    SentFiles->setEnabled(false);
    SentFiles->setFixedHeight(44);
    SentFiles->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(SentFiles);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(true);
    // Left at 0..1 with value 0: an empty bar until signatureReady sets the file's size as the
    // maximum.
    ProgressBar->setRange(0, 1);
    layout->addWidget(ProgressBar);
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(10);
    figures->addWidget(label(this, "SizeCaption", QStringLiteral("Size:")), 0, 0);
    FileSizeLabel = label(this, "FileSizeLabel", QStringLiteral("-"));
    figures->addWidget(FileSizeLabel, 0, 1);
    figures->addWidget(label(this, "SpeedCaption", QStringLiteral("Speed:")), 0, 2);
    SpeedLabel = label(this, "SpeedLabel", QStringLiteral("-"));
    figures->addWidget(SpeedLabel, 0, 3);
    figures->setColumnStretch(1, 1);
    figures->setColumnStretch(3, 1);
    layout->addLayout(figures);
    StatusLabel = label(this, "StatusLabel");
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
}

void TUploadFRM::setStatus(const std::string& text)
{
    StatusLabel->setText(platform::FromUtf8(text));
}

const char* UploadStateName(UploadState state)
{
    // Gives the names m_state writes into the log; "?" covers a value outside the enum.
    switch (state) {
    case UploadState::Preparing:
        return "preparing";
    case UploadState::Offered:
        return "offered";
    case UploadState::Accepted:
        return "accepted";
    case UploadState::Serving:
        return "serving";
    case UploadState::Ended:
        return "ended";
    }
    return "?";
}

void TUploadFRM::Ended(const std::string& text)
{
    m_state.set(UploadState::Ended);
    setStatus(text);
    // Nothing is left to cancel.
    CancelButton->setText(QStringLiteral("Close"));
}

std::string TUploadFRM::status() const
{
    // Reads the status back from the label, converted to UTF-8.
    return platform::ToUtf8(StatusLabel->text());
}

void TUploadFRM::PrepareUpload()
{
    BlockSize = DefaultBlockSize;
    // On entry FileName holds the full path; below it is copied to FullPath and replaced by this
    // base name, so FullPath is what gets read and FileName is what the receiver sees.
    const std::string name = baseName(FileName);
    const QFileInfo info(platform::FromUtf8(FileName));
    // A missing path or a folder measures 0 bytes and ends just below.
    Size = info.isFile() ? info.size() : 0;
    FileSizeLabel->setText(platform::FromUtf8(core::FormatByteSize(Size)));
    FullPath = FileName;
    SpeedReference = 0;
    FileName = name;
    if (!info.isFile()) {
        Ended("Could not open file for upload");
        return;
    }
    // The limit is 0x7FFFFFFF, so the largest file sent is 2147483646 bytes, which also fits the
    // progress bar's int range.
    if (Size >= MaxFileSize) {
        Ended("Files of 2 GB or more cannot be sent");
        return;
    }
    setStatus("Generating MD5 Signature");
    // The digest calls signatureReady when done; m_digest owns it, and closeEvent and the
    // destructor drop it.
    m_digest = std::make_unique<FileDigest>(this, platform::FromUtf8(FullPath),
                                            [this](const std::string& signature) { signatureReady(signature); });
}

void TUploadFRM::signatureReady(const std::string& signature)
{
    m_digest.reset();
    // An empty signature means the file could not be read.
    if (signature.empty()) {
        Ended("Could not open file for upload");
        return;
    }
    Signature = signature;
    setStatus("MD5 Signature Generated...");
    ProgressBar->setRange(0, static_cast<int>(Size));
    if (m_registry)
        m_registry->main().protocol().SendSendFile(User, core::EscapeText(FileName), Signature, Size, BlockSize);
    Cancelled = 0;
    m_state.set(UploadState::Offered);
}

void TUploadFRM::KeyReceived(const std::string& key)
{
    Key = key;
    setStatus("Waiting for user to accept the file...");
}

void TUploadFRM::FileAccepted(const std::string& host, const std::string& port)
{
    // The receiver may have fetched the file before the server's word of its acceptance came;
    // an ended transfer takes no acceptance.
    if (Cancelled || m_state.is(UploadState::Serving) || m_state.is(UploadState::Ended))
        return;
    setStatus("Starting transfer...");
    m_state.set(UploadState::Accepted);
    // The stall clock starts here: if no position ever shows (no connection, no GETFILE),
    // checkStall ends the transfer 30000 ms later.
    m_lastMoveMs = nowMs();
    if (host == "0")
        return; // the receiver asks for the file on this side's listener
    bool number = false;
    const int value = QString::fromStdString(port).toInt(&number);
    // The port must be a decimal number from 1 to 65535 and the host non-empty; "70000" or "abc"
    // ends the transfer and reports the failure to the server.
    if (!number || value < 1 || value > 65535 || host.empty()) {
        noConnection();
        return;
    }
    OSocket->setHost(host);
    OSocket->setPort(value);
    // Opening raises OnConnecting, which starts the connect deadline.
    OSocket->Open();
    setStatus("Connecting to " + User);
}

void TUploadFRM::FileDenied(bool cannotReceive)
{
    Ended(cannotReceive ? "You cannot send files to this user" : User + " has denied the transfer");
}

void TUploadFRM::ServingStarted()
{
    // A transfer that ended keeps its end.
    if (!ended())
        m_state.set(UploadState::Serving);
    m_lastMoveMs = nowMs();
    ProgressBar->setRange(0, static_cast<int>(Size));
    ProgressBar->setValue(0);
    setStatus("Download started.");
    // Counting the speed from zero keeps the first reading after a restart from going negative.
    SpeedReference = 0;
}

void TUploadFRM::OSocketConnecting()
{
    ConnectTimeout->start();
}

void TUploadFRM::OSocketConnect()
{
    SpeedReference = 0;
    // Connected in time: the deadline must not end the transfer now.
    ConnectTimeout->stop();
    setStatus("Connected.");
    // The reply is parsed afresh for this connection.
    ReplyReceived = 0;
    m_reply.clear();
    // The line is "PUTFILE 0 <own id> <signature> <escaped name>:<key>"; the own id is empty
    // without a registry.
    const std::string line = "PUTFILE 0 " + (m_registry ? m_registry->main().UserId : std::string()) + " "
        + Signature + " " + core::EscapeField(FileName) + ":" + Key + "\r\n";
    OSocket->SendText(line);
}

void TUploadFRM::OSocketRead()
{
    if (ReplyReceived) {
        // After the one reply line, incoming bytes are read and thrown away.
        OSocket->ReceiveText();
        return;
    }
    m_reply += OSocket->ReceiveText();
    const std::size_t end = m_reply.find("\r\n");
    if (end == std::string::npos) {
        // A reply with no line end past MaxLineBuffer bytes closes the connection.
        if (m_reply.size() > TP2PProtocol::MaxLineBuffer)
            OSocket->Close();
        return;
    }
    const core::TQuorvalePacket packet = ParseP2PLine(std::string_view(m_reply).substr(0, end));
    // Bytes after the first CRLF in the same read are discarded with the buffer.
    m_reply.clear();
    // A reply with another command is ignored, and the window keeps waiting.
    if (packet.Command != "PUTFILE")
        return;
    const std::string& code = packet.ParamList.at(0);
    if (code == "1") {
        ReplyReceived = 1;
        ProgressBar->setValue(0);
        Stream = std::make_unique<SendFilePump>(*OSocket, platform::FromUtf8(FullPath), BlockSize);
        // m_failure is set before the socket closes, so a disconnect handled in between reports
        // this failure instead of completion or cancellation.
        Stream->setFailed([this] {
            m_failure = "Could not read the file to its end: it changed while it was sent";
            ResetOnClose(OSocket->Descriptor());
            m_closeWatch.reset();
            OSocket->Close();
            if (Stream)
                Stream->stop();
            Ended(m_failure);
        });
        // Watches the descriptor before any byte goes out, so OSocketDisconnect can tell an
        // orderly close from a reset.
        m_closeWatch = std::make_unique<PeerCloseWatch>(OSocket->Descriptor());
        if (!Stream->open()) {
            m_closeWatch.reset();
            Stream.reset();
            Ended("Could not open file for upload");
            OSocket->Close();
            return;
        }
        setStatus("Upload started");
        Stream->start();
    } else if (code == "-1") {
        // A receiver that could not take the file says why in the data.
        std::string reason = platform::DecodeText(packet.Data);
        // Bytes below 0x20 and 0x7F are removed from the peer's reason, and it is then fitted to
        // 200 bytes.
        std::erase_if(reason, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
        reason = std::string(platform::Utf8FitBytes(reason, 200));
        Ended(User + " has terminated the transfer" + (reason.empty() ? std::string() : ": " + reason));
    } else if (code == "0") {
        // Reply codes other than "1", "-1" and "0" leave the transfer as it is.
        Ended("Unauthorized transfer!");
    }
}

void TUploadFRM::OSocketWrite()
{
    // The socket can take more; the pump sends its next block.
    if (Stream)
        Stream->written();
}

void TUploadFRM::OSocketDisconnect()
{
    ConnectTimeout->stop();
    // No pump: the connection dropped before any file data went out, so only the deadline is
    // stopped.
    if (!Stream)
        return;
    Stream->stop();
    if (ended()) {
        // Ended already (stopped for lack of progress): that status stays.
        m_closeWatch.reset();
        Stream.reset();
        return;
    }
    // Complete only when every byte went out and the receiver closed in order.
    const bool whole = Stream->finished() && m_closeWatch && m_closeWatch->closedInOrder();
    m_closeWatch.reset();
    // Shows the final position before the end text.
    showProgress(Stream->position(), Stream->size());
    Ended(!m_failure.empty() ? m_failure : whole ? "Transfer Completed" : User + " has canceled the transfer");
    Stream.reset();
}

void TUploadFRM::OSocketError(platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    // A connection that cannot be made (refused, unreachable) needs no wait for the time-out.
    if ((kind == platform::SocketErrorKind::Connect || kind == platform::SocketErrorKind::Lookup)
        && ConnectTimeout->running()) {
        ConnectTimeout->stop();
        noConnection();
    }
}

void TUploadFRM::ConnectTimeoutTimer()
{
    // Already connected: the deadline came too late to matter.
    if (OSocket->Active())
        return;
    OSocket->Close();
    noConnection();
}

void TUploadFRM::noConnection()
{
    // Reached on a bad address, a refused or unreachable connection, or the time-out; the server
    // is told with the file's name and signature.
    Ended("Client does not support transfer");
    if (m_registry)
        m_registry->main().protocol().SendP2PFError(User, FileName, Signature);
}

void TUploadFRM::showProgress(std::int64_t position, std::int64_t size)
{
    // For size 0 the range is 0..1 with value 1, a full bar; for 1000 bytes at position 250 the
    // bar shows a quarter.
    ProgressBar->setRange(0, static_cast<int>(std::max<std::int64_t>(size, 1)));
    ProgressBar->setValue(static_cast<int>(size == 0 ? 1 : position));
}

void TUploadFRM::UpdateTimerTimer()
{
    std::int64_t position = -1;
    std::int64_t size = 0;
    // Without its own connection the window follows the listener's transfer; with one, the pump's.
    // A position of -1 means nothing to measure yet.
    if (!OSocket->Active()) {
        if (const ServedFile* serving = servedBy()) {
            position = serving->stream().position();
            size = serving->stream().size();
        }
    } else if (Stream) {
        position = Stream->position();
        size = Stream->size();
    }
    checkStall(position);
    if (position < 0)
        return;
    showProgress(position, size);
    // Ticks are 500 ms apart, so twice the bytes since the last tick is bytes per second: 4096
    // bytes in a tick shows 8192/s. A negative difference shows as 0.
    const std::int64_t speed = 2 * (position - SpeedReference);
    SpeedLabel->setText(platform::FromUtf8(core::FormatByteSize(std::max<std::int64_t>(speed, 0)) + "/s"));
    SpeedReference = position;
}

ServedFile* TUploadFRM::servedBy() const
{
    // Found by receiver, full path and signature, so two uploads of different files to the same
    // user stay apart.
    return m_registry ? FindP2PTransfer(m_registry->p2p(), User, FullPath, Signature) : nullptr;
}

std::uint64_t TUploadFRM::nowMs() const
{
    return m_registry ? m_registry->clock().nowMs() : platform::SystemClock::instance().nowMs();
}

void TUploadFRM::checkStall(std::int64_t position)
{
    // Only accepted or served transfers must move; a cancelled one is already closing.
    if (!moving() || Cancelled)
        return;
    const std::uint64_t now = nowMs();
    // Any change of position, including from -1 to 0, restarts the 30-second wait.
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_lastMoveMs = now;
        return;
    }
    // With the position at 5000 at 10 s and still 5000 at 40 s, the transfer ends here.
    if (now - m_lastMoveMs < StallLimitMs)
        return;
    if (m_registry)
        m_registry->main().debugLog("*** Upload of " + FileName + " to " + User + " stopped: no data");
    Ended(StalledText);
    // Closes whichever link carries the data: the pushed connection or the listener's.
    if (OSocket->Active()) {
        m_closeWatch.reset();
        if (Stream)
            Stream->stop();
        OSocket->Close();
    } else if (ServedFile* serving = servedBy()) {
        serving->link().Close();
    }
}

void TUploadFRM::ImConnectionLost()
{
    // Only an offer still waiting for its answer ends; a moving transfer runs over its own
    // connection.
    if (ended() || moving() || Cancelled)
        return;
    Ended(ServerLostText);
}

void TUploadFRM::CancelButtonClick()
{
    // Set first, so the stall check and ImConnectionLost leave the window alone while it closes.
    Cancelled = 1;
    if (!OSocket->Active()) {
        if (ServedFile* serving = servedBy())
            serving->link().Close();
    } else {
        m_closeWatch.reset();
        OSocket->Close();
    }
    // Also used after the end, when the button reads "Close"; the close goes through closeEvent.
    close();
}

void TUploadFRM::closeEvent(QCloseEvent* event)
{
    // The close is never refused; the digest and the deadline stop so their callbacks cannot reach
    // a window that is being unlisted and freed.
    event->accept();
    m_digest.reset();
    Cancelled = 1;
    ConnectTimeout->stop();
    if (m_registry)
        m_registry->RemoveUploadWindow(this);
}

} // namespace conversations
