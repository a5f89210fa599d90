/*
 * Keeps the registry of open conversation windows, opens, finds and closes them, and shows the
 * server's SENDIM and NOTIFY lines in them. The constructor adds the handler table to the protocol
 * and registers the registry with the main window; the destructor undoes both, then deletes every
 * window still listed. Incoming messages go through chatForIncoming, which reuses a window, shows
 * a hidden one again, or opens a new one unless the limit on windows opened by the network is
 * reached. Every open window's board counts towards one shared byte budget, and boardGrew trims
 * the largest boards when the total goes over it.
 */
#include "conversations/chat/chat_windows.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStringListModel>
#include <QTime>

#include "conversations/archive/message_archive.h"
#include "conversations/avatars/avatar_pictures.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/conference_host.h"
#include "conversations/format/html_text.h"
#include "conversations/format/message_formatter.h"
#include "conversations/voice/voice_chat.h"
#include "conversations/templates/long_time.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/quorvale_packet.h"
#include "core/skin/skin_applier.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/font_families.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

namespace conversations {

namespace {

// The constructor adds this same table and the destructor removes it, so both name the same
// entries.
constexpr core::CommandHandlers::Entry<ChatWindows> kHandlers[] = {
    {"SENDIM", &ChatWindows::onSendIM},
    {"NOTIFY", &ChatWindows::onNotify},
};

} // namespace

ChatWindows::ChatWindows(core::TMainFrm& main, QObject* parent) : QObject(parent), m_main(main)
{
    setObjectName(QStringLiteral("ChatWindows"));
    // From here on, the protocol passes lines whose command is SENDIM or NOTIFY to these member
    // handlers.
    m_main.protocol().handlers().addTable(*this, kHandlers);
    m_main.setChatWindows(this);
}

ChatWindows::~ChatWindows()
{
    // The main window's pointer is cleared only if it still points here, so a registry registered
    // later is not unset.
    if (m_main.chatWindows() == this)
        m_main.setChatWindows(nullptr);
    m_main.protocol().handlers().removeTable(kHandlers);
    // The list is emptied before any window is deleted, so a lookup made while a window is being
    // destroyed finds no windows.
    const std::vector<TChat*> chats = std::move(m_chats);
    m_chats.clear();
    for (TChat* chat : chats)
        delete chat;
}

// ---- the registry ----

VoiceChat* ChatWindows::voiceWith(const std::string& partner)
{
    TChat* chat = FindChatWindow(partner);
    return chat ? &chat->voice() : nullptr;
}

VoiceChat* ChatWindows::voiceForInvitation(const std::string& inviter)
{
    // Null when the network window limit is reached; otherwise the window may have been opened
    // just now.
    TChat* chat = chatForIncoming(inviter);
    return chat ? &chat->voice() : nullptr;
}

TChat* ChatWindows::FindChatWindow(const std::string& name) const
{
    // The first window whose Partner matches by SameText wins; conference windows are searched
    // too, since their Partner is the conference name.
    for (TChat* chat : m_chats)
        if (platform::SameText(chat->Partner, name))
            return chat;
    return nullptr;
}

TChat* ChatWindows::FindConference(const std::string& identifier) const
{
    // Only windows with a nonzero ConferenceFlag are searched, and the identifier must match
    // exactly.
    for (TChat* chat : m_chats)
        if (chat->ConferenceFlag != 0 && chat->ConferenceId == identifier)
            return chat;
    return nullptr;
}

TChat* ChatWindows::createChat()
{
    auto* chat = new TChat(*this);
    // The count before push_back is the cascade order, so the first window gets order 0 and no
    // offset.
    placeNewWindow(*chat, m_chats.size());
    m_chats.push_back(chat);
    // A window opened by a line from the server ends the read there: a read slice with a
    // window's construction on top would hold up the event loop too long.
    m_main.protocol().EndReadAfterThisLine();
    return chat;
}

void ChatWindows::placeNewWindow(TChat& chat, std::size_t order)
{
    // New windows cascade from the middle of the work area, each a step below and right of the
    // one before, and always inside it.
    const QRect work = platform::WorkArea(&m_main);
    // The step repeats every eight windows: order 1 and order 9 both give 26 pixels, and order 7
    // gives 182.
    const int step = 26 * static_cast<int>(order % 8);
    QRect place(QPoint(0, 0), chat.size());
    place.moveCenter(work.center() + QPoint(step, step));
    // The max keeps the upper bound no lower than the lower one, which std::clamp requires. With a
    // work area 1920 wide starting at 0, an 800-wide window may start at most at 1120; a 2000-wide
    // one starts at 0.
    place.moveLeft(std::clamp(place.left(), work.left(), std::max(work.left(), work.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), work.top(), std::max(work.top(), work.bottom() + 1 - place.height())));
    chat.move(place.topLeft());
    chat.RenderBoard();
}

std::size_t ChatWindows::boardBytes() const
{
    std::size_t total = 0;
    for (const TChat* chat : m_chats)
        total += chat->BoardBytes();
    return total;
}

void ChatWindows::boardGrew()
{
    std::size_t total = boardBytes();
    // Nothing is trimmed while the total stays within the budget.
    if (total <= m_boardBudget)
        return;
    // Trimmed a sixteenth below the budget, so a flood does not trim on every record.
    const std::size_t target = m_boardBudget - m_boardBudget / 16;
    std::vector<TChat*> boards = m_chats;
    while (total > target && !boards.empty()) {
        // The largest board gives up its oldest records: down to the next largest, and at
        // least an eighth of what it holds.
        std::sort(boards.begin(), boards.end(),
                  [](const TChat* a, const TChat* b) { return a->BoardBytes() > b->BoardBytes(); });
        const std::size_t own = boards[0]->BoardBytes();
        const std::size_t next = boards.size() > 1 ? boards[1]->BoardBytes() : 0;
        // The gap to the next board never underflows thanks to min. With own 800 and next 700, the
        // gap is 100 and own/8+1 is 101, so 101 is asked for, capped by what the total still
        // exceeds.
        const std::size_t share = std::max(own - std::min(own, next), own / 8 + 1);
        const std::size_t gone = boards[0]->DropOldestRecords(std::min(total - target, share));
        // A board that gives nothing leaves the candidates, so the loop ends once no board can
        // give more, even above the target.
        if (gone == 0)
            boards.erase(boards.begin()); // only its newest record is left
        // min keeps the total from wrapping if more was dropped than counted.
        total -= std::min(total, gone);
    }
}

QStringListModel* ChatWindows::fontFamilies()
{
    // The list of installed families is read once, at first use; the model is a child of the
    // registry and goes with it.
    if (!m_fontFamilies)
        m_fontFamilies = new QStringListModel(platform::InstalledFontFamilies(), this);
    return m_fontFamilies;
}

int ChatWindows::widestFontFamily(const QFont& font)
{
    // The width is recomputed only when the font differs from the one cached; with no families it
    // is 0.
    if (!m_widestFamily || m_widestFamily->first != font) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& family : fontFamilies()->stringList())
            widest = std::max(widest, metrics.horizontalAdvance(family));
        m_widestFamily.emplace(font, widest);
    }
    return m_widestFamily->second;
}

