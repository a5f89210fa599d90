#pragma once
// The file hand-shakes on the peer-to-peer listener: GETFILE (the receiver asks this side to
// serve a file it offered) and PUTFILE (the sender pushes a file this side accepted). Each
// registers with the peer connection table while this object lives; an accepted hand-shake
// hands the connection to a served file or a received file (the sessions below).
//
// GETFILE: the offered file's window is found by user, signature and decoded name; "-1" when
// there is none (or it was cancelled), "0" when the key differs, else "1" and the file is
// opened; the receiver's start offset, decimal text, then starts the send. PUTFILE: the
// download record is found likewise; the file is created before "1" is answered.

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>

#include "conversations/p2p/peer_session.h"
#include "conversations/transfer/start_offset.h"

namespace conversations {

class ConnectDeadline;
class P2PConnections;
class PeerCloseWatch;
class SendFilePump;
class TDownloadFrm;
class TDownloadRecord;
class TP2PProtocol;
class TransferWindows;
class TUploadFRM;

// A file this side serves on a listener connection (after an accepted GETFILE).
class ServedFile final : public PeerSession {
public:
    // An offset without a line end is taken once no byte has come for this long.
    static constexpr std::uint64_t OffsetSettleMs = 500;

    ServedFile(TP2PProtocol& link, TUploadFRM& window);
    ~ServedFile() override;

    // Opens the file; false when it cannot be read.
    bool open();
    void begin(std::string rest) override;
    void read() override;
    void written() override;
    // The receiver never said where to start: the window says the transfer timed out, not
    // that anyone canceled it.
    void timedOut() override;
    void closing() override;
    void ended(PeerLinkState state) override;

    const SendFilePump& stream() const { return *m_stream; }
    // The receiver's start offset as far as it has come.
    const StartOffset& startOffset() const { return m_offset; }
    TP2PProtocol& link() { return m_link; }
    const std::string& peerUser() const { return m_peerUser; }
    const std::string& filePath() const { return m_filePath; }
    const std::string& signature() const { return m_signature; }

private:
    // Adds bytes of the receiver's start offset; the upload starts once it is complete.
    void takeOffset(std::string_view bytes);
    void offsetSettled();
    void startFromOffset();
    // The file could not be sent to its end (it shrank): the reason, kept for the window.
    void sendingFailed();

    TP2PProtocol& m_link;
    QPointer<TUploadFRM> m_window;
    std::string m_filePath;
    std::string m_signature;
    std::string m_peerUser;
    std::unique_ptr<SendFilePump> m_stream;
    // Tells the receiver's orderly close from a reset.
    std::unique_ptr<PeerCloseWatch> m_closeWatch;
    std::string m_failure;
    StartOffset m_offset;
    // The offset came without a line end: it is taken once no more bytes come for a while.
    ConnectDeadline* m_offsetSettle;
};

// A file the peer pushes to this side on a listener connection (after an accepted PUTFILE).
class ReceivedFile final : public PeerSession {
public:
    ReceivedFile(TP2PProtocol& link, TDownloadFrm& downloads, TDownloadRecord& record);

    void begin(std::string rest) override;
    void read() override;
    void ended(PeerLinkState state) override;

private:
    TP2PProtocol& m_link;
    TDownloadFrm& m_downloads;
    QPointer<TDownloadRecord> m_record;
};

class PeerFileVerbs {
public:
    // Everything given must outlive this object.
    PeerFileVerbs(P2PConnections& table, TransferWindows& uploads, TDownloadFrm& downloads);
    ~PeerFileVerbs();
    PeerFileVerbs(const PeerFileVerbs&) = delete;
    PeerFileVerbs& operator=(const PeerFileVerbs&) = delete;

    void OnGetFile(TP2PProtocol& link);
    void OnPutFile(TP2PProtocol& link);

private:
    P2PConnections& m_table;
    TransferWindows& m_uploads;
    TDownloadFrm& m_downloads;
};

// The connection of table that serves the upload of path to user with that signature, or null.
ServedFile* FindP2PTransfer(const P2PConnections& table, const std::string& user, const std::string& path,
                            const std::string& signature);

} // namespace conversations
