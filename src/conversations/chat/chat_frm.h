#pragma once
// TChat: the conversation window. One class serves a private conversation with a contact, a
// conference and an IRC channel or private IRC conversation. It keeps the conversation as a
// transcript of records, shows it in its board through the chat templates, turns the writing
// box's formatted text into font markup and sends it, sends and shows typing, close and buzz
// notices, and hosts the emoticon panel, the conference member list, the IRC nick list and the
// voice controls.
//
// The windows are made, found and released by the registry (ChatWindows), which also gives
// them the main window's session, settings and links.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "conversations/templates/chat_transcript.h"
#include "conversations/voice/voice_window.h"
#include "html/append_document/append_document.h"
#include "html/viewer/html_view.h"
#include "platform/string_list.h"

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class TLiveAudioPlayer;
class TLiveAudioRecorder;

namespace html {
class THtmlView;
} // namespace html

namespace platform {
class ClientSocket;
class ColorBox;
class Image;
class Label;
class Panel;
} // namespace platform

namespace core {
class TMainFrm;
} // namespace core

namespace conversations {

class ChatWindows;
class ConnectDeadline;
class EmoticonPanel;
class IrcLink;
class NickList;
class TMessageArchive;
class VoiceChat;

class TChat final : public QWidget, public VoiceWindow {
    Q_OBJECT
public:
    static constexpr const char* KindQuorvale = "quorvale";
    static constexpr const char* KindIrc = "irc";
    static constexpr int DefaultWidth = 520;
    static constexpr int DefaultHeight = 440;
    // The smallest size at which the header, the side column, the tools row and the writing
    // box still fit.
    static constexpr int MinWidth = 440;
    static constexpr int MinHeight = 340;
    static constexpr int ActionBarHeight = 58;
    static constexpr int BottomHeight = 28;
    // Room the voice level bars take under the board while they show.
    static constexpr int VoiceBarsRoom = 18;
    static constexpr int AvatarSize = 112;
    // The side column beside the board: the partner's picture and status text, or the member
    // list; an IRC channel's nick list leaves this much of its panel below it for the count
    // and the topic (less in a short window; a conference's list only room for the count).
    static constexpr int SideWidth = 128;
    static constexpr int ChatterWidth = 150;
    static constexpr int ChatterFooter = 123;
    // Two buzzes closer than this many seconds shake the window once.
    static constexpr std::int64_t BuzzQuietSeconds = 5;
    // Where the partner's picture leads and what a web search opens.
    static constexpr const char* ProfileBaseUrl = "http://www.quorvale.com/users/";
    static constexpr const char* WebSearchUrl = "https://duckduckgo.com/?q=";
    static constexpr const char* BuzzLine = "<font color=\"red\"><b>BUZZ!</b></font>";
    // The nick list holds at most this many names (more than the largest channels hold), the
    // member list of a conference MaxMembers.
    static constexpr int MaxNicks = 65536;
    static constexpr int MaxMembers = 500;
    // A name longer than this is no user's id: the member and invited lists do not keep it
    // (a notice about it shows it cut, as every name shown is).
    static constexpr std::size_t MaxMemberNameBytes = 1024;
    static constexpr const char* SelfConferenceText = "You cannot initialize a conference with yourself";

    explicit TChat(ChatWindows& windows, QWidget* parent = nullptr);
    ~TChat() override;

