#pragma once
// The registry of a client's conversation windows: every private conversation and conference
// window by its partner, looked up before a new one is made so that one window exists per
// partner, and released when it closes. It also handles the IM lines that belong to the
// windows ("SENDIM" and "NOTIFY") and the status texts of open conversations.
//
// Windows opened by the network (a message from someone without an open window) are capped:
// past MaxNetworkWindows a further sender gets a console line and a pop-up notice instead.
// Conference windows are listed here too, by "#" + their identifier.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QImage>
#include <QObject>
#include <QTime>

class QStringListModel;

#include "core/main/chat_windows_host.h"
#include "conversations/avatars/partner_avatars.h"
#include "conversations/chat/board_showings.h"
#include "conversations/emoticons/emoticon_glyphs.h"
#include "conversations/format/message_formatter.h"
#include "conversations/voice/voice_setup.h"
#include "conversations/voice/voice_window.h"
#include "core/protocol/command_handlers.h"
#include "core/skin/skin_picture_cache.h"

namespace core {
class TMainFrm;
class TQuorvalePacket;
} // namespace core

namespace conversations {

class ConferenceHost;
class TChat;

// What the windows need from the rest of the client beyond the main window.
struct ChatWindowLinks {
    // Shows the archive window at a contact's days.
    std::function<void(const std::string& contact)> showArchive;
    // Asks the avatar manager for a nick's picture.
    std::function<void(const std::string& nick)> requestAvatar;
    // Opens (or shows) the window that sends the file at path to user.
    std::function<void(const std::string& user, const std::string& path)> openUploadWindow;
};

class ChatWindows final : public QObject, public core::ChatWindowsHost, public VoiceWindows, public PartnerAvatars {
    Q_OBJECT
public:
    static constexpr std::size_t MaxNetworkWindows = 50;
    // The memory all boards together may hold; past it the oldest records of the largest
    // boards go first.
    static constexpr std::size_t kBoardBudget = std::size_t(64) << 20;
    // Called by a window whose records grew: keeps all boards within the budget.
    void boardGrew();
    // What the boards of all windows hold, as TChat::BoardBytes counts it.
    std::size_t boardBytes() const;
    void setBoardBudget(std::size_t bytes) { m_boardBudget = bytes; }
    // The windows' board showings, a few a turn of the event loop.
    BoardShowings& showings() { return m_showings; }

    // main must outlive this object. Installs the "SENDIM" and "NOTIFY" handlers in main's
    // session and registers itself as main's conversation windows.
    explicit ChatWindows(core::TMainFrm& main, QObject* parent = nullptr);
    ~ChatWindows() override;
    ChatWindows(const ChatWindows&) = delete;
    ChatWindows& operator=(const ChatWindows&) = delete;

    void setLinks(ChatWindowLinks links) { m_links = std::move(links); }
    const ChatWindowLinks& links() const { return m_links; }
    // The devices, clock and peer links of the windows' voice (new windows take the devices).
    void setVoiceSetup(VoiceSetup setup) override { m_voice = std::move(setup); }
    const VoiceSetup& voiceSetup() const override { return m_voice; }
    VoiceChat* voiceWith(const std::string& partner) override;
    VoiceChat* voiceForInvitation(const std::string& inviter) override;
    core::TMainFrm& main() { return m_main; }

    // core::ChatWindowsHost.
    void MakeChat(const std::string& contact, std::uint8_t offline) override;
    void ChatPartnerStatus(const std::string& user, const std::string& status) override;
    void ConnectionLost() override;

