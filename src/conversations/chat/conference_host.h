#pragma once
// What the conversation windows ask of the conferences built on them: a conference NOTIFY
// line to handle, and the invitation dialog of a window shown or closed. The conferences
// register themselves with the windows' registry (ChatWindows::setConferences).

namespace core {
class TQuorvalePacket;
} // namespace core

namespace conversations {

class TChat;

class ConferenceHost {
public:
    virtual ~ConferenceHost() = default;
    // A "NOTIFY" line whose first parameter is "#" + an identifier.
    virtual void onConferenceNotify(const core::TQuorvalePacket& packet) = 0;
    // Shows the dialog that invites contacts into chat's conference.
    virtual void showConfInvitation(TChat& chat) = 0;
    // Closes chat's invitation dialog, if one is open.
    virtual void RemoveConfInvitation(TChat& chat) = 0;
};

} // namespace conversations
