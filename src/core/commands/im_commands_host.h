#pragma once
// What the IM command handlers and senders need from the main window: its chatting
// settings, its pages, the contact-list hint panel, the add-contact window, buddy requests,
// pop-up notices, event sounds, the block test, the avatar server address and the user's own profile lines.
// The main window implements it; tests implement it with a recorder.

#include <string>

#include "platform/string_list.h"

namespace core {

class TContactGroup;

class ImCommandsHost {
public:
    virtual ~ImCommandsHost() = default;

    // [Chatting] NotifyMessage (typing notices) and NotifyClose (window closed notices).
    virtual bool NotifyMessage() const = 0;
    virtual bool NotifyClose() const = 0;

    // Shows the page named name ("contacts", "Contacts", ...; compared without regard to case).
    virtual void ShowTab(const std::string& name) = 0;
    // The contact-list hint panel for an empty list (`ListHints`): shown at the bottom of the
    // contact list (its top = the list's height minus its own height), or hidden.
    virtual void ShowListHints() = 0;
    virtual void HideListHints() = 0;

    // The add-contact window: the text of its group box (`UserGroup`), and the server's answer
    // to its request: `MessageLabel` shows message; added: the `Cancel` button's caption
    // becomes "Ok"; not added: the `ChStep` button is enabled again.
    virtual std::string AddContactGroupText() const = 0;
    virtual void AddContactAnswered(const std::string& message, bool added) = 0;

    // Opens the dialog that answers a user's request to add the signed-in user.
    virtual void ShowAddRequest(const std::string& user) = 0;
    // Shows a pop-up notice with text ("bob has signed in", ...).
    virtual void ShowPopup(const std::string& text) = 0;
    // Plays the sound of an event of the sound scheme ("Friend signs in", ...).
    virtual void PlayEventSound(const std::string& event) = 0;
    // A contact of the list signed in (online) or out: the notice user + " has signed in" (or
    // " has signed out") with the sound "Friend signs in" (or "Friend signs out"). The main
    // window bounds and merges these notices; by default each is shown and sounded.
    virtual void ShowPresenceNotice(const std::string& user, bool online)
    {
        ShowPopup(user + (online ? " has signed in" : " has signed out"));
        PlayEventSound(online ? "Friend signs in" : "Friend signs out");
    }
    // 1 when messages from user are to be dropped, else 0.
    virtual int IsBlocked(const std::string& user) const = 0;
    // The status text of a contact as the server sent it: its open conversation shows it.
    // A contact that signs out shows OfflineStatusText there.
    static constexpr const char* OfflineStatusText = "Offline";
    virtual void ChatPartnerStatus(const std::string& user, const std::string& status) = 0;
    // Keeps the avatar server's address as the server gives it.
    virtual void SetAvatarServer(const std::string& host, int port) = 0;
    // The user's own profile lines (key + ":" + value).
    virtual platform::StringList& ownProfile() = 0;
    // A group the user created has been added to the list: the list shows it.
    virtual void ShowGroup(const TContactGroup& group) { (void)group; }
};

} // namespace core
