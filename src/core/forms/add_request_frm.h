#pragma once
// Another user asks to add the user to his or her contact list: accept or deny. One window
// per request; it frees itself when closed.

#include <cstdint>
#include <string>

#include <QWidget>

class QPushButton;

namespace platform {
class Label;
class Panel;
} // namespace platform

namespace core {

class TAddCtnFrm;

// What the window takes from its owner (the main window).
class AddRequestHost {
public:
    virtual ~AddRequestHost() = default;
    // The contact list holds an entry of user.
    virtual bool FindContact(const std::string& user) const = 0;
    virtual void SendAcceptBuddy(const std::string& user) = 0;
    virtual void SendRejectBuddy(const std::string& user) = 0;
    // The add-contact window, offered after accepting a requester who is not in the list.
    virtual TAddCtnFrm* addContactWindow() = 0;
};

class TAddRequestFrm final : public QWidget {
    Q_OBJECT
public:
    // user: the requester's id; owner: the window it is centred on when shown (may be null).
    TAddRequestFrm(AddRequestHost& host, std::string user, QWidget* owner = nullptr);

    // Handlers.
    void FormShow();
    void AcceptClick();
    void DenyClick();

    // 1 when the requester is not in the user's contact list (set when shown).
    std::uint8_t NotInList = 0;
    // The requester's user id.
    std::string User;

    // Components.
    platform::Panel* AcceptStage;
    platform::Label* Label1;
    platform::Label* Label2;
    QPushButton* Accept;
    QPushButton* Deny;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AddRequestHost& m_host;
};

} // namespace core