    // ---- records ----
    // Records added are shown on the board together once the event loop turns, at most once a
    // frame: a burst of them is laid out and painted once. RenderBoard shows them at once.
    // A message: rendered through the sent (direction 0) or received template; sent: when it
    // was written, when that is not now (a message kept by the server).
    void AddMessage(const std::string& sender, const std::string& text, std::uint8_t direction,
                    std::optional<QTime> sent = std::nullopt);
    void AddNotice(const std::string& text, const std::string& key) override;
    void AddSmallNotice(const std::string& text);
    void AddConfirmation(const std::string& text, const std::string& name) override;
    void AddRawLine(const std::string& html);
    void RemoveMessages(const std::string& key) override;
    void ClearMessages();
    void RenderBoard();
    // While held (holds nest), RenderBoard only notes that the board is behind; the last
    // release shows it once. A burst of records costs one showing of the board, not one each.
    void HoldBoard();
    void ReleaseBoard();
    std::string BuildDocument() const;
    // Shows the records in the board, with the program folder as the base of relative
    // references, at the anchor "last". The board keeps what it shows: a new record is laid out
    // below the last one and the oldest dropped ones go, instead of the whole document being
    // read again (a change of the look or of the time stamps reads it again).
    void ShowBoard();
    const ChatTranscript& transcript() const { return m_transcript; }
    // True while records added are not shown on the board yet, or while the board lays its
    // records out for a new width a share at a time.
    bool RenderPending() const { return m_renderPending || m_boardDocument->PartsToLayOut() > 0; }
    // Shows the records that wait, if any, now.
    void FlushBoard();
    // The board's turn among all windows' showings: shows what waits and paints it.
    void ShowWaitingBoard();
    // How many times the board was shown.
    int BoardRenders() const { return m_boardRenders; }
    // How many records (the last line aside) the board shows, and how many records were
    // turned into the board's HTML so far.
    std::size_t BoardRecordsShown() const { return m_parts.size(); }
    std::uint64_t RecordsRendered() const { return m_recordsRendered; }
    // What the board holds for its records: their text and what showing them costs beside it.
    // The board lays out only the records near the rows shown; every other record keeps its
    // HTML twice (here and in the viewer, to be shown again) and a few small stand-ins, as
    // measured on full boards of short and of long messages (board_bench: under 2 KiB a short
    // record, about 1.3 bytes a byte of long text in the viewer alone).
    static constexpr std::size_t BoardBytesPerRecord = 2 * 1024;
    static constexpr std::size_t BoardBytesPerTextByte = 4;
    static std::size_t BoardBytesOf(const TChatLine& record)
    {
        return BoardBytesPerRecord + BoardBytesPerTextByte * (record.Text.size() + record.Sender.size());
    }
    std::size_t BoardBytes() const;
    // Drops the oldest records until at least `bytes` of BoardBytes are gone (the newest record
    // stays); returns what went. The board follows once the event loop turns.
    std::size_t DropOldestRecords(std::size_t bytes);

    // Shakes the window, shows "BUZZ!" and plays the "Buzz" sound, unless the last buzz was
    // less than five seconds ago.
    void Buzz();
    // The contact's own chat environment, when one is selected for the partner.
    void LoadEnvironment();

    // ---- the IRC nick list (channel windows) ----
    // Adds nick ("@nick" or "nick", as the server lists it) to UserList; a nick listed already
    // (compared without its mode symbols and without regard to case) takes the new spelling
    // and symbols instead. show 1: the line "<nick> has joined <channel>" on the board.
    void IrcUserJoined(const std::string& nick, std::uint8_t show);
    // Adds the nicks of a names reply without join lines.
    void IrcUsersListed(const std::vector<std::string>& nicks);
    // UserList shows the changes to the list in batches (see NickList): whether some wait.
    bool IrcNicksPending() const;
    // Removes the entry of nick (compared without mode symbols) with the line "<nick> has left
    // <channel>", and " (<reason>)" when nick gave one; a nick not listed changes nothing.
    void IrcUserParted(const std::string& nick, const std::string& reason = {});
    // nick left the network: removed with the line "<nick> has quit (<reason>)". False when
    // nick was not listed (nothing shown).
    bool IrcUserQuit(const std::string& nick, const std::string& reason);
    // nick was put out of the channel by kicker: removed with a line naming both and why.
    bool IrcUserKicked(const std::string& nick, const std::string& kicker, const std::string& reason);
    // oldNick is now newNick: renamed in the list with the line "<old> is now known as <new>".
    // False when oldNick was not listed (nothing shown).
    bool IrcNickChanged(const std::string& oldNick, const std::string& newNick);
    // Gives (on) or takes the mode symbol ("@", "+", ...) of nick; false when nothing changed.
    bool IrcNickMode(const std::string& nick, char symbol, bool on);
    // Whether nick is listed.
    bool IrcHasNick(const std::string& nick) const;
    // The channel is joined afresh: its names follow.
    void ClearNicks();
    // Whether the user is in the channel now (a channel window only): being kicked, leaving it
    // or losing the connection ends it, joining again starts it.
    bool IrcJoined = false;
    // A line in the IRC event colour of colourEntry ("JoinChannel", "Modes", "Action"): text is
    // shown as text.
    void AddIrcEventText(const std::string& text, const std::string& colourEntry = "JoinChannel");
    // Turns the new window into the IRC window of name (a channel "#..." shows its nick list):
    // no fonts, emoticons, buzz, action buttons, status line or picture.
    void MakeIrcWindow(const std::string& name, IrcLink& link);
    bool ircChannel() const { return Kind == KindIrc && !Partner.empty() && Partner.front() == '#'; }

