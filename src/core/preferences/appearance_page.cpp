/*
 * Builds the look page's controls at fixed positions, fills them from the settings and writes
 * their texts back to the "Appearence" section. The installed-themes file is the source of the
 * theme box: ListSkins creates or prunes it, and uninstalling rewrites it from the items left in
 * the box. Both boxes are editable, so a name that is typed but not listed is written as it
 * stands.
 */
#include "core/preferences/appearance_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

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

// Keeps the typed text while the items change.
void setItems(QComboBox* box, const platform::StringList& names)
{
    // Restoring the text after clear() keeps the typed name, whatever clear() does to the edit
    // field.
    const QString text = box->currentText();
    box->clear();
    for (const std::string& name : names)
        box->addItem(platform::FromUtf8(name));
    box->setEditText(text);
}

} // namespace

AppearancePage::AppearancePage(QWidget* page, QString programFolder) : m_programFolder(std::move(programFolder))
{
    int y = Margin;
    Themed = makeCheck(page, "Themed", QStringLiteral("Enable themed windows"), Margin, y, ColumnWidth);
    makeNote(page, QStringLiteral("Themed windows draw their own title bar and frame from the theme's pictures."),
             Margin + 20, y + 22, ColumnWidth - 20, 32);
    // 66 leaves room for the check box and the two-line note under it.
    y += 66;
    makeLabel(page, nullptr, QStringLiteral("Theme:"), Margin, y + 3, 90);
    Theme = makeCombo(page, "Theme", Margin + 96, y, 170, true);
    // The button starts past the label (96), the box (170) and an 8-pixel gap, which is 274, and
    // it fills the rest of the column.
    RemoveSKinBtn = makeButton(page, "RemoveSKinBtn", QStringLiteral("Uninstall"), Margin + 274, y, ColumnWidth - 274);
    y += RowHeight + 10;
    makeLabel(page, nullptr, QStringLiteral("Chat look:"), Margin, y + 3, 90);
    EnvList = makeCombo(page, "EnvList", Margin + 96, y, 170, true);
    y += RowHeight + 10;
    makeNote(page,
             QStringLiteral("Themes are folders of the Skins folder; the chat look is a folder of the Environments "
                            "folder. Uninstalling a theme takes it off this list and leaves its folder on disk."),
             Margin, y, ColumnWidth, 64);
    QObject::connect(RemoveSKinBtn, &QPushButton::clicked, RemoveSKinBtn,
                     [this] { platform::guarded([this] { RemoveSKinBtnClick(); }); });
}

QString AppearancePage::installedFile() const
{
    return platform::JoinPath(m_programFolder, QStringLiteral("Skins/installed"));
}

void AppearancePage::ListSkins()
{
    const QString path = installedFile();
    platform::StringList names;
    if (!QFileInfo::exists(path)) {
        names.add(DefaultTheme);
        QDir().mkpath(QFileInfo(path).path());
        names.saveToFile(path);
    } else {
        names.loadFromFile(path);
        const QString skins = QFileInfo(path).path();
        bool removed = false;
        // Walking from the end keeps the indexes not yet visited valid as names are removed. With
        // "Default" and "Blue" listed and no Skins/Blue/Skin.ini, only "Default" stays and the
        // file is saved.
        for (int i = names.count() - 1; i >= 0; --i) {
            // A name that gives no file name is removed in the same way as one without a Skin.ini.
            const std::optional<QString> folder = platform::SafeFileName(names.at(i));
            if (folder && QFileInfo(platform::JoinPath(skins, *folder + "/Skin.ini")).isFile())
                continue;
            names.remove(i);
            removed = true;
        }
        if (removed)
            names.saveToFile(path);
    }
    setItems(Theme, names);
}

void AppearancePage::fill(const Settings& settings)
{
    // The theme list is built first; the saved theme name then replaces whatever text the box
    // held, listed or not.
    ListSkins();
    Theme->setEditText(platform::FromUtf8(settings.themeName));
    setItems(EnvList, ListSubfolders(platform::JoinPath(m_programFolder, QStringLiteral("Environments")),
                                     FolderEntries::Directories));
    EnvList->setEditText(platform::FromUtf8(settings.environmentName));
    Themed->setChecked(settings.themed);
    m_themesOnAtShow = settings.themed;
}

void AppearancePage::write(platform::IniFile& config) const
{
    config.writeBool("Appearence", "Themed", Themed->isChecked());
    config.writeString("Appearence", "Theme", platform::ToUtf8(Theme->currentText()));
    config.writeString("Appearence", "Environment", platform::ToUtf8(EnvList->currentText()));
}

void AppearancePage::RemoveSKinBtnClick()
{
    const QString text = Theme->currentText();
    // MatchFixedString compares without regard to case, so typing "blue" finds "Blue".
    const int index = Theme->findText(text, Qt::MatchFixedString);
    if (index < 0)
        return;
    // The default theme is refused in any case, so "default" is refused as well as "Default".
    if (platform::UpperCase(platform::ToUtf8(text)) == platform::UpperCase(DefaultTheme)) {
        platform::ShowMessage(DefaultThemeRefused, Theme->window());
        return;
    }
    Theme->removeItem(index);
    // Removing the item can change the edit text, so the typed name is put back.
    Theme->setEditText(text);
    platform::StringList names;
    for (int i = 0; i < Theme->count(); ++i)
        names.add(platform::ToUtf8(Theme->itemText(i)));
    names.saveToFile(installedFile());
}

} // namespace core
