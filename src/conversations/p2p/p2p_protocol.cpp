#include "conversations/p2p/p2p_protocol.h"

#include <algorithm>
#include <charconv>

#include <QTimer>

#include "conversations/chat/chat_frm.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/download_record.h"
#include "conversations/transfer/file_receiver.h"
#include "conversations/transfer/peer_close_watch.h"
#include "conversations/transfer/send_file_pump.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "conversations/voice/voice_chat.h"
#include "core/protocol/escaping.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/server_socket.h"

namespace conversations {

core::TQuorvalePacket ParseP2PLine(std::string_view line)
{
    core::TQuorvalePacket packet;
    core::ParsePacketLine(line, packet);
    return packet;
}

std::string P2PLine(const core::TQuorvalePacket& packet)
{
    return packet.ToLine();
}

TP2PProtocol::TP2PProtocol(P2PConnections& table, platform::ServerClientSocket* socket, int handshakeTimeoutMs)
    : Socket(socket), m_table(table), m_handshakeTimer(new QTimer(this)), m_readAgain(new QTimer(this)),
      m_handshakeTimeoutMs(handshakeTimeoutMs),
      m_acceptedAt(platform::ClockOr(table.clock()).nowMs())
{
    Socket->SetReceiveLimit(LineModeReceiveLimit);
    m_readAgain->setSingleShot(true);
    m_readAgain->setInterval(0);
    connect(m_readAgain, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            if (!m_closed)
                OnRead();
        });
    });
    // The timer ends a connection that sends nothing; one that keeps sending is also ended by
    // its reads (a timer can starve behind a busy stream). A timer that fires before the
    // deadline on the clock waits again for what is left.
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            if (m_handshaken)
                return;
            if (!deadlinePassed()) {
                m_handshakeTimer->start(static_cast<int>(std::uint64_t(m_handshakeTimeoutMs) - sinceAccepted()));
                return;
            }
            handshakeExpired();
        });
    });
    m_handshakeTimer->start(handshakeTimeoutMs);
}

TP2PProtocol::~TP2PProtocol() = default;

std::int64_t TP2PProtocol::Position() const
{
    if (Sending)
        return Stream ? Stream->position() : 0;
    if (Receiving && DownloadRecord && DownloadRecord->Stream)
        return DownloadRecord->Stream->position();
    return 0;
}

void TP2PProtocol::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_handshakeTimer->stop();
    m_readAgain->stop();
    if (Stream)
        Stream->stop();
    // This side ends it: the watch's handle must not keep the connection open.
    if (m_closeWatch)
        m_closeWatch->release();
    Socket->Close();
}

void TP2PProtocol::handshakeDone()
{
    m_handshaken = true;
    m_handshakeTimer->stop();
}

void TP2PProtocol::handshakeExpired()
{
    m_table.log("*** Peer connection closed: no hand-shake in time");
    // A served file whose receiver never said where to start: the window says it timed out,
    // not that anyone canceled.
    if (Sending && m_failure.empty())
        m_failure = TimedOutText;
    Close();
}

std::uint64_t TP2PProtocol::sinceAccepted() const
{
    return platform::ClockOr(m_table.clock()).nowMs() - m_acceptedAt;
}

bool TP2PProtocol::deadlinePassed() const
{
    return !m_handshaken && sinceAccepted() >= std::uint64_t(std::max(0, m_handshakeTimeoutMs));
}

void TP2PProtocol::SendPacket(const core::TQuorvalePacket& packet)
{
    if (!m_closed)
        Socket->SendText(P2PLine(packet));
}

void TP2PProtocol::reply(const std::string& command, const std::string& code)
{
    SendPacket(core::TQuorvalePacket(command, "0", code, ""));
}

void TP2PProtocol::refuse(const std::string& command, const std::string& code)
{
    reply(command, code);
    Close();
}

void TP2PProtocol::OnRead()
{
    if (m_closed) {
        Socket->ReceiveText();
        return;
    }
    if (VoiceMode == 1) {
        if (LinkedChat)
            LinkedChat->voice().ReadVoiceData(*Socket);
        else
            Socket->ReceiveText();
        return;
    }
    if (Receiving) {
        receive();
        return;
    }
    if (Sending) {
        takeOffset(Socket->ReceiveText());
        return;
    }
    // Line mode.
    if (deadlinePassed()) {
        handshakeExpired();
        return;
    }
    const int available = Socket->ReceiveLength();
    if (available > 0) {
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(available), ReadSlice);
        const std::size_t had = LineBuffer.size();
        LineBuffer.resize(had + take);
        const int got = Socket->ReceiveBuf(LineBuffer.data() + had, static_cast<int>(take));
        LineBuffer.resize(had + static_cast<std::size_t>(std::max(got, 0)));
    }
    if (!handleLines())
        return;
    if (LineBuffer.size() > MaxLineBuffer) {
        m_table.log("*** Peer connection closed: line too long");
        LineBuffer.clear();
        Close();
        return;
    }
    // More is waiting: taken on the next turn, so that other events run in between.
    if (Socket->ReceiveLength() > 0 && !m_readAgain->isActive())
        m_readAgain->start();
}