void ChatWindows::MakeChat(const std::string& contact, std::uint8_t offline)
{
    // activate takes OpenChat's default.
    OpenChat(contact, offline);
}

void ChatWindows::showChat(TChat& chat, bool activate)
{
    // A window shown without activation does not take the focus from the user; a minimized window
    // is restored only when it is activated.
    chat.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (chat.isMinimized() && activate)
        chat.setWindowState(chat.windowState() & ~Qt::WindowMinimized);
    chat.show();
    if (activate) {
        chat.raise();
        chat.activateWindow();
        chat.write->setFocus();
    }
}

void ChatWindows::applyChatSkin(TChat& chat)
{
    const core::Settings& settings = std::as_const(m_main).settings();
    // The skin script runs only when a skin is loaded and its ChatFRM Source names an existing
    // file; FormResize runs either way.
    if (settings.skinIni) {
        const std::string source = settings.skinIni->readString("ChatFRM", "Source", "");
        const QString script = platform::JoinPath(settings.skinFolder, source);
        if (!source.empty() && QFileInfo(script).isFile()) {
            core::SkinContext context;
            context.skinFolder = settings.skinFolder;
            context.mode = core::SkinContext::Mode::RunTime;
            context.console = [this](const std::string& text) { m_main.debugLog(text); };
            context.pictures = &m_skinPictures;
            core::ApplySkin("ChatFRM", script, &chat, context);
        }
    }
    chat.FormResize();
}