    // ---- conferences ----
    // ConfChatters shows Members, each name cut and neutral (platform::ShownName).
    void FillConferenceList();
    void ConferenceUserJoined(const std::string& user);
    // user left the conference; a user who was invited and never joined has refused the
    // invitation: one line says so, and the user may be invited again.
    void ConferenceUserLeft(const std::string& user);
    void ConferenceUserInvited(const std::string& inviter, const std::string& user);
    // Makes this the window of the conference whose identifier the server sent as these bytes
    // (keyed "#" + the identifier as text), headed "Conference - " + header, with its member
    // list shown (members are left to the caller).
    void MakeConferenceWindow(const std::string& identifier, const std::string& header);
    // What the server knows this conversation by: "#" + a conference's identifier in the
    // server's bytes, else the partner.
    std::string ServerKey() const;
    // Member names (conference), without duplicates (compared without regard to case).
    bool addMember(const std::string& user);
    bool addInvited(const std::string& user);
    // user is no longer waited for (joined, or could not be invited).
    void forgetInvited(const std::string& user);

    // ---- handlers ----
    // Enter in the writing box (the key is taken); Shift+Enter makes a new line.
    void writeKeyPress();
    // Signed out: a text in the writing box stays there and a notice says it was not sent.
    bool refusedWhileSignedOut();
    void writeKeyDown();
    void writeKeyUp();
    void SendBtn_overClick();
    void WritingTimerTimer();
    void FlashTimerTimer();
    void buzzbtnonClick();
    void emobtnonClick();
    // Asks for a file and opens the window that sends it to the partner.
    void SendFileOnClick();
    // Invites the partner to voice chat, or ends the voice chat that runs.
    void AudioOnClick();
    // A form of the board was submitted (the answer to a voice invitation).
    void boardFormSubmit(const platform::StringList& results);
    void FormatFontBtnOnClick();
    void FontBoxChange();
    void FontSizeChange();
    void FontColorChange();
    // A face was picked from the font box's list or confirmed with Enter.
    void FontBoxChosen();
    const QString& chosenFace() const { return m_chosenFace; }
    void Copy1Click();
    void SavethischatasHTML1Click();
    void Selectall1Click();
    void Viewchatlogs1Click();
    void Showtimestamps1Click();
    void SearchWeb1Click();
    // A link in the board: opened with the desktop's opener (web and mail addresses only).
    void boardHotSpotClick(const std::string& url, bool& handled);
    void AvatarClick();
    void FormClose();
    void FormResize();
    // The conference button: starts a conference with the partner, or in a conference opens
    // the dialog that invites contacts.
    void COnferenceClick();
    // A click on a nick of UserList opens the private IRC window of that nick.
    void UserListClick(QListWidgetItem* item);
    // A double click on a member of ConfChatters opens a private conversation.
    void ConfChattersDblClick(QListWidgetItem* item);
    // Shows the partner's picture (the avatar cache's file, scaled to 112 x 112).
    void ShowAvatar(const QImage& picture);

    // The window shows the message status "is writing", "last message received", or empty.
    void setChatStatus(const std::string& text);
    // Sets partner, the destination label and the caption (IRC windows and private chats).
    void setPartner(const std::string& partner);
    void setTitle(const std::string& caption);
    // Starts flashing the window until it is active.
    void startFlashing();
    bool themed() const { return m_themed; }
    // The look of the window: themed (frameless, round, skin pictures) or plain (system frame).
    void applyLook(bool themed);
    ChatWindows& windows() { return m_windows; }
    core::TMainFrm& main() override;
    // The window's voice chat: its state, its connections and its audio.
    VoiceChat& voice() { return *m_voice; }
    // What the voice uses of the window.
    QWidget& voiceWidget() override { return *this; }
    const std::string& voicePartner() const override { return Partner; }
    const std::string& voicePartnerName() const override { return DisplayName; }
    bool voiceCapable() const override { return Kind == KindQuorvale; }
    bool inConference() const override { return ConferenceFlag != 0; }
    const VoiceSetup& voiceSetup() const override;
    void showVoiceBars(bool shown) override;
    void showVoiceLevels(int in, int out) override;

