#pragma once
// The look page: themed windows on or off, the theme (from the installed themes listed in
// "Skins\installed") and the chat environment, and uninstalling a theme from the list.

#include <string>

#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

namespace platform {
class IniFile;
}

namespace core {

struct Settings;

class AppearancePage {
public:
    // The theme that cannot be uninstalled (compared in upper case).
    static constexpr const char* DefaultTheme = "Default";
    static constexpr const char* DefaultThemeRefused = "You can't uninstall the default theme";

    AppearancePage(QWidget* page, QString programFolder);

    // Shows the settings: the installed themes (ListSkins), the theme and environment names,
    // and remembers whether themes were on when the window was shown.
    void fill(const Settings& settings);
    void write(platform::IniFile& config) const;

    // "Skins\installed": created holding "Default" when missing; otherwise names whose folder
    // holds no "Skin.ini" are removed from it (and the file saved when any was). The theme box
    // lists the names.
    void ListSkins();
    // Removes the theme typed in the box from the installed list (its folder stays on disk).
    void RemoveSKinBtnClick();

    // Themed was ticked when the window was shown.
    bool themesOnAtShow() const { return m_themesOnAtShow; }
    QString installedFile() const;

    QCheckBox* Themed;
    QComboBox* Theme;
    QComboBox* EnvList;
    QPushButton* RemoveSKinBtn;

private:
    QString m_programFolder;
    bool m_themesOnAtShow = false;
};

} // namespace core
