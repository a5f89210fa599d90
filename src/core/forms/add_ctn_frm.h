#pragma once
// Adding a contact to a group, in two steps: the id and the group are asked for, then the
// outcome of the ADDBUDDY request is shown in the window itself (the reply handler writes
// MessageLabel, renames Cancel to "Ok" or enables ChStep again).

#include <string>

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform {
class Image;
class Label;
} // namespace platform

namespace core {

// What the window takes from its owner (the main window).
class AddContactHost {
public:
    virtual ~AddContactHost() = default;
    // The captions of all groups of the contact list, one per line.
    virtual std::string GroupCaptionsText() const = 0;
    // Sends ADDBUDDY for user into group.
    virtual void SendAddBuddy(const std::string& user, const std::string& group) = 0;
};

class TAddCtnFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 337;
    static constexpr int FormHeight = 131;

    // owner: the window it is centred on when shown (may be null).
    TAddCtnFrm(AddContactHost& host, QWidget* owner = nullptr);

    // Handlers.
    void FormShow();
    void FormClose();
    void ChStepClick();
    void CancelClick();
    void MessageLabelMouseDown(Qt::MouseButton button, QPoint globalPos);
    // Hide or show SIDlabel, UserGroupLabel, SID and UserGroup.
    void HideStepControls();
    void ShowStepControls();

    // The server's answer to the ADDBUDDY request: MessageLabel shows message; added: Cancel
    // reads "Ok"; not added: ChStep is enabled again.
    void addBuddyAnswered(const std::string& message, bool added);

    // MessageLabel's text (UTF-8), shown centred over the window.
    void setMessage(const std::string& text);
    std::string message() const;

    // Components.
    platform::Image* Background;
    platform::Label* SIDlabel;
    platform::Label* UserGroupLabel;
    QLineEdit* SID;
    QComboBox* UserGroup;
    platform::Label* MessageLabel;
    QPushButton* ChStep;
    QPushButton* Cancel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AddContactHost& m_host;
};

} // namespace core
