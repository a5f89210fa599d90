// The conversation window's components, its look (themed or plain), its chrome (dragging,
// sizing, maximising) and its layout.
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/nick_list.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QStringListModel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include "conversations/archive/message_archive.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/emoticons/emoticon_panel.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_chat.h"
#include "core/config/settings.h"
#include "core/main/main_frm.h"
#include "html/viewer/html_view.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/font_families.h"
#include "platform/widgets/emoji_highlighter.h"
#include "platform/widgets/color_box.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/make.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/panel.h"
#include "platform/window.h"

namespace conversations {

using platform::Image;
using platform::Label;
using platform::make;
using platform::MouseEvents;
using platform::Panel;

namespace {

// The window's own colours, under whatever pictures a skin sets.
constexpr platform::TColor FormColor = 0xE5D7C9;      // light steel
constexpr platform::TColor TitleTextColor = 0x362A1E; // navy
constexpr platform::TColor StatusTextColor = 0x7A6A5A;
constexpr platform::TColor FrameColor = 0xC8B39F;
constexpr platform::TColor PanelColor = 0xFAF7F4;

constexpr int TitleButtonWidth = 26;
constexpr int TitleButtonHeight = 22;
constexpr int ActionButtonWidth = 36;
constexpr int ActionButtonHeight = 32;
constexpr int ToolButtonWidth = 26;
constexpr int ToolButtonHeight = 24;
constexpr int Margin = 8;
constexpr int ControlsHeight = 32;
constexpr int WritingHeight = 64;
constexpr int StatusStripHeight = 4;
constexpr int SendWidth = 80;
constexpr int BorderWidth = 4;
constexpr int GripSize = 16;
// 10 * 30 + 4 = 304 pixels; the constructor resizes the emoticon panel to this width before the
// panel object lays out its rows.
constexpr int EmoticonsWidth = 10 * 30 + 4;
constexpr int CountHeight = 18;
constexpr platform::TColor BoardFrameColor = 0xC8B39F;

// A picture of the window's own, seen when no skin sets one: a flat chip with a symbol.
QImage chip(int w, int h, const QString& symbol, QColor face, QColor text)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(face);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x9F, 0xB3, 0xC8));
    // With a one-pixel pen, the rectangle to w - 1, h - 1 outlines the outermost pixels of the
    // image.
    p.drawRect(0, 0, w - 1, h - 1);
    QFont font = p.font();
    // The symbol is about half the chip's height: a 22-pixel title button gets a 12-pixel glyph.
    font.setPixelSize(h / 2 + 1);
    font.setBold(true);
    p.setFont(font);
    p.setPen(text);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, symbol);
    return image;
}

// Both pictures sit at the same geometry, one in the normal colours and one in the highlight
// colours; bindImageButton later swaps which one shows.
std::pair<Image*, Image*> imageButton(QWidget* parent, const char* name, const char* hoverName, QRect geometry,
                                      const QString& symbol)
{
    auto* normal = make<Image>(parent, name, geometry);
    auto* hover = make<Image>(parent, hoverName, geometry);
    normal->setStretch(true);
    hover->setStretch(true);
    normal->setPicture(chip(geometry.width(), geometry.height(), symbol, QColor(0xE6, 0xED, 0xF4), QColor(0x2A, 0x5D, 0x8F)));
    hover->setPicture(chip(geometry.width(), geometry.height(), symbol, QColor(0xC9, 0xDB, 0xEE), QColor(0x1E, 0x2A, 0x36)));
    // Only the normal picture shows until the pointer moves over it.
    hover->hide();
    normal->setCursor(Qt::PointingHandCursor);
    hover->setCursor(Qt::PointingHandCursor);
    return {normal, hover};
}

Label* textLabel(QWidget* parent, const char* name, QPoint at, int pointSize, bool bold, platform::TColor color)
{
    auto* label = make<Label>(parent, name);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    // Transparent labels let the header or panel picture behind them show through.
    label->setTransparent(true);
    label->setFontColor(color);
    label->move(at);
    return label;
}

} // namespace