    // ---- state ----
    std::unique_ptr<TMessageArchive> Archive;  // private chats only
    platform::StringList Members;              // "user:number" (private) or member names
    platform::StringList Invited;              // conference: invited, not joined yet
    std::uint8_t OfflineFlag = 0;
    std::string LastMessageTime;               // long time of the last received message
    std::string Partner;
    std::string Kind = KindQuorvale;
    std::string DisplayName;
    std::uint8_t ConferenceFlag = 0;
    std::string ConferenceId;                  // conference: the identifier, the server's bytes
    std::int64_t LastBuzz = 0;
    // A "typing" notice is outstanding for this window.
    bool Typing = false;
    bool FlashPhase = false;
    // Windows the network opened count against the registry's cap.
    bool OpenedByNetwork = false;

    // ---- components ----
    QWidget* ActionBar;
    platform::Image* ChatHeader;
    platform::Label* destination;
    platform::Label* ChatStatus;
    platform::Image* Minimize;
    platform::Image* MinimizeOn;
    platform::Image* Maximize;
    platform::Image* MaximizeOn;
    platform::Image* CloseWin;
    platform::Image* CloseOn;
    platform::Image* SendFile;
    platform::Image* SendFileOn;
    platform::Image* Audio;
    platform::Image* AudioOn;
    platform::Image* COnference;
    platform::Image* ConferenceOn;
    platform::Image* BorderLeft;
    platform::Image* BorderRight;
    platform::Image* GripLeft;
    platform::Image* GripRight;
    QWidget* desktop;
    platform::Panel* BoardFrame;
    html::THtmlView* board;
    // The board's document: the records shown, kept up to date in place.
    html::AppendDocument& boardDocument() const { return *m_boardDocument; }
    platform::Panel* AvatarPanelFrame;
    platform::Image* Avatar;
    platform::Label* AvatarStatus;
    platform::Label* StatusLabel;
    platform::Panel* ChatterPanel;
    QListWidget* UserList;
    QListWidget* ConfChatters;
    platform::Label* ChatterCount;
    QWidget* ControlsPanel;
    platform::Image* EmoBtn;
    platform::Image* emobtnon;
    platform::Image* buzzbtn;
    platform::Image* buzzbtnon;
    platform::Image* FormatFontBtnOn;
    QWidget* FontOptions;
    QComboBox* FontBox;
    QComboBox* FontSize;
    platform::ColorBox* FontColor;
    QWidget* WritingPanel;
    QTextEdit* write;
    QPushButton* SendBtn_over;
    QWidget* MSGstatus;
    platform::Panel* EmoticonsPanel;
    platform::Image* DesktopBottom;
    platform::Label* VoiceBarsLabel;
    QProgressBar* VoiceBarIn;
    QProgressBar* VoiceBarOut;
    QTimer* WritingTimer;
    QTimer* FlashTimer;
    // The voice chat's five-second connection time-outs (the inviter's, the invited side's).
    ConnectDeadline* P2PTimeout;
    ConnectDeadline* P2PTimeout2;
    QTimer* BuzzTimer;
    platform::ClientSocket* VoiceServer;
    platform::ClientSocket* VoiceClient;
    TLiveAudioRecorder* LocalRecorder;
    TLiveAudioPlayer* LocalPlayer;
    QMenu* ChatMenu;
    QAction* Copy1;
    QAction* SavethischatasHTML1;
    QAction* Selectall1;
    QAction* Viewchatlogs1;
    QAction* Showtimestamps1;
    QAction* SearchWeb1;
    EmoticonPanel* emoticons() const { return m_emoticons.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildDesktop();
    void buildControls();
    void buildMenu();
    void connectEvents();
    void fillFonts();
    // The text of the writing box as markup (line breaks as blanks); false when there is
    // nothing to send (empty, or nothing but blanks and line breaks).
    bool takeMarkup(std::string& markup);
    // Sends markup as the user's message and, once it has gone out, shows it on the board;
    // false (with a notice on the board) when it was not sent.
    bool sendMessage(const std::string& markup);
    // The partner's session takes a line of this message (it closes the connection on a
    // longer one).
    bool fitsPartnersLine(const std::string& markup) const;
    // The font box or the size box holds the focus (the user is typing a name or a size).
    bool focusInFontTools() const;
    // The box's caret takes the tools' font and colour again, and so does its text that has no
    // format of its own (the box's own font and colour follow the tools).
    void restoreWritingFont();
    void setWritingDefaults();
    // The size the size box holds; 0 when it holds none.
    int toolsFontSize() const;
    // The font box shows the chosen face: itself when installed, else the face drawn for it
    // (its tool tip says which is sent).
    void showChosenFace();
    void sendNotify(int code);
    void archiveRecord(const std::string& sender, const std::string& text);
    void shakeStep();
    void toggleMaximized();
    void bindImageButton(platform::Image* normal, platform::Image* hover, void (TChat::*handler)());
    // The IRC send paths (Enter and the send button alike).
    void sendIrc();
    // The raw line "<nick> <what> <channel>" in the IRC join colour.
    void addIrcEventLine(const std::string& nick, const char* what);
    NickList& nickList();
    void updateChatterCount();
    // The height of the member panel below its list.
    int chatterFooter() const;
    // The picture before each conference member.
    QIcon memberIcon();

    ChatWindows& m_windows;
    IrcLink* m_irc = nullptr;
    // The face the user chose, which messages name, and what the font box shows for it.
    QString m_chosenFace;
    QString m_shownFace;
    // The entries of UserList (made with the window's IRC mode).
    std::unique_ptr<NickList> m_nickList;
    QIcon m_memberIcon;
    ChatTranscript m_transcript;
    std::unique_ptr<EmoticonPanel> m_emoticons;
    std::unique_ptr<VoiceChat> m_voice;
    bool m_themed = true;
    bool m_closing = false;
    // The buzz shake in progress: steps left and the position it returns to.
    int m_shakeStep = 0;
    QPoint m_shakeHome;
    QRect m_normalGeometry;
    // What the board shows: one part per record but the last line, in order, and the look it
    // was made with.
    std::vector<html::DocumentPart> m_parts;
    std::unique_ptr<html::AppendDocument> m_boardDocument;
    bool m_partsTimestamps = false;
    std::string m_partsEnvironment;
    bool m_partsValid = false;
    // The board's next showing: records wait for it until the event loop turns, and no longer
    // than a frame after the last showing (the registry's BoardShowings takes its turn).
    void scheduleRender();
    bool m_renderPending = false;
    std::int64_t m_lastRenderMs = -1000;
    int m_boardRenders = 0;
    int m_boardHolds = 0;
    // How many new records a showing appends at most: as many as its budget takes at the cost
    // measured per record (its HTML and its layout: m_recordNanos, smoothed), up to
    // MaxAppendBatch; but a small burst (MinAppendBatch records or MinAppendBytes of their text,
    // whichever comes first) goes in one showing whatever its cost. The budget is FloodBudgetMs
    // while records keep arriving and CatchUpBudgetMs once they stop. The rest waits for the
    // next showing.
    static constexpr int FloodBudgetMs = 6;
    static constexpr int CatchUpBudgetMs = 12;
    static constexpr std::size_t MinAppendBatch = 64;
    static constexpr std::size_t MinAppendBytes = 48 * 1024;
    static constexpr std::size_t MaxAppendBatch = 4096;
    int m_appendBudgetMs = FloodBudgetMs;
    double m_recordNanos = 0;
    std::uint64_t m_newestAtShowing = 0;
    std::uint64_t m_recordsRendered = 0;
    // Set for a showing that must show every record at once (a select-all).
    bool m_showWhole = false;
    // The records a showing appends after the first `from` records shown.
    std::size_t appendBatch(std::size_t from) const;
    void tuneAppendBatch(std::size_t appended, std::int64_t nanoseconds);
};

} // namespace conversations