bool TP2PProtocol::handleLines()
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = LineBuffer.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string_view line(LineBuffer.data() + start, end - start);
        start = end + 2;
        // An empty line names no command: nothing to cut or handle.
        if (line.empty())
            continue;
        ParseLine(line);
        if (m_closed)
            return false;
        if (VoiceMode == 1 || Receiving || Sending) {
            std::string rest = LineBuffer.substr(start);
            LineBuffer.clear();
            if (VoiceMode == 1) {
                // Audio that came right behind READYVOICE.
                if (LinkedChat && !rest.empty())
                    LinkedChat->voice().ReceiveVoiceBytes(*Socket, rest);
            } else if (Receiving) {
                // Bytes that came with the hand-shake belong to the file.
                if (DownloadRecord && DownloadRecord->Stream && !rest.empty()) {
                    DownloadRecord->Stream->write(rest.data(), static_cast<std::int64_t>(rest.size()));
                    DownloadRecord->Received = DownloadRecord->Stream->position();
                }
                receive();
            } else if (!rest.empty()) {
                takeOffset(std::move(rest));
            }
            return false;
        }
    }
    LineBuffer.erase(0, start);
    return true;
}

void TP2PProtocol::OnWrite()
{
    if (Stream && !m_closed)
        Stream->written();
}

void TP2PProtocol::receive()
{
    TDownloadRecord* record = DownloadRecord.data();
    if (!record || !record->Stream) {
        Close();
        return;
    }
    const bool ok = record->Stream->take(*Socket);
    record->Received = record->Stream->position();
    if (!ok) {
        // The sender must not take this for a complete transfer.
        ResetOnClose(Socket->Descriptor());
        Close();
    } else if (record->Stream->complete()) {
        Close();
    }
}

void TP2PProtocol::sendingFailed()
{
    m_failure = "Could not read the file to its end: it changed while it was sent";
    m_table.log("*** " + m_failure + ": " + LocalPath);
    ResetOnClose(Socket->Descriptor());
    Close();
}

// The receiver's start offset: decimal text, taken once.
void TP2PProtocol::takeOffset(std::string text)
{
    if (m_offsetTaken)
        return;
    if (!UploadWindow || UploadWindow->Cancelled) {
        Close();
        return;
    }
    m_offsetTaken = true;
    const std::string trimmed = platform::Trim(text);
    std::int64_t offset = -1;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), offset);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !Stream || !Stream->seek(offset)) {
        m_table.log("*** Peer connection closed: bad start offset");
        Close();
        return;
    }
    handshakeDone();
    UploadWindow->setStatus("Upload Started.");
    Stream->start();
}

void TP2PProtocol::ParseLine(std::string_view line)
{
    LastPacket = ParseP2PLine(line);
    const std::string& command = LastPacket.Command;
    if (command == "GETFILE")
        OnGetFile();
    else if (command == "PUTFILE")
        OnPutFile();
    else if (command == "GETVOICE")
        OnGetVoice();
    else if (command == "READYVOICE")
        OnReadyVoice();
}

bool TP2PProtocol::fileFields(std::string& user, std::string& signature, std::string& name)
{
    const auto& params = LastPacket.ParamList;
    if (params.size() < 3) {
        refuse(LastPacket.Command, "-1");
        return false;
    }
    user = params[0];
    signature = params[1];
    // The file name as its bytes came: it is compared with the name offered.
    try {
        name = core::UnescapeText(LastPacket.ParamBytes[2]);
    } catch (const platform::EConvertError&) {
        refuse(LastPacket.Command, "-1");
        return false;
    }
    return true;
}

bool TP2PProtocol::keyMatches(const std::string& key)
{
    // A transfer without a key yet (or with an empty one) matches nothing.
    if (!key.empty() && key == LastPacket.Data)
        return true;
    refuse(LastPacket.Command, "0");
    return false;
}

void TP2PProtocol::accepted(const std::string& user)
{
    handshakeDone();
    m_table.setLinkUser(*this, user);
}

template <typename T>
void TP2PProtocol::linkTo(T* target, QPointer<T>& link)
{
    link = target;
    connect(target, &QObject::destroyed, this, [this, &link] {
        platform::guarded([&] {
            link = nullptr; // gone: not to be looked at again
            Close();
        });
    });
}