// Widgets are built before anything that refers to them: the timers and voice objects need the
// panels, the emoticon panel needs the writing box, and connectEvents needs every widget;
// applyLook and FormResize run last, once all of them exist.
TChat::TChat(ChatWindows& windows, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_windows(windows),
      m_transcript(std::as_const(windows.main()).settings().chatEnvironment)
{
    setObjectName(QStringLiteral("ChatFRM"));
    // With this attribute off, closing only hides the window, and the object stays alive.
    setAttribute(Qt::WA_DeleteOnClose, false);
    platform::SetFormColor(this, FormColor);
    resize(DefaultWidth, DefaultHeight);
    setMinimumSize(MinWidth, MinHeight);

    buildHeader();
    buildDesktop();
    buildControls();
    buildMenu();

    WritingTimer = new QTimer(this);
    WritingTimer->setObjectName(QStringLiteral("WritingTimer"));
    WritingTimer->setInterval(1500);
    FlashTimer = new QTimer(this);
    FlashTimer->setObjectName(QStringLiteral("FlashTimer"));
    FlashTimer->setInterval(500);
    // When the voice setup supplies no clock, the system clock drives the two connection
    // deadlines.
    platform::Clock* clock = windows.voiceSetup().clock;
    if (!clock)
        clock = &platform::SystemClock::instance();
    // Each deadline reports to its own VoiceChat handler through m_voice, which is created below,
    // so m_voice must exist before either deadline can fire.
    P2PTimeout = new ConnectDeadline(*clock, VoiceChat::TimeoutMs, [this] { m_voice->P2PTimeoutTimer(); }, this);
    P2PTimeout->setObjectName(QStringLiteral("P2PTimeout"));
    P2PTimeout2 = new ConnectDeadline(*clock, VoiceChat::TimeoutMs, [this] { m_voice->P2PTimeout2Timer(); }, this);
    P2PTimeout2->setObjectName(QStringLiteral("P2PTimeout2"));
    BuzzTimer = new QTimer(this);
    BuzzTimer->setObjectName(QStringLiteral("BuzzTimer"));
    BuzzTimer->setInterval(15);
    VoiceServer = new platform::ClientSocket(this);
    VoiceServer->setObjectName(QStringLiteral("VoiceServer"));
    VoiceClient = new platform::ClientSocket(this);
    VoiceClient->setObjectName(QStringLiteral("VoiceClient"));
    // The dials pair the client socket with P2PTimeout2 and the server socket with P2PTimeout, in
    // the order VoiceChat::Dials declares.
    m_voice = std::make_unique<VoiceChat>(*this, VoiceChat::Dials{VoiceClient, P2PTimeout2, VoiceServer, P2PTimeout},
                                          windows.voiceSetup().devices);
    // The recorder and player pointers come from the voice object's audio, and the destructor
    // resets m_voice before the window's members go.
    LocalRecorder = m_voice->audio().recorder();
    LocalPlayer = m_voice->audio().player();

    // The panel's rows are laid out for its width.
    EmoticonsPanel->resize(EmoticonsWidth, EmoticonsPanel->height());
    // The emoticon panel object works on the widget resized above and inserts into the writing
    // box.
    m_emoticons = std::make_unique<EmoticonPanel>(EmoticonsPanel, write);
    const core::Settings& settings = std::as_const(main()).settings();
    m_emoticons->Build(settings.emoticons, main().programFolder(), settings.emoticonPack, &windows.emoticonGlyphs());

    fillFonts();
    connectEvents();
    // applyLook calls FormResize itself; the window is not shown yet, so applyLook does not show
    // it.
    applyLook(settings.themed);
    FormResize();
    // Whenever the window becomes active, however it was opened, the caret is in the box.
    write->setFocus();
}

TChat::~TChat()
{
    // Withdrawing from the shared showings first means their timer can never call ShowWaitingBoard
    // on a window that is being destroyed.
    m_windows.showings().forget(*this);
    // The voice goes while the window's sockets and bars are still there.
    m_voice.reset();
    // The panel's buttons live on the window's panel: the panel object goes first.
    m_emoticons.reset();
}

core::TMainFrm& TChat::main()
{
    return m_windows.main();
}

const VoiceSetup& TChat::voiceSetup() const
{
    return m_windows.voiceSetup();
}

// The bars are raised so they draw above the desktop's children, and FormResize runs again because
// the board's height depends on whether VoiceBarIn is hidden.
void TChat::showVoiceBars(bool shown)
{
    VoiceBarsLabel->setVisible(shown);
    VoiceBarIn->setVisible(shown);
    VoiceBarOut->setVisible(shown);
    if (shown) {
        VoiceBarsLabel->raise();
        VoiceBarIn->raise();
        VoiceBarOut->raise();
    }
    // The button that started it ends it.
    const QString tip = shown ? QStringLiteral("End the voice chat") : QStringLiteral("Voice chat");
    // Both pictures get the new tip; bindImageButton copies it to the hover picture only on a
    // mouse move, so this keeps it right while the pointer is already over the button.
    Audio->setToolTip(tip);
    AudioOn->setToolTip(tip);
    FormResize();
}

void TChat::showVoiceLevels(int in, int out)
{
    VoiceBarIn->setValue(in);
    VoiceBarOut->setValue(out);
}

// The title and action buttons are created at x 0; FormResize moves them to the right edge for the
// window's width.
void TChat::buildHeader()
{
    ActionBar = make<QWidget>(this, "ActionBar", {0, 0, DefaultWidth, ActionBarHeight});
    ChatHeader = make<Image>(ActionBar, "ChatHeader", ActionBar->rect());
    ChatHeader->setTransparent(true);
    destination = textLabel(ActionBar, "destination", {16, 8}, 13, true, TitleTextColor);
    ChatStatus = textLabel(ActionBar, "ChatStatus", {16, 33}, 8, false, StatusTextColor);
    // A long name or status ends in an ellipsis before the buttons beside it.
    destination->setElideMode(Qt::ElideRight);
    ChatStatus->setElideMode(Qt::ElideRight);
    const QRect title(0, 6, TitleButtonWidth, TitleButtonHeight);
    std::tie(Minimize, MinimizeOn) = imageButton(ActionBar, "Minimize", "MinimizeOn", title, QStringLiteral("_"));
    std::tie(Maximize, MaximizeOn) = imageButton(ActionBar, "Maximize", "MaximizeOn", title, QStringLiteral("\u25A1"));
    std::tie(CloseWin, CloseOn) = imageButton(ActionBar, "CloseWin", "CloseOn", title, QStringLiteral("\u00D7"));
    const QRect action(0, 14, ActionButtonWidth, ActionButtonHeight);
    std::tie(SendFile, SendFileOn) = imageButton(ActionBar, "SendFile", "SendFileOn", action, QStringLiteral("\u2191"));
    std::tie(Audio, AudioOn) = imageButton(ActionBar, "Audio", "AudioOn", action, QStringLiteral("\u266A"));
    std::tie(COnference, ConferenceOn) = imageButton(ActionBar, "COnference", "ConferenceOn", action, QStringLiteral("+"));
    Minimize->setToolTip(QStringLiteral("Minimize"));
    Maximize->setToolTip(QStringLiteral("Maximize"));
    CloseWin->setToolTip(QStringLiteral("Close"));
    SendFile->setToolTip(QStringLiteral("Send a file"));
    Audio->setToolTip(QStringLiteral("Voice chat"));
    COnference->setToolTip(QStringLiteral("Invite to a conference"));
    // Conferences are offered once the registry has them (ChatWindows shows the button).
    for (QWidget* w : {SendFileOn, AudioOn, COnference, ConferenceOn})
        w->hide();

    BorderLeft = make<Image>(this, "BorderLeft");
    BorderRight = make<Image>(this, "BorderRight");
    DesktopBottom = make<Image>(this, "DesktopBottom");
    // Only the bottom picture stretches; the borders and grips are transparent strips whose job is
    // to carry the sizing cursors and mouse presses.
    DesktopBottom->setStretch(true);
    GripLeft = make<Image>(this, "GripLeft");
    GripRight = make<Image>(this, "GripRight");
    for (Image* border : {BorderLeft, BorderRight, GripLeft, GripRight})
        border->setTransparent(true);
    BorderLeft->setCursor(Qt::SizeHorCursor);
    BorderRight->setCursor(Qt::SizeHorCursor);
    GripLeft->setCursor(Qt::SizeBDiagCursor);
    GripRight->setCursor(Qt::SizeFDiagCursor);
}

void TChat::buildDesktop()
{
    desktop = make<QWidget>(this, "desktop");
    BoardFrame = make<Panel>(desktop, "BoardFrame");
    BoardFrame->setBevelOuter(Panel::Bevel::None);
    BoardFrame->setColor(BoardFrameColor);
    board = new html::THtmlView(desktop);
    board->setObjectName(QStringLiteral("board"));
    board->SetBorderStyle(html::htNone);
    board->SetDefBackground(platform::clWindow);
    // What anyone sends is read without scrolling sideways: a word wider than the board
    // (a long link, a pasted hash) breaks between characters.
    board->SetBreakLongWords(true);
    // The append document writes through the board and is created only once the board exists.
    m_boardDocument = std::make_unique<html::AppendDocument>(*board);

    AvatarPanelFrame = make<Panel>(desktop, "AvatarPanelFrame");
    AvatarPanelFrame->setBevelOuter(Panel::Bevel::None);
    AvatarPanelFrame->setColor(FrameColor);
    // The picture sits 2 pixels inside a frame that is AvatarSize + 4 wide, so 2 pixels of frame
    // colour show around it.
    Avatar = make<Image>(AvatarPanelFrame, "Avatar", {2, 2, AvatarSize, AvatarSize});
    Avatar->setStretch(true);
    Avatar->setCursor(Qt::PointingHandCursor);
    AvatarStatus = textLabel(AvatarPanelFrame, "AvatarStatus", {0, AvatarSize - 16}, 7, false, StatusTextColor);
    AvatarStatus->setAutoSize(false);
    AvatarStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The status text lies over the bottom 16 pixels of the picture, inside the same frame.
    AvatarStatus->setGeometry(2, AvatarSize - 16, AvatarSize, 16);
    AvatarStatus->setCaption(QStringLiteral("No picture yet"));
    StatusLabel = textLabel(desktop, "StatusLabel", {0, 0}, 8, false, StatusTextColor);
    StatusLabel->setAutoSize(false);
    StatusLabel->setWordWrap(true);
    StatusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    ChatterPanel = make<Panel>(desktop, "ChatterPanel");
    ChatterPanel->setBevelOuter(Panel::Bevel::None);
    ChatterPanel->setColor(PanelColor);
    UserList = make<QListWidget>(ChatterPanel, "UserList");
    ConfChatters = make<QListWidget>(ChatterPanel, "ConfChatters");
    for (QListWidget* list : {UserList, ConfChatters})
        list->setSortingEnabled(true);
    ChatterCount = textLabel(ChatterPanel, "ChatterCount", {6, 0}, 8, false, StatusTextColor);
    ChatterCount->setAutoSize(false);
    ChatterCount->setWordWrap(true);
    // The member panel starts hidden; FormResize lays it out and makes room for it only while it
    // is shown.
    ChatterPanel->hide();
}

void TChat::buildControls()
{
    ControlsPanel = make<QWidget>(desktop, "ControlsPanel");
    std::tie(EmoBtn, emobtnon) = imageButton(ControlsPanel, "EmoBtn", "emobtnon", {0, 4, ToolButtonWidth, ToolButtonHeight},
                                             QStringLiteral("\u263A"));
    std::tie(buzzbtn, buzzbtnon) = imageButton(ControlsPanel, "buzzbtn", "buzzbtnon",
                                               {ToolButtonWidth + 4, 4, ToolButtonWidth, ToolButtonHeight},
                                               QStringLiteral("!"));
    EmoBtn->setToolTip(QStringLiteral("Emoticons"));
    buzzbtn->setToolTip(QStringLiteral("Buzz"));
    // The tool buttons are spaced ToolButtonWidth + 4 = 30 pixels apart: the emoticon button at 0,
    // buzz at 30, font at 60, and the font options at 3 * 30 + 4 = 94.
    FormatFontBtnOn = make<Image>(ControlsPanel, "FormatFontBtnOn", {2 * (ToolButtonWidth + 4), 4, ToolButtonWidth, ToolButtonHeight});
    FormatFontBtnOn->setStretch(true);
    FormatFontBtnOn->setPicture(chip(ToolButtonWidth, ToolButtonHeight, QStringLiteral("A"), QColor(0xE6, 0xED, 0xF4),
                                     QColor(0x2A, 0x5D, 0x8F)));
    FormatFontBtnOn->setCursor(Qt::PointingHandCursor);
    FormatFontBtnOn->setToolTip(QStringLiteral("Font"));
    FontOptions = make<QWidget>(ControlsPanel, "FontOptions", {3 * (ToolButtonWidth + 4) + 4, 0, 250, ControlsHeight});
    FontBox = make<QComboBox>(FontOptions, "FontBox", {0, 5, 140, 22});
    FontBox->setEditable(true);
    // NoInsert keeps typed names out of the family model, which every window shares.
    FontBox->setInsertPolicy(QComboBox::NoInsert);
    FontSize = make<QComboBox>(FontOptions, "FontSize", {146, 5, 54, 22});
    FontSize->setEditable(true);
    FontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FontSize->addItem(QString::number(size));
    FontColor = make<platform::ColorBox>(FontOptions, "FontColor", {206, 5, 44, 22});

    WritingPanel = make<QWidget>(desktop, "WritingPanel");
    write = make<QTextEdit>(WritingPanel, "write");
    // Pasted text comes in plain, so the font tools alone decide the formats of what is written.
    write->setAcceptRichText(false);
    // Tab moves the focus on instead of putting a tab character into the message.
    write->setTabChangesFocus(true);
    new platform::EmojiHighlighter(write->document());
    SendBtn_over = make<QPushButton>(WritingPanel, "SendBtn_over");
    SendBtn_over->setText(QStringLiteral("Send"));
    QFont bold = SendBtn_over->font();
    bold.setBold(true);
    SendBtn_over->setFont(bold);
    MSGstatus = make<QWidget>(desktop, "MSGstatus");

    // The emoticon panel is a child of the window, not of the desktop, so it can lie over the
    // board and the tools; FormResize places it with EmoticonPanelTop.
    EmoticonsPanel = make<Panel>(this, "EmoticonsPanel");
    EmoticonsPanel->setBevelOuter(Panel::Bevel::Raised);
    EmoticonsPanel->setColor(PanelColor);

    VoiceBarsLabel = textLabel(this, "VoiceBarsLabel", {0, 0}, 7, false, StatusTextColor);
    VoiceBarsLabel->setCaption(QStringLiteral("Voice"));
    VoiceBarIn = make<QProgressBar>(this, "VoiceBarIn");
    VoiceBarOut = make<QProgressBar>(this, "VoiceBarOut");
    for (QProgressBar* bar : {VoiceBarIn, VoiceBarOut}) {
        // The bars run from 0 to 100, the range of levels showVoiceLevels is expected to pass.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->hide();
    }
    VoiceBarsLabel->hide();
}

void TChat::fillFonts()
{
    const core::Settings& settings = std::as_const(main()).settings();
    // Every window lists the same families: the windows share one list of them.
    QStringListModel* familyList = m_windows.fontFamilies();
    FontBox->setModel(familyList);
    // The list drops down as wide as the longest name (up to the screen's width), so no name
    // is cut: the box itself stays narrow in the tool strip.
    const QFontMetrics metrics(FontBox->view()->font());
    const int widest = m_windows.widestFontFamily(FontBox->view()->font());
    const int room = FontBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * metrics.averageCharWidth();
    // For example, a widest name of 180 pixels, a 16-pixel scroll bar and an average character of
    // 7 pixels give 180 + 16 + 28 = 224; this is capped at the larger of the box's width and the
    // work area's width.
    FontBox->view()->setMinimumWidth(std::min(widest + room, std::max(FontBox->width(), platform::WorkArea(this).width())));
    FontBox->view()->setTextElideMode(Qt::ElideNone);
    // The chosen face is the saved face passed through PlainFontFamily; showChosenFace then puts
    // it in the box.
    m_chosenFace = platform::PlainFontFamily(platform::FromUtf8(settings.chatFont.face));
    FontSize->setEditText(QString::number(settings.chatFont.size));
    FontColor->setSelected(settings.chatFont.color);
    showChosenFace();
    // This runs after the tools hold the saved face, size and colour, so the writing box takes
    // exactly those.
    restoreWritingFont();
}

void TChat::bindImageButton(Image* normal, Image* hover, void (TChat::*handler)())
{
    // The highlighted picture tells what the button does as the normal one does.
    hover->setToolTip(normal->toolTip());
    // The highlighted picture is raised when it appears, so it receives the mouse events from then
    // on; leaving it brings the normal picture back.
    connect(MouseEvents::of(normal), &MouseEvents::mouseMove, this, [normal, hover] {
        hover->setToolTip(normal->toolTip());
        normal->hide();
        hover->show();
        hover->raise();
    });
    connect(MouseEvents::of(hover), &MouseEvents::mouseLeave, this, [normal, hover] {
        hover->hide();
        normal->show();
    });
    // A click acts on either picture (a click without a move first lands on the normal one).
    if (handler)
        for (Image* image : {normal, hover})
            connect(MouseEvents::of(image), &MouseEvents::click, this,
                    [this, handler] { platform::guarded([&] { (this->*handler)(); }); });
}

void TChat::connectEvents()
{
    bindImageButton(Minimize, MinimizeOn, nullptr);
    bindImageButton(Maximize, MaximizeOn, nullptr);
    bindImageButton(CloseWin, CloseOn, nullptr);
    // Both pictures of each title button get the click, since either may be the one showing under
    // the pointer.
    for (Image* image : {Minimize, MinimizeOn})
        connect(MouseEvents::of(image), &MouseEvents::click, this, [this] { showMinimized(); });
    for (Image* image : {Maximize, MaximizeOn})
        connect(MouseEvents::of(image), &MouseEvents::click, this, [this] { platform::guarded([this] { toggleMaximized(); }); });
    for (Image* image : {CloseWin, CloseOn})
        connect(MouseEvents::of(image), &MouseEvents::click, this, [this] { close(); });
    bindImageButton(EmoBtn, emobtnon, &TChat::emobtnonClick);
    bindImageButton(buzzbtn, buzzbtnon, &TChat::buzzbtnonClick);
    bindImageButton(SendFile, SendFileOn, &TChat::SendFileOnClick);
    bindImageButton(COnference, ConferenceOn, &TChat::COnferenceClick);
    bindImageButton(Audio, AudioOn, &TChat::AudioOnClick);
    connect(MouseEvents::of(FormatFontBtnOn), &MouseEvents::click, this,
            [this] { platform::guarded([this] { FormatFontBtnOnClick(); }); });

    // The header drags the window (unless maximised) and a double click toggles maximised; the
    // borders size it.
    for (QWidget* header : {static_cast<QWidget*>(ChatHeader), static_cast<QWidget*>(destination),
                            static_cast<QWidget*>(ChatStatus)}) {
        connect(MouseEvents::of(header), &MouseEvents::mouseDown, this,
                [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                    // Dragging is done by hand only when the window is themed and so has no system
                    // frame, and never while it is maximised.
                    if (button == Qt::LeftButton && m_themed && !isMaximized())
                        platform::SystemMove(this, QCursor::pos());
                });
        connect(MouseEvents::of(header), &MouseEvents::dblClick, this,
                [this] { platform::guarded([this] { toggleMaximized(); }); });
    }
    const auto sizer = [this](QWidget* control, Qt::Edges edges) {
        connect(MouseEvents::of(control), &MouseEvents::mouseDown, this,
                [this, edges](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                    if (button == Qt::LeftButton && m_themed && !isMaximized())
                        platform::SystemResize(this, edges, QCursor::pos());
                });
    };
    sizer(BorderLeft, Qt::LeftEdge);
    sizer(BorderRight, Qt::RightEdge);
    sizer(GripLeft, Qt::BottomEdge | Qt::LeftEdge);
    sizer(GripRight, Qt::BottomEdge | Qt::RightEdge);

    connect(MouseEvents::of(Avatar), &MouseEvents::click, this, [this] { platform::guarded([this] { AvatarClick(); }); });
    connect(SendBtn_over, &QPushButton::clicked, this, [this] { platform::guarded([this] { SendBtn_overClick(); }); });
    connect(WritingTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { WritingTimerTimer(); }); });
    connect(FlashTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { FlashTimerTimer(); }); });
    connect(BuzzTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { shakeStep(); }); });
    connect(FontBox, &QComboBox::currentTextChanged, this, [this] { platform::guarded([this] { FontBoxChange(); }); });
    connect(FontBox, &QComboBox::textActivated, this, [this] {
        platform::guarded([&] {
            // A face picked from the list is chosen, also the one shown for a face not installed
            // (a name typed to the end of one is taken as picked when the box is left).
            m_shownFace.clear();
            FontBoxChange();
            FontBoxChosen();
            const QWidget* focus = QApplication::focusWidget();
            // Focus goes back to the writing box only if it is still in the font box, so a user
            // who has already moved elsewhere keeps that focus.
            if (focus && (focus == FontBox || FontBox->isAncestorOf(focus)))
                write->setFocus();
        });
    });
    connect(FontBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { platform::guarded([this] { FontBoxChosen(); }); });
    // An emptied box forgets its formats: it takes the tools' font, size and colour again, so
    // that what they show is what is sent.
    connect(write, &QTextEdit::textChanged, this, [this] {
        // Only an empty document restores the tool font; while text is present, its own formats
        // stay.
        if (write->document()->isEmpty())
            platform::guarded([this] { restoreWritingFont(); });
    });
    connect(FontSize, &QComboBox::currentTextChanged, this, [this] { platform::guarded([this] { FontSizeChange(); }); });
    connect(FontColor, &platform::ColorBox::colorSelected, this,
            [this] { platform::guarded([this] { FontColorChange(); }); });
    write->installEventFilter(this);
    FontBox->installEventFilter(this);
    FontSize->installEventFilter(this);
    board->installEventFilter(this);
    // Clicks and keys on the board arrive at its child widgets, so each child existing at this
    // point gets the filter as well.
    for (QWidget* child : board->findChildren<QWidget*>())
        child->installEventFilter(this);
    board->OnHotSpotClick = [this](QObject*, const std::string& url, bool& handled) { boardHotSpotClick(url, handled); };
    board->SetOnFormSubmit([this](QObject*, const std::string&, const std::string&, const std::string&,
                                  const std::string&, platform::StringList results) { boardFormSubmit(results); });
    connect(UserList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { platform::guarded([&] { UserListClick(item); }); });
    connect(ConfChatters, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { platform::guarded([&] { ConfChattersDblClick(item); }); });
}

