/*
 * Builds the sounds page's controls and runs their handlers, each click, selection or activation
 * going through platform::guarded. A scheme name typed or picked in the box maps through
 * schemeFolder and schemeFile to "sounds.txt" under the program folder's "sounds". FillSoundList
 * reads that file's line pairs into the two-column list, and Apply writes every row back as pairs.
 * fill must run first: it records the configured scheme, which Delete refuses to remove and a bad
 * typed name falls back to. detach drops the focus-out handler before the controls go away.
 */
#include "core/preferences/sounds_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/config/settings.h"
#include "core/preferences/folder_listing.h"
#include "core/preferences/page_controls.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"

namespace core {

using namespace prefs;

namespace {

// Width of the full-width controls; the last button takes what is left of it, e.g. Preview at
// Margin + 270 gets 362 - 270 = 92 pixels.
constexpr int PageWidth = 362;

// Runs a handler when the keyboard focus leaves a control for another control of its window.
class FocusOutFilter final : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The box's own list opening, or another window becoming active, is no leaving.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                platform::guarded(m_handler);
        }
        // The base filter returns false, so the focus-out still reaches the line edit after the
        // handler has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

SoundsPage::SoundsPage(QWidget* page, QString programFolder,
                       std::function<void(const std::string& file, const std::string& scheme)> play)
    : m_programFolder(std::move(programFolder)), m_play(std::move(play))
{
    // Rows are laid out top to bottom; y grows by a row height plus a small gap per row, e.g. the
    // scheme row sits at Margin + RowHeight + 4.
    int y = Margin;
    EnableSounds = makeCheck(page, "EnableSounds", QStringLiteral("Play sounds"), Margin, y, PageWidth);
    y += RowHeight + 4;
    makeLabel(page, nullptr, QStringLiteral("Sound scheme:"), Margin, y + 3, 96);
    SoundScheme = makeCombo(page, "SoundScheme", Margin + 100, y, 120, true);
    Button8 = makeButton(page, "Button8", QStringLiteral("New"), Margin + 228, y, 64);
    Button9 = makeButton(page, "Button9", QStringLiteral("Delete"), Margin + 298, y, 64);
    y += RowHeight + 8;

    SoundList = new QTreeWidget(page);
    SoundList->setObjectName(QStringLiteral("SoundList"));
    SoundList->setColumnCount(2);
    SoundList->setHeaderLabels({QStringLiteral("Event"), QStringLiteral("Sound file")});
    SoundList->setRootIsDecorated(false);
    SoundList->setSelectionMode(QAbstractItemView::SingleSelection);
    SoundList->setGeometry(Margin, y, PageWidth, 156);
    // The event column gets 180 of the 362 pixels; the file column takes the rest.
    SoundList->header()->resizeSection(0, 180);
    // The list's 156-pixel height plus an 8-pixel gap.
    y += 164;

    makeLabel(page, nullptr, QStringLiteral("Sound file:"), Margin, y + 3, 70);
    SoundFile = makeEdit(page, "SoundFile", Margin + 74, y, PageWidth - 74);
    y += RowHeight + 4;
    Button10 = makeButton(page, "Button10", QStringLiteral("Browse"), Margin + 74, y, 90);
    Button11 = makeButton(page, "Button11", QStringLiteral("Apply"), Margin + 172, y, 90);
    Button12 = makeButton(page, "Button12", QStringLiteral("Preview"), Margin + 270, y, PageWidth - 270);

    // Each click connection uses the button as its context, so it ends when the button is
    // destroyed.
    const auto on = [](QPushButton* button, void (SoundsPage::*handler)(), SoundsPage* self) {
        QObject::connect(button, &QPushButton::clicked, button, [self, handler] {
            platform::guarded([self, handler] { (self->*handler)(); });
        });
    };
    on(Button8, &SoundsPage::Button8Click, this);
    on(Button9, &SoundsPage::Button9Click, this);
    on(Button10, &SoundsPage::Button10Click, this);
    on(Button11, &SoundsPage::Button11Click, this);
    on(Button12, &SoundsPage::Button12Click, this);
    QObject::connect(SoundScheme, &QComboBox::activated, SoundScheme,
                     [this] { platform::guarded([this] { SoundSchemeSelect(); }); });
    QObject::connect(SoundList, &QTreeWidget::itemSelectionChanged, SoundList,
                     [this] { platform::guarded([this] { SoundListSelectItem(); }); });
    // The filter is a child of the scheme box and watches its line edit, so it is deleted with the
    // box unless detach deletes it first.
    m_focusFilter = new FocusOutFilter(SoundScheme, [this] { SoundSchemeEnter(); });
    SoundScheme->lineEdit()->installEventFilter(m_focusFilter);
}

std::optional<QString> SoundsPage::schemeFolder(const std::string& scheme) const
{
    // A name SafeFileName rejects gives no folder, and then no file, so callers treat it as a
    // scheme without a list.
    const std::optional<QString> name = platform::SafeFileName(scheme);
    if (!name)
        return std::nullopt;
    return platform::JoinPath(platform::JoinPath(m_programFolder, QStringLiteral("sounds")), *name);
}

std::optional<QString> SoundsPage::schemeFile(const std::string& scheme) const
{
    const std::optional<QString> folder = schemeFolder(scheme);
    if (!folder)
        return std::nullopt;
    return platform::JoinPath(*folder, QStringLiteral("sounds.txt"));
}

bool SoundsPage::hasList(const std::string& scheme) const
{
    const std::optional<QString> file = schemeFile(scheme);
    // False both for an unusable name and for a folder whose "sounds.txt" is missing or is not a
    // regular file.
    return file && QFileInfo(*file).isFile();
}

std::string SoundsPage::schemeText() const
{
    return platform::ToUtf8(SoundScheme->currentText());
}

void SoundsPage::selectScheme(const QString& name)
{
    // MatchFixedString compares without regard to case: "classic" selects an item "Classic", and
    // the box then shows the item's own spelling; an unknown name is shown as given.
    const int index = SoundScheme->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        SoundScheme->setCurrentIndex(index);
    SoundScheme->setEditText(index >= 0 ? SoundScheme->itemText(index) : name);
}

void SoundsPage::fill(const Settings& settings)
{
    EnableSounds->setChecked(settings.soundsEnabled);
    // The scheme the settings name, kept apart from whatever the box shows later.
    m_configuredScheme = settings.soundScheme;
    SoundScheme->setEditText(platform::FromUtf8(settings.soundScheme));
}

void SoundsPage::write(platform::IniFile& config) const
{
    config.writeBool("Sounds", "Enabled", EnableSounds->isChecked());
    config.writeString("Sounds", "Scheme", schemeText());
}

void SoundsPage::LoadSoundSchemes()
{
    // clear() also empties the edit text, so the typed or chosen name is saved and put back after
    // the reload.
    const QString text = SoundScheme->currentText();
    SoundScheme->clear();
    for (const std::string& name :
         ListSubfolders(platform::JoinPath(m_programFolder, QStringLiteral("sounds")), FolderEntries::Directories)) {
        // Only sub-folders holding a list become items; a folder whose list was deleted drops out
        // here.
        if (hasList(name))
            SoundScheme->addItem(platform::FromUtf8(name));
    }
    SoundScheme->setEditText(text);
}

void SoundsPage::FillSoundList(const std::string& scheme)
{
    SoundList->clear();
    platform::StringList lines;
    if (hasList(scheme))
        lines.loadFromFile(*schemeFile(scheme));
    // Even lines are events and odd lines their files: five lines give three rows, the third with
    // an empty file.
    for (int i = 0; i < lines.count(); i += 2) {
        auto* row = new QTreeWidgetItem(SoundList);
        row->setText(0, platform::FromUtf8(lines.at(i)));
        // A list of odd length has no file for its last event.
        row->setText(1, i + 1 < lines.count() ? platform::FromUtf8(lines.at(i + 1)) : QString());
    }
}

void SoundsPage::SoundSchemeSelect()
{
    FillSoundList(schemeText());
}

void SoundsPage::detach()
{
    delete m_focusFilter;
    m_focusFilter = nullptr;
}

void SoundsPage::SoundSchemeEnter()
{
    // Leaving the box by closing the window is no choice of a scheme.
    if (!SoundScheme->isVisible())
        return;
    if (hasList(schemeText()))
        return;
    platform::ShowMessage(InvalidScheme, SoundScheme->window());
    // A name without a list is replaced by the configured scheme's name, not by the previous text.
    SoundScheme->setEditText(platform::FromUtf8(m_configuredScheme));
}

void SoundsPage::SoundListSelectItem()
{
    const QList<QTreeWidgetItem*> selected = SoundList->selectedItems();
    if (!selected.isEmpty())
        SoundFile->setText(selected.front()->text(1));
}

void SoundsPage::Button8Click()
{
    std::string name;
    // A cancelled dialog or an empty name does nothing.
    if (!platform::InputQuery("Create sound scheme...", "Scheme name:", name, SoundScheme->window()) || name.empty())
        return;
    if (SoundScheme->findText(platform::FromUtf8(name), Qt::MatchFixedString) >= 0) {
        platform::ShowMessage(SchemeExists, SoundScheme->window());
        return;
    }
    // The name becomes a folder: one that would leave "sounds" is refused.
    const std::optional<QString> folder = schemeFolder(name);
    if (!folder) {
        platform::ShowMessage(InvalidScheme, SoundScheme->window());
        return;
    }
    // mkpath also creates "sounds" itself when it is missing.
    QDir().mkpath(*folder);
    platform::StringList lines;
    // Each event is followed by an empty file line, so the six events give twelve lines.
    for (const char* event : NewSchemeEvents) {
        lines.add(event);
        lines.add("");
    }
    lines.saveToFile(*schemeFile(name));
    SoundScheme->addItem(platform::FromUtf8(name));
    selectScheme(platform::FromUtf8(name));
    FillSoundList(name);
}

void SoundsPage::Button9Click()
{
    const std::string name = schemeText();
    const int index = SoundScheme->findText(platform::FromUtf8(name), Qt::MatchFixedString);
    // The typed text must name an item of the box; otherwise Delete does nothing.
    if (index < 0)
        return;
    if (SoundScheme->count() == 1) {
        platform::ShowMessage(OnlyScheme, SoundScheme->window());
        return;
    }
    // The deletion happens at once: the scheme "Config.ini" names must stay, whether or not
    // the user applies afterwards.
    if (platform::SameText(name, m_configuredScheme)) {
        platform::ShowMessage(SchemeInUse, SoundScheme->window());
        return;
    }
    if (!platform::MessageDlgYesNo(DeleteQuestion, SoundScheme->window()))
        return;
    SoundScheme->removeItem(index);
    // Only the list file is removed; the folder stays, but without a list it is no scheme for
    // LoadSoundSchemes or hasList.
    if (const std::optional<QString> file = schemeFile(name))
        QFile::remove(*file);
    // The box shows a scheme that still exists, so that Apply does not name the deleted one.
    selectScheme(SoundScheme->itemText(0));
    FillSoundList(schemeText());
}

void SoundsPage::Button10Click()
{
    QString file;
    if (!platform::OpenFileBox("", QStringLiteral("Wave Sounds|*.wav"), file, SoundScheme->window()))
        return;
    const std::optional<QString> folder = schemeFolder(schemeText());
    // canonicalPath is empty for a folder that does not exist, which the isEmpty test below keeps
    // from matching.
    const QString chosenFolder = QFileInfo(file).absoluteDir().canonicalPath();
    const bool inScheme = folder && !chosenFolder.isEmpty() && chosenFolder == QDir(*folder).canonicalPath();
    // A file inside the scheme's own folder is stored by bare name, e.g. "buzz.wav"; any other
    // file by its absolute path.
    SoundFile->setText(inScheme ? QFileInfo(file).fileName() : QFileInfo(file).absoluteFilePath());
}

void SoundsPage::Button11Click()
{
    const QList<QTreeWidgetItem*> selected = SoundList->selectedItems();
    const std::optional<QString> file = schemeFile(schemeText());
    // Without a selected row or a usable scheme name nothing is changed or written.
    if (selected.isEmpty() || !file)
        return;
    selected.front()->setText(1, SoundFile->text());
    platform::StringList lines;
    // The whole list is rewritten from the rows, so each event's pair stays in list order.
    for (int i = 0; i < SoundList->topLevelItemCount(); ++i) {
        lines.add(platform::ToUtf8(SoundList->topLevelItem(i)->text(0)));
        lines.add(platform::ToUtf8(SoundList->topLevelItem(i)->text(1)));
    }
    lines.saveToFile(*file);
    // Reloading from the file clears the selection, and with it the row whose file was just set.
    FillSoundList(schemeText());
    SoundFile->clear();
}

void SoundsPage::Button12Click()
{
    // With no play function the button does nothing; the file text is passed as typed, bare name
    // or full path.
    if (m_play)
        m_play(platform::ToUtf8(SoundFile->text()), schemeText());
}

} // namespace core
