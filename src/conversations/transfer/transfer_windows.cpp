/*
 * Keeps the open upload windows and incoming-offer dialogs in two lists, owns the peer hand-shake
 * handler, and tells every upload window when the IM connection drops. Upload windows are found
 * either by user and path, or by user, signature and file name; offer dialogs are found by user
 * and offered name. Asking again for one that is listed brings up the existing window. Removal
 * takes a window out of its list and defers its deletion, and destruction deletes whatever is
 * still listed.
 */
#include "conversations/transfer/transfer_windows.h"

#include "platform/client_socket.h"
#include "platform/exception.h"

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>

#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/peer_file_verbs.h"
#include "conversations/transfer/upload_frm.h"
#include "core/main/main_frm.h"
#include "platform/shown_name.h"
#include "platform/text.h"

namespace conversations {

TransferWindows::TransferWindows(core::TMainFrm& main, P2PConnections& p2p, TDownloadFrm& downloads,
                                 platform::Clock& clock, QObject* parent)
    : QObject(parent), m_main(main), m_p2p(p2p), m_downloads(downloads), m_clock(clock)
{
    setObjectName(QStringLiteral("TransferWindows"));
    m_peerVerbs = std::make_unique<PeerFileVerbs>(p2p, *this, downloads);
    // Offers still waiting for their answer will never get it once the IM connection drops.
    connect(&main.IMclient(), &platform::ClientSocket::OnDisconnect, this, [this] {
        platform::guarded([this] {
            // Looping over a copy keeps the loop valid if a call removes a window from m_uploads.
            const std::vector<TUploadFRM*> uploads = m_uploads;
            for (TUploadFRM* window : uploads)
                window->ImConnectionLost();
        });
    });
}

TransferWindows::~TransferWindows()
{
    // The peer verbs go first, before the upload windows they look up are deleted.
    m_peerVerbs.reset();
    // The lists are moved out and cleared before any delete, so a destructor that calls
    // RemoveUploadWindow or RemoveFileOffer finds nothing and deletes nothing twice.
    const std::vector<TUploadFRM*> uploads = std::move(m_uploads);
    m_uploads.clear();
    for (TUploadFRM* window : uploads)
        delete window;
    const std::vector<TNewDownloadFRM*> offers = std::move(m_offers);
    m_offers.clear();
    for (TNewDownloadFRM* dialog : offers)
        delete dialog;
}

namespace {
void bringUp(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// A window the network opened comes on screen without taking the keyboard from what the user
// is typing into.
void showQuietly(QWidget* window)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->raise();
}
} // namespace

TUploadFRM* TransferWindows::OpenUploadWindow(const std::string& user, const std::string& path)
{
    for (TUploadFRM* window : m_uploads) {
        // The same user (compared with SameText) and the same path reuse the open window instead
        // of starting a second upload of that file.
        if (platform::SameText(window->User, user) && window->FullPath == path) {
            bringUp(window);
            return window;
        }
    }
    auto* window = new TUploadFRM(this);
    window->User = user;
    m_uploads.push_back(window);
    window->setWindowTitle(platform::FromUtf8("Upload a file to " + platform::ShownName(user)));
    window->setStatus("Sending (1) file to " + user);
    window->Label1->setText(platform::FromUtf8("Sending a file to " + platform::ShownName(user)));
    window->FileName = path;
    window->SentFiles->setPlainText(platform::FromUtf8(path));
    bringUp(window);
    window->PrepareUpload();
    return window;
}

TUploadFRM* TransferWindows::FindUploadWindow(const std::string& user, const std::string& signature,
                                              const std::string& fileName) const
{
    for (TUploadFRM* window : m_uploads)
        if (platform::SameText(window->User, user) && window->Signature == signature
            && window->FileName == fileName && !window->Signature.empty())
            return window;
    return nullptr;
}

void TransferWindows::RemoveUploadWindow(TUploadFRM* window)
{
    const auto it = std::find(m_uploads.begin(), m_uploads.end(), window);
    if (it == m_uploads.end())
        return;
    m_uploads.erase(it);
    window->hide();
    // Deletion is deferred to the event loop, so a caller running inside the window's own handler
    // can still return into it.
    window->deleteLater();
}

TNewDownloadFRM* TransferWindows::ShowFileOffer(const FileOffer& offer)
{
    for (TNewDownloadFRM* dialog : m_offers) {
        // A repeated offer of the same name from the same user shows the existing dialog again,
        // without adding one or counting toward MaxOffers.
        if (platform::SameText(dialog->User, offer.user) && dialog->OfferedName == offer.fileName) {
            showQuietly(dialog);
            return dialog;
        }
    }
    // Beyond MaxOffers a new offer gets only a log line and null, and onGetFile answers null with
    // a DENYFILE.
    if (m_offers.size() >= MaxOffers) {
        m_main.debugLog("*** File offer from " + offer.user + " not shown: too many offers are open");
        return nullptr;
    }
    auto* dialog = new TNewDownloadFRM(*this);
    m_offers.push_back(dialog);
    dialog->setOffer(offer);
    showQuietly(dialog);
    return dialog;
}

void TransferWindows::RemoveFileOffer(TNewDownloadFRM* dialog)
{
    const auto it = std::find(m_offers.begin(), m_offers.end(), dialog);
    if (it == m_offers.end())
        return;
    m_offers.erase(it);
    dialog->hide();
    dialog->deleteLater();
}

} // namespace conversations