TChat* ChatWindows::OpenChat(const std::string& contact, std::uint8_t offline, bool activate)
{
    // An existing window is reused as it is: its offline flag and other fields are not changed.
    if (TChat* open = FindChatWindow(contact)) {
        showChat(*open, activate);
        return open;
    }
    TChat* chat = createChat();
    chat->OfflineFlag = offline;
    // Partner and Kind are set before LoadEnvironment, which loads the transcript for the user and
    // this partner.
    chat->setPartner(contact);
    chat->Kind = TChat::KindQuorvale;
    // The contact's display name, when the list has one, in the notices about the partner.
    const std::string displayName = m_main.contactData().UserValue(contact, "displayname");
    // An empty or single-blank display name falls back to the contact's own name.
    chat->DisplayName = platform::ShownName(displayName.empty() || displayName == " " ? contact : displayName);
    chat->LoadEnvironment();
    applyChatSkin(*chat);
    // The conference button is shown only when there is a conference host.
    chat->COnference->setVisible(m_conferences != nullptr);
    chat->FormResize();

    // The partner's picture: the cached one at once, a fresh one when the download ends.
    const auto cacheName = platform::SafeFileName(contact);
    // A contact name with no safe file name gets no cached picture, only the download request.
    if (cacheName) {
        const QString cached = platform::JoinPath(m_main.programFolder(), QStringLiteral("cache/Avatars/") + *cacheName + ".jpg");
        if (QFileInfo(cached).isFile())
            chat->ShowAvatar(LoadCachedAvatar(cached));
    }
    if (m_links.requestAvatar)
        m_links.requestAvatar(contact);

    chat->Members.clear();
    chat->Members.add(m_main.UserId + ":1");
    chat->Members.add(contact + ":2");
    const QString archiveRoot = platform::JoinPath(
        platform::JoinPath(platform::JoinPath(m_main.programFolder(), QStringLiteral("profiles")),
                           platform::SafeFileName(m_main.UserId).value_or(QString())),
        QStringLiteral("archive"));
    // The archive is opened only if the profile's archive folder exists; if opening it throws, the
    // failure is logged and the window opens without one.
    try {
        if (QFileInfo(archiveRoot).isDir())
            chat->Archive = std::make_unique<TMessageArchive>(archiveRoot, TMessageArchive::ModeWrite, QDate::currentDate(), contact);
    } catch (const std::exception& e) {
        m_main.debugLog(std::string("*** No archive for ") + contact + ": " + e.what());
    }
    if (offline == 1)
        chat->setTitle("Offline messages");
    showChat(*chat, activate);
    // The partner's status is asked for after the window is shown.
    m_main.protocol().SendQStatus(contact);
    return chat;
}

