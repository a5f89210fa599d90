// The conversation window with several people in it: the nick list of an IRC channel and the
// member list of a conference, the IRC and conference modes of the window, and the conference
// button.
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>

#include "conversations/archive/message_archive.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/chat/irc_link.h"
#include "conversations/chat/nick_list.h"
#include "conversations/chat/conference_host.h"
#include "conversations/format/html_text.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "platform/dialogs.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace conversations {

namespace {

// " (reason)" after an IRC event line, or nothing for no reason.
std::string withReason(const std::string& reason)
{
    return reason.empty() ? std::string() : " (" + reason + ")";
}

constexpr const char* NotStartedNotice = "The conference was not started: you are not connected to the server.";

constexpr const char* RefusedNotice = " has refused the invitation to the conference";

// Adds user to a member or invited list unless it is empty, no user's (too long), listed
// already (the lists compare without regard to case) or the list is full.
bool addName(platform::StringList& list, const std::string& user, int max)
{
    if (user.empty() || user.size() > TChat::MaxMemberNameBytes || list.indexOf(user) >= 0 || list.count() >= max)
        return false;
    list.add(user);
    return true;
}

} // namespace

// ---- the IRC nick list ----

NickList& TChat::nickList()
{
    if (!m_nickList)
        m_nickList = std::make_unique<NickList>(*UserList);
    if (m_irc)
        m_nickList->setSymbols(m_irc->nickPrefixSymbols());
    return *m_nickList;
}

void TChat::IrcUserJoined(const std::string& nick, std::uint8_t show)
{
    if (nick.empty())
        return;
    NickList& list = nickList();
    list.add(nick, MaxNicks);
    if (show == 1)
        addIrcEventLine(list.parse(nick).nick, " has joined ");
    updateChatterCount();
}

void TChat::IrcUsersListed(const std::vector<std::string>& nicks)
{
    if (nickList().addMany(nicks, MaxNicks) > 0)
        updateChatterCount();
}

bool TChat::IrcNicksPending() const
{
    return m_nickList && m_nickList->pending();
}

void TChat::IrcUserParted(const std::string& nick, const std::string& reason)
{
    NickList& list = nickList();
    const std::string listed = list.spelling(list.parse(nick).nick);
    if (listed.empty())
        return;
    AddIrcEventText(listed + " has left " + Partner + withReason(reason));
    list.remove(listed);
    updateChatterCount();
}

bool TChat::IrcUserQuit(const std::string& nick, const std::string& reason)
{
    if (!nickList().remove(nick))
        return false;
    AddIrcEventText(nick + " has quit" + withReason(reason));
    updateChatterCount();
    return true;
}

bool TChat::IrcUserKicked(const std::string& nick, const std::string& kicker, const std::string& reason)
{
    if (!nickList().remove(nick))
        return false;
    AddIrcEventText(nick + " was kicked from " + Partner + " by " + kicker + withReason(reason));
    updateChatterCount();
    return true;
}

bool TChat::IrcNickChanged(const std::string& oldNick, const std::string& newNick)
{
    if (!nickList().rename(oldNick, newNick))
        return false;
    AddIrcEventText(oldNick + " is now known as " + newNick);
    // A new nick that was listed already stands for that entry: one fewer.
    updateChatterCount();
    return true;
}

bool TChat::IrcNickMode(const std::string& nick, char symbol, bool on)
{
    return nickList().setMode(nick, symbol, on);
}

bool TChat::IrcHasNick(const std::string& nick) const
{
    return m_nickList && m_nickList->contains(nick);
}

void TChat::ClearNicks()
{
    nickList().clear();
    updateChatterCount();
}

void TChat::addIrcEventLine(const std::string& nick, const char* what)
{
    AddIrcEventText(nick + what + Partner);
}

void TChat::AddIrcEventText(const std::string& text, const std::string& colourEntry)
{
    const std::string tag = m_irc ? m_irc->ircLineTag(colourEntry) : std::string("<font>");
    AddRawLine(tag + HtmlEscape(text) + "</font>");
}

void TChat::MakeIrcWindow(const std::string& name, IrcLink& link)
{
    m_irc = &link;
    Kind = KindIrc;
    for (QWidget* w : std::initializer_list<QWidget*>{FontBox, FontSize, EmoBtn, emobtnon, buzzbtn, buzzbtnon, SendFile,
                                                      SendFileOn, Audio, AudioOn, COnference, ConferenceOn, ChatStatus,
                                                      AvatarPanelFrame})
        w->hide();
    // The colour box takes the font box's place, the font options the emoticon button's, and
    // the font button follows them.
    FontColor->move(FontBox->x(), FontColor->y());
    FontOptions->setGeometry(EmoBtn->x(), FontOptions->y(), FontColor->x() + FontColor->width(), FontOptions->height());
    FormatFontBtnOn->move(FontOptions->x() + FontOptions->width() + 4, FormatFontBtnOn->y());
    setPartner(name);
    DisplayName.clear();
    const bool channel = ircChannel();
    ChatterPanel->setVisible(channel);
    UserList->setVisible(channel);
    ConfChatters->hide();
    // A channel shows its topic under the nick list.
    StatusLabel->setCaption(QString());
    StatusLabel->setVisible(channel);
    updateChatterCount();
    FormResize();
}

