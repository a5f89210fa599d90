#pragma once
// The registry of a client's file transfer windows: the upload windows (one per receiver and
// file) and the dialogs of incoming file offers (one per sender and file), looked up before
// a new one is made and released when they close. Windows opened by the network (offers) are
// capped at MaxOffers at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

namespace core {
class TMainFrm;
} // namespace core

namespace platform {
class Clock;
} // namespace platform

namespace conversations {

class P2PConnections;
class PeerFileVerbs;
class TDownloadFrm;
class TNewDownloadFRM;
class TUploadFRM;

// A file offered by another user (the server's GETFILE line, checked).
struct FileOffer {
    std::string user;
    std::string host;
    int port = 0;
    std::string key;
    std::string fileName; // as the sender named it (decoded)
    std::int64_t size = 0;
    std::int32_t blockSize = 0;
    std::string signature;
};

class TransferWindows final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxOffers = 16;

    // Everything given must outlive the registry. It serves the file hand-shakes (GETFILE,
    // PUTFILE) on p2p while it lives.
    TransferWindows(core::TMainFrm& main, P2PConnections& p2p, TDownloadFrm& downloads, platform::Clock& clock,
                    QObject* parent = nullptr);
    ~TransferWindows() override;
    TransferWindows(const TransferWindows&) = delete;
    TransferWindows& operator=(const TransferWindows&) = delete;

    // Shows the upload window for user and path, or opens one and starts its upload.
    TUploadFRM* OpenUploadWindow(const std::string& user, const std::string& path);
    // The window sending file name with that signature to user, or null.
    TUploadFRM* FindUploadWindow(const std::string& user, const std::string& signature,
                                 const std::string& fileName) const;
    // Unlists the window and frees it once its closing has finished.
    void RemoveUploadWindow(TUploadFRM* window);

    // Shows the dialog of an offer already listed, or opens one (none past MaxOffers).
    TNewDownloadFRM* ShowFileOffer(const FileOffer& offer);
    // Unlists the dialog and frees it once its closing has finished.
    void RemoveFileOffer(TNewDownloadFRM* dialog);

    const std::vector<TUploadFRM*>& uploads() const { return m_uploads; }
    const std::vector<TNewDownloadFRM*>& offers() const { return m_offers; }

    core::TMainFrm& main() { return m_main; }
    P2PConnections& p2p() { return m_p2p; }
    TDownloadFrm& downloads() { return m_downloads; }
    platform::Clock& clock() { return m_clock; }

private:
    core::TMainFrm& m_main;
    P2PConnections& m_p2p;
    TDownloadFrm& m_downloads;
    platform::Clock& m_clock;
    std::vector<TUploadFRM*> m_uploads;
    std::vector<TNewDownloadFRM*> m_offers;
    std::unique_ptr<PeerFileVerbs> m_peerVerbs;
};

} // namespace conversations
