/*
 * Handles the GETFILE and PUTFILE hand-shakes registered on the peer connection table, turning a
 * matching connection into a file session. GETFILE finds an upload window, checks the key and
 * hands the link to a ServedFile. That session gathers the start offset, then pumps the file, and
 * at the end decides between completed, canceled and failed. PUTFILE finds a download record,
 * starts its receiver and hands the link to a ReceivedFile, which moves socket bytes into the
 * record's FileReceiver. Both sessions hold their window or record through pointers that are
 * cleared when it goes. FindP2PTransfer finds a served file that is still live.
 */
#include "conversations/transfer/peer_file_verbs.h"

#include <charconv>

#include "conversations/p2p/connect_deadline.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/download_record.h"
#include "conversations/transfer/file_receiver.h"
#include "conversations/transfer/peer_close_watch.h"
#include "conversations/transfer/send_file_pump.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/server_socket.h"
#include "platform/text.h"

namespace conversations {

namespace {

// The three fields of a file hand-shake: user, signature and the decoded name. False (after
// answering "-1" and closing) when fields are missing or the name is badly escaped.
bool fileFields(TP2PProtocol& link, std::string& user, std::string& signature, std::string& name)
{
    const auto& params = link.LastPacket.ParamList;
    // Fewer than three parameters cannot name a transfer; the refusal echoes the packet's own
    // command, so either verb gets its answer.
    if (params.size() < 3) {
        link.refuse(link.LastPacket.Command, "-1");
        return false;
    }
    user = params[0];
    signature = params[1];
    // The file name as its bytes came: it is compared with the name offered.
    try {
        name = core::UnescapeText(link.LastPacket.ParamBytes[2]);
    } catch (const platform::EConvertError&) {
        link.refuse(link.LastPacket.Command, "-1");
        return false;
    }
    return true;
}

// The hand-shake's key against the transfer's; false (after answering "0" and closing) when
// they differ. A transfer without a key yet (or with an empty one) matches nothing.
bool keyMatches(TP2PProtocol& link, const std::string& key)
{
    if (!key.empty() && key == link.LastPacket.Data)
        return true;
    link.refuse(link.LastPacket.Command, "0");
    return false;
}

} // namespace

// Path, signature and peer user are copied from the window, so filePath(), signature() and
// peerUser() still answer after m_window is cleared.
ServedFile::ServedFile(TP2PProtocol& link, TUploadFRM& window)
    : m_link(link), m_window(&window), m_filePath(window.FullPath), m_signature(window.Signature),
      m_peerUser(window.User),
      m_stream(std::make_unique<SendFilePump>(*link.Socket, platform::FromUtf8(window.FullPath), window.BlockSize)),
      m_closeWatch(std::make_unique<PeerCloseWatch>(link.Socket->Descriptor())),
      m_offsetSettle(new ConnectDeadline(platform::ClockOr(link.table().clock()), OffsetSettleMs,
                                         [this] { offsetSettled(); }, &link))
{
    // A read failure in the middle of the file goes to sendingFailed, which resets the connection
    // so the receiver cannot take the shortened file as whole.
    m_stream->setFailed([this] { sendingFailed(); });
    // Closing the window ends what it serves.
    link.closeWhenGone(&window, [this] { m_window = nullptr; });
}

ServedFile::~ServedFile() = default;

bool ServedFile::open()
{
    return m_stream->open();
}

void ServedFile::begin(std::string rest)
{
    // Bytes that came after the hand-shake line may already hold some or all of the offset; when
    // there are none, read() waits for them.
    if (!rest.empty())
        takeOffset(rest);
}

void ServedFile::read()
{
    takeOffset(m_link.Socket->ReceiveText());
}

void ServedFile::written()
{
    m_stream->written();
}

void ServedFile::timedOut()
{
    // Only the first reason is kept, so a timeout after a read failure does not overwrite it, and
    // ended() reports whichever came first.
    if (m_failure.empty())
        m_failure = TP2PProtocol::TimedOutText;
}

void ServedFile::closing()
{
    // The pump and the settle deadline are stopped so that neither calls into the link after it
    // closes.
    m_stream->stop();
    m_offsetSettle->stop();
    // This side ends it: the watch's handle must not keep the connection open.
    if (m_closeWatch)
        m_closeWatch->release();
}

void ServedFile::takeOffset(std::string_view bytes)
{
    // Bytes count toward the offset only while the link awaits it and the offset is still being
    // gathered; once serving has begun, incoming bytes are ignored here.
    if (m_link.state() != PeerLinkState::AwaitingOffset || m_offset.state() != StartOffset::State::Waiting)
        return;
    if (!m_window || m_window->Cancelled) {
        m_link.Close();
        return;
    }
    // StartOffset gathers bytes across reads; while it still waits, the settle deadline
    // (OffsetSettleMs) is started, and an offset that becomes complete starts the transfer at
    // once.
    if (m_offset.add(bytes) == StartOffset::State::Waiting)
        m_offsetSettle->start();
    else
        startFromOffset();
}

void ServedFile::offsetSettled()
{
    // finish() closes the offset on the bytes gathered so far; startFromOffset still refuses it
    // unless that leaves it Complete.
    m_offset.finish();
    startFromOffset();
}

void ServedFile::startFromOffset()
{
    m_offsetSettle->stop();
    // A window closed in the meantime, an offset that is not complete, or a seek that fails each
    // ends the connection without serving.
    if (m_offset.state() != StartOffset::State::Complete || !m_window || !m_stream->seek(m_offset.value())) {
        m_link.table().log("*** Peer connection closed: bad start offset");
        m_link.Close();
        return;
    }
    // The state moves to Serving before the pump starts, so takeOffset ignores any later bytes.
    m_link.advance(PeerLinkState::Serving);
    m_window->setStatus("Upload Started.");
    m_stream->start();
}

void ServedFile::sendingFailed()
{
    m_failure = "Could not read the file to its end: it changed while it was sent";
    m_link.table().log("*** " + m_failure + ": " + m_filePath);
    ResetOnClose(m_link.Socket->Descriptor());
    m_link.Close();
}

void ServedFile::ended(PeerLinkState)
{
    m_stream->stop();
    // Whole needs all four conditions: the pump finished, nothing is left in the socket's write
    // queue, the watch still exists, and the peer closed in order. For example, a finished pump
    // with 1000 bytes still pending reads as canceled; any recorded failure wins over both
    // outcomes.
    if (m_window && !m_window->ended()) {
        // Complete only when every byte went out and the receiver closed in order.
        const bool whole = m_stream->finished() && m_link.Socket->PendingWriteBytes() == 0 && m_closeWatch
            && m_closeWatch->closedInOrder();
        m_window->showProgress(m_stream->position(), m_stream->size());
        m_window->Ended(!m_failure.empty() ? m_failure
                        : whole            ? "Transfer completed"
                                           : "Your transfer was canceled");
    }
    // Destroying the watch closes the duplicate descriptor, so the connection can end completely.
    m_closeWatch.reset();
}

ReceivedFile::ReceivedFile(TP2PProtocol& link, TDownloadFrm& downloads, TDownloadRecord& record)
    : m_link(link), m_downloads(downloads), m_record(&record)
{
    // The record is held through a guarded pointer that is cleared when the record goes, so read()
    // and ended() check it before use.
    link.closeWhenGone(&record, [this] { m_record = nullptr; });
    QObject::connect(&record, &TDownloadRecord::closeRequested, &link,
                     [&link] { platform::guarded([&link] { link.Close(); }); });
}

void ReceivedFile::begin(std::string rest)
{
    // Bytes that came with the hand-shake belong to the file.
    if (m_record && m_record->Stream && !rest.empty()) {
        // write() leaves out bytes past the announced size; Received follows the receiver's
        // position so the row shows them.
        m_record->Stream->write(rest.data(), static_cast<std::int64_t>(rest.size()));
        m_record->Received = m_record->Stream->position();
    }
    // Drains whatever the socket already holds behind the hand-shake.
    read();
}

void ReceivedFile::read()
{
    TDownloadRecord* record = m_record.data();
    if (!record || !record->Stream) {
        m_link.Close();
        return;
    }
    // take() returns true even when paused by the digest backlog; false means the file could not
    // be written.
    const bool ok = record->Stream->take(*m_link.Socket);
    record->Received = record->Stream->position();
    if (!ok) {
        // The sender must not take this for a complete transfer.
        ResetOnClose(m_link.Socket->Descriptor());
        m_link.Close();
    } else if (record->Stream->complete()) {
        m_link.Close();
    }
}

void ReceivedFile::ended(PeerLinkState)
{
    // The download manager hears of the end only while the record still exists.
    if (m_record)
        m_downloads.ReceivingEnded(*m_record);
}

PeerFileVerbs::PeerFileVerbs(P2PConnections& table, TransferWindows& uploads, TDownloadFrm& downloads)
    : m_table(table), m_uploads(uploads), m_downloads(downloads)
{
    m_table.registerVerb("GETFILE", [this](TP2PProtocol& link) { OnGetFile(link); });
    m_table.registerVerb("PUTFILE", [this](TP2PProtocol& link) { OnPutFile(link); });
}

PeerFileVerbs::~PeerFileVerbs()
{
    // Unregistering keeps the table from calling handlers of a destroyed object.
    m_table.unregisterVerb("GETFILE");
    m_table.unregisterVerb("PUTFILE");
}

void PeerFileVerbs::OnGetFile(TP2PProtocol& link)
{
    std::string user, signature, name;
    // Only a link still in LineMode takes a hand-shake; a link already handed over ignores another
    // one.
    if (link.state() != PeerLinkState::LineMode || !fileFields(link, user, signature, name))
        return;
    TUploadFRM* window = m_uploads.FindUploadWindow(user, signature, name);
    // An unknown or cancelled upload is answered "-1", the same as malformed fields; a wrong key
    // gets "0".
    if (!window || window->Cancelled) {
        link.refuse("GETFILE", "-1");
        return;
    }
    if (!keyMatches(link, window->Key))
        return;
    // The hand-shake ends with the start offset; until then its time limit runs on.
    auto served = std::make_unique<ServedFile>(link, *window);
    ServedFile& file = *served;
    // The session is moved into the link, so file stays valid while the link holds it; a failed
    // open then closes through that session.
    link.handOver(PeerLinkState::AwaitingOffset, std::move(served), user);
    if (!file.open()) {
        window->Ended("Could not open file for upload");
        link.Close();
        return;
    }
    window->ServingStarted();
    // "1" goes out only once the file is open; the peer answers it with the start offset.
    link.reply("GETFILE", "1");
}

void PeerFileVerbs::OnPutFile(TP2PProtocol& link)
{
    std::string user, signature, name;
    if (link.state() != PeerLinkState::LineMode || !fileFields(link, user, signature, name))
        return;
    TDownloadRecord* record = m_downloads.FindDownload(user, name, signature);
    // An Active record is already being received on another connection, so a second PUTFILE is
    // refused.
    if (!record || record->Active) {
        link.refuse("PUTFILE", "-1");
        return;
    }
    if (!keyMatches(link, record->Key))
        return;
    // The file exists before "1" is answered; one that cannot be made ends the connection.
    QPointer<TP2PProtocol> self(&link);
    // The resume callback re-reads the socket once the receiver may take bytes again; the QPointer
    // and the closed() check skip it if the link is gone or closed.
    if (!m_downloads.StartReceiving(*record, [self] {
            if (self && !self->closed())
                self->OnRead();
        })) {
        // Both ends learn it: the sender from the refusal (its reason in the data), this side
        // from the row.
        const std::string reason = record->Stream ? record->Stream->errorString() : std::string();
        link.table().log("*** Could not write to " + record->SavePath + ": " + reason);
        link.SendPacket(core::TQuorvalePacket("PUTFILE", "0", "-1", "Could not write the file: " + reason));
        m_downloads.EndWith(*record, "Could not write to " + record->SavePath + ": " + reason);
        link.Close();
        return;
    }
    link.handOver(PeerLinkState::Receiving, std::make_unique<ReceivedFile>(link, m_downloads, *record), user);
    m_downloads.SetProgressText(*record, "Download started.");
    // Limits what the socket buffers while the receiver is paused, so a stalled digest holds back
    // the sender.
    link.Socket->SetReceiveLimit(FileReceiver::SocketReceiveLimit);
    link.reply("PUTFILE", "1");
    // The stream can already be complete here; for example, with an announced size of 0, position
    // 0 >= size 0, so the link closes right after answering.
    if (record->Stream->complete())
        link.Close();
}

ServedFile* FindP2PTransfer(const P2PConnections& table, const std::string& user, const std::string& path,
                            const std::string& signature)
{
    // Closed links are skipped; the first open served link with the same user, path and signature
    // is returned.
    for (const auto& entry : table.links()) {
        TP2PProtocol& link = *entry->Protocol;
        auto* served = dynamic_cast<ServedFile*>(link.session());
        if (served && !link.closed() && platform::SameText(served->peerUser(), user) && served->filePath() == path
            && served->signature() == signature)
            return served;
    }
    return nullptr;
}

} // namespace conversations
