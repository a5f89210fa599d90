#include "core/forms/login_frm.h"

#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "core/forms/close_on_escape.h"
#include "core/util/md5.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/widgets/align.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/make.h"
#include "platform/widgets/mouse_events.h"
#include "platform/window.h"

namespace core {

namespace {

using platform::Align;
using platform::make;

constexpr int FrameHeight = 28;
constexpr int SideWidth = 8;
constexpr int ButtonSize = 49;
constexpr int CloseSize = 18;

constexpr platform::TColor FormColor = 0xF8F3EE;     // the theme's background
constexpr platform::TColor CaptionColor = 0x5A3A1E;  // dark blue
constexpr platform::TColor TextColor = 0x362A1E;     // navy
constexpr platform::TColor LinkColor = 0xB0601A;     // link blue

// The design pictures, seen when no theme skins the window: bands for head and footer,
// plain sides, and a round blue button with an arrow.
QImage band(int w, int h, QColor top, QColor bottom, bool lineAbove)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    p.fillRect(image.rect(), g);
    p.setPen(QColor(0x9C, 0xB4, 0xD4));
    p.drawLine(0, lineAbove ? 0 : h - 1, w - 1, lineAbove ? 0 : h - 1);
    return image;
}

QImage side(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xDC, 0xE6, 0xF4));
    return image;
}

QImage signInButton()
{
    QImage image(ButtonSize, ButtonSize, QImage::Format_RGB32);
    image.fill(QColor(0xEE, 0xF3, 0xF8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(18, 15), 34);
    g.setColorAt(0.0, QColor(0x7F, 0xA8, 0xDD));
    g.setColorAt(1.0, QColor(0x1F, 0x4E, 0x93));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x17, 0x3A, 0x6E), 1.5));
    p.drawEllipse(QRectF(3.5, 3.5, 42, 42));
    QPainterPath arrow;
    arrow.moveTo(14, 21);
    arrow.lineTo(25, 21);
    arrow.lineTo(25, 15);
    arrow.lineTo(36, 24.5);
    arrow.lineTo(25, 34);
    arrow.lineTo(25, 28);
    arrow.lineTo(14, 28);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
    return image;
}

// The close control of the borderless window: a cross on the head band's colour, a square
// around it while the mouse is over it.
QImage closeButton(bool hover)
{
    QImage image(CloseSize, CloseSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        p.setPen(QColor(0x9C, 0xB4, 0xD4));
        p.setBrush(QColor(0xC4, 0x3C, 0x2E));
        p.drawRoundedRect(QRectF(0.5, 0.5, CloseSize - 1, CloseSize - 1), 3, 3);
    }
    p.setPen(QPen(hover ? QColor(Qt::white) : QColor(0x1E, 0x3A, 0x5A), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(CloseSize - 5, CloseSize - 5));
    p.drawLine(QPointF(CloseSize - 5, 5), QPointF(5, CloseSize - 5));
    return image;
}

// Another window of the program is on screen (the main window, a conversation): closing
// this one leaves the user something to come back from.
bool otherWindowShown(const QWidget* self)
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w != self && w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return true;
    }
    return false;
}

platform::Image* frameImage(QWidget* parent, const char* name, const QImage& picture, Align align)
{
    auto* image = make<platform::Image>(parent, name);
    image->setStretch(true);
    image->setPicture(picture);
    image->resize(picture.size());
    image->setAlign(align);
    return image;
}

platform::Label* label(QWidget* parent, const char* name, const char* caption, QPoint at,
                       platform::TColor color, bool bold = false)
{
    auto* l = make<platform::Label>(parent, name);
    l->setTransparent(true);
    QFont font = l->font();
    font.setBold(bold);
    l->setFont(font);
    l->setFontColor(color);
    l->setCaption(QLatin1String(caption));
    l->move(at);
    return l;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    auto* box = make<QCheckBox>(parent, name);
    box->setText(QLatin1String(caption));
    box->setGeometry(geometry);
    return box;
}

} // namespace

