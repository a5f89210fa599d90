/*
 * A window listing file downloads from peers. Each running download is a TDownloadRecord kept in
 * m_records and matched to its list row by user, file name and signature while the row's Active
 * column says Active. StartDownload either connects to the sender and sends a GETFILE line, or,
 * for host "0", waits for the sender to push the file. The reply line decides whether a
 * FileReceiver is created and the file bytes flow into it. Every end of a download goes through
 * release: completion, failure, stall, Terminate or closing the window. release stores the counts
 * on the row, marks it "-", closes the socket and deletes the record later. ReadClock ticks to end
 * stalled downloads and to refresh speed and progress.
 */
#include "conversations/transfer/download_frm.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "conversations/p2p/p2p_protocol.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/transfer/download_record.h"
#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/peer_close_watch.h"
#include "core/forms/close_on_escape.h"
#include "core/main/main_frm.h"
#include "core/protocol/escaping.h"
#include "core/util/byte_size.h"
#include "core/util/string_helpers.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/shell.h"

namespace conversations {

namespace {

// FindRow matches only rows with this Active text, so a row marked "-" by release is never found
// again.
constexpr const char* ActiveText = "Active";
// showDetails and selectedCompletedFile compare the Progress cell with this to enable Open.
constexpr const char* CompletedText = "Completed";
// Marks the row of an offer refused before it was shown.
constexpr int RefusedRole = Qt::UserRole + 1;
// The bytes received and the size of a download that has ended (on its "Progress" cell).
constexpr int ReceivedRole = Qt::UserRole + 2;
// Stored by release, so showDetails can still draw the bar of an ended row after its record is
// freed.
constexpr int SizeRole = Qt::UserRole + 3;

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Names and file names from peers are shown as written, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

std::string text(const QTreeWidgetItem* item, int column)
{
    return platform::ToUtf8(item->text(column));
}

// An offered name as its bytes came (cp1252 from an older client) and as text are one name.
bool sameFileName(const std::string& a, const std::string& b)
{
    return a == b || platform::DecodeText(a) == platform::DecodeText(b);
}

} // namespace

TDownloadFrm::TDownloadFrm(core::TMainFrm& main, platform::Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(main), m_clock(clock)
{
    setObjectName(QStringLiteral("DownloadFrm"));
    setWindowTitle(QStringLiteral("Download Manager"));
    build();
    // Escape puts the window away as it does every small window; closing it would end the
    // transfers, so the key only hides it and the transfers go on.
    core::OnEscape(this, [this] { hide(); });
    ReadClock = new QTimer(this);
    ReadClock->setObjectName(QStringLiteral("ReadClock"));
    ReadClock->setInterval(ReadClockMs);
    // Binds this and a member handler, and runs the handler inside platform::guarded, so every
    // slot below goes through the same wrapper.
    const auto on = [this](void (TDownloadFrm::*handler)()) {
        return [this, handler] { platform::guarded([&] { (this->*handler)(); }); };
    };
    connect(ReadClock, &QTimer::timeout, this, on(&TDownloadFrm::ReadClockTimer));
    connect(DownloadsLIST, &QTreeWidget::itemSelectionChanged, this, on(&TDownloadFrm::DownloadsLISTClick));
    connect(DownloadsLIST, &QTreeWidget::itemDoubleClicked, this, on(&TDownloadFrm::DownloadsLISTDblClick));
    connect(Disconnect, &QPushButton::clicked, this, on(&TDownloadFrm::DisconnectClick));
    connect(OpenBtn, &QPushButton::clicked, this, on(&TDownloadFrm::OpenBtnClick));
    // Runs from construction on, even with no downloads; ReadClockTimer then finds nothing to do.
    ReadClock->start();
}

TDownloadFrm::~TDownloadFrm()
{
    // Moved out and cleared first, so nothing reached during deletion finds these records in the
    // list. Disconnecting from this stops a socket signal raised while the record is deleted from
    // calling back into the window.
    const std::vector<TDownloadRecord*> records = std::move(m_records);
    m_records.clear();
    for (TDownloadRecord* record : records) {
        if (record->Socket)
            record->Socket->disconnect(this);
        delete record;
    }
}

void TDownloadFrm::build()
{
    resize(DesignWidth, DesignHeight);
    setMinimumSize(480, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    DownloadsLIST = new QTreeWidget(this);
    DownloadsLIST->setObjectName(QStringLiteral("DownloadsLIST"));
    DownloadsLIST->setRootIsDecorated(false);
    DownloadsLIST->setUniformRowHeights(true);
    DownloadsLIST->setAllColumnsShowFocus(true);
    DownloadsLIST->setSelectionMode(QAbstractItemView::SingleSelection);
    DownloadsLIST->setHeaderLabels({QStringLiteral("User"), QStringLiteral("File name"), QStringLiteral("File Path"),
                                    QStringLiteral("Progress"), QStringLiteral("Speed"), QStringLiteral("Size"),
                                    QStringLiteral("File Signature"), QStringLiteral("Active")});
    // Eight widths, in the order of the header labels.
    const int widths[] = {60, 130, 150, 160, 80, 70, 110, 50};
    for (int c = 0; c < 8; ++c)
        DownloadsLIST->setColumnWidth(c, widths[c]);
    layout->addWidget(DownloadsLIST, 1);

    auto* details = new QGridLayout;
    details->setHorizontalSpacing(10);
    details->setVerticalSpacing(6);
    FileIcon = label(this, "FileIcon");
    FileIcon->setFixedSize(32, 32);
    details->addWidget(FileIcon, 0, 0, 2, 1, Qt::AlignTop);
    label_filename = label(this, "label_filename", QStringLiteral("Select a download..."));
    QFont bold = label_filename->font();
    bold.setBold(true);
    label_filename->setFont(bold);
    label_filename->setTextFormat(Qt::PlainText);
    details->addWidget(label_filename, 0, 1, 1, 3);
    Label_Source = label(this, "Label_Source", QStringLiteral("Source:"));
    details->addWidget(Label_Source, 1, 1);
    dlabel_source = label(this, "dlabel_source");
    details->addWidget(dlabel_source, 1, 2, 1, 2);
    Label_Progress = label(this, "Label_Progress", QStringLiteral("Progress:"));
    details->addWidget(Label_Progress, 2, 1);
    DownloadedLBL = label(this, "DownloadedLBL");
    details->addWidget(DownloadedLBL, 2, 2, 1, 2);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    details->addWidget(ProgressBar, 3, 0, 1, 4);
    details->setColumnStretch(2, 1);
    layout->addLayout(details);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OpenBtn = new QPushButton(QStringLiteral("Open"), this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Show the file in its folder"));
    buttons->addWidget(OpenBtn);
    Disconnect = new QPushButton(QStringLiteral("Terminate"), this);
    Disconnect->setObjectName(QStringLiteral("Disconnect"));
    buttons->addWidget(Disconnect);
    layout->addLayout(buttons);
    // The window starts with the details hidden and both buttons disabled until a row is selected.
    hideDetails();
}

// ---- records and rows ----

TDownloadRecord* TDownloadFrm::FindDownload(const std::string& user, const std::string& fileName,
                                            const std::string& signature) const
{
    // A record keeps the name's bytes as offered; a row shows it as text. Either finds it.
    for (TDownloadRecord* record : m_records)
        if (platform::SameText(record->User, user) && sameFileName(record->FileName, fileName)
            && record->Signature == signature)
            return record;
    return nullptr;
}

TDownloadRecord* TDownloadFrm::AddDownload(const std::string& user, const std::string& fileName,
                                           const std::string& signature)
{
    // The record's parent is the window, and the socket's parent is the record, so the socket is
    // deleted with the record.
    auto* record = new TDownloadRecord(this);
    record->User = user;
    record->FileName = fileName;
    record->Signature = signature;
    // Every record gets a socket, pushed downloads too, so release and ConnectTimeout can use
    // Socket without a null check.
    record->Socket = new platform::ClientSocket(record);
    m_records.push_back(record);
    return record;
}

int TDownloadFrm::FindRow(const std::string& user, const std::string& fileName, const std::string& signature) const
{
    for (int i = 0; i < DownloadsLIST->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = DownloadsLIST->topLevelItem(i);
        // The Active check skips ended rows with the same user, name and signature, so a repeated
        // download of a file finds its own row.
        if (platform::SameText(text(item, ColUser), user) && sameFileName(text(item, ColFileName), fileName)
            && text(item, ColSignature) == signature && text(item, ColActive) == ActiveText)
            return i;
    }
    return -1;
}

TDownloadRecord* TDownloadFrm::FindBySocket(const platform::ClientSocket* socket) const
{
    for (TDownloadRecord* record : m_records)
        if (record->Socket == socket)
            return record;
    return nullptr;
}

namespace {
QString comparablePath(const std::string& path)
{
    // Made absolute and cleaned, so "dir/./f" and "dir/f" compare equal; QString equality is
    // case-sensitive.
    return QDir::cleanPath(QFileInfo(platform::FromUtf8(path)).absoluteFilePath());
}
} // namespace

bool TDownloadFrm::PathInUse(const std::string& path) const
{
    // An empty path is never in use.
    if (path.empty())
        return false;
    // Example: a requested path equal to some record's SavePath plus PartSuffix conflicts with
    // that record, and so does the reverse.
    const QString wanted = comparablePath(path);
    const QString part = QLatin1String(FileReceiver::PartSuffix);
    for (const TDownloadRecord* record : m_records) {
        const QString used = comparablePath(record->SavePath);
        // name and name.part belong to one download.
        if (used == wanted || used + part == wanted || used == wanted + part)
            return true;
    }
    return false;
}

std::string TDownloadFrm::cell(int row, Column column) const
{
    const QTreeWidgetItem* item = DownloadsLIST->topLevelItem(row);
    // A row index out of range gives an empty string.
    return item ? text(item, column) : std::string();
}

QTreeWidgetItem* TDownloadFrm::rowOf(const TDownloadRecord& record) const
{
    const int row = FindRow(record.User, record.FileName, record.Signature);
    // Gives null when there is no active row, either because it was deleted or because release has
    // already marked it. setCell then does nothing.
    return row < 0 ? nullptr : DownloadsLIST->topLevelItem(row);
}

void TDownloadFrm::setCell(TDownloadRecord& record, Column column, const std::string& value)
{
    if (QTreeWidgetItem* item = rowOf(record)) {
        item->setText(column, platform::FromUtf8(value));
        // Refreshes the details panel, so it follows updates of the selected row.
        if (item->isSelected())
            showDetails(item);
    }
}

void TDownloadFrm::SetProgressText(TDownloadRecord& record, const std::string& value)
{
    setCell(record, ColProgress, value);
}

// Takes the record out of the list and frees it once the event that ended it has run.
void TDownloadFrm::release(TDownloadRecord& record)
{
    // A record that is no longer listed returns here, so a second release does nothing.
    const auto it = std::find(m_records.begin(), m_records.end(), &record);
    if (it == m_records.end())
        return;
    // Erased first, so ReceivingEnded and EndWith return early if the close below leads back to
    // them.
    m_records.erase(it);
    // The row is still found here, because its Active cell is only set to "-" two lines below.
    if (QTreeWidgetItem* item = rowOf(record)) {
        // The counts go onto the row because the record is freed soon after.
        item->setData(ColProgress, ReceivedRole, QVariant::fromValue<qint64>(record.Received));
        item->setData(ColProgress, SizeRole, QVariant::fromValue<qint64>(record.Size));
        item->setText(ColActive, QStringLiteral("-"));
        if (item->isSelected())
            showDetails(item);
    }
    if (record.Timer)
        record.Timer->stop();
    if (record.Stream)
        record.Stream->discard();
    // Disconnected from this before Close, so closing does not call SocketDisconnect for a record
    // that is being released.
    record.Socket->disconnect(this);
    record.Socket->Close();
    // The connection that pushes the file, if any, ends with the record.
    emit record.closeRequested();
    // Deleted later, because the record may still be in use by the signal or slot that led here,
    // for example a socket handler holding it by reference.
    record.deleteLater();
}

void TDownloadFrm::DeleteDownload(const std::string& user, const std::string& fileName, const std::string& signature)
{
    if (TDownloadRecord* record = FindDownload(user, fileName, signature))
        release(*record);
}

void TDownloadFrm::RemoveDownload(const std::string& user, const std::string& fileName, const std::string& signature)
{
    TDownloadRecord* record = FindDownload(user, fileName, signature);
    if (!record)
        return;
    // The row is deleted before release, so release finds no row and leaves no trace in the list.
    if (QTreeWidgetItem* item = rowOf(*record))
        delete item;
    release(*record);
}

// ---- a download ----

void TDownloadFrm::StartDownload(const std::string& host, const std::string& user, const std::string& signature,
                                 const std::string& fileName, const std::string& savePath, const std::string& key,
                                 int port, std::int64_t size, std::int32_t chunkSize)
{
    // Only one record can exist at a time for the same user, name and signature.
    if (FindDownload(user, fileName, signature)) {
        platform::ShowMessageLater("This file is already being downloaded", this);
        return;
    }
    // PathInUse also catches another download whose partial file would share this path.
    if (PathInUse(savePath)) {
        platform::ShowMessageLater(PathInUseText, this);
        return;
    }
    auto* item = new QTreeWidgetItem(DownloadsLIST);
    // The row texts are in column order. Progress starts as "starting..." and Active makes the row
    // findable by FindRow.
    const std::string texts[] = {user, fileName, savePath, "starting...", "-", core::FormatByteSize(size), signature,
                                 ActiveText};
    for (int c = 0; c < 8; ++c)
        item->setText(c, platform::FromUtf8(texts[c]));
    item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(ColSpeed, Qt::AlignRight | Qt::AlignVCenter);

    TDownloadRecord* record = AddDownload(user, fileName, signature);
    record->Socket->setHost(host);
    record->Socket->setPort(port);
    // With Active 0, SocketRead treats the next bytes as the sender's reply line, not as file
    // data.
    record->Active = 0;
    record->Size = size;
    record->ChunkSize = chunkSize;
    record->Key = key;
    record->SavePath = savePath;
    // The stall clock starts now, so ReadClockTimer gives the connection or the push StallLimitMs
    // to produce data.
    record->LastProgressMs = m_clock.nowMs();
    // Created but not started; SocketConnecting starts it. It is a child of the record, so it goes
    // away with the record it captures.
    record->Timer = new ConnectDeadline(m_clock, ConnectTimeoutMs, [this, record] { ConnectTimeout(*record); }, record);
    // For a push, no socket signal is connected and nothing is opened. The row stays at
    // "starting..." until the push arrives or the stall limit ends it.
    if (host == "0")
        return; // the sender pushes the file to this side's listener
    platform::ClientSocket* socket = record->Socket;
    const auto on = [this, record](void (TDownloadFrm::*handler)(TDownloadRecord&)) {
        return [this, record, handler] { platform::guarded([&] { (this->*handler)(*record); }); };
    };
    connect(socket, &platform::ClientSocket::OnConnecting, this, on(&TDownloadFrm::SocketConnecting));
    connect(socket, &platform::ClientSocket::OnConnect, this, on(&TDownloadFrm::SocketConnect));
    connect(socket, &platform::ClientSocket::OnRead, this, on(&TDownloadFrm::SocketRead));
    connect(socket, &platform::ClientSocket::OnDisconnect, this, on(&TDownloadFrm::SocketDisconnect));
    connect(socket, &platform::ClientSocket::OnError, this, [this, record](platform::SocketErrorKind kind, int& code) {
        platform::guarded([&] { SocketError(*record, kind, code); });
    });
    socket->Open();
}

void TDownloadFrm::SocketConnecting(TDownloadRecord& record)
{
    SetProgressText(record, "Connecting");
    // The deadline runs from the first connecting event. SocketConnect, ConnectTimeout and
    // SocketDisconnect stop it.
    record.Timer->start();
}

void TDownloadFrm::SocketConnect(TDownloadRecord& record)
{
    record.Timer->stop();
    record.LastProgressMs = m_clock.nowMs();
    SetProgressText(record, "Connected");
    // Clears any partial reply left from earlier, so HandleReply reads only this connection's
    // answer.
    record.Reply.clear();
    // The name goes through EscapeField and the key follows the colon. HandleReply reads the
    // answer on the same socket.
    record.Socket->SendText("GETFILE 0 " + m_main.UserId + " " + record.Signature + " "
                            + core::EscapeField(record.FileName) + ":" + record.Key + "\r\n");
}

void TDownloadFrm::SocketError(TDownloadRecord& record, platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    // A connection that cannot be made (refused, unreachable) needs no wait for the time-out.
    if ((kind == platform::SocketErrorKind::Connect || kind == platform::SocketErrorKind::Lookup)
        && record.Timer->running())
        ConnectTimeout(record);
}

void TDownloadFrm::ConnectTimeout(TDownloadRecord& record)
{
    record.Timer->stop();
    // A socket that became active before the deadline fired means the connection won, so nothing
    // is done.
    if (record.Socket->Active())
        return;
    SetProgressText(record, "Connection timed out.");
    // The stall clock restarts, so the push asked for below gets its own StallLimitMs before
    // ReadClockTimer ends the record as unanswered.
    record.LastProgressMs = m_clock.nowMs();
    record.Socket->disconnect(this);
    record.Socket->Close();
    // The sender is asked to push the file to this side instead.
    m_main.protocol().SendAcceptFile(record.User, record.FileName, true, record.Signature);
}

void TDownloadFrm::SocketRead(TDownloadRecord& record)
{
    // Active stays 0 until StartReceiving succeeds; until then the incoming bytes are the reply
    // line.
    if (!record.Active)
        HandleReply(record);
    else
        receive(record);
}

void TDownloadFrm::HandleReply(TDownloadRecord& record)
{
    // Shows Received, which is still 0 here, while the reply is pending.
    SetProgressText(record, std::to_string(record.Received));
    // The reply collects across reads until a CR LF arrives.
    record.Reply += record.Socket->ReceiveText();
    const std::size_t end = record.Reply.find("\r\n");
    if (end == std::string::npos) {
        // The same line bound as the listener's line mode applies. The close leads through
        // SocketDisconnect to ReceivingEnded, which releases the record.
        if (record.Reply.size() > TP2PProtocol::MaxLineBuffer)
            record.Socket->Close();
        return;
    }
    const std::string line = record.Reply.substr(0, end);
    // Bytes after the CR LF can already be file data; they are kept and written once the stream
    // exists.
    std::string rest = record.Reply.substr(end + 2);
    record.Reply.clear();
    const std::vector<std::string> words = core::SplitToList(line.substr(0, line.find(':')), " ");
    // The code is the third word before the colon. Example: "GETFILE 0 1:" gives "1". Any other
    // verb, or too few words, gives an empty code, which counts as a bad answer.
    const std::string code = words.size() > 2 && words[0] == "GETFILE" ? words[2] : std::string();
    if (code == "1") {
        SetProgressText(record, "Verifyed ID...");
        // The stream is handed a callback that lets it resume reading into this record.
        if (!StartReceiving(record, [this, &record] { receive(record); })) {
            platform::ShowWarningLater("Could not write to " + record.SavePath + ": " + record.Stream->errorString(),
                                       this);
            // RemoveDownload deletes the row, so the failure shows only in the warning.
            RemoveDownload(record.User, record.FileName, record.Signature);
            return;
        }
        // The receive limit is raised only once file bytes are expected.
        record.Socket->SetReceiveLimit(FileReceiver::SocketReceiveLimit);
        // Sends the start offset: the file is taken from its first byte.
        record.Socket->SendText("0");
        if (!rest.empty()) {
            record.Stream->write(rest.data(), static_cast<std::int64_t>(rest.size()));
            // Received follows the stream position, so the early bytes count as progress.
            record.Received = record.Stream->position();
        }
        // Drains whatever is already waiting; if the file is already complete, this closes the
        // socket.
        receive(record);
    } else if (code == "0") {
        EndWith(record, "Unauthorized Download!");
    } else if (code == "-1") {
        EndWith(record, GoneText);
    } else {
        m_main.debugLog("*** Download of " + record.FileName + " from " + record.User + ": bad answer");
        EndWith(record, BadAnswerText);
    }
}

bool TDownloadFrm::StartReceiving(TDownloadRecord& record, std::function<void()> resume)
{
    // Every call builds a new stream, which replaces any earlier one.
    record.Stream = std::make_unique<FileReceiver>(platform::FromUtf8(record.SavePath), record.Size, record.Signature);
    // The stream's end goes to ReceivingEnded, the same path that a socket disconnect takes.
    record.Stream->setCallbacks(&record, std::move(resume), [this, &record] { ReceivingEnded(record); });
    if (!record.Stream->create())
        return false;
    // The counters start at zero, so the first ReadClock tick measures speed from here.
    record.Received = 0;
    record.LastReceived = 0;
    record.LastProgressMs = m_clock.nowMs();
    // From now on SocketRead routes incoming bytes to receive.
    record.Active = 1;
    return true;
}

void TDownloadFrm::receive(TDownloadRecord& record)
{
    // Without a stream there is nothing to write to, so the read is ignored.
    if (!record.Stream)
        return;
    const std::int64_t before = record.Stream->position();
    const bool ok = record.Stream->take(*record.Socket);
    record.Received = record.Stream->position();
    // Only a change in position counts as progress for the stall check.
    if (record.Received != before)
        record.LastProgressMs = m_clock.nowMs();
    // The sender does not close: this side does once it has every byte, or with a reset when
    // it cannot write (the sender must not take that for the end of a complete transfer).
    if (!ok)
        ResetOnClose(record.Socket->Descriptor());
    if (!ok || record.Stream->complete())
        record.Socket->Close();
}

void TDownloadFrm::SocketDisconnect(TDownloadRecord& record)
{
    record.Timer->stop();
    ReceivingEnded(record);
}

void TDownloadFrm::ReceivingEnded(TDownloadRecord& record)
{
    // A record that was already released is ignored, for example when both the stream's end and
    // the socket's disconnect arrive.
    if (std::find(m_records.begin(), m_records.end(), &record) == m_records.end())
        return;
    // The record stays listed and ReadClockTimer skips it, so a later call, once checking is over,
    // can report the outcome.
    if (record.Active && record.Stream && record.Stream->checking()) {
        // Every byte is in; the record ends once the signature has been compared.
        record.Socket->disconnect(this);
        record.Socket->Close();
        setCell(record, ColSpeed, "-");
        SetProgressText(record, CheckingText);
        return;
    }
    if (record.Active && record.Stream) {
        // This outcome applies when the stream neither failed nor completed, for example after
        // Terminate or a connection lost mid-file. A failure wins over completion.
        std::string outcome = "Download canceled";
        if (record.Stream->failed())
            outcome = "Could not write to " + record.SavePath
                + (record.Stream->errorString().empty() ? std::string() : ": " + record.Stream->errorString());
        else if (record.Stream->complete())
            outcome = record.Stream->verified() ? CompletedText : SignatureMismatchText;
        // Received is taken from the final position, so release stores an exact count on the row.
        record.Received = record.Stream->position();
        setCell(record, ColSpeed, "-");
        SetProgressText(record, outcome);
    }
    release(record);
}

void TDownloadFrm::EndWith(TDownloadRecord& record, const std::string& value)
{
    if (std::find(m_records.begin(), m_records.end(), &record) == m_records.end())
        return;
    // Speed and Progress are set while the row is still active; release then stores the counts and
    // marks it "-".
    setCell(record, ColSpeed, "-");
    SetProgressText(record, value);
    release(record);
}

void TDownloadFrm::OfferRefused(const std::string& user, const std::string& fileName, const std::string& signature,
                                std::int64_t size, const std::string& reason)
{
    // Refused offers are marked on their row; a flood of them keeps only the newest few.
    int refused = 0;
    // Walks from the newest row to the oldest, counting refused rows. From the MaxRefusedRows-th
    // one on, each is deleted, so with the row added below MaxRefusedRows remain. Walking
    // backwards keeps the deletions from shifting rows not yet visited.
    for (int i = DownloadsLIST->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = DownloadsLIST->topLevelItem(i);
        if (!item->data(ColUser, RefusedRole).toBool())
            continue;
        if (++refused >= MaxRefusedRows)
            delete item;
    }
    auto* item = new QTreeWidgetItem(DownloadsLIST);
    // Names are shown through ShownName and SafeOfferedName. A negative size shows as "-", and
    // Active "-" keeps FindRow from ever matching this row.
    const std::string texts[] = {platform::ShownName(user), TNewDownloadFRM::SafeOfferedName(fileName), "-", reason, "-",
                                 size < 0 ? std::string("-") : core::FormatByteSize(size), signature, "-"};
    for (int c = 0; c < 8; ++c)
        item->setText(c, platform::FromUtf8(texts[c]));
    item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(ColProgress, platform::FromUtf8(reason));
    item->setData(ColUser, RefusedRole, true);
    DownloadsLIST->scrollToItem(item);
    // The window is shown and raised without taking focus, and the attribute goes back to its
    // former value.
    const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

void TDownloadFrm::TransferNotSupported(const std::string& user, const std::string& fileName,
                                        const std::string& signature)
{
    TDownloadRecord* record = FindDownload(user, fileName, signature);
    if (!record)
        return;
    // The text is set before release, while the row is still active and can be found.
    SetProgressText(*record, "Transfer not supported");
    release(*record);
}

void TDownloadFrm::ReadClockTimer()
{
    // A download that has not moved for the limit ends (a sender that went silent, a reply
    // that never comes, a push that never starts).
    const std::uint64_t now = m_clock.nowMs();
    // A copy, because EndWith releases records and erases them from m_records during the loop.
    const std::vector<TDownloadRecord*> records = m_records;
    for (TDownloadRecord* record : records) {
        // Movement since the last tick counts as progress, pushed bytes included.
        if (record->Received != record->LastReceived)
            record->LastProgressMs = now;
        // Records still checking their signature never stall.
        if (now - record->LastProgressMs < StallLimitMs || (record->Stream && record->Stream->checking()))
            continue;
        m_main.debugLog("*** Download of " + record->FileName + " from " + record->User + " stopped: no data");
        // A receiving record ends with StalledText; one still waiting for its reply or push ends
        // with NoAnswerText.
        EndWith(*record, record->Active ? StalledText : NoAnswerText);
    }
    // Runs over the records that remain after the stall pass.
    for (TDownloadRecord* record : m_records) {
        if (!record->Active || !record->Stream)
            continue;
        const std::int64_t speed = record->Received - record->LastReceived;
        // LastReceived is updated only here, so both passes compare with the previous tick.
        record->LastReceived = record->Received;
        // Both cells of the row at once, and its details shown again once.
        if (QTreeWidgetItem* item = rowOf(*record)) {
            item->setText(ColSpeed, platform::FromUtf8(core::FormatByteSize(speed) + "/s"));
            item->setText(ColProgress, platform::FromUtf8(core::FormatByteSize(record->Received)));
            if (item->isSelected())
                showDetails(item);
        }
    }
}

// ---- the list and its buttons ----

void TDownloadFrm::setDetailsVisible(bool visible)
{
    // These widgets are shown and hidden together; the file-name label and Terminate stay visible.
    for (QWidget* w : std::initializer_list<QWidget*>{Label_Progress, Label_Source, dlabel_source, DownloadedLBL,
                                                      FileIcon, ProgressBar, OpenBtn})
        w->setVisible(visible);
}

void TDownloadFrm::hideDetails()
{
    setDetailsVisible(false);
    label_filename->setText(QStringLiteral("Select a download..."));
    Disconnect->setEnabled(false);
    OpenBtn->setEnabled(false);
}

void TDownloadFrm::showDetails(QTreeWidgetItem* item)
{
    const std::string progress = text(item, ColProgress);
    // Read from the row text, so this works after the record is freed.
    const bool completed = progress == CompletedText;
    const bool active = text(item, ColActive) == ActiveText;
    // Every row shows its own details, a cancelled or failed one too; only a running transfer
    // can be terminated and only a completed file opened.
    Disconnect->setEnabled(active && !completed);
    OpenBtn->setEnabled(completed);
    label_filename->setText(item->text(ColFileName));
    dlabel_source->setText(item->text(ColUser));
    setDetailsVisible(true);
    FileIcon->setPixmap(QFileIconProvider().icon(QFileInfo(item->text(ColFileName))).pixmap(32, 32));
    // Can be null for an ended row; it is used only in the active branch.
    const TDownloadRecord* record = FindDownload(text(item, ColUser), text(item, ColFileName), text(item, ColSignature));
    if (completed) {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(100);
        DownloadedLBL->setText(item->text(ColSize));
    } else if (active && record) {
        // The max with 1 gives a zero-size file a valid range.
        ProgressBar->setRange(0, static_cast<int>(std::max<std::int64_t>(record->Size, 1)));
        ProgressBar->setValue(static_cast<int>(record->Received));
        DownloadedLBL->setText(platform::FromUtf8(core::FormatByteSize(record->Received) + " of "
                                                  + core::FormatByteSize(record->Size)));
    } else {
        // Waiting, cancelled or failed: what the row says, with the bar where the file stopped.
        const qint64 size = item->data(ColProgress, SizeRole).toLongLong();
        const qint64 received = item->data(ColProgress, ReceivedRole).toLongLong();
        ProgressBar->setRange(0, 100);
        // Example: 512 received of 2048 gives 25. A size of 0, or no stored size, gives 0.
        ProgressBar->setValue(size > 0 ? static_cast<int>(std::clamp<qint64>(received * 100 / size, 0, 100)) : 0);
        DownloadedLBL->setText(item->text(ColProgress));
    }
}

void TDownloadFrm::DownloadsLISTClick()
{
    const QList<QTreeWidgetItem*> selected = DownloadsLIST->selectedItems();
    if (selected.isEmpty()) {
        hideDetails();
        return;
    }
    // The list allows a single selection, so the front item is the only selected one.
    showDetails(selected.front());
}

std::string TDownloadFrm::selectedCompletedFile() const
{
    const QList<QTreeWidgetItem*> selected = DownloadsLIST->selectedItems();
    if (selected.isEmpty() || text(selected.front(), ColProgress) != CompletedText)
        return {};
    const std::string path = text(selected.front(), ColFilePath);
    // Empty when the file no longer exists, so Open then does nothing.
    return QFileInfo(platform::FromUtf8(path)).isFile() ? path : std::string();
}

void TDownloadFrm::DownloadsLISTDblClick()
{
    // The peer's file is shown in its folder, as Open does: never handed to the desktop's
    // opener, which would run a program or a launcher.
    OpenBtnClick();
}

void TDownloadFrm::OpenBtnClick()
{
    const std::string path = selectedCompletedFile();
    if (!path.empty())
        platform::ShowFileInFolder(platform::FromUtf8(path));
}

void TDownloadFrm::DisconnectClick()
{
    const QList<QTreeWidgetItem*> selected = DownloadsLIST->selectedItems();
    TDownloadRecord* record = selected.isEmpty() ? nullptr
        : FindDownload(text(selected.front(), ColUser), text(selected.front(), ColFileName),
                       text(selected.front(), ColSignature));
    // A selected row with no record has ended, so the button is disabled.
    if (!record) {
        Disconnect->setEnabled(false);
        return;
    }
    // Terminate goes through ReceivingEnded. An active stream reports its outcome, usually
    // "Download canceled", and a record still waiting is simply released.
    ReceivingEnded(*record);
}

void TDownloadFrm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A copy, because RemoveDownload erases from m_records. Each running download's row is deleted
    // and its record released, while ended and refused rows stay.
    const std::vector<TDownloadRecord*> records = m_records;
    for (TDownloadRecord* record : records)
        RemoveDownload(record->User, record->FileName, record->Signature);
}

} // namespace conversations
