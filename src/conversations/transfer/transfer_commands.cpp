#include "conversations/transfer/transfer_commands.h"

#include <charconv>
#include <string>

#include "conversations/p2p/packet_fields.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/file_receiver.h"
#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "core/main/main_frm.h"
#include "core/protocol/escaping.h"
#include "core/protocol/quorvale_packet.h"
#include "platform/exception.h"

namespace conversations {

namespace {

constexpr core::CommandHandlers::Entry<TransferCommands> kHandlers[] = {
    {"SENDFILE", &TransferCommands::onSendFile},   {"GETFILE", &TransferCommands::onGetFile},
    {"ACCEPTFILE", &TransferCommands::onAcceptFile}, {"DENYFILE", &TransferCommands::onDenyFile},
    {"P2PFERROR", &TransferCommands::onP2PFError},
};

} // namespace

TransferCommands::TransferCommands(core::TMainFrm& main, TransferWindows& windows, TDownloadFrm& downloads,
                                   QObject* parent)
    : QObject(parent), m_main(main), m_windows(windows), m_downloads(downloads)
{
    setObjectName(QStringLiteral("TransferCommands"));
    m_main.protocol().handlers().addTable(*this, kHandlers);
}

TransferCommands::~TransferCommands()
{
    m_main.protocol().handlers().removeTable(kHandlers);
}

// File names keep the bytes that came: a name offered by an older client in cp1252 goes back
// in every reply as those bytes, which its look-up compares.

// "SENDFILE <s> <receiver> <key> <escaped name>:<signature>": the offer is registered.
void TransferCommands::onSendFile(const core::TQuorvalePacket& packet)
{
    const std::string name = core::UnescapeText(PacketParamBytes(packet, 2));
    if (TUploadFRM* window = m_windows.FindUploadWindow(PacketParam(packet, 0), packet.Data, name))
        window->KeyReceived(PacketParam(packet, 1));
}

// "GETFILE <s> <sender> <host> <port> <key> <escaped name> <size> <block size>:<signature>".
void TransferCommands::onGetFile(const core::TQuorvalePacket& packet)
{
    FileOffer offer;
    offer.user = PacketParam(packet, 0);
    offer.host = PacketParam(packet, 1);
    offer.key = PacketParam(packet, 3);
    offer.fileName = core::UnescapeText(PacketParamBytes(packet, 4));
    offer.signature = packet.Data;
    const std::string& size = PacketParam(packet, 5);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    const bool number = error == std::errc() && end == size.data() + size.size();
    // The sender is told, so that its window does not wait for an answer for ever, and the
    // user sees the refused offer in the download list.
    const auto refuse = [&](const char* reason, const std::string& detail) {
        m_main.debugLog("*** File " + offer.fileName + " from " + offer.user + " refused: " + detail);
        m_main.protocol().SendDenyFile(offer.user, offer.fileName, true, offer.signature);
        m_downloads.OfferRefused(offer.user, offer.fileName, offer.signature, number && value >= 0 ? value : -1,
                                 reason);
    };
    if (!number || value < 0 || value > FileReceiver::MaxSize) {
        refuse(TDownloadFrm::RefusedSizeText, "files of 2 GB or more cannot be received");
        return;
    }
    offer.size = value;
    try {
        offer.blockSize = static_cast<std::int32_t>(CheckedNumber(PacketParam(packet, 6), 1, 65536, "block size"));
    } catch (const platform::EConvertError& e) {
        refuse(TDownloadFrm::RefusedBlockSizeText, e.what());
        return;
    }
    try {
        offer.port = PeerPort(offer.host, PacketParam(packet, 2));
    } catch (const platform::EConvertError& e) {
        refuse(TDownloadFrm::RefusedPortText, e.what());
        return;
    }
    if (!m_windows.ShowFileOffer(offer))
        m_main.protocol().SendDenyFile(offer.user, offer.fileName, false, offer.signature);
}

// "ACCEPTFILE <s> <receiver> <host> <port> <escaped name>:<signature>".
void TransferCommands::onAcceptFile(const core::TQuorvalePacket& packet)
{
    const std::string name = core::UnescapeText(PacketParamBytes(packet, 3));
    if (TUploadFRM* window = m_windows.FindUploadWindow(PacketParam(packet, 0), packet.Data, name))
        window->FileAccepted(PacketParam(packet, 1), PacketParam(packet, 2));
}

// "DENYFILE <s> <receiver> <flag> <escaped name>:<signature>".
void TransferCommands::onDenyFile(const core::TQuorvalePacket& packet)
{
    const std::string name = core::UnescapeText(PacketParamBytes(packet, 2));
    if (TUploadFRM* window = m_windows.FindUploadWindow(PacketParam(packet, 0), packet.Data, name))
        window->FileDenied(PacketParam(packet, 1) != "0");
}

// "P2PFERROR <s> <sender> 0 <escaped name>:<signature>".
void TransferCommands::onP2PFError(const core::TQuorvalePacket& packet)
{
    m_downloads.TransferNotSupported(PacketParam(packet, 0), core::UnescapeText(PacketParamBytes(packet, 2)), packet.Data);
}

} // namespace conversations