// ---- conferences ----

bool TChat::addMember(const std::string& user)
{
    return addName(Members, user, MaxMembers);
}

bool TChat::addInvited(const std::string& user)
{
    return addName(Invited, user, MaxMembers);
}

void TChat::FillConferenceList()
{
    ConfChatters->clear();
    for (const std::string& member : Members) {
        auto* item = new QListWidgetItem(memberIcon(), platform::FromUtf8(platform::ShownName(member)));
        // The name itself, for what is done with the member.
        item->setData(Qt::UserRole, platform::FromUtf8(member));
        ConfChatters->addItem(item);
    }
    updateChatterCount();
}

void TChat::ConferenceUserJoined(const std::string& user)
{
    AddSmallNotice(HtmlEscape(platform::ShownName(user)) + " has joined the conference");
    addMember(user);
    FillConferenceList();
    forgetInvited(user);
}

void TChat::forgetInvited(const std::string& user)
{
    const int invited = Invited.indexOf(user);
    if (invited >= 0)
        Invited.remove(invited);
}

void TChat::ConferenceUserLeft(const std::string& user)
{
    const int member = Members.indexOf(user);
    if (member < 0 && Invited.indexOf(user) >= 0) {
        forgetInvited(user);
        AddSmallNotice(HtmlEscape(platform::ShownName(user)) + RefusedNotice);
        return;
    }
    AddSmallNotice(HtmlEscape(platform::ShownName(user)) + " has left the conference");
    if (member >= 0)
        Members.remove(member);
    FillConferenceList();
}

void TChat::ConferenceUserInvited(const std::string& inviter, const std::string& user)
{
    AddSmallNotice(HtmlEscape(platform::ShownName(inviter)) + " has invited " + HtmlEscape(platform::ShownName(user)) +
                   " to the conference");
    addInvited(user);
}

void TChat::MakeConferenceWindow(const std::string& identifier, const std::string& header)
{
    ConferenceFlag = 1;
    Kind = KindQuorvale;
    // A window of offline messages that becomes a conference is an ordinary window from now
    // on: it leaves the list when it closes.
    OfflineFlag = 0;
    ConferenceId = identifier;
    Partner = "#" + platform::DecodeText(identifier);
    DisplayName = platform::ShownName(Partner);
    setChatStatus("");
    const std::string title = "Conference - " + platform::ShownName(header);
    destination->setCaption(platform::FromUtf8(title));
    setTitle(title);
    // A conference keeps no archive and shows its members in place of a picture.
    Archive.reset();
    Members.clear();
    AvatarPanelFrame->hide();
    StatusLabel->hide();
    // Files and voice go to one person, not to a conference.
    for (QWidget* button : {SendFile, SendFileOn, Audio, AudioOn})
        button->hide();
    ChatterPanel->show();
    UserList->hide();
    ConfChatters->show();
    FillConferenceList();
    FormResize();
}

std::string TChat::ServerKey() const
{
    return ConferenceFlag != 0 ? "#" + ConferenceId : Partner;
}

void TChat::updateChatterCount()
{
    const bool irc = Kind == KindIrc;
    // The nick list's rows follow its changes in batches; its count follows them at once.
    const int n = irc ? (m_nickList ? m_nickList->count() : 0) : ConfChatters->count();
    const char* noun = irc ? (n == 1 ? "user" : "users") : (n == 1 ? "member" : "members");
    ChatterCount->setCaption(QStringLiteral("%1 %2").arg(n).arg(QLatin1String(noun)));
}

QIcon TChat::memberIcon()
{
    if (m_memberIcon.isNull()) {
        // A small figure: head and shoulders.
        QPixmap figure(16, 16);
        figure.fill(Qt::transparent);
        QPainter p(&figure);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2A, 0x5D, 0x8F));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 9, 11, 6.5), 3, 3);
        m_memberIcon = QIcon(figure);
    }
    return m_memberIcon;
}

// ---- clicks ----

void TChat::COnferenceClick()
{
    ConferenceHost* conferences = m_windows.conferences();
    if (!conferences || Kind != KindQuorvale)
        return;
    if (ConferenceFlag != 0) {
        conferences->showConfInvitation(*this);
        return;
    }
    if (platform::SameText(Partner, main().UserId)) {
        platform::ShowMessage(SelfConferenceText, this);
        return;
    }
    if (!main().IMclient().Active()) {
        AddNotice(NotStartedNotice, "");
        return;
    }
    main().protocol().SendInitConf(Partner);
}

void TChat::UserListClick(QListWidgetItem* item)
{
    if (!item || !m_irc)
        return;
    const std::string nick = m_irc->stripNickPrefix(platform::ToUtf8(item->text()));
    if (nick.empty() || platform::SameText(nick, m_irc->ircNick()))
        return;
    m_irc->openIrcWindow(nick);
}

void TChat::ConfChattersDblClick(QListWidgetItem* item)
{
    if (!item)
        return;
    const std::string user = platform::ToUtf8(item->data(Qt::UserRole).toString());
    if (user.empty() || platform::SameText(user, main().UserId))
        return;
    m_windows.OpenChat(user, 0);
}

} // namespace conversations
