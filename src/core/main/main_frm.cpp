// The main window's components, its look (themed or plain) and its layout.
#include "core/main/main_frm.h"

#include <algorithm>

#include <QComboBox>
#include <QCursor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "core/main/contact_commands.h"
#include "core/main/main_chrome.h"
#include "core/main/main_menus.h"
#include "core/main/program_icon.h"
#include "core/skin/skin_picture.h"
#include "html/viewer/html_view.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/server_socket.h"
#include "platform/window.h"
#include "core/main/status_box.h"
#include "platform/widgets/character_limit.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/make.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"

namespace core {

using platform::Align;
using platform::Image;
using platform::Label;
using platform::make;
using platform::Panel;
using platform::ScrollBox;

namespace {

// Colours of the window's own controls (skins set pictures over most of them).
constexpr platform::TColor DesktopColor = 0xF0F0F0;
constexpr platform::TColor TitleColor = 0x996633;      // steel blue
constexpr platform::TColor DarkTextColor = 0x362A1E;   // navy
constexpr platform::TColor GreyTextColor = 0x6A5A4A;
constexpr platform::TColor ErrorTextColor = 0x0000B0;  // dark red
constexpr platform::TColor AdvertsColor = 0xE8DCD0;

constexpr const char* ListHintText =
    "Hello! It seems this is the first time you log in to your account. You have no groups / contacts in "
    "your list. Click the two buttons below to start adding some.";

Panel* panel(QWidget* parent, const char* name, QRect geometry, Align align, platform::TColor color = DesktopColor)
{
    auto* p = make<Panel>(parent, name, geometry, align);
    p->setBevelOuter(Panel::Bevel::None);
    p->setColor(color);
    return p;
}

Label* label(QWidget* parent, const char* name, const char* text, QPoint at, platform::TColor color,
             int pointSize = 9, bool bold = false)
{
    auto* l = make<Label>(parent, name);
    QFont font = l->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    l->setFont(font);
    l->setCaption(QString::fromLatin1(text));
    l->setFontColor(color);
    l->move(at);
    return l;
}

// A label as wide as its parent with its text centred.
Label* centredLabel(QWidget* parent, const char* name, const char* text, int top, platform::TColor color,
                    int pointSize, bool bold)
{
    Label* l = label(parent, name, text, {0, top}, color, pointSize, bold);
    l->setAutoSize(false);
    l->setTransparent(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(0, top, parent->width(), 22);
    return l;
}

// The normal and the hover picture of an image button, at the same place.
std::pair<Image*, Image*> imageButton(QWidget* parent, const char* name, const char* hoverName, QRect geometry)
{
    auto* normal = make<Image>(parent, name, geometry);
    auto* hover = make<Image>(parent, hoverName, geometry);
    hover->hide();
    normal->setCursor(Qt::PointingHandCursor);
    hover->setCursor(Qt::PointingHandCursor);
    return {normal, hover};
}

} // namespace

TMainFrm::TMainFrm(QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_programFolder(std::move(programFolder)),
      m_trayAvailable(platform::TrayIcon::available()),
      m_notices([this](const Notice& notice) { openPopup(notice); },
                [this](const Notice& notice) { updatePopup(notice); })
{
    setObjectName(QStringLiteral("MainFRM"));
    setWindowTitle(QString::fromLatin1(CaptionText));
    resize(DesignWidth, 640);

    m_IMclient = new platform::ClientSocket(this);
    m_IMclient->setObjectName(QStringLiteral("IMclient"));
    IRCclient = new platform::ClientSocket(this);
    IRCclient->setObjectName(QStringLiteral("IRCclient"));
    m_P2Pserver = new platform::ServerSocket(this);
    m_P2Pserver->setObjectName(QStringLiteral("P2Pserver"));
    m_P2Pserver->setPort(80);
    P2PTimer = new QTimer(this);
    P2PTimer->setObjectName(QStringLiteral("P2PTimer"));
    P2PTimer->setInterval(0);
    SignInTimer = new QTimer(this);
    SignInTimer->setObjectName(QStringLiteral("SignInTimer"));
    SignInTimer->setInterval(1000);

    buildMenus();
    buildTitleBar();
    buildDesktop();

    // Construction: the session with an empty current packet, the contact list, the window's
    // height, the page "Connection", the status box's width and the advertisement.
    m_protocol = std::make_unique<TChatProtocol>(*this);
    m_protocol->clearReceiveBuffer();
    m_contactGroups = std::make_unique<TContactGroups>(*ContactList, m_contactData, m_skin.bitmaps,
                                                       m_eventHandlers, ContactsMenu);
    m_commands = std::make_unique<ImCommands>(*m_protocol, m_contactData, *m_contactGroups, *this);
    m_eventHandlers.OnMakeChat = [this](const std::string& user) { MakeChat(user, 0); };
    m_eventHandlers.OnChangeGroup = [this](const TContactItem& dragged, const TContactGroup& target) {
        m_protocol->SendChGroup(dragged, target);
    };
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(width(), static_cast<int>(screen->geometry().height() / 1.2));
    ShowTab("Connection");
    StatusMsg->resize(ContactList->width() - 157, StatusMsg->height());
    // The notification-area icon: the window's icon, the application's title as the tip.
    setWindowIcon(ProgramIcon());
    m_trayIcon = new platform::TrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setIcon(windowIcon());
    m_trayIcon->setTip(platform::ToUtf8(QGuiApplication::applicationDisplayName()));
    m_trayIcon->add();
    connect(m_trayIcon, &platform::TrayIcon::leftButtonDown, this,
            [this] { platform::guarded([this] { WMTrayIcon(TrayLeftButtonDown); }); });
    connect(m_trayIcon, &platform::TrayIcon::rightButtonDown, this,
            [this] { platform::guarded([this] { WMTrayIcon(TrayRightButtonDown); }); });
    m_contactCommands =
        std::make_unique<ContactCommands>(*ContactsMenu, *m_protocol, *m_contactGroups, m_contactData, m_links, this);
    m_menus = std::make_unique<MainMenus>(*this, *m_contactCommands);
    m_chrome = std::make_unique<MainChrome>(*this);
    loadAdverts();
    connectEvents();
    applyWindowLook(true);
}

TMainFrm::~TMainFrm()
{
    // The commands reach into the controls and the contact list: they go first. The contact
    // list's panels live on ContactList: free them while it exists.
    for (TPopupFrm* popup : m_windows.popups)
        delete popup;
    m_windows.popups.clear();
    m_popupKeys.clear();
    m_chrome.reset();
    m_menus.reset();
    m_contactCommands.reset();
    m_commands.reset();
    m_contactGroups.reset();
}

void TMainFrm::buildMenus()
{
    MainMenu = new QMenu(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    NoThemeMainMenu = new QMenuBar(this);
    NoThemeMainMenu->setObjectName(QStringLiteral("NoThemeMainMenu"));
    platform::SetAlign(NoThemeMainMenu, Align::Top);
    NoThemeMainMenu->hide();
    TraYMenu = new QMenu(this);
    TraYMenu->setObjectName(QStringLiteral("TraYMenu"));
    ContactsMenu = new QMenu(this);
    ContactsMenu->setObjectName(QStringLiteral("ContactsMenu"));
}

void TMainFrm::buildTitleBar()
{
    const int w = DesignWidth;
    WinHandle = panel(this, "WinHandle", {0, 0, w, 44}, Align::Top, TitleColor);
    MainTitleIMG = make<Image>(WinHandle, "MainTitleIMG", {0, 0, w, 44}, Align::Client);
    MainTitleIMG->setStretch(true);
    IMmenu = make<Image>(WinHandle, "IMmenu", {10, 8, 28, 28});
    IMmenu->setCursor(Qt::PointingHandCursor);
    caption = label(WinHandle, "caption", CaptionText, {44, 14}, 0x000000, 9, false);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(12);
    titleFont.setBold(true);
    caption->setFont(titleFont);
    caption->setTransparent(true);
    std::tie(Minimize, MinimizeOn) = imageButton(WinHandle, "Minimize", "MinimizeOn", {w - 115, 11, 26, 22});
    std::tie(Maximize, MaximizeOn) = imageButton(WinHandle, "Maximize", "MaximizeOn", {w - 85, 11, 26, 22});
    std::tie(CloseWin, CloseOn) = imageButton(WinHandle, "CloseWin", "CloseOn", {w - 55, 11, 26, 22});

    WinSideL = make<Image>(this, "WinSideL", {0, 44, 5, 571}, Align::Left);
    WinSideL->setCursor(Qt::SizeHorCursor);
    WinSideR = make<Image>(this, "WinSideR", {w - 5, 44, 5, 571}, Align::Right);
    WinSideR->setCursor(Qt::SizeHorCursor);
    WindowFooter = make<Image>(this, "WindowFooter", {0, 615, w, 25}, Align::Bottom);
    WindowFooter->setCursor(Qt::SizeFDiagCursor);
}

void TMainFrm::buildDesktop()
{
    Desktop = panel(this, "Desktop", {DesktopLeft, DesktopTop, DesignWidth - 20, 640 - 99}, Align::None);
    buildNavigation();
    // The pages fill what the navigation strip leaves; ShowTab shows one of them.
    TabContacts = panel(Desktop, "TabContacts", {0, 32, Desktop->width(), Desktop->height() - 32}, Align::Client);
    TabConnection = panel(Desktop, "TabConnection", {0, 32, Desktop->width(), Desktop->height() - 32}, Align::Client);
    TabIrc = panel(Desktop, "TabIrc", {0, 32, Desktop->width(), Desktop->height() - 32}, Align::Client);
    buildContactsPage();
    buildConnectionPage();
    buildIrcPage();
}

void TMainFrm::buildNavigation()
{
    NavHolder = panel(Desktop, "NavHolder", {0, 0, Desktop->width(), 32}, Align::Top);
    NavLeft = make<Image>(NavHolder, "NavLeft", {0, 0, 18, 32}, Align::Left);
    NavRight = make<Image>(NavHolder, "NavRight", {Desktop->width() - 18, 0, 18, 32}, Align::Right);
    NavBar = make<ScrollBox>(NavHolder, "NavBar", {18, 0, Desktop->width() - 36, 32}, Align::Client);
    NavBar->setFrameShape(QFrame::NoFrame);
    NavBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NavBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NavBar->setColor(DesktopColor);
    std::tie(ContactsBtn, ContactsBtnOver) = imageButton(NavBar->client(), "ContactsBtn", "ContactsBtnOver", {4, 2, 34, 28});
    std::tie(IRCBTN, IRCBTNOver) = imageButton(NavBar->client(), "IRCBTN", "IRCBTNOver", {40, 2, 34, 28});
}

void TMainFrm::buildContactsPage()
{
    const int w = TabContacts->width();
    ProfilePanel = panel(TabContacts, "ProfilePanel", {0, 0, w, 120}, Align::Top);
    Greeting = label(ProfilePanel, "Greeting", "", {10, 14}, DarkTextColor, 12, true);
    GreetingText = label(ProfilePanel, "GreetingText", "Welcome back!", {10, 38}, GreyTextColor, 9);
    AvatarFrame = panel(ProfilePanel, "AvatarFrame", {w - 115, 4, 112, 112}, Align::None, TitleColor);
    Avatar = make<Image>(AvatarFrame, "Avatar", {0, 0, 112, 112}, Align::Client);
    Avatar->setStretch(true);
    Avatar->setCursor(Qt::PointingHandCursor);

    StatusPanel = panel(TabContacts, "StatusPanel", {0, 120, w, 32}, Align::Top);
    StatusLabel = label(StatusPanel, "StatusLabel", "Status", {8, 8}, 0x000000, 9);
    StatusBoxBG = make<Image>(StatusPanel, "StatusBoxBG", {52, 4, w - 60, 24});
    StatusBoxBG->setStretch(true);
    StatusMsg = make<QComboBox>(StatusPanel, "StatusMsg", {56, 6, w - 60 - 35, 20});
    StatusMsg->setEditable(true);
    StatusMsg->setInsertPolicy(QComboBox::NoInsert);
    StatusMsg->setFrame(false);
    // Drawn into the status box picture: no frame of its own, the picture's white.
    StatusMsg->setStyleSheet(QStringLiteral("QComboBox { border: none; background: white; padding-left: 2px; }"
                                            "QComboBox::drop-down { border: none; width: 16px; }"
                                            "QComboBox::down-arrow { width: 0px; height: 0px; border-left: 5px solid white;"
                                            " border-right: 5px solid white; border-top: 6px solid #333333; }"));
    platform::LimitCharacters(StatusMsg->lineEdit(), StatusBoxMaxChars);
    for (const char* item : {"Available", "Be Right Back...", "Busy", "Not At My Desk", "Not At Home", AppearOfflineText})
        StatusMsg->addItem(QString::fromLatin1(item));
    StatusMsg->setCurrentIndex(0);
    StatusMsg->setEditText(QStringLiteral("Available"));

    CListAdmin = panel(TabContacts, "CListAdmin", {0, 0, w, 100}, Align::Bottom);
    ContactCtrls = panel(CListAdmin, "ContactCtrls", {0, 0, w, 30}, Align::Top);
    Image1 = make<Image>(ContactCtrls, "Image1", {0, 0, w, 30}, Align::Client);
    Image1->setStretch(true);
    std::tie(addctn, addctn_on) = imageButton(ContactCtrls, "addctn", "addctn_on", {6, 2, 28, 26});
    std::tie(addgr, addgr_on) = imageButton(ContactCtrls, "addgr", "addgr_on", {38, 2, 28, 26});
    ClistAdminCenter = panel(CListAdmin, "ClistAdminCenter", {0, 30, w, 70}, Align::Client, AdvertsColor);
    ClistAdminCenterBG = make<Image>(ClistAdminCenter, "ClistAdminCenterBG", {0, 0, w, 70}, Align::Client);
    ClistAdminCenterBG->setStretch(true);
    // The advertisement strip: a viewer showing one picture, without border, scroll bars or
    // selection.
    Adverts = make<html::THtmlView>(ClistAdminCenter, "Adverts", {(w - 234) / 2, 5, 234, 60});
    Adverts->SetBorderStyle(html::htNone);
    Adverts->SetScrollBars(html::ssNone);
    Adverts->SetNoSelect(true);

    ContactList = make<ScrollBox>(TabContacts, "ContactList", {0, 152, w, 200}, Align::Client);
    ContactList->setFrameShape(QFrame::NoFrame);
    ContactList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ContactList->setColor(0x442C1E);
    ListHints = panel(ContactList->client(), "ListHints", {0, 0, w, 64}, Align::None, 0xE6F4FF);
    ListHintsText = label(ListHints, "ListHintsText", ListHintText, {8, 6}, DarkTextColor, 8);
    ListHintsText->setAutoSize(false);
    ListHintsText->setWordWrap(true);
    ListHintsText->setTransparent(true);
    ListHintsText->setGeometry(8, 6, w - 16, 52);
    ListHints->hide();
}

void TMainFrm::buildConnectionPage()
{
    const int w = TabConnection->width();
    LogoPanel = panel(TabConnection, "LogoPanel", {0, 0, w, 190}, Align::Top);
    Logo = make<Image>(LogoPanel, "Logo", {(w - 200) / 2, 48, 200, 130});
    ConStatus = centredLabel(TabConnection, "ConStatus", "Finding Host", 198, DarkTextColor, 12, true);
    LoginStatus = centredLabel(TabConnection, "LoginStatus", "Invalid user id or password", 226, ErrorTextColor, 9, false);
    LoginStatus->hide();
    Reconnect = make<QPushButton>(TabConnection, "Reconnect", {(w - 120) / 2, 256, 120, 26});
    Reconnect->setText(QStringLiteral("Reconnect"));
    Reconnect->hide();
    SignIn = make<QPushButton>(TabConnection, "SignIn", {(w - 120) / 2, 256, 120, 26});
    SignIn->setText(QStringLiteral("Sign in as..."));
    SignIn->hide();
}

void TMainFrm::buildIrcPage()
{
    const int w = TabIrc->width();
    IRCHeadPanel = panel(TabIrc, "IRCHeadPanel", {0, 0, w, 30}, Align::Top);
    IRCcommandHolder = panel(TabIrc, "IRCcommandHolder", {0, 0, w, 30}, Align::Bottom);
    IRCcommand = make<QLineEdit>(IRCcommandHolder, "IRCcommand", {4, 4, w - 8, 22});
    IRCdebugger = make<QPlainTextEdit>(TabIrc, "IRCdebugger", {0, 30, w, 200}, Align::Client);
    IRCdebugger->setReadOnly(true);
    IRCqconnectPanel = panel(TabIrc, "IRCqconnectPanel", {20, 60, w - 40, 120}, Align::None);
    IRCqconnectPanel->hide();
}

void TMainFrm::loadAdverts()
{
    const QString path = platform::JoinPath(m_programFolder, QStringLiteral("adv.jpg"));
    try {
        if (QFileInfo(path).isFile())
            Adverts->LoadPictureFile(platform::ToUtf8(path));
    } catch (const platform::Exception& e) {
        debugLog(std::string("*** ") + e.what());
    }
    // The picture fills the strip edge to edge from the next layout on.
    Adverts->SetWorkingMargins(0, 0);
}

void TMainFrm::applyWindowLook(bool themed)
{
    m_themed = themed;
    const bool visible = isVisible();
    const QRect placed = geometry();
    if (!themed) {
        // Taken off while the window still has its native window: changing the flags may keep
        // that window, and with it a region set before.
        clearMask();
        Desktop->clearMask();
    }
    if (themed) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        NoThemeMainMenu->hide();
        WinHandle->show();
        WinSideL->show();
        WinSideR->show();
        WindowFooter->show();
        platform::SetAlign(Desktop, Align::None);
        Desktop->move(DesktopLeft, DesktopTop);
    } else {
        setWindowFlags(Qt::Window);
        NoThemeMainMenu->show();
        WinHandle->hide();
        WinSideL->hide();
        WinSideR->hide();
        WindowFooter->hide();
        platform::SetAlign(Desktop, Align::Client);
    }
    if (visible) {
        // A window that changes its frame stays where it was, in its normal state, in front.
        // The outer edge stays in place (a move places the frame), so a frame put around a
        // window at the top of the screen keeps its title bar on screen.
        resize(placed.size());
        move(placed.topLeft());
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
    }
    if (!themed) {
        clearMask();
        if (QWindow* native = windowHandle())
            native->setMask(QRegion());
    }
    FormResize();
}

void TMainFrm::makeStayOnTop()
{
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        show();
}

void TMainFrm::DrawRndRectRegion(QWidget* control, const QRect& rect)
{
    platform::SetRoundRectRegion(control, rect, 30, 30);
}

// The objects inside parent, depth first, except what lies inside the contact list's client:
// its groups place their own entries, and a roster of thousands would make every walk of the
// form that long. visit(object) says whether to go on into the object.
template <typename Visit>
static void visitFormControls(const QObject* parent, const QWidget* contactList, Visit&& visit)
{
    for (QObject* child : parent->children())
        if (visit(child) && child != contactList)
            visitFormControls(child, contactList, visit);
}

// Controls of type T inside root, as findChildren finds them, except inside the contact list.
template <typename T>
static QList<T*> formControls(const QObject* root, const QWidget* contactList)
{
    QList<T*> found;
    visitFormControls(root, contactList, [&](QObject* object) {
        if (auto* control = qobject_cast<T*>(object))
            found.append(control);
        return true;
    });
    return found;
}

void TMainFrm::ShowTab(const std::string& name)
{
    const std::string wanted = platform::UpperCase(name);
    for (Panel* page : formControls<Panel>(this, ContactList->client())) {
        const std::string pageName = platform::UpperCase(platform::ToUtf8(page->objectName()));
        if (pageName.rfind("TAB", 0) != 0)
            continue;
        if (pageName.substr(3) == wanted) {
            page->show();
            platform::SetAlign(page, Align::Client);
        } else {
            page->hide();
        }
    }
    // A page that was hidden missed the resizes since: what follows its size is placed now.
    FormResize();
    // The contact list shown (after sign-in, or chosen) takes the keyboard, so its keys work
    // at once.
    if (wanted == "CONTACTS")
        focusContactList();
}

QSize TMainFrm::smallestLayoutSize() const
{
    // Across: the status box keeps its designed width, and in the themed look the title
    // buttons must not reach into the caption.
    const int statusRight = StatusBoxBG->x() + StatusBoxBG->width() + 8;
    // Down: the navigation strip, the profile and status panels, the tools and the
    // advertisement, and room for a group with five contacts; but the whole window, with the
    // frame the window system puts around it, stays within the work area, as long as one
    // contact row still fits.
    const int fixed = NavHolder->height() + ProfilePanel->height() + StatusPanel->height() + CListAdmin->height() +
                      TContactGroup::HeaderHeight + (m_themed ? WinHandle->height() + WindowFooter->height() + 30
                                                              : NoThemeMainMenu->height());
    int height = fixed + MinimumListRows * TContactItem::PanelHeight;
    const QRect work = platform::WorkArea(this);
    if (work.height() > 0) {
        const int frame = frameGeometry().height() - geometry().height();
        height = std::min(height, std::max(fixed + TContactItem::PanelHeight, work.height() - frame));
    }
    if (!m_themed)
        return {statusRight, height};
    const int captionRight = caption->x() + caption->width();
    return {std::max(statusRight + 2 * DesktopLeft, captionRight + 115), height};
}

// Places the aligned controls of parent and of everything inside it now: a window that is not
// shown gets no resize events for its controls, yet what follows their sizes is placed here.
// Inside the contact list only its groups are placed: they place their own entries.
static void realignAll(QWidget* parent, const QWidget* contactList)
{
    platform::RealignControls(parent);
    visitFormControls(parent, contactList, [](QObject* object) {
        auto* control = qobject_cast<QWidget*>(object);
        if (!control || control->isWindow())
            return false;
        platform::RealignControls(control);
        return true;
    });
}

void TMainFrm::FormResize()
{
    const QSize smallest = smallestLayoutSize();
    if (minimumSize() != smallest)
        setMinimumSize(smallest);
    StatusMsg->resize(StatusBoxBG->width() - 35, StatusMsg->height());
    if (m_themed) {
        Desktop->resize(width() - 20, height() - WinHandle->height() - WindowFooter->height() - 30);
        realignAll(Desktop, ContactList->client());
    } else {
        realignAll(this, ContactList->client());
    }
    const int w = width();
    for (auto [normal, hover, offset] : {std::tuple{Minimize, MinimizeOn, 115}, std::tuple{Maximize, MaximizeOn, 85},
                                         std::tuple{CloseWin, CloseOn, 55}}) {
        normal->move(w - offset, normal->y());
        hover->move(w - offset, hover->y());
    }
    AvatarFrame->move(ProfilePanel->width() - 115, AvatarFrame->y());
    IRCcommand->resize(IRCcommandHolder->width() - 8, IRCcommand->height());
    Adverts->move(ClistAdminCenterBG->width() / 2 - Adverts->width() / 2, Adverts->y());
    // The connection page's lines and buttons stay centred.
    for (QWidget* c : {static_cast<QWidget*>(ConStatus), static_cast<QWidget*>(LoginStatus)})
        c->resize(TabConnection->width(), c->height());
    Logo->move((LogoPanel->width() - Logo->width()) / 2, Logo->y());
    Reconnect->move((TabConnection->width() - Reconnect->width()) / 2, Reconnect->y());
    SignIn->move((TabConnection->width() - SignIn->width()) / 2, SignIn->y());
    ListHints->resize(ContactList->client()->width(), ListHints->height());
    ListHintsText->resize(ListHints->width() - 16, ListHintsText->height());
    if (!m_themed)
        return;
    DrawRndRectRegion(this, rect());
    DrawRndRectRegion(Desktop, Desktop->rect());
    ListHints->move(ListHints->x(), ContactList->height() - ListHints->height());
    const std::string stretched = m_skin.stretchList.text();
    if (stretched.empty())
        return;
    for (Image* image : formControls<Image>(this, ContactList->client())) {
        const std::string name = platform::ToUtf8(image->objectName());
        if (!name.empty() && stretched.find(name) != std::string::npos)
            StretchBackground(image);
    }
}

void TMainFrm::WMTrayIcon(int lParam)
{
    switch (lParam) {
    case TrayRightButtonDown:
        TraYMenu->popup(QCursor::pos());
        break;
    case TrayLeftButtonDown:
        // In front and active, wherever it was: hidden into the tray, minimised, or behind
        // other windows.
        setWindowState(Qt::WindowNoState);
        show();
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}

void TMainFrm::ApplicationEvents1Minimize()
{
    if (m_trayAvailable)
        hide();
}

void TMainFrm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        platform::guarded([this] { ApplicationEvents1Minimize(); });
}

void TMainFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    platform::guarded([this] { FormResize(); });
}

} // namespace core
