#pragma once
// The sounds page: sounds on or off, the sound scheme, and the scheme editor: a list of the
// scheme's events with their wave files, new and deleted schemes, choosing, setting and
// previewing one event's file. A scheme is the folder "sounds\" + name holding "sounds.txt"
// (event name and file name lines in pairs).

#include <functional>
#include <optional>
#include <string>

#include <QString>

class QCheckBox;
class QObject;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace platform {
class IniFile;
class StringList;
} // namespace platform

namespace core {

struct Settings;

class SoundsPage {
public:
    static constexpr const char* InvalidScheme = "Invalid sound scheme";
    static constexpr const char* SchemeExists = "This sound scheme already exists";
    static constexpr const char* OnlyScheme = "This is your only sound scheme. You cannot delete it";
    static constexpr const char* DeleteQuestion = "Are you sure you want to delete this sound scheme?";
    static constexpr const char* SchemeInUse =
        "This sound scheme is in use. Choose another scheme and apply before deleting it";
    // The events of a new scheme, each with no file.
    static constexpr const char* NewSchemeEvents[] = {"Private Message", "Conference Message", "Friend signs in",
                                                      "Friend signs out", "Buzz", "Receive Conference Invitation"};

    // play: plays a file of a scheme as the main window does (only while sounds are enabled).
    SoundsPage(QWidget* page, QString programFolder,
               std::function<void(const std::string& file, const std::string& scheme)> play);

    // Sounds on and the configured scheme's name; remembers the configured scheme.
    void fill(const Settings& settings);
    void write(platform::IniFile& config) const;

    // The scheme box lists the sub-folders of "sounds" holding a "sounds.txt".
    void LoadSoundSchemes();
    // The list view shows the scheme's events and files (empty for a scheme without a list).
    void FillSoundList(const std::string& scheme);

    // Handlers.
    void SoundSchemeSelect();
    void SoundSchemeEnter();
    void SoundListSelectItem();
    void Button8Click();  // "New"
    void Button9Click();  // "Delete"
    void Button10Click(); // "Browse"
    void Button11Click(); // "Apply" (one event's file)
    void Button12Click(); // "Preview"

    // The folder and the list file of a scheme; none for a name that is no folder name.
    std::optional<QString> schemeFolder(const std::string& scheme) const;
    std::optional<QString> schemeFile(const std::string& scheme) const;
    std::string schemeText() const;
    // Stops handling the scheme box's focus (before the controls are destroyed).
    void detach();

    QCheckBox* EnableSounds;
    QComboBox* SoundScheme;
    QTreeWidget* SoundList;
    QLineEdit* SoundFile;
    QPushButton* Button8;
    QPushButton* Button9;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* Button12;

private:
    bool hasList(const std::string& scheme) const;
    void selectScheme(const QString& name);

    QString m_programFolder;
    std::function<void(const std::string& file, const std::string& scheme)> m_play;
    std::string m_configuredScheme;
    QObject* m_focusFilter = nullptr;
};

} // namespace core