void TP2PProtocol::OnGetFile()
{
    std::string user, signature, name;
    if (Sending || Receiving || !fileFields(user, signature, name))
        return;
    TUploadFRM* window = m_table.uploads() ? m_table.uploads()->FindUploadWindow(user, signature, name) : nullptr;
    if (!window || window->Cancelled) {
        refuse("GETFILE", "-1");
        return;
    }
    if (!keyMatches(window->Key))
        return;
    // The hand-shake ends with the start offset; until then its time limit runs on.
    m_table.setLinkUser(*this, user);
    Sending = 1;
    LocalPath = window->FullPath;
    FilePath = LocalPath;
    Signature = window->Signature;
    PeerUser = window->User;
    Size = window->Size;
    // Closing the window ends what it serves.
    linkTo(window, UploadWindow);
    Stream = std::make_unique<SendFilePump>(*Socket, platform::FromUtf8(LocalPath), window->BlockSize);
    Stream->setFailed([this] { sendingFailed(); });
    m_closeWatch = std::make_unique<PeerCloseWatch>(Socket->Descriptor());
    if (!Stream->open()) {
        window->Ended("Could not open file for upload");
        Stream.reset();
        Close();
        return;
    }
    window->ServingStarted();
    reply("GETFILE", "1");
}

void TP2PProtocol::OnPutFile()
{
    std::string user, signature, name;
    if (Sending || Receiving || !fileFields(user, signature, name))
        return;
    TDownloadFrm* downloads = m_table.downloads();
    TDownloadRecord* record = downloads ? downloads->FindDownload(user, name, signature) : nullptr;
    if (!record || record->Active) {
        refuse("PUTFILE", "-1");
        return;
    }
    if (!keyMatches(record->Key))
        return;
    accepted(user);
    LocalPath = record->SavePath;
    FilePath = LocalPath;
    PeerUser = record->User;
    Signature = record->Signature;
    Size = record->Size;
    linkTo(record, DownloadRecord);
    connect(record, &TDownloadRecord::closeRequested, this, [this] { platform::guarded([this] { Close(); }); });
    // The file exists before "1" is answered; one that cannot be made ends the connection.
    QPointer<TP2PProtocol> self(this);
    if (!downloads->StartReceiving(*record, [self] {
            if (self && !self->closed())
                self->receive();
        })) {
        // Both ends learn it: the sender from the refusal (its reason in the data), this side
        // from the row.
        const std::string reason = record->Stream ? record->Stream->errorString() : std::string();
        m_table.log("*** Could not write to " + record->SavePath + ": " + reason);
        SendPacket(core::TQuorvalePacket("PUTFILE", "0", "-1", "Could not write the file: " + reason));
        downloads->EndWith(*record, "Could not write to " + record->SavePath + ": " + reason);
        Close();
        return;
    }
    downloads->SetProgressText(*record, "Download started.");
    Socket->SetReceiveLimit(FileReceiver::SocketReceiveLimit);
    Receiving = 1;
    reply("PUTFILE", "1");
    if (record->Stream->complete())
        Close();
}

void TP2PProtocol::OnGetVoice()
{
    if (Sending || Receiving || LinkedChat)
        return;
    const auto& params = LastPacket.ParamList;
    const std::string user = params.empty() ? std::string() : params[0];
    const auto& voice = m_table.voiceLinks();
    TChat* chat = user.empty() || !voice.findChat ? nullptr : voice.findChat(user);
    switch (chat ? chat->voice().CheckHandshake(LastPacket.Data) : VoiceChat::Handshake::Refused) {
    case VoiceChat::Handshake::Refused:
        refuse("GETVOICE", "-1");
        return;
    case VoiceChat::Handshake::WrongKey:
        refuse("GETVOICE", "0");
        return;
    case VoiceChat::Handshake::Accepted:
        break;
    }
    // READYVOICE ends the hand-shake; until then its time limit runs on.
    m_table.setLinkUser(*this, user);
    linkTo(chat, LinkedChat);
    reply("GETVOICE", "1");
}

void TP2PProtocol::OnReadyVoice()
{
    if (!LinkedChat || VoiceMode == 1)
        return;
    // The connection carries voice from now on, so that ending the voice chat (even while it
    // starts, as when no sound device can be opened) finds and closes it.
    handshakeDone();
    VoiceMode = 1;
    if (!LinkedChat->voice().PeerReady(*Socket))
        Close();
}

void TP2PProtocol::Closed()
{
    m_closed = true;
    m_handshakeTimer->stop();
    if (Sending) {
        if (Stream)
            Stream->stop();
        if (UploadWindow && Stream && !UploadWindow->ended()) {
            // Complete only when every byte went out and the receiver closed in order.
            const bool whole = Stream->finished() && Socket->PendingWriteBytes() == 0 && m_closeWatch
                && m_closeWatch->closedInOrder();
            UploadWindow->showProgress(Stream->position(), Stream->size());
            UploadWindow->Ended(!m_failure.empty() ? m_failure
                                : whole            ? "Transfer completed"
                                                   : "Your transfer was canceled");
        }
        m_closeWatch.reset();
        Stream.reset();
    } else if (Receiving) {
        if (TDownloadFrm* downloads = m_table.downloads(); downloads && DownloadRecord)
            downloads->ReceivingEnded(*DownloadRecord);
    } else if (VoiceMode == 1 && LinkedChat) {
        LinkedChat->voice().PeerClosed(*Socket);
    }
}

} // namespace conversations
