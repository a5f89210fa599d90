#pragma once
// The message archive page: archiving on or off for the signed-in user (the user's own
// "config.ini", [MessageArchive] Enabled), the archive viewer, and clearing the whole archive.

#include <functional>
#include <string>

#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace core {

struct TProfileSettings;

class ArchivePage {
public:
    static constexpr const char* ClearQuestion = "Are you sure you wish to clear your entire messaging history?";

    ArchivePage(QWidget* page, QString programFolder);

    // Ticks CheckSaveConv when the user's file has archiving on, else UncheckSaveConv. Before
    // anyone has signed in there is no file: the page is disabled.
    void fill(const TProfileSettings& profile);
    // Writes the choice into the user's file (nothing without one, nor for a user other than
    // the one shown).
    void write(TProfileSettings& profile) const;

    // "View archive..." (disabled while showArchive is unset).
    void setShowArchive(std::function<void()> showArchive);
    void Button1Click();
    // After a Yes: every "*.arch" file of each contact folder under the user's "archive"
    // folder is deleted, then the folder. A folder that holds other files is kept; the others
    // are cleared all the same.
    void Button2Click();

    // The user whose archive Button2 clears ("" before the first sign-in).
    const std::string& user() const { return m_user; }

    QRadioButton* CheckSaveConv;
    QRadioButton* UncheckSaveConv;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* SignInNote;

private:
    QString m_programFolder;
    std::string m_user;
    std::function<void()> m_showArchive;
};

} // namespace core