TLoginFrm::TLoginFrm(LoginHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_host(host)
{
    setObjectName(QStringLiteral("LoginFRM"));
    setWindowTitle(QStringLiteral("Login"));
    resize(FormWidth, FormHeight);
    platform::SetFormColor(this, FormColor);

    // The frame: aligned in this order, so the sides take the height between head and footer.
    ImgHead = frameImage(this, "ImgHead", band(FormWidth, FrameHeight, QColor(0xF4, 0xF8, 0xFD), QColor(0xD2, 0xDF, 0xF0), false),
                         Align::Top);
    ImgFooter = frameImage(this, "ImgFooter", band(FormWidth, FrameHeight, QColor(0xE4, 0xEC, 0xF7), QColor(0xD2, 0xDF, 0xF0), true),
                           Align::Bottom);
    const int middle = FormHeight - 2 * FrameHeight;
    LeftSide = frameImage(this, "LeftSide", side(SideWidth, middle), Align::Left);
    RightSide = frameImage(this, "RightSide", side(SideWidth, middle), Align::Right);

    Caption = label(this, "Caption", "Login to your Quorvale Media Account", {14, 7}, CaptionColor, true);

    CloseBtn = make<platform::Image>(this, "CloseBtn");
    CloseBtn->setGeometry(FormWidth - SideWidth - CloseSize, (FrameHeight - CloseSize) / 2, CloseSize, CloseSize);
    CloseBtn->setTransparent(true);
    CloseBtn->setPicture(closeButton(false));
    CloseBtn->setCursor(Qt::PointingHandCursor);
    CloseBtn->setToolTip(QStringLiteral("Close"));
    Caption->setCursor(Qt::SizeAllCursor);
    ImgHead->setCursor(Qt::SizeAllCursor);

    Label1 = label(this, "Label1", "Username:", {24, 43}, TextColor);
    Label2 = label(this, "Label2", "Password:", {24, 71}, TextColor);

    LoginID = make<QLineEdit>(this, "LoginID");
    LoginID->setGeometry(100, 40, 144, 21);
    Password = make<QLineEdit>(this, "Password");
    Password->setGeometry(100, 68, 144, 21);
    Password->setEchoMode(QLineEdit::Password);
    Password->installEventFilter(this);

    Image2 = make<platform::Image>(this, "Image2");
    Image2->setGeometry(258, 40, ButtonSize, ButtonSize);
    Image2->setPicture(signInButton());
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("Sign in"));

    AutoLogin = checkBox(this, "AutoLogin", "Save my login information", {22, 97, 220, 20});
    Invisible = checkBox(this, "Invisible", "Become Invisible", {22, 118, 220, 20});

    RgrBtn = label(this, "RgrBtn", "Register a new account...", {16, FormHeight - FrameHeight + 7}, LinkColor);
    QFont linkFont = RgrBtn->font();
    linkFont.setUnderline(true);
    RgrBtn->setFont(linkFont);
    RgrBtn->setCursor(Qt::PointingHandCursor);

    setTabOrder(LoginID, Password);
    setTabOrder(Password, AutoLogin);
    setTabOrder(AutoLogin, Invisible);

    connect(platform::MouseEvents::of(Image2), &platform::MouseEvents::click, this,
            [this] { platform::guarded([this] { Image2Click(); }); });
    for (QWidget* handle : {static_cast<QWidget*>(ImgHead), static_cast<QWidget*>(Caption)}) {
        connect(platform::MouseEvents::of(handle), &platform::MouseEvents::mouseDown, this,
                [this, handle](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
                    platform::guarded([&] { ImgHeadMouseDown(button, handle->mapToGlobal(pos)); });
                });
    }
    connect(platform::MouseEvents::of(RgrBtn), &platform::MouseEvents::click, this,
            [this] { platform::guarded([this] { RgrBtnClick(); }); });
    connect(platform::MouseEvents::of(CloseBtn), &platform::MouseEvents::click, this, [this] { close(); });
    CloseBtn->installEventFilter(this);
    // Escape closes the window as a dialog's would, unless nothing else of the program is on
    // screen to come back to.
    CloseOnEscape(this, [this] { return otherWindowShown(this); });

    platform::RealignControls(this);
    const QRect desktop = platform::WorkArea(this);
    move(desktop.center() - QPoint(FormWidth / 2, FormHeight / 2));
    FormCreate();
}