TChat* ChatWindows::MakeConferenceChat(const std::string& name, bool byNetwork)
{
    if (TChat* open = FindChatWindow(name)) {
        showChat(*open, !byNetwork);
        return open;
    }
    // Only windows opened by the network count against the limit; one the user opens is never
    // refused.
    if (byNetwork && networkWindowsFull()) {
        m_main.debugLog("*** Too many conversation windows: the conference window " + name + " was not opened");
        return nullptr;
    }
    TChat* chat = createChat();
    chat->OpenedByNetwork = byNetwork;
    // Partner is set directly: a conference window gets no display name, picture or archive.
    chat->Partner = name;
    chat->Kind = TChat::KindQuorvale;
    chat->LoadEnvironment();
    applyChatSkin(*chat);
    chat->COnference->setVisible(m_conferences != nullptr);
    chat->FormResize();
    showChat(*chat, !byNetwork);
    return chat;
}

void ChatWindows::CloseChatWindow(const std::string& partner, const std::string& kind, std::uint8_t offline)
{
    // A window of offline messages, or one of another kind, stays listed: FormClose passes its
    // flag here and the close only hides it.
    if (kind != TChat::KindQuorvale || offline != 0)
        return;
    // The partner must match exactly here, unlike the SameText match of FindChatWindow.
    const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](TChat* c) { return c->Partner == partner; });
    if (it == m_chats.end())
        return;
    TChat* chat = *it;
    // Unlisted at once, so lookups made before the deferred deletion no longer find it.
    m_chats.erase(it);
    chat->ClearMessages();
    // Released once its closing has finished.
    chat->deleteLater();
}

void ChatWindows::CloseAllChats()
{
    // Each window closes as the user would close it; a window of offline messages, which a
    // close only hides, is released too.
    const std::vector<TChat*> chats = m_chats;
    for (TChat* chat : chats) {
        // With the flag cleared, a window of offline messages is removed by its own close like any
        // other.
        chat->OfflineFlag = 0;
        chat->close();
        const auto it = std::find(m_chats.begin(), m_chats.end(), chat);
        // A window still listed after its close, such as an IRC one, whose FormClose does not call
        // CloseChatWindow, is removed here.
        if (it != m_chats.end()) {
            m_chats.erase(it);
            chat->ClearMessages();
            chat->hide();
            chat->deleteLater();
        }
    }
}

void ChatWindows::ChatPartnerStatus(const std::string& user, const std::string& status)
{
    if (TChat* chat = FindChatWindow(user))
        chat->StatusLabel->setCaption(platform::FromUtf8(platform::ShownStatus(status)));
}

void ChatWindows::ConnectionLost()
{
    // Only one-to-one Quorvale windows show the offline status; conference and IRC windows keep
    // theirs.
    for (TChat* chat : m_chats)
        if (chat->Kind == TChat::KindQuorvale && chat->ConferenceFlag == 0)
            chat->StatusLabel->setCaption(QString::fromLatin1(core::ImCommandsHost::OfflineStatusText));
}

void ChatWindows::ShowPartnerAvatar(const std::string& nick, const QImage& picture)
{
    TChat* chat = FindChatWindow(nick);
    if (chat && chat->Kind == TChat::KindQuorvale && chat->ConferenceFlag == 0)
        chat->ShowAvatar(picture);
}

// ---- the IM lines of the windows ----

bool ChatWindows::networkWindowsFull() const
{
    // Hidden windows opened by the network still count.
    const auto opened = std::count_if(m_chats.begin(), m_chats.end(), [](TChat* c) { return c->OpenedByNetwork; });
    return static_cast<std::size_t>(opened) >= MaxNetworkWindows;
}

TChat* ChatWindows::chatForIncoming(const std::string& sender)
{
    if (TChat* open = FindChatWindow(sender)) {
        // A hidden window (one of offline messages) comes back for the message.
        if (open->isHidden())
            showChat(*open, false);
        return open;
    }
    if (networkWindowsFull()) {
        m_main.debugLog("*** Too many conversation windows: a message from " + sender + " was not shown");
        // One notice per sender in a while, however many messages come.
        core::Notice notice;
        // The sender is upper-cased, so spellings that differ only in case share one notice key.
        notice.key = "message " + platform::UpperCase(sender);
        notice.text = sender + " sent you a message";
        m_main.ShowNotice(std::move(notice));
        return nullptr;
    }
    // Opened without taking the focus and marked as opened by the network, so it counts towards
    // the limit.
    TChat* chat = OpenChat(sender, 0, false);
    chat->OpenedByNetwork = true;
    return chat;
}

