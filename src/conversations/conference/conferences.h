#pragma once
// The conferences of a client: the IM lines that start, join and fill them ("INITCONF",
// "INVITECONF", "INVF", "CONFCHATTERS", "JOINCONF" and the "NOTIFY" lines of "#" targets),
// the invitation cards (one per conference, by its identifier) and the invite dialogs (one
// per conference window).
//
// Conferences, and the users their lines name, are named back to the server in the bytes it
// sent: a member list is cut into its names on bytes and each name decoded on its own. Every
// name is shown cut (platform::ShownName); an identifier or a user of more than
// TChatProtocol::MaxServerUserBytes is none the server gives, and a line naming one opens
// nothing.
//
// A conference window is a conversation window of ChatWindows, keyed "#" + the conference
// identifier. Message boxes raised by the server's lines are not modal. Invitation cards are
// windows the network opens: past MaxInvitationCards a further invitation is only logged, and
// an invitation to a conference whose card is shown is not asked about again. A join answer
// opens a window only for a conference the user accepted.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "conversations/chat/conference_host.h"

namespace core {
class TMainFrm;
class TQuorvalePacket;
} // namespace core

namespace platform {
class MessageBoxes;
} // namespace platform

namespace conversations {

class ChatWindows;
class TChat;
class TConfInvitation;
class TInvitationCard;

class Conferences final : public QObject, public ConferenceHost {
    Q_OBJECT
public:
    static constexpr std::size_t MaxInvitationCards = 20;

    // chats must outlive this object. Installs the conference handlers in the session of the
    // chats' main window and registers itself with chats.
    explicit Conferences(ChatWindows& chats, QObject* parent = nullptr);
    ~Conferences() override;
    Conferences(const Conferences&) = delete;
    Conferences& operator=(const Conferences&) = delete;

    // The IM lines.
    void onInitConf(const core::TQuorvalePacket& packet);
    void onInviteConf(const core::TQuorvalePacket& packet);
    void onInvf(const core::TQuorvalePacket& packet);
    void onConfChatters(const core::TQuorvalePacket& packet);
    void onJoinConf(const core::TQuorvalePacket& packet);
    // A "NOTIFY" line whose first parameter is "#" + an identifier (handed on by ChatWindows).
    void onConferenceNotify(const core::TQuorvalePacket& packet) override;

    // Invitation cards, by conference identifier (the server's bytes): the listed card is
    // returned as it is (never shown or raised again); else a card is made and shown (null when
    // too many are open). inviter: the server's bytes; inviterText: as shown.
    TInvitationCard* ShowInvitationCard(const std::string& conference, const std::string& inviter,
                                        const std::string& inviterText);
    void KillInvitationCard(const std::string& conference);
    TInvitationCard* FindInvitationCard(const std::string& conference) const;
    const std::vector<TInvitationCard*>& invitationCards() const { return m_cards; }
    // Another user signs in: every card closes without an answer, and no join answer is
    // awaited any more (the conference windows close with the other conversations).
    void CloseInvitationCards();

    // The invite dialog of a conference window: shown, made when there is none.
    TConfInvitation* ShowConfInvitation(TChat& chat);
    void showConfInvitation(TChat& chat) override { ShowConfInvitation(chat); }
    // Frees the dialog of a window (every conversation window calls it when it closes).
    void RemoveConfInvitation(TChat& chat) override;
    TConfInvitation* FindConfInvitation(const TChat& chat) const;
    const std::vector<TConfInvitation*>& confInvitations() const { return m_invitations; }
    // The boxes the server's refusals open: one per conference and reason, bounded in all.
    const platform::MessageBoxes& boxes() const { return *m_boxes; }

private:
    core::TMainFrm& main();
    // The open conference window of an identifier (the server's bytes), or null.
    TChat* conferenceWindow(const std::string& identifier) const;
    // A user a conference line named: what is sent to them goes in the server's bytes.
    void rememberUser(const std::string& user, const std::string& bytes);
    // The members or invited users of chat changed: its invite dialog, when open, follows.
    void refreshDialog(TChat& chat);
    void unlist(TInvitationCard* card);
    // Sends "JOINCONF" for an accepted card and remembers that its answer is awaited.
    void join(const std::string& conference, const std::string& inviter);
    // A card refused (or closed unanswered): "LEAVECONF" gives the invitation back, so the
    // inviter is told and may invite again.
    void refuse(const std::string& conference);

    ChatWindows& m_chats;
    // Conferences the user accepted whose "JOINCONF" answer has not come yet: an answer for
    // any other is not the user's doing and opens nothing.
    std::set<std::string> m_joining;
    std::vector<TInvitationCard*> m_cards;
    std::vector<TConfInvitation*> m_invitations;
    platform::MessageBoxes* m_boxes;
};

} // namespace conversations