void TLoginFrm::DrawRndRectRegion(QWidget* window, const QRect& rect)
{
    platform::SetRoundRectRegion(window, rect);
}

void TLoginFrm::applyWindowLook(bool themed)
{
    if (themed == m_themed)
        return;
    m_themed = themed;
    const bool visible = isVisible();
    const QRect placed = geometry();
    if (!themed)
        clearMask();
    setWindowFlags(themed ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
    // The window system's frame has a close button of its own.
    CloseBtn->setVisible(themed);
    if (visible) {
        setGeometry(placed);
        show();
    }
    if (themed) {
        DrawRndRectRegion(this, rect());
    } else {
        clearMask();
        if (QWindow* native = windowHandle())
            native->setMask(QRegion());
    }
}

QString TLoginFrm::configFile() const
{
    return platform::JoinPath(m_host.programFolder(), QStringLiteral("Config.ini"));
}

void TLoginFrm::FormCreate()
{
    DrawRndRectRegion(this, rect());
}

void TLoginFrm::FormShow()
{
    // A refused write is reported; the password box is emptied all the same.
    platform::guarded([this] {
        platform::IniFile config(configFile(), platform::IniFile::Access::OwnerOnly);
        config.writeBool("AutoLogin", "Enabled", false);
    });
    m_pendingDigest.clear();
    Password->clear();
}

void TLoginFrm::PasswordKeyDown(int key)
{
    if (key == 13)
        SignIn();
}

void TLoginFrm::Image2Click()
{
    SignIn();
}

void TLoginFrm::ImgHeadMouseDown(Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton || isMaximized())
        return;
    platform::SendSysCommand(this, platform::sys_command::Move, globalPos);
}

void TLoginFrm::RgrBtnClick()
{
    m_host.openUrl(std::string(SiteHost) + SignUpPath);
}

void TLoginFrm::SignIn()
{
    // Only the digest ever leaves this window; the box keeps what was typed, so a second
    // sign-in from the same box digests the password again and never the digest.
    // Digested over the bytes the older clients digested (cp1252 where it can write the
    // password), so an account made with one still takes it.
    const std::string digest = Md5ToHex(Md5OfString(platform::Cp1252OrUtf8(platform::ToUtf8(Password->text()))));
    const std::string user = platform::ToUtf8(LoginID->text());
    const bool save = AutoLogin->isChecked();
    const bool invisible = Invisible->isChecked();

    // Automatic sign-in stays off, and a digest kept from an earlier sign-in stays as it is,
    // until the server has taken this one (SignInAccepted): a mistyped password must not
    // replace a good one. Not keeping the login removes a stored digest at once. A refused
    // write is reported and the sign-in goes on.
    platform::guarded([&] {
        platform::IniFile config(configFile(), platform::IniFile::Access::OwnerOnly);
        config.writeBool("AutoLogin", "Enabled", false);
        config.writeString("AutoLogin", "Username", user);
        if (!save)
            config.writeString("AutoLogin", "Password", std::string());
        config.writeBool("AutoLogin", "Invisible", invisible);
    });
    m_pendingDigest = save ? digest : std::string();

    m_host.setCredentials(user, digest);
    m_host.setAppearOffline(invisible);
    m_host.openConnection();
    m_host.showMainWindow();
    hide();
}

void TLoginFrm::SignInAccepted()
{
    if (m_pendingDigest.empty())
        return;
    const std::string digest = std::exchange(m_pendingDigest, std::string());
    platform::guarded([&] {
        platform::IniFile config(configFile(), platform::IniFile::Access::OwnerOnly);
        config.writeBool("AutoLogin", "Enabled", true);
        config.writeString("AutoLogin", "Password", digest);
    });
}

void TLoginFrm::SignInRefused()
{
    m_pendingDigest.clear();
}

void TLoginFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        platform::guarded([this] { FormShow(); });
}

void TLoginFrm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Whoever closes the window gets the main window back, so a client never runs with no
    // window at all.
    platform::guarded([this] { m_host.loginClosed(); });
}

bool TLoginFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CloseBtn && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        CloseBtn->setPicture(closeButton(event->type() == QEvent::Enter));
    if (watched == Password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            platform::guarded([this] { PasswordKeyDown(13); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace core
