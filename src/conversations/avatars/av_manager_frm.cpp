/*
 * Builds the avatar manager window in code and handles the side the user sees: the list of cached
 * avatars, a preview of the selected one and the re-download button. The constructor lays out
 * widgets at fixed positions and connects the watch timer to checkLimits and the list and button
 * to their handlers. It then fills the list from the cache folder through FormCreate. Selecting an
 * entry loads its JPEG from the cache into the preview, and the button starts a new download
 * through RequestAvatar. The downloads use the same paths, which come from cacheFolder and
 * cacheFile.
 */
#include "conversations/avatars/av_manager_frm.h"

#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/forms/close_on_escape.h"
#include "conversations/avatars/avatar_client_host.h"
#include "conversations/avatars/avatar_pictures.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace conversations {

namespace {

// Places a caption label by its top-left corner. The form uses bold for field names (Nickname,
// Resolution, Progress) and plain text for the values shown beside them.
platform::Label* label(QWidget* parent, const char* name, const char* caption, int left, int top, bool bold)
{
    return platform::CaptionLabel(parent, name, QLatin1String(caption), QPoint(left, top), bold);
}

} // namespace

// The watch timer is only configured here. RequestAvatar starts it, and checkLimits stops it once
// no download is left. Each slot body below runs inside platform::guarded.
TAvManagerFrm::TAvManagerFrm(AvatarClientHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host), m_watch(new QTimer(this))
{
    m_watch->setInterval(WatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, [this] { platform::guarded([this] { checkLimits(); }); });
    setObjectName(QStringLiteral("AvManagerFrm"));
    core::CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Avatar Manager"));
    setFixedSize(ClientWidth, ClientHeight);

    AvatarList = new QTreeWidget(this);
    AvatarList->setObjectName(QStringLiteral("AvatarList"));
    AvatarList->setColumnCount(2);
    AvatarList->setHeaderHidden(true);
    // Column 1 holds a hidden state text for each row, which listEntries reads back.
    AvatarList->setColumnHidden(1, true);
    AvatarList->setRootIsDecorated(false);
    AvatarList->setSelectionBehavior(QAbstractItemView::SelectRows);
    AvatarList->setSelectionMode(QAbstractItemView::SingleSelection);
    AvatarList->setGeometry(0, 0, 121, ClientHeight);
    platform::SetAlign(AvatarList, platform::Align::Left);

    // Everything to the right of the 121-pixel list starts at x 129 and ends 8 pixels before the
    // right edge, so each box is 429 - 129 - 8 = 292 pixels wide.
    const int right = 129;
    const int boxWidth = ClientWidth - right - 8;
    GroupBox1 = new QGroupBox(QStringLiteral("Preview"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(right, 8, boxWidth, 124);
    auto* frame = new platform::Panel(GroupBox1);
    frame->setObjectName(QStringLiteral("PreviewFrame"));
    frame->setBevelOuter(platform::Panel::Bevel::Lowered);
    frame->setColor(platform::clWhite);
    frame->setGeometry(14, 26, 93, 87);
    preview = new platform::Image(frame);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setStretch(true);
    preview->setGeometry(2, 2, 89, 83);
    Label1 = label(GroupBox1, "Label1", "Nickname:", 124, 30, true);
    nicklabel = label(GroupBox1, "nicklabel", "-", 124, 48, false);
    Label2 = label(GroupBox1, "Label2", "Resolution:", 124, 74, true);
    Reslabel = label(GroupBox1, "Reslabel", "-", 124, 92, false);

    redownload = new QPushButton(QStringLiteral("Re-Download"), this);
    redownload->setObjectName(QStringLiteral("redownload"));
    // Right-aligned with the boxes: its left edge is 429 - 8 - 100 = 321.
    redownload->setGeometry(ClientWidth - 8 - 100, 142, 100, 25);
    // Stays disabled until AvatarListClick sees a selected entry.
    redownload->setEnabled(false);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(right, 176, boxWidth, 48);
    Label3 = label(GroupBox2, "Label3", "Progress:", 12, 20, true);
    progress = label(GroupBox2, "progress", "", 80, 20, false);
    GroupBox2->hide();

    Log = new QPlainTextEdit(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setReadOnly(true);
    // The log of every download of the session: the oldest lines go first.
    Log->setMaximumBlockCount(MaxLogLines);
    Log->setGeometry(right, 232, boxWidth, ClientHeight - 240);
    // log() still appends while the log is hidden, so every line is already there when it is
    // shown.
    Log->hide();

    connect(AvatarList, &QTreeWidget::itemSelectionChanged, this,
            [this] { platform::guarded([this] { AvatarListClick(); }); });
    connect(redownload, &QPushButton::clicked, this, [this] { platform::guarded([this] { redownloadClick(); }); });

    FormCreate();
}

TAvManagerFrm::~TAvManagerFrm()
{
    // The sockets are children of this window; their events must not reach a half-destroyed one.
    for (const auto& download : m_downloads)
        download->Socket->disconnect(this);
}

void TAvManagerFrm::FormCreate()
{
    FillAvatarList();
}

QString TAvManagerFrm::cacheFolder() const
{
    return platform::JoinPath(m_host.programFolder(), std::string_view("cache\\Avatars"));
}

// An empty result means refusal, and RequestAvatar checks for it. A nick containing a blank is
// refused before SafeFileName is consulted. Example: "alice" gives the cache folder +
// "/alice.jpg", and "al ice" gives an empty string.
QString TAvManagerFrm::cacheFile(const std::string& nick) const
{
    if (nick.find(' ') != std::string::npos)
        return QString();
    const auto name = platform::SafeFileName(nick);
    if (!name)
        return QString();
    return cacheFolder() + QLatin1Char('/') + *name + QLatin1String(".jpg");
}

// Adds one row per JPEG in the cache, captioned by AvatarCaption of the file name. The list
// reflects only the files on disk, not the downloads still running.
void TAvManagerFrm::FillAvatarList()
{
    AvatarList->clear();
    for (const std::string& file : ListJpegFiles(cacheFolder())) {
        auto* item = new QTreeWidgetItem(AvatarList);
        item->setText(0, platform::FromUtf8(AvatarCaption(file)));
        item->setText(1, QStringLiteral("downloaded"));
    }
}

std::vector<std::string> TAvManagerFrm::listEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < AvatarList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = AvatarList->topLevelItem(i);
        entries.push_back(platform::ToUtf8(item->text(0)) + " " + platform::ToUtf8(item->text(1)));
    }
    return entries;
}

// Finds the picture again by adding ".jpg" to the caption inside the cache folder. Reslabel shows
// the width and height, for example "64x64".
void TAvManagerFrm::AvatarListClick()
{
    const QList<QTreeWidgetItem*> selected = AvatarList->selectedItems();
    if (selected.isEmpty()) {
        redownload->setEnabled(false);
        return;
    }
    redownload->setEnabled(true);
    const QString caption = selected.front()->text(0);
    const QImage picture = LoadCachedAvatar(cacheFolder() + QLatin1Char('/') + caption + QLatin1String(".jpg"));
    preview->setPicture(picture);
    nicklabel->setCaption(caption);
    Reslabel->setCaption(QString::number(picture.width()) + QLatin1Char('x') + QString::number(picture.height()));
}

// Sends the caption back as the nick, so it goes through the same name checks and download limit
// as any other request.
void TAvManagerFrm::redownloadClick()
{
    const QList<QTreeWidgetItem*> selected = AvatarList->selectedItems();
    if (!selected.isEmpty())
        RequestAvatar(platform::ToUtf8(selected.front()->text(0)));
}

// Appends every message. The block limit set in the constructor drops the oldest lines once there
// are more than MaxLogLines.
void TAvManagerFrm::log(const std::string& text)
{
    Log->appendPlainText(platform::FromUtf8(text));
}

} // namespace conversations
