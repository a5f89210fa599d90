#include "conversations/transfer/new_download_frm.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/forms/close_on_escape.h"
#include "conversations/transfer/download_frm.h"
#include "core/main/main_frm.h"
#include "core/util/byte_size.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace conversations {

TNewDownloadFRM::TNewDownloadFRM(TransferWindows& registry, QWidget* parent)
    : QWidget(parent, Qt::Window), m_registry(registry)
{
    setObjectName(QStringLiteral("NewDownloadFRM"));
    core::CloseOnEscape(this);
    // Not the download manager's title: the two windows are told apart on the task bar.
    setWindowTitle(QStringLiteral("Incoming File"));
    resize(DesignWidth, DesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    NoticeLBL = new QLabel(this);
    NoticeLBL->setObjectName(QStringLiteral("NoticeLBL"));
    // The sender's name is shown as written, never as markup.
    NoticeLBL->setTextFormat(Qt::PlainText);
    QFont bold = NoticeLBL->font();
    bold.setBold(true);
    NoticeLBL->setFont(bold);
    layout->addWidget(NoticeLBL);
    FileName = new QLabel(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    FileName->setTextFormat(Qt::PlainText);
    for (QLabel* l : {NoticeLBL, FileName})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(FileName);
    Accept = new QRadioButton(QStringLiteral("Accept and save the file as:"), this);
    Accept->setObjectName(QStringLiteral("Accept"));
    layout->addWidget(Accept);
    auto* target = new QHBoxLayout;
    target->setContentsMargins(20, 0, 0, 0);
    SaveTarget = new QLineEdit(this);
    SaveTarget->setObjectName(QStringLiteral("SaveTarget"));
    target->addWidget(SaveTarget, 1);
    BrowseBTN = new QPushButton(QStringLiteral("Browse..."), this);
    BrowseBTN->setObjectName(QStringLiteral("BrowseBTN"));
    target->addWidget(BrowseBTN);
    layout->addLayout(target);
    Deny = new QRadioButton(QStringLiteral("Refuse the file"), this);
    Deny->setObjectName(QStringLiteral("Deny"));
    layout->addWidget(Deny);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    buttons->addWidget(OK);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    const auto on = [this](void (TNewDownloadFRM::*handler)()) {
        return [this, handler] { platform::guarded([&] { (this->*handler)(); }); };
    };
    connect(Accept, &QRadioButton::clicked, this, on(&TNewDownloadFRM::AcceptClick));
    connect(Deny, &QRadioButton::clicked, this, on(&TNewDownloadFRM::DenyClick));
    connect(SaveTarget, &QLineEdit::textChanged, this, on(&TNewDownloadFRM::SaveTargetChange));
    connect(BrowseBTN, &QPushButton::clicked, this, on(&TNewDownloadFRM::BrowseBTNClick));
    connect(OK, &QPushButton::clicked, this, on(&TNewDownloadFRM::OKClick));
    connect(Button1, &QPushButton::clicked, this, on(&TNewDownloadFRM::Button1Click));
}

std::string TNewDownloadFRM::SafeOfferedName(const std::string& name)
{
    // Bidirectional controls would show the name (and the size after it) turned round, and
    // the type a user reads would not be the type written.
    const std::string text = platform::WithoutBidiControls(platform::DecodeText(name));
    const std::size_t cut = text.find_last_of("\\/");
    const std::string_view last = cut == std::string::npos ? std::string_view(text) : std::string_view(text).substr(cut + 1);
    std::string safe;
    safe.reserve(last.size());
    for (std::size_t i = 0; i < last.size(); ++i) {
        const auto byte = static_cast<unsigned char>(last[i]);
        if (byte < 0x20 || byte == 0x7F || byte == ':')
            continue;
        // C1 controls (U+0080 to U+009F) are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < last.size() && static_cast<unsigned char>(last[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        safe += last[i];
    }
    if (safe.size() > MaxNameBytes) {
        // The extension (a short tail after the last dot) stays; the rest is cut to fit.
        const std::size_t dot = safe.rfind('.');
        const std::string extension =
            dot != std::string::npos && dot > 0 && safe.size() - dot <= 32 ? safe.substr(dot) : std::string();
        const std::string_view stem = std::string_view(safe).substr(0, safe.size() - extension.size());
        safe = std::string(platform::Utf8FitBytes(stem, MaxNameBytes - extension.size())) + extension;
    }
    if (safe.empty() || safe == "." || safe == "..")
        return "download";
    return safe;
}

std::string TNewDownloadFRM::SavePathProblem(const QString& path)
{
    const QFileInfo file(path);
    if (file.fileName().isEmpty() || file.isDir())
        return "a file name is needed, not a folder";
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return "the folder " + platform::ToUtf8(folder.filePath()) + " does not exist";
    if (!folder.isDir())
        return platform::ToUtf8(folder.filePath()) + " is not a folder";
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return "you may not write there";
    return {};
}

void TNewDownloadFRM::setOffer(const FileOffer& offer)
{
    User = offer.user;
    Host = offer.host;
    Port = offer.port;
    Key = offer.key;
    OfferedName = offer.fileName;
    Size = offer.size;
    BlockSize = offer.blockSize;
    Signature = offer.signature;
    Accepted = 0;
    // Long names are elided in the labels (the file name whole in its tool tip), so the window
    // keeps its size.
    const QString file = platform::FromUtf8(SafeOfferedName(OfferedName) + "  (" + core::FormatByteSize(Size) + ")");
    FileName->setToolTip(file);
    FileName->setText(FileName->fontMetrics().elidedText(file, Qt::ElideMiddle, DesignWidth - 40));
    const QString sender = NoticeLBL->fontMetrics().elidedText(platform::FromUtf8(platform::ShownName(platform::DecodeText(User))),
                                                               Qt::ElideMiddle, MaxSenderWidth);
    NoticeLBL->setText(sender + QStringLiteral(" wants to send you this file"));
    // The offered name in the user's download folder, ready to be taken or changed.
    SaveTarget->setText(platform::DownloadFolder() + QLatin1Char('/') + platform::FromUtf8(SafeOfferedName(OfferedName)));
    Accept->setChecked(true);
    AcceptClick();
}

void TNewDownloadFRM::AcceptClick()
{
    SaveTarget->setEnabled(true);
    BrowseBTN->setEnabled(true);
    SaveTargetChange();
}

void TNewDownloadFRM::DenyClick()
{
    SaveTarget->setEnabled(false);
    BrowseBTN->setEnabled(false);
    OK->setEnabled(true);
}

void TNewDownloadFRM::SaveTargetChange()
{
    OK->setEnabled(Deny->isChecked() || !SaveTarget->text().isEmpty());
}

void TNewDownloadFRM::BrowseBTNClick()
{
    // The box opens where the save box points (in the download folder at first), never in
    // the program's working folder.
    const QString name = platform::FromUtf8(SafeOfferedName(OfferedName));
    const QFileInfo typed(SaveTarget->text());
    const QString folder = !SaveTarget->text().isEmpty() && typed.absoluteDir().exists() ? typed.absolutePath()
                                                                                      : platform::DownloadFolder();
    const QString typedName = typed.fileName();
    QString file = folder + QLatin1Char('/') + (typedName.isEmpty() ? name : typedName);
    if (platform::SaveFileBox("Save the file as", QString(), file, this))
        SaveTarget->setText(file);
}

void TNewDownloadFRM::OKClick()
{
    if (Accept->isChecked()) {
        if (SaveTarget->text().isEmpty())
            return;
        TDownloadFrm& downloads = m_registry.downloads();
        if (downloads.FindDownload(User, OfferedName, Signature)) {
            platform::ShowMessage("This file is already being downloaded", this);
            return;
        }
        const std::string target = platform::ToUtf8(SaveTarget->text());
        // A place the file cannot be written to is said now, while the offer is still open:
        // the user chooses another one or refuses the file.
        const std::string problem = SavePathProblem(SaveTarget->text());
        if (!problem.empty()) {
            platform::ShowWarning("Could not write to " + target + ": " + problem, this);
            return;
        }
        if (downloads.PathInUse(target)) {
            platform::ShowMessage(TDownloadFrm::PathInUseText, this);
            return;
        }
        // The file there stays as it is until the new one is complete and checked; then it
        // is replaced, so the user says so first.
        if (QFileInfo::exists(SaveTarget->text())
            && !platform::MessageDlgYesNo(target + " already exists. Replace it?", this))
            return;
        Accepted = 1;
        m_answered = true;
        m_registry.main().protocol().SendAcceptFile(User, OfferedName, Host == "0", Signature);
        downloads.show();
        downloads.raise();
        downloads.StartDownload(Host, User, Signature, OfferedName, target, Key, Port, Size, BlockSize);
        close();
    } else if (Deny->isChecked()) {
        close();
    }
}

void TNewDownloadFRM::Button1Click()
{
    close();
}

void TNewDownloadFRM::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!Accepted && !m_answered) {
        m_answered = true;
        m_registry.main().protocol().SendDenyFile(User, OfferedName, false, Signature);
    }
    m_registry.RemoveFileOffer(this);
}

} // namespace conversations