    // Opens, or shows again, the private conversation with contact (compared without regard to
    // case) and returns it. activate: the window comes to the front and takes the focus (the
    // user asked for it); a window the network opens is shown without taking the focus.
    TChat* OpenChat(const std::string& contact, std::uint8_t offline, bool activate = true);
    // The conversation whose partner equals name without regard to case, or null.
    TChat* FindChatWindow(const std::string& name) const;
    // The conference window of the identifier the server sends as these bytes, or null.
    TChat* FindConference(const std::string& identifier) const;
    // Opens, or shows again, the window keyed name (a contact whose conversation becomes a
    // conference, or "#" + a conference identifier) for a conference; the conference handlers
    // make it one. byNetwork: a window the server asks for, counted against the cap (null
    // when the cap is reached).
    TChat* MakeConferenceChat(const std::string& name, bool byNetwork = false);
    // Called by a window as it closes: a conversation (kind "quorvale") without the offline flag
    // leaves the list and is freed once its closing has finished; a window of offline messages
    // stays listed, hidden, for the next message of that contact.
    void CloseChatWindow(const std::string& partner, const std::string& kind, std::uint8_t offline);
    // Closes and releases every conversation and conference window (another user signs in:
    // nothing of the last one's conversations may take the new one's messages).
    void CloseAllChats();
    // The time of day of a message the server kept for this user, from the stamp it adds to
    // the message ("yyyymmddThhmmssZ", UTC); none for any other text.
    static std::optional<QTime> KeptMessageTime(const std::string& stamp);
    // Shows a cached avatar in the open conversation with nick.
    void ShowPartnerAvatar(const std::string& nick, const QImage& picture) override;
    bool hasChatWith(const std::string& nick) const override { return FindChatWindow(nick) != nullptr; }

    const std::vector<TChat*>& chats() const { return m_chats; }
    // The window for a line from sender: the open one, or a new one unless the network has
    // opened as many as it may (null then).
    TChat* chatForIncoming(const std::string& sender);

    // The conference handlers, when the client has them: conversation windows then offer the
    // conference button, and the conference notices ("NOTIFY" for "#" targets) go to them.
    void setConferences(ConferenceHost* conferences) { m_conferences = conferences; }
    ConferenceHost* conferences() const { return m_conferences; }

    // Applies the theme's conversation skin ([ChatFRM] Source of the skin file) to a new
    // window of any kind.
    void applyChatSkin(TChat& chat);
    // Places a new window of any kind (the order-th of its list) and shows its empty board.
    void placeNewWindow(TChat& chat, std::size_t order);
    // Shows a window; activate: it comes to the front and takes the focus.
    static void showChat(TChat& chat, bool activate);
    // The network has opened as many windows as it may (windows marked OpenedByNetwork).
    bool networkWindowsFull() const;

    // The IM lines of the windows.
    void onSendIM(const core::TQuorvalePacket& packet);
    void onNotify(const core::TQuorvalePacket& packet);
    // The emoticon pictures of incoming messages, resolved once and kept across messages
    // (IRC lines use them too).
    EmoticonPictures& pictures() noexcept { return m_pictures; }
    // The skin pictures of the windows, decoded once and shared by all of them.
    const core::SkinPictureCache& skinPictures() const noexcept { return m_skinPictures; }
    // The glyphs of the windows' emoticon panels, read once and shared by all of them.
    EmoticonGlyphs& emoticonGlyphs() noexcept { return m_emoticonGlyphs; }
    // The font families the windows' font boxes list: one list for all of them, made when the
    // first window asks.
    QStringListModel* fontFamilies();
    // The width of the longest name of fontFamilies() in font: measured once for the font of
    // the windows' lists, not again for every window.
    int widestFontFamily(const QFont& font);

private:
    TChat* createChat();
    void remove(TChat* chat);

    core::TMainFrm& m_main;
    ConferenceHost* m_conferences = nullptr;
    ChatWindowLinks m_links;
    VoiceSetup m_voice;
    std::vector<TChat*> m_chats;
    std::size_t m_boardBudget = kBoardBudget;
    BoardShowings m_showings;
    // The emoticon pictures incoming messages show, kept across messages.
    EmoticonPictures m_pictures;
    core::SkinPictureCache m_skinPictures;
    EmoticonGlyphs m_emoticonGlyphs;
    QStringListModel* m_fontFamilies = nullptr; // a child of this object
    std::optional<std::pair<QFont, int>> m_widestFamily; // the font measured in, the width
};

} // namespace conversations
