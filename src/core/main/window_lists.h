#pragma once
// The main window's lists of secondary windows, one per kind, each in the order its windows
// were made. Every secondary window is looked up in its list by its key before a new one is
// made, so one conversation, offer or card exists per key, and it leaves its list when it
// closes. The lists only refer to the windows: the code that takes a window out of its list
// frees it.

#include <vector>

namespace core {

class TChat;
class TConfInvitation;
class TInvitationCard;
class TPopupFrm;

// (Private conversations and conferences are kept by the conversation windows' registry, uploads
// and file offers by the transfer windows' registry, and the peer connections by the
// peer-to-peer connection table.)
struct WindowLists {
    // IRC channels and private IRC conversations; callers address them by index.
    std::vector<TChat*> ircWindows;
    // Pop-up notices, oldest first (they stack upwards in that order).
    std::vector<TPopupFrm*> popups;
    // A conference's invite-contacts dialog, by its conversation window.
    std::vector<TConfInvitation*> confInvitations;
    // Conference invitations received, by conference name.
    std::vector<TInvitationCard*> invitationCards;
};

} // namespace core