void TChat::buildMenu()
{
    ChatMenu = new QMenu(this);
    ChatMenu->setObjectName(QStringLiteral("ChatMenu"));
    const auto item = [this](const char* name, const char* caption, void (TChat::*handler)()) {
        QAction* action = ChatMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { platform::guarded([&] { (this->*handler)(); }); });
        return action;
    };
    Copy1 = item("Copy1", "Copy", &TChat::Copy1Click);
    // The keys the menu shows copy the board's selection wherever the focus is in the window
    // (a box with a selection of its own copies that instead).
    Copy1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    // A window-wide shortcut works from any child of the window; adding the action to the window
    // keeps it live while the menu is closed.
    Copy1->setShortcutContext(Qt::WindowShortcut);
    addAction(Copy1);
    SavethischatasHTML1 = item("SavethischatasHTML1", "Save this chat as HTML", &TChat::SavethischatasHTML1Click);
    Selectall1 = item("Selectall1", "Select all...", &TChat::Selectall1Click);
    ChatMenu->addSeparator();
    Viewchatlogs1 = item("Viewchatlogs1", "View chat logs", &TChat::Viewchatlogs1Click);
    Showtimestamps1 = item("Showtimestamps1", "Show time stamps", &TChat::Showtimestamps1Click);
    Showtimestamps1->setCheckable(true);
    // Time stamps start shown, and the item reflects that from the start.
    Showtimestamps1->setChecked(true);
    ChatMenu->addSeparator();
    SearchWeb1 = item("SearchWeb1", "Search the web", &TChat::SearchWeb1Click);
}

