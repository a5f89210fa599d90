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

// Code and rest of a conference notice: the data up to its first blank, and after it.
std::pair<std::string, std::string> splitCode(const std::string& data)
{
    const std::size_t blank = data.find(' ');
    if (blank == std::string::npos)
        return {data, {}};
    return {data.substr(0, blank), data.substr(blank + 1)};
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
    TChat* chat = m_chats.FindChatWindow("#" + identifier);
    return chat && chat->ConferenceFlag != 0 ? chat : nullptr;
}

// ---- the IM lines ----

void Conferences::onInitConf(const core::TQuorvalePacket& packet)
{
    // The conference started with a contact: that contact's conversation becomes it.
    const std::string partner = param(packet, 0);
    const std::string& identifier = packet.Data;
    if (partner.empty() || identifier.empty()) {
        main().debugLog("*** A conference answer without a partner or identifier was ignored");
        return;
    }
    TChat* chat = m_chats.MakeConferenceChat(partner, true);
    if (!chat)
        return;
    chat->MakeConferenceWindow(identifier, partner);
    // The partner is invited, not yet a member: the list shows them once they join.
    chat->addMember(main().UserId);
    chat->addInvited(partner);
    chat->FillConferenceList();
}

void Conferences::onInviteConf(const core::TQuorvalePacket& packet)
{
    const std::string identifier = param(packet, 0);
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
}

void Conferences::onInvf(const core::TQuorvalePacket& packet)
{
    const std::string inviter = param(packet, 0);
    const std::string& identifier = packet.Data;
    if (identifier.empty())
        return;
    // The card shown already has asked for its members: a repeated invitation shows it again
    // and asks nothing more.
    const bool shown = FindInvitationCard(identifier) != nullptr;
    if (!ShowInvitationCard(identifier, inviter) || shown)
        return;
    main().protocol().SendConfChatters(identifier);
}

void Conferences::onConfChatters(const core::TQuorvalePacket& packet)
{
    const std::string identifier = param(packet, 1);
    if (identifier.empty())
        return;
    if (TChat* chat = conferenceWindow(identifier)) {
        // One pass over the names: each is checked against those taken by its folded form,
        // and the list stops at its bound.
        chat->Members.clear();
        std::unordered_set<QString> taken;
        std::size_t start = 0;
        const std::string& data = packet.Data;
        while (start <= data.size() && chat->Members.count() < TChat::MaxMembers) {
            std::size_t end = data.find(' ', start);
            if (end == std::string::npos)
                end = data.size();
            if (end > start) {
                std::string name = data.substr(start, end - start);
                if (taken.insert(platform::FromUtf8(name).toCaseFolded()).second)
                    chat->Members.add(std::move(name));
            }
            start = end + 1;
        }
        chat->FillConferenceList();
    }
    if (TInvitationCard* card = FindInvitationCard(identifier))
        card->setChatters(packet.Data);
}

void Conferences::onJoinConf(const core::TQuorvalePacket& packet)
{
    const std::string identifier = param(packet, 0);
    if (m_joining.erase(identifier) == 0) {
        main().debugLog("*** A join answer for a conference not asked to join was ignored");
        return;
    }
    if (packet.Data != "1") {
        m_boxes->show("join " + identifier, "Could not join channel " + platform::ShownName(identifier));
        return;
    }
    if (identifier.empty())
        return;
    TChat* chat = m_chats.MakeConferenceChat("#" + identifier);
    if (!chat)
        return;
    chat->MakeConferenceWindow(identifier, param(packet, 1));
    main().protocol().SendConfChatters(identifier);
}

void Conferences::onConferenceNotify(const core::TQuorvalePacket& packet)
{
    const std::string& target = packet.ParamList.at(0);
    TChat* chat = m_chats.FindChatWindow(target);
    if (!chat || chat->ConferenceFlag == 0)
        return;
    const auto [code, rest] = splitCode(packet.Data);
    if (code == "23")
        chat->ConferenceUserJoined(param(packet, 1));
    else if (code == "24")
        chat->ConferenceUserLeft(rest);
    else if (code == "21")
        chat->ConferenceUserInvited(param(packet, 1), rest);
}

// ---- invitation cards ----

TInvitationCard* Conferences::FindInvitationCard(const std::string& conference) const
{
    const auto it = std::find_if(m_cards.begin(), m_cards.end(), [&](TInvitationCard* c) { return c->Conference == conference; });
    return it == m_cards.end() ? nullptr : *it;
}

TInvitationCard* Conferences::ShowInvitationCard(const std::string& conference, const std::string& inviter)
{
    // On screen already: the card stays as it is, and the window system is asked for nothing
    // (a server repeating the line must not make it map or raise windows again and again).
    if (TInvitationCard* card = FindInvitationCard(conference))
        return card;
    if (m_cards.size() >= MaxInvitationCards) {
        main().debugLog("*** Too many conference invitations: the invitation of " + platform::ShownName(inviter)
                        + " was not shown");
        return nullptr;
    }
    auto* card = new TInvitationCard();
    card->setInvitation(conference, inviter);
    TInvitationCard::Actions actions;
    actions.accept = [this](TInvitationCard& c) { join(c.Conference, c.Inviter); };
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
        binding.invite = [this](TChat& c, const std::string& user) { main().protocol().SendInviteConf(c.Partner, user); };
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