void ChatWindows::onSendIM(const core::TQuorvalePacket& packet)
{
    // at() throws std::out_of_range when the line has no parameters.
    const std::string& target = packet.ParamList.at(0);
    MessageFormatOptions options = MessageFormatOptionsOf(std::as_const(m_main).settings(), m_main.programFolder());
    options.pictures = &m_pictures;
    if (target.rfind('#', 0) == 0) {
        // A conference message: shown only in an open conference window.
        TChat* chat = FindConference(packet.ParamBytes.at(0).substr(1));
        if (!chat || packet.ParamList.size() < 2)
            return;
        m_main.PlayEventSound("Conference Message");
        chat->AddMessage(platform::ShownName(packet.ParamList.at(1)), FormatMessageHtml(options, packet.Data), 1);
        chat->startFlashing();
        chat->LastMessageTime = LongTimeString(QTime::currentTime());
        return;
    }
    if (target.empty()) {
        m_main.debugLog("*** A message without a sender was ignored");
        return;
    }
    // Blocked senders are dropped before any window is opened for them.
    if (m_main.IsBlocked(target) != 0) {
        m_main.debugLog("*** Blocked " + target);
        return;
    }
    TChat* chat = chatForIncoming(target);
    if (!chat)
        return;
    m_main.PlayEventSound("Private Message");
    // A message kept while this user was away carries the time the server took it.
    const std::optional<QTime> sent =
        packet.ParamList.size() > 1 ? KeptMessageTime(packet.ParamList[1]) : std::nullopt;
    chat->AddMessage(target, FormatMessageHtml(options, packet.Data), 1, sent);
    chat->startFlashing();
    chat->LastMessageTime = LongTimeString(sent ? *sent : QTime::currentTime());
}

std::optional<QTime> ChatWindows::KeptMessageTime(const std::string& stamp)
{
    // "yyyymmddThhmmssZ" in UTC; anything else is no time.
    if (stamp.size() != 16)
        return std::nullopt;
    QDateTime utc =
        QDateTime::fromString(QString::fromLatin1(stamp.data(), 16), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // Anything that does not parse as that exact pattern gives no time.
    if (!utc.isValid())
        return std::nullopt;
    // The parsed fields are taken as UTC before the conversion to local time; only the time of day
    // is kept.
    utc.setTimeSpec(Qt::UTC);
    return utc.toLocalTime().time();
}

void ChatWindows::onNotify(const core::TQuorvalePacket& packet)
{
    const std::string& partner = packet.ParamList.at(0);
    if (partner.rfind('#', 0) == 0) {
        // Joined, left and invited notices of a conference.
        if (m_conferences)
            m_conferences->onConferenceNotify(packet);
        return;
    }
    TChat* chat = FindChatWindow(partner);
    if (!chat)
        return;
    const std::string& code = packet.Data;
    // The codes are those sendNotify sends: 1 writing, 0 writing stopped, 3 window closed, 5 buzz;
    // codes 10 to 12 go to the voice chat, and any other code is ignored.
    if (code == "1") {
        chat->setChatStatus(chat->DisplayName + " is writing a message");
    } else if (code == "0") {
        // Before the partner's first message the line has no time to tell: the writing
        // notice only goes.
        chat->setChatStatus(chat->LastMessageTime.empty() ? std::string()
                                                          : "Last message was received " + chat->LastMessageTime);
    } else if (code == "3") {
        chat->AddSmallNotice(HtmlEscape(chat->Partner) + " has closed the conversation window");
    } else if (code == "5") {
        chat->Buzz();
    } else if (code == "10" || code == "11" || code == "12") {
        chat->voice().Notify(code);
    }
}

} // namespace conversations
