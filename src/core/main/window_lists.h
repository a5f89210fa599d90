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
class TNewDownloadFRM;
class TP2PLink;
class TPopupFrm;
class TUploadFRM;

// (Private conversations and conferences are kept by the conversation windows' registry.)
struct WindowLists {
    // Files being sent, by receiver and file.
    std::vector<TUploadFRM*> uploads;
    // IRC channels and private IRC conversations; callers address them by index.
    std::vector<TChat*> ircWindows;
    // Incoming file offers, by sender and file name.
    std::vector<TNewDownloadFRM*> fileOffers;
    // Pop-up notices, oldest first (they stack upwards in that order).
    std::vector<TPopupFrm*> popups;
    // Connections accepted by the peer-to-peer listener.
    std::vector<TP2PLink*> p2pLinks;
    // A conference's invite-contacts dialog, by its conversation window.
    std::vector<TConfInvitation*> confInvitations;
    // Conference invitations received, by conference name.
    std::vector<TInvitationCard*> invitationCards;
};

} // namespace core
