#pragma once
// The archive window ("Message Archive"): lists the contacts of the signed-in user's archive
// folder ("profiles\<user>\archive\" under the program folder), the archived days of the
// contact clicked, and shows the day clicked through the global chat templates.
//
// A day that is missing or cannot be read shows the empty document (header, blank, footer)
// rather than an error box: the list may be older than the folder it was read from.

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "conversations/archive/archive_document.h"
#include "core/config/chat_environment.h"

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace html {
class THtmlView;
} // namespace html

namespace conversations {

class TArchiveFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 640;
    static constexpr int ClientHeight = 460;
    static constexpr const char* CaptionText = "Message Archive";
    static constexpr const char* AccountText = "Viewing chat history for account ";
    static constexpr const char* ArchiveOffText =
        "Archiving is switched off: new conversations are not saved. Switch it on in Options > Preferences > "
        "Message Archiving.";

    // ownUser gives the signed-in user's name when the window is shown; environment is the
    // global chat environment (it must outlive the window and is read at every reload).
    TArchiveFrm(QString programFolder, std::function<std::string()> ownUser,
                const core::TChatEnvironment& environment, QWidget* parent = nullptr);
    ~TArchiveFrm() override;

    // Handlers.
    void FormShow();
    void UserListClick(QTreeWidgetItem* item);
    void ConvListClick(QTreeWidgetItem* item);
    void EnableTimestampsClick();
    void Label2Click();
    void LoadConversation();
    // Shows the window at a contact's days (the contact's folder is found without regard to
    // case), with the newest day on the board; a contact without archived days shows the list.
    void ShowContact(const std::string& contact);

    // The user's archive folder.
    QString ArchiveFolder() const;
    // What the board was last given.
    const std::string& documentText() const { return m_document; }
    const std::vector<TArchiveItem>& items() const { return m_items; }
    const std::string& selectedContact() const { return m_contact; }
    const std::string& selectedDate() const { return m_dateText; }

    QLabel* AccountLabel;
    // Shown while the user's archiving is switched off, with where to switch it on.
    QLabel* ArchiveOffNote;
    QTreeWidget* UserList;
    QTreeWidget* ConvList;
    QCheckBox* EnableTimestamps;
    QLabel* Label2;
    html::THtmlView* ChatBoard;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void showDocument(const std::string& document);

    QString m_programFolder;
    std::function<std::string()> m_ownUser;
    const core::TChatEnvironment& m_environment;
    std::string m_user;     // the viewer's user, taken when shown
    std::string m_contact;  // the selected contact
    std::string m_dateText; // the selected day, "yyyy/mm/dd"
    std::vector<TArchiveItem> m_items;
    std::string m_document;
};

} // namespace conversations
