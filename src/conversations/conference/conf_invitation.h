#pragma once
// TConfInvitation: the dialog that invites contacts to a conference. It lists who is in the
// conference, who has been invited, and the user's other contacts; "Invite >>" invites the
// selected contact. The conference handlers make one per conference window and say where the
// contacts come from and how an invitation is sent.

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/string_list.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace conversations {

class TChat;

class TConfInvitation final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 560;
    static constexpr int FormHeight = 300;
    static constexpr const char* CaptionText = "Conference Invitation";

    explicit TConfInvitation(QWidget* parent = nullptr);

    // The conference window, the user names of the contact list, and the invitation of one
    // contact; unbound, the dialog lists nobody.
    struct Binding {
        QPointer<TChat> chat;
        std::function<platform::StringList()> contacts;
        std::function<void(TChat& chat, const std::string& user)> invite;
    };
    void bind(Binding binding);
    TChat* chat() const;

    // Handlers.
    void FormShow();
    void Button1Click(); // "Invite >>"
    void Button3Click(); // "OK"
    void AvailableContactsClick();

    // Components.
    QLabel* Label1;
    QLabel* ActiveContactsLabel;
    QLabel* AvailableContactsLabel;
    QLabel* PendingChattersLabel;
    QListWidget* ActiveContacts;
    QListWidget* AvailableContacts;
    QListWidget* PendingChatters;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Binding m_binding;
};

} // namespace conversations
