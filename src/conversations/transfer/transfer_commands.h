#pragma once
// The IM lines of file transfers: the server's answer to an offer (SENDFILE), an incoming offer
// (GETFILE), the receiver's acceptance and refusal (ACCEPTFILE, DENYFILE) and a failed direct
// connection (P2PFERROR). Installed into the session's dispatch table while it lives.
//
// The numbers a peer sends are checked before use: a size from 0 to below 2 GiB, a block
// size from 1 to 65536, a port from 1 to 65535 (unless the host is "0").
// An offer that fails them is refused (DENYFILE) and listed in the download manager with why.

#include <QObject>

#include "core/protocol/command_handlers.h"

namespace core {
class TMainFrm;
class TQuorvalePacket;
} // namespace core

namespace conversations {

class TDownloadFrm;
class TransferWindows;

class TransferCommands final : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive this object.
    TransferCommands(core::TMainFrm& main, TransferWindows& windows, TDownloadFrm& downloads,
                     QObject* parent = nullptr);
    ~TransferCommands() override;
    TransferCommands(const TransferCommands&) = delete;
    TransferCommands& operator=(const TransferCommands&) = delete;

    void onSendFile(const core::TQuorvalePacket& packet);
    void onGetFile(const core::TQuorvalePacket& packet);
    void onAcceptFile(const core::TQuorvalePacket& packet);
    void onDenyFile(const core::TQuorvalePacket& packet);
    void onP2PFError(const core::TQuorvalePacket& packet);

private:
    core::TMainFrm& m_main;
    TransferWindows& m_windows;
    TDownloadFrm& m_downloads;
};

} // namespace conversations
