#pragma once
// TNewDownloadFRM: the dialog of a file another user offers. The user accepts it (choosing
// where to save it) or refuses it; the answer goes back through the IM server, and an
// accepted file is received by the download manager. Closing the dialog without accepting
// refuses the file.

#include <cstdint>
#include <string>

#include <QWidget>

#include "conversations/transfer/transfer_windows.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace conversations {

class TNewDownloadFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 400;
    static constexpr int DesignHeight = 230;
    // The sender's name in the notice takes at most this many pixels.
    static constexpr int MaxSenderWidth = 240;

    explicit TNewDownloadFRM(TransferWindows& registry, QWidget* parent = nullptr);

    // Fills the dialog with the offer; the save box starts at the offered name in the user's
    // download folder.
    void setOffer(const FileOffer& offer);

    // The offered name as a file name of this system: read as text (UTF-8, else cp1252), its
    // last component, without control characters (C0, DEL, C1) and ':', cut to MaxNameBytes
    // on a character boundary keeping its extension; an empty name, "." and ".." become
    // "download".
    static constexpr std::size_t MaxNameBytes = 255;
    static std::string SafeOfferedName(const std::string& name);
    // Why a file cannot be saved at path (empty: it can): no file name, a folder that does
    // not exist, one the user may not write to.
    static std::string SavePathProblem(const QString& path);

    void AcceptClick();
    void DenyClick();
    void SaveTargetChange();
    void BrowseBTNClick();
    void OKClick();
    void Button1Click();

    QLabel* NoticeLBL;
    QLabel* FileName;
    QRadioButton* Accept;
    QRadioButton* Deny;
    QLineEdit* SaveTarget;
    QPushButton* BrowseBTN;
    QPushButton* Button1;
    QPushButton* OK;

    int Port = 0;
    std::int32_t BlockSize = 0;
    std::int64_t Size = 0;
    std::uint8_t Accepted = 0;
    std::string Host;
    std::string User;
    std::string Signature;
    // The name as the sender gave it (it names the file on the wire).
    std::string OfferedName;
    std::string Key;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TransferWindows& m_registry;
    bool m_answered = false;
};

} // namespace conversations
