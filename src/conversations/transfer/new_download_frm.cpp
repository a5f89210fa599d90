#include "conversations/transfer/new_download_frm.h"

#include <QCloseEvent>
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
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"

namespace conversations {

TNewDownloadFRM::TNewDownloadFRM(TransferWindows& registry, QWidget* parent)
    : QWidget(parent, Qt::Window), m_registry(registry)
{
    setObjectName(QStringLiteral("NewDownloadFRM"));
    core::CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Download Manager"));
    resize(DesignWidth, DesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    NoticeLBL = new QLabel(this);
    NoticeLBL->setObjectName(QStringLiteral("NoticeLBL"));
    QFont bold = NoticeLBL->font();
    bold.setBold(true);
    NoticeLBL->setFont(bold);
    layout->addWidget(NoticeLBL);
    FileName = new QLabel(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    FileName->setTextFormat(Qt::PlainText);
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
    const std::size_t cut = name.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string safe;
    for (const char ch : last) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7F && ch != ':')
            safe += ch;
    }
    if (safe.empty() || safe == "." || safe == "..")
        return "download";
    return safe;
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
    FileName->setText(platform::FromUtf8(SafeOfferedName(OfferedName) + "  (" + core::FormatByteSize(Size) + ")"));
    NoticeLBL->setText(platform::FromUtf8(User + " wants to send you this file"));
    SaveTarget->clear();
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
    QString file = platform::FromUtf8(SafeOfferedName(OfferedName));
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
        Accepted = 1;
        m_answered = true;
        m_registry.main().protocol().SendAcceptFile(User, OfferedName, Host == "0", Signature);
        downloads.show();
        downloads.raise();
        downloads.StartDownload(Host, User, Signature, OfferedName, platform::ToUtf8(SaveTarget->text()), Key, Port,
                                Size, BlockSize);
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
