/*
 * Builds and drives the archive window. FormShow runs on each non-spontaneous show: it reads the
 * signed-in user, fills UserList from that user's archive folder and shows or hides the archiving
 * note. A click on a contact fills ConvList with its days; a click on a day stores the contact and
 * date text and calls LoadConversation, which reads the day and renders it on ChatBoard.
 * ArchiveFolder is recomputed from m_user at each step, so an unusable user name leaves the lists
 * empty and the board on the empty document.
 */
#include "conversations/archive/archive_frm.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/forms/close_on_escape.h"
#include "conversations/archive/archive_folder.h"
#include "html/viewer/html_view.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/window.h"

namespace conversations {

namespace {

QTreeWidget* makeList(QWidget* parent, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    return list;
}

} // namespace

TArchiveFrm::TArchiveFrm(QString programFolder, std::function<std::string()> ownUser,
                         const core::TChatEnvironment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_programFolder(std::move(programFolder)),
      m_ownUser(std::move(ownUser)),
      m_environment(environment)
{
    setObjectName(QStringLiteral("ArchiveFrm"));
    core::CloseOnEscape(this);
    setWindowTitle(QString::fromLatin1(CaptionText));
    resize(ClientWidth, ClientHeight);

    AccountLabel = new QLabel(QString::fromLatin1(AccountText), this);
    AccountLabel->setObjectName(QStringLiteral("AccountLabel"));
    QFont bold = AccountLabel->font();
    bold.setBold(true);
    AccountLabel->setFont(bold);

    ArchiveOffNote = new QLabel(QString::fromLatin1(ArchiveOffText), this);
    ArchiveOffNote->setObjectName(QStringLiteral("ArchiveOffNote"));
    ArchiveOffNote->setWordWrap(true);
    ArchiveOffNote->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
    ArchiveOffNote->hide();

    UserList = makeList(this, {QStringLiteral("User Name")});
    UserList->setObjectName(QStringLiteral("UserList"));
    ConvList = makeList(this, {QStringLiteral("User Name"), QStringLiteral("Date"), QStringLiteral("Log Size")});
    ConvList->setObjectName(QStringLiteral("ConvList"));
    // The last column, Log Size, takes whatever width the first two columns (90 and 84 px) leave.
    ConvList->header()->setStretchLastSection(true);
    // Long names are elided; the three columns always fit the list.
    ConvList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ConvList->header()->setMinimumSectionSize(40);
    ConvList->header()->setDefaultSectionSize(60);
    ConvList->setColumnWidth(0, 90);
    ConvList->setColumnWidth(1, 84);

    EnableTimestamps = new QCheckBox(this);
    EnableTimestamps->setObjectName(QStringLiteral("EnableTimestamps"));
    Label2 = new QLabel(QStringLiteral("Show timestamps"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Clicks on the label are caught by eventFilter, so the label toggles the box as a caption
    // would.
    Label2->installEventFilter(this);

    ChatBoard = new html::THtmlView(this);
    ChatBoard->setObjectName(QStringLiteral("ChatBoard"));
    ChatBoard->SetBorderStyle(html::htSingle);
    ChatBoard->SetDefBackground(platform::clWindow);
    // Like the conversation board: a word wider than the board breaks between characters, so
    // nothing is read by scrolling sideways.
    ChatBoard->SetBreakLongWords(true);
    // Every image request is answered with no data, so the board loads no images.
    ChatBoard->SetOnImageRequest([](QObject*, const std::string&, const QByteArray*& stream) { stream = nullptr; });

    auto* lists = new QWidget(this);
    lists->setMinimumWidth(200);
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->addWidget(UserList, 2);
    listsLayout->addWidget(ConvList, 3);
    auto* stamps = new QHBoxLayout;
    stamps->addWidget(EnableTimestamps);
    stamps->addWidget(Label2);
    stamps->addStretch(1);
    listsLayout->addLayout(stamps);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(lists);
    splitter->addWidget(ChatBoard);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The lists start 270 px wide and the board takes the rest of the 640 px width; only the board
    // grows when the window is resized.
    splitter->setSizes({270, ClientWidth - 270});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(AccountLabel);
    layout->addWidget(ArchiveOffNote);
    layout->addWidget(splitter, 1);

    connect(UserList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { platform::guarded([&] { UserListClick(item); }); });
    connect(ConvList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { platform::guarded([&] { ConvListClick(item); }); });
    connect(EnableTimestamps, &QCheckBox::clicked, this,
            [this] { platform::guarded([this] { EnableTimestampsClick(); }); });
}

TArchiveFrm::~TArchiveFrm() = default;

void TArchiveFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window.
    // Skipping them keeps the current lists and selection instead of re-reading the folder.
    if (!event->spontaneous())
        platform::guarded([this] { FormShow(); });
}

bool TArchiveFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only when the left button is released inside the label, so pressing and then dragging
    // off the label cancels the click. Returning true keeps the label from seeing the release.
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && Label2->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        platform::guarded([this] { Label2Click(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TArchiveFrm::ArchiveFolder() const
{
    // The user name ends up in a path: one that is no plain folder name has no archive.
    if (!platform::SafeFileName(m_user))
        return {};
    // An empty result means there is no archive, and every caller checks isEmpty before listing or
    // reading.
    return platform::JoinPath(m_programFolder, "profiles\\" + m_user + "\\archive");
}

void TArchiveFrm::FormShow()
{
    // The user is read again at every show, so a change of account between shows is picked up.
    // With no callback, the user is empty and no note is shown.
    m_user = m_ownUser ? m_ownUser() : std::string();
    UserList->clear();
    ConvList->clear();
    const QString folder = ArchiveFolder();
    if (!folder.isEmpty()) {
        const platform::StringList contacts = ListFolder(folder, 1);
        for (int i = 0; i < contacts.count(); ++i)
            new QTreeWidgetItem(UserList, {platform::FromUtf8(contacts.at(i))});
    }
    AccountLabel->setText(QString::fromLatin1(AccountText) + platform::FromUtf8(m_user));
    // The user's own settings say whether conversations are being saved.
    bool archiving = false;
    // The settings file sits beside the archive folder in the user's profile. The default passed
    // is false, so archiving counts as off unless the key says otherwise.
    if (!folder.isEmpty())
        archiving = platform::IniFile(platform::JoinPath(m_programFolder, "profiles\\" + m_user + "\\config.ini"))
                        .readBool("MessageArchive", "Enabled", false);
    ArchiveOffNote->setVisible(!m_user.empty() && !archiving);
}

void TArchiveFrm::UserListClick(QTreeWidgetItem* item)
{
    // The day list is cleared before the null check, so a null item still empties it.
    ConvList->clear();
    if (!item)
        return;
    const std::string contact = platform::ToUtf8(item->text(0));
    const QString folder = ArchiveFolder();
    // The contact name comes from a folder listing, but stays a single path component.
    if (folder.isEmpty() || !platform::SafeFileName(contact))
        return;
    const platform::StringList days = ListFolder(platform::JoinPath(folder, contact), 0);
    // Each row repeats the contact in its first column, so ConvListClick needs only the row. The
    // Log Size column is left blank.
    for (int i = 0; i < days.count(); ++i)
        new QTreeWidgetItem(ConvList, {item->text(0), platform::FromUtf8(ArchiveDateText(days.at(i))), QString()});
}

void TArchiveFrm::ShowContact(const std::string& contact)
{
    // The window comes to the front even when no contact matches.
    platform::BringToFront(*this);
    for (int i = 0; i < UserList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = UserList->topLevelItem(i);
        if (!platform::SameText(platform::ToUtf8(item->text(0)), contact))
            continue;
        UserList->setCurrentItem(item);
        UserListClick(item);
        if (ConvList->topLevelItemCount() > 0) {
            // Day names start with their yyyymmdd date, so the last row of the sorted list is the
            // latest day.
            QTreeWidgetItem* newest = ConvList->topLevelItem(ConvList->topLevelItemCount() - 1);
            ConvList->setCurrentItem(newest);
            ConvListClick(newest);
        }
        // Only the first matching contact is used.
        return;
    }
}

void TArchiveFrm::ConvListClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Both values come from the clicked row and remain the selection until another day is clicked;
    // EnableTimestampsClick reloads from them.
    m_contact = platform::ToUtf8(item->text(0));
    m_dateText = platform::ToUtf8(item->text(1));
    LoadConversation();
}

void TArchiveFrm::EnableTimestampsClick()
{
    // Before any day is chosen the box only changes state; that state is read at the next load.
    if (!m_dateText.empty())
        LoadConversation();
}

void TArchiveFrm::Label2Click()
{
    // setChecked does not emit clicked, so the handler is called directly.
    EnableTimestamps->setChecked(!EnableTimestamps->isChecked());
    EnableTimestampsClick();
}

void TArchiveFrm::LoadConversation()
{
    m_items.clear();
    // The board is blanked first, so a read that fails below never leaves the previous day
    // showing.
    showDocument(EmptyArchiveDocument(m_environment));
    const QString folder = ArchiveFolder();
    const std::optional<QDate> date = ArchiveDateFromText(m_dateText);
    if (folder.isEmpty() || !date)
        return;
    try {
        // Reads with the default limits of ArchiveReadLimits.
        m_items = LoadArchiveDay(folder, m_user, m_contact, *date);
    } catch (const platform::Exception&) {
        // A day file that has gone or cannot be read: the board keeps the empty document.
        m_items.clear();
        return;
    }
    rebuild();
}

void TArchiveFrm::rebuild()
{
    // Times use the system locale, the default of BuildArchiveDocument.
    showDocument(BuildArchiveDocument(m_environment, m_items, EnableTimestamps->isChecked()));
}

void TArchiveFrm::showDocument(const std::string& document)
{
    // The copy is kept so that documentText() reports exactly what the board was given.
    m_document = document;
    // Relative references in the templates resolve against the program folder.
    ChatBoard->LoadFromString(document, platform::ToUtf8(m_programFolder) + "/");
}

} // namespace conversations