// ---- look and layout ----

void TChat::applyLook(bool themed)
{
    // In Qt, setWindowFlags hides a visible window, so the visibility and geometry are taken first
    // and restored afterwards.
    m_themed = themed;
    const bool shown = isVisible();
    const QRect geometry = this->geometry();
    Qt::WindowFlags flags = Qt::Window;
    if (themed)
        flags |= Qt::FramelessWindowHint;
    setWindowFlags(flags);
    for (QWidget* w : {static_cast<QWidget*>(Minimize), static_cast<QWidget*>(Maximize),
                       static_cast<QWidget*>(CloseWin), static_cast<QWidget*>(DesktopBottom),
                       static_cast<QWidget*>(BorderLeft), static_cast<QWidget*>(BorderRight),
                       static_cast<QWidget*>(GripLeft), static_cast<QWidget*>(GripRight)})
        w->setVisible(themed);
    for (QWidget* w : {MinimizeOn, MaximizeOn, CloseOn})
        w->hide();
    if (!themed)
        clearMask();
    setGeometry(geometry);
    FormResize();
    if (shown)
        show();
}

void TChat::FormResize()
{
    const int w = width();
    const int h = height();
    ActionBar->setGeometry(0, 0, w, ActionBarHeight);
    ChatHeader->setGeometry(ActionBar->rect());
    const int titleRight = m_themed ? w - 10 : w;
    CloseWin->move(titleRight - TitleButtonWidth, 6);
    Maximize->move(titleRight - 2 * TitleButtonWidth - 4, 6);
    // With a width of 600, themed: titleRight is 590, Close is at 564, Maximize at 534 and
    // Minimize at 504, so 4 pixels lie between the buttons.
    Minimize->move(titleRight - 3 * TitleButtonWidth - 8, 6);
    CloseOn->move(CloseWin->pos());
    MaximizeOn->move(Maximize->pos());
    MinimizeOn->move(Minimize->pos());
    // Continuing that example, the action buttons end at 504 - 12 = 492 and are placed leftwards,
    // 36 pixels each with 4-pixel gaps.
    const int actionsRight = m_themed ? Minimize->x() - 12 : w - Margin;
    const QList<std::pair<Image*, Image*>> actions = {{SendFile, SendFileOn}, {Audio, AudioOn}, {COnference, ConferenceOn}};
    int x = actionsRight;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if (it->first->isHidden() && it->second->isHidden())
            continue;
        x -= ActionButtonWidth;
        it->first->move(x, 14);
        it->second->move(x, 14);
        x -= 4;
    }
    // With only SendFile shown, x ends at 452, so the name and status may be 452 - 24 = 428 pixels
    // wide; they never go below 40.
    const int nameWidth = std::max(40, x - 16 - 8);
    destination->setMaximumWidth(nameWidth);
    ChatStatus->setMaximumWidth(nameWidth);

    // A themed window keeps BottomHeight for its bottom picture, while a plain one keeps only the
    // margin.
    const int bottom = m_themed ? h - BottomHeight : h - Margin;
    DesktopBottom->setGeometry(0, h - BottomHeight, w, BottomHeight);
    BorderLeft->setGeometry(0, ActionBarHeight, BorderWidth, bottom - ActionBarHeight);
    BorderRight->setGeometry(w - BorderWidth, ActionBarHeight, BorderWidth, bottom - ActionBarHeight);
    GripLeft->setGeometry(0, h - GripSize, GripSize, GripSize);
    GripRight->setGeometry(w - GripSize, h - GripSize, GripSize, GripSize);
    // The grips are raised above the borders and the bottom picture they overlap, so they get the
    // presses in the corners.
    GripLeft->raise();
    GripRight->raise();

    desktop->setGeometry(Margin, ActionBarHeight, w - 2 * Margin, bottom - ActionBarHeight);
    const int dw = desktop->width();
    const int dh = desktop->height();
    // The desktop is filled from its bottom up: the status strip, then the writing row, then the
    // tools row, each placed by the y of the one below it.
    MSGstatus->setGeometry(0, dh - StatusStripHeight, dw, StatusStripHeight);
    WritingPanel->setGeometry(0, MSGstatus->y() - WritingHeight, dw, WritingHeight);
    SendBtn_over->setGeometry(dw - SendWidth, 0, SendWidth, WritingHeight);
    write->setGeometry(0, 0, dw - SendWidth - 6, WritingHeight);
    ControlsPanel->setGeometry(0, WritingPanel->y() - ControlsHeight, dw, ControlsHeight);

    // While the voice level bars show, the board ends above them.
    const int columnHeight = ControlsPanel->y() - 4 - (VoiceBarIn->isHidden() ? 0 : VoiceBarsRoom);
    int side = 0;
    if (!ChatterPanel->isHidden()) {
        side = ChatterWidth;
        ChatterPanel->setGeometry(dw - ChatterWidth, 0, ChatterWidth, columnHeight);
        // The list height is kept at zero or more when the panel is shorter than its footer.
        const int listHeight = std::max(0, ChatterPanel->height() - chatterFooter());
        UserList->setGeometry(0, 0, ChatterWidth, listHeight);
        ConfChatters->setGeometry(0, 0, ChatterWidth, listHeight);
        ChatterCount->setGeometry(6, listHeight + 6, ChatterWidth - 12, CountHeight);
    }
    if (!AvatarPanelFrame->isHidden()) {
        side = std::max(side, SideWidth);
        // The framed picture is centred in the SideWidth column at the desktop's right edge.
        AvatarPanelFrame->setGeometry(dw - SideWidth + (SideWidth - AvatarSize - 4) / 2, 0, AvatarSize + 4, AvatarSize + 4);
        StatusLabel->setGeometry(dw - SideWidth, AvatarPanelFrame->height() + 6, SideWidth,
                                 std::max(0, columnHeight - AvatarPanelFrame->height() - 6));
    } else if (!ChatterPanel->isHidden()) {
        // Under the count, in the rest of the member panel's foot (an IRC channel's topic).
        const int top = ChatterPanel->y() + std::max(0, ChatterPanel->height() - chatterFooter()) + CountHeight + 10;
        StatusLabel->setGeometry(ChatterPanel->x() + 6, top, ChatterWidth - 12,
                                 std::max(0, ChatterPanel->y() + ChatterPanel->height() - top - 4));
        StatusLabel->raise();
    }
    // When a side column is shown, the board leaves it and a 6-pixel gap; otherwise the board
    // takes the full width.
    BoardFrame->setGeometry(0, 0, dw - (side ? side + 6 : 0), columnHeight);
    // The board is inset by one pixel in its frame, so the frame colour shows as a one-pixel
    // border.
    board->setGeometry(BoardFrame->geometry().adjusted(1, 1, -1, -1));

    EmoticonsPanel->move(Margin, EmoticonPanelTop(ActionBar->height(), desktop->height(), WritingPanel->height(),
                                                  MSGstatus->height(), ControlsPanel->height(), EmoticonsPanel->height()));

    // The voice level bars sit just above the tools row, at the right.
    const int barTop = ActionBarHeight + ControlsPanel->y() - 20;
    const int inRight = DesktopBottom->width() - 5;
    VoiceBarIn->setGeometry(inRight - 90, barTop, 90, 12);
    VoiceBarOut->setGeometry(VoiceBarIn->x() - 5 - 90, barTop, 90, 12);
    VoiceBarsLabel->move(VoiceBarOut->x() - 2 - VoiceBarsLabel->width(), barTop - 1);

    if (m_themed)
        platform::SetRoundRectRegion(this, rect());
}

