#pragma once
// The list of blocked user ids of the signed-in user. Showing it shows the list saved in the
// user's "blocked_users.dat" (the block list the main window holds when none is saved);
// closing it saves the list there. Blocking follows the saved list from the next sign-in or
// preferences apply, when the main window reads the file again.

#include <string>

#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace platform {
class StringList;
}

namespace core {

// What the window takes from its owner.
class BlockedHost {
public:
    virtual ~BlockedHost() = default;
    // The signed-in user id; empty before the first sign-in.
    virtual std::string userId() const = 0;
    // The block list the main window holds; null while none is loaded.
    virtual const platform::StringList* blockList() const = 0;
    virtual QString programFolder() const = 0;
};

class TBlockedFrm final : public QWidget {
    Q_OBJECT
public:
    TBlockedFrm(BlockedHost& host, QWidget* parent = nullptr);

    // The file the list of user goes to: program folder + "profiles\" + user +
    // "\blocked_users.dat"; empty for a user id that cannot be a folder name.
    static QString BlockFileName(const QString& programFolder, const std::string& user);

    // The ids in the list box, in order.
    std::vector<std::string> ids() const;

    // Handlers.
    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();

    // Components.
    QListWidget* BlockedContacts;
    QPushButton* Button1;
    QPushButton* Button2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BlockedHost& m_host;
    std::string m_user; // the user whose list is shown
};

} // namespace core
