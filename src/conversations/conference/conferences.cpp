#include "conversations/conference/conferences.h"

#include <algorithm>
#include <unordered_set>

#include <QString>

#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/invitation_card.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/quorvale_packet.h"
#include "core/util/string_helpers.h"
#include "platform/message_boxes.h"
#include "platform/shown_name.h"
#include "platform/text.h"

namespace conversations {

namespace {

constexpr core::CommandHandlers::Entry<Conferences> kHandlers[] = {
    {"INITCONF", &Conferences::onInitConf},       {"INVITECONF", &Conferences::onInviteConf},
    {"INVF", &Conferences::onInvf},               {"CONFCHATTERS", &Conferences::onConfChatters},
    {"JOINCONF", &Conferences::onJoinConf},
};

std::string param(const core::TQuorvalePacket& packet, std::size_t index)
{
    return index < packet.ParamList.size() ? packet.ParamList[index] : std::string();
}

std::string paramBytes(const core::TQuorvalePacket& packet, std::size_t index)
{
    return index < packet.ParamBytes.size() ? packet.ParamBytes[index] : std::string();
}

// A user a conference line names: as text, and in the bytes the server sent.
struct NamedUser {
    std::string text;
    std::string bytes;
};

NamedUser paramUser(const core::TQuorvalePacket& packet, std::size_t index)
{
    return {param(packet, index), paramBytes(packet, index)};
}

// Code and rest of a conference notice: the data up to its first blank, and after it (a user,
// decoded on its own).
std::pair<std::string, NamedUser> splitCode(const std::string& data)
{
    const std::size_t blank = data.find(' ');
    if (blank == std::string::npos)
        return {data, {}};
    std::string rest = data.substr(blank + 1);
    std::string text = platform::DecodeText(rest);
    return {data.substr(0, blank), {std::move(text), std::move(rest)}};
}

// An identifier or name longer than any the server gives: a line naming one is not taken.
bool tooLong(const std::string& bytes)
{
    return bytes.size() > core::TChatProtocol::MaxServerUserBytes;
}

} // namespace

Conferences::Conferences(ChatWindows& chats, QObject* parent)
    : QObject(parent), m_chats(chats), m_boxes(new platform::MessageBoxes(this))
{
    setObjectName(QStringLiteral("Conferences"));
    main().protocol().handlers().addTable(*this, kHandlers);
    m_chats.setConferences(this);
}

Conferences::~Conferences()
{
    if (m_chats.conferences() == this)
        m_chats.setConferences(nullptr);
    main().protocol().handlers().removeTable(kHandlers);
    for (TInvitationCard* card : std::exchange(m_cards, {}))
        delete card;
    for (TConfInvitation* dialog : std::exchange(m_invitations, {}))
        delete dialog;
}

core::TMainFrm& Conferences::main()
{
    return m_chats.main();
}

TChat* Conferences::conferenceWindow(const std::string& identifier) const
{
    return m_chats.FindConference(identifier);
}

void Conferences::rememberUser(const std::string& user, const std::string& bytes)
{
    main().protocol().rememberServerUser(user, bytes);
}

void Conferences::refreshDialog(TChat& chat)
{
    if (TConfInvitation* dialog = FindConfInvitation(chat); dialog && dialog->isVisible())
        dialog->FormShow();
}

// ---- the IM lines ----

void Conferences::onInitConf(const core::TQuorvalePacket& packet)
{
    // The conference started with a contact: that contact's conversation becomes it.
    const NamedUser partner = paramUser(packet, 0);
    const std::string& identifier = packet.DataBytes;
    if (partner.text.empty() || identifier.empty() || tooLong(identifier)) {
        main().debugLog("*** A conference answer without a partner or identifier was ignored");
        return;
    }
    // No conversation with the partner: a window of the conference's own.
    const bool talking = m_chats.FindChatWindow(partner.text) != nullptr;
    TChat* chat = m_chats.MakeConferenceChat(talking ? partner.text : "#" + packet.Data, true);
    if (!chat)
        return;
    chat->MakeConferenceWindow(identifier, partner.text);
    // The partner is invited, not yet a member: the list shows them once they join.
    chat->addMember(main().UserId);
    chat->addInvited(partner.text);
    rememberUser(partner.text, partner.bytes);
    chat->FillConferenceList();
    refreshDialog(*chat);
}

void Conferences::onInviteConf(const core::TQuorvalePacket& packet)
{
    const std::string identifier = paramBytes(packet, 0);
    TChat* chat = conferenceWindow(identifier);
    const std::string user = param(packet, 1);
    if (!chat)
        return;
    if (packet.Data != "1") {
        m_boxes->show("invite " + identifier, platform::ShownName(user) + " could not be invited to conference",
                      chat);
        chat->forgetInvited(user);
    } else {
        chat->addInvited(user);
    }
    refreshDialog(*chat);
}

void Conferences::onInvf(const core::TQuorvalePacket& packet)
{
    const NamedUser inviter = paramUser(packet, 0);
    const std::string& identifier = packet.DataBytes;
    if (identifier.empty() || tooLong(identifier) || tooLong(inviter.bytes)) {
        main().debugLog("*** An invitation without a conference, or naming one no server gives, was ignored");
        return;
    }
    // The card shown already has asked for its members: a repeated invitation shows it again
    // and asks nothing more.
    const bool shown = FindInvitationCard(identifier) != nullptr;
    if (!ShowInvitationCard(identifier, inviter.bytes, inviter.text) || shown)
        return;
    main().protocol().SendConfChatters(identifier);
}

void Conferences::onConfChatters(const core::TQuorvalePacket& packet)
{
    const std::string identifier = paramBytes(packet, 1);
    if (identifier.empty())
        return;
    TChat* chat = conferenceWindow(identifier);
    TInvitationCard* card = FindInvitationCard(identifier);
    if (!chat && !card)
        return;
    // One pass over the names, each decoded on its own: the window's list takes each name not
    // taken by its folded form, up to its bound; the card shows the names, cut, up to its
    // bound. The pass ends where both are full.
    if (chat)
        chat->Members.clear();
    std::unordered_set<QString> taken;
    std::string shown;
    core::ForEachListedName(packet.DataBytes, [&](const std::string& name, const std::string& bytes) {
        const bool listing = chat && chat->Members.count() < TChat::MaxMembers;
        if (listing && name.size() <= TChat::MaxMemberNameBytes && taken.insert(platform::FromUtf8(name).toCaseFolded()).second) {
            chat->Members.add(name);
            rememberUser(name, bytes);
        }
        const bool showing = card && shown.size() <= TInvitationCard::MaxChattersText;
        if (showing)
            shown += (shown.empty() ? "" : " ") + platform::ShownName(name);
        return listing || showing;
    });
    if (chat) {
        chat->FillConferenceList();
        refreshDialog(*chat);
    }
    if (card)
        card->setChatters(shown);
}

void Conferences::onJoinConf(const core::TQuorvalePacket& packet)
{
    const std::string identifier = paramBytes(packet, 0);
    if (m_joining.erase(identifier) == 0) {
        main().debugLog("*** A join answer for a conference not asked to join was ignored");
        return;
    }
    if (packet.Data != "1") {
        m_boxes->show("join " + identifier, "Could not join channel " + platform::ShownName(param(packet, 0)));
        return;
    }
    if (identifier.empty())
        return;
    TChat* chat = conferenceWindow(identifier);
    if (chat)
        ChatWindows::showChat(*chat, true);
    else
        chat = m_chats.MakeConferenceChat("#" + param(packet, 0));
    if (!chat)
        return;
    chat->MakeConferenceWindow(identifier, param(packet, 1));
    main().protocol().SendConfChatters(identifier);
}

void Conferences::onConferenceNotify(const core::TQuorvalePacket& packet)
{
    TChat* chat = conferenceWindow(packet.ParamBytes.at(0).substr(1));
    if (!chat)
        return;
    const auto [code, rest] = splitCode(packet.DataBytes);
    if (code == "23") {
        const NamedUser user = paramUser(packet, 1);
        chat->ConferenceUserJoined(user.text);
        rememberUser(user.text, user.bytes);
    } else if (code == "24") {
        chat->ConferenceUserLeft(rest.text);
    } else if (code == "21") {
        chat->ConferenceUserInvited(param(packet, 1), rest.text);
        rememberUser(rest.text, rest.bytes);
    } else {
        return;
    }
    refreshDialog(*chat);
}

// ---- invitation cards ----

TInvitationCard* Conferences::FindInvitationCard(const std::string& conference) const
{
    const auto it = std::find_if(m_cards.begin(), m_cards.end(), [&](TInvitationCard* c) { return c->Conference == conference; });
    return it == m_cards.end() ? nullptr : *it;
}

TInvitationCard* Conferences::ShowInvitationCard(const std::string& conference, const std::string& inviter,
                                                 const std::string& inviterText)
{
    // On screen already: the card stays as it is, and the window system is asked for nothing
    // (a server repeating the line must not make it map or raise windows again and again).
    if (TInvitationCard* card = FindInvitationCard(conference))
        return card;
    if (m_cards.size() >= MaxInvitationCards) {
        main().debugLog("*** Too many conference invitations: the invitation of " + platform::ShownName(inviterText)
                        + " was not shown");
        return nullptr;
    }
    auto* card = new TInvitationCard();
    card->setInvitation(conference, inviter, inviterText);
    TInvitationCard::Actions actions;
    actions.accept = [this](TInvitationCard& c) { join(c.Conference, c.Inviter); };
    actions.refuse = [this](TInvitationCard& c) { refuse(c.Conference); };
    actions.closed = [this](TInvitationCard& c) { KillInvitationCard(c.Conference); };
    card->setActions(std::move(actions));
    m_cards.push_back(card);
    // The network opened it: it does not take the focus from what the user is doing.
    card->setAttribute(Qt::WA_ShowWithoutActivating, true);
    card->show();
    card->raise();
    return card;
}

void Conferences::join(const std::string& conference, const std::string& inviter)
{
    // At most one entry per card the user accepted: the cards are bounded, and so is this.
    if (m_joining.size() < MaxInvitationCards || m_joining.count(conference))
        m_joining.insert(conference);
    main().protocol().SendJoinConf(conference, inviter);
}

void Conferences::refuse(const std::string& conference)
{
    // The invitation goes back, and the members are told. A member asked again stays.
    if (!conferenceWindow(conference))
        main().protocol().SendLeaveConf("#" + conference);
}

void Conferences::unlist(TInvitationCard* card)
{
    m_cards.erase(std::remove(m_cards.begin(), m_cards.end(), card), m_cards.end());
}

void Conferences::KillInvitationCard(const std::string& conference)
{
    TInvitationCard* card = FindInvitationCard(conference);
    if (!card)
        return;
    unlist(card);
    card->setActions({});
    card->hide();
    // Released once the click or close that got here has finished.
    card->deleteLater();
}

void Conferences::CloseInvitationCards()
{
    m_joining.clear();
    while (!m_cards.empty())
        KillInvitationCard(m_cards.back()->Conference);
}

// ---- invite dialogs ----

TConfInvitation* Conferences::FindConfInvitation(const TChat& chat) const
{
    const auto it = std::find_if(m_invitations.begin(), m_invitations.end(), [&](TConfInvitation* d) { return d->chat() == &chat; });
    return it == m_invitations.end() ? nullptr : *it;
}

TConfInvitation* Conferences::ShowConfInvitation(TChat& chat)
{
    TConfInvitation* dialog = FindConfInvitation(chat);
    if (!dialog) {
        dialog = new TConfInvitation();
        TConfInvitation::Binding binding;
        binding.chat = &chat;
        binding.contacts = [this] { return main().contactGroups().ContactNames(); };
        binding.invite = [this](TChat& c, const std::string& user) { main().protocol().SendInviteConf(c.ServerKey(), user); };
        dialog->bind(std::move(binding));
        m_invitations.push_back(dialog);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void Conferences::RemoveConfInvitation(TChat& chat)
{
    TConfInvitation* dialog = FindConfInvitation(chat);
    if (!dialog)
        return;
    m_invitations.erase(std::remove(m_invitations.begin(), m_invitations.end(), dialog), m_invitations.end());
    dialog->hide();
    dialog->deleteLater();
}

} // namespace conversations