int TChat::chatterFooter() const
{
    // The count, and in an IRC channel the topic under it; a short panel keeps two thirds of
    // its height for the names.
    const int countOnly = CountHeight + 12;
    if (Kind != KindIrc)
        return countOnly;
    // At least two lines of the topic.
    return std::min(ChatterFooter, std::max(countOnly + 36, ChatterPanel->height() / 3));
}

void TChat::toggleMaximized()
{
    // A themed window is maximised by hand to the work area, so filling the work area with a saved
    // normal geometry also counts as maximised.
    if (isMaximized() || (m_themed && !m_normalGeometry.isNull() && geometry() == platform::WorkArea(this))) {
        showNormal();
        if (!m_normalGeometry.isNull())
            setGeometry(m_normalGeometry);
        // Clearing the saved geometry makes the next toggle maximise again.
        m_normalGeometry = QRect();
        return;
    }
    m_normalGeometry = geometry();
    if (m_themed)
        setGeometry(platform::WorkArea(this));
    else
        showMaximized();
}

void TChat::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layout errors during a resize go to platform::guarded rather than out of the event handler.
    platform::guarded([this] { FormResize(); });
}

void TChat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window system's own show events (the first paint, a restore) leave flashing alone.
    if (event->spontaneous())
        return;
    FlashTimer->stop();
    // A show the program asks for itself stops any flashing, because the window is then in front
    // of the user.
    platform::FlashWindow(this, false);
}

void TChat::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FlashTimer->stop();
}

void TChat::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            // The caret goes to the writing box, unless the user is in the font tools.
            if (!focusInFontTools())
                write->setFocus(Qt::ActiveWindowFocusReason);
            FlashTimer->stop();
            FlashPhase = false;
            platform::FlashWindow(this, false);
        } else
            m_emoticons->Hide();
    }
}

void TChat::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // The flag stops a close that FormClose causes from running FormClose a second time.
    if (m_closing)
        return;
    m_closing = true;
    platform::guarded([this] { FormClose(); });
    m_closing = false;
}

} // namespace conversations
