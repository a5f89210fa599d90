/*
 * Shows a small always-on-top notice that never takes focus: once shown, it slides left from one
 * window width right of where it was placed, waits, then fades out and removes itself. Timer0
 * moves it every 10 ms until it reaches its target column. Timer1 then holds it for 3 s and hands
 * over to Timer2, which lowers the alpha every 100 ms. The target column lives in the host
 * (popupTargetLeft) when there is one, and in m_ownTarget otherwise. At the end the host's
 * RemovePopup takes the window away; without a host it hides and deletes itself.
 */
#include "core/forms/popup_frm.h"

#include <algorithm>

#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

namespace core {

namespace {

// The notice's background: a soft vertical gradient.
QImage backgroundPicture()
{
    QImage image(TPopupFrm::FormWidth, TPopupFrm::FormHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, image.height());
    g.setColorAt(0.0, QColor(0xF4, 0xF8, 0xFF));
    g.setColorAt(1.0, QColor(0xC9, 0xDA, 0xF2));
    p.fillRect(image.rect(), g);
    return image;
}

// The notice's icon: a speech bubble.
QImage iconPicture()
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2.5, 21, 14), 5, 5);
    QPainterPath tail;
    tail.moveTo(6, 15);
    tail.lineTo(5, 21.5);
    tail.lineTo(12, 15);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    QLinearGradient g(0, 2, 0, 22);
    g.setColorAt(0.0, QColor(0x5B, 0x9B, 0xE6));
    g.setColorAt(1.0, QColor(0x1F, 0x5F, 0xB4));
    p.setPen(QPen(QColor(0x17, 0x4A, 0x8C), 1));
    p.setBrush(g);
    p.drawPath(bubble);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawPoint(QPointF(7.5 + i * 4.5, 9.5));
    p.end();
    // The image control draws 24-bit pictures: flatten onto the background's colour there.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(0xEA, 0xF0, 0xFA));
    QPainter f(&flat);
    f.drawImage(0, 0, image);
    return flat;
}

QFrame* bevel(QWidget* parent, const char* name, QRect geometry)
{
    auto* b = new QFrame(parent);
    b->setObjectName(QLatin1String(name));
    b->setFrameShape(QFrame::NoFrame);
    b->setAutoFillBackground(true);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Window, QColor(0x6A, 0x8C, 0xBE));
    b->setPalette(pal);
    b->setGeometry(geometry);
    return b;
}

} // namespace

TPopupFrm::TPopupFrm(PopupHost* host)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_host(host)
{
    setObjectName(QStringLiteral("PopupFrm"));
    // Together with Qt::WindowDoesNotAcceptFocus, showing the notice leaves keyboard focus where
    // the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(FormWidth, FormHeight);
    platform::SetAlphaBlend(this, true);
    // Starts fully opaque; FormShow sets this again, because Timer2 lowers it.
    platform::SetAlphaBlendValue(this, 255);

    BG = new platform::Image(this);
    BG->setObjectName(QStringLiteral("BG"));
    BG->setGeometry(0, 0, FormWidth, FormHeight);
    BG->setStretch(true);
    BG->setPicture(backgroundPicture());

    Image1 = new platform::Image(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 7, 24, 24);
    Image1->setPicture(iconPicture());
    // Keys out the colour iconPicture flattens the bubble onto, here written with blue in the high
    // byte, so the icon's corners show the background.
    Image1->setTransparentColor(0xFAF0EA);

    PopupText = new platform::Label(this);
    PopupText->setObjectName(QStringLiteral("PopupText"));
    PopupText->setTransparent(true);
    PopupText->setAutoSize(false);
    // Fills the window to the right of the icon, 4 pixels in from the top and bottom edges.
    PopupText->setGeometry(40, 4, FormWidth - 46, FormHeight - 8);
    PopupText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    PopupText->setFont(font);
    PopupText->setFontColor(0x4A2A10);

    // A one-pixel frame round the window.
    Bevel1 = bevel(this, "Bevel1", QRect(0, 0, FormWidth, 1));
    Bevel2 = bevel(this, "Bevel2", QRect(0, FormHeight - 1, FormWidth, 1));
    Bevel3 = bevel(this, "Bevel3", QRect(0, 0, 1, FormHeight));
    Bevel4 = bevel(this, "Bevel4", QRect(FormWidth - 1, 0, 1, FormHeight));

    Timer0 = new QTimer(this);
    Timer0->setObjectName(QStringLiteral("Timer0"));
    Timer0->setInterval(10);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    connect(Timer0, &QTimer::timeout, this, [this] { platform::guarded([this] { Timer0Timer(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { platform::guarded([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { platform::guarded([this] { Timer2Timer(); }); });
    // Timer0 is enabled from the start; it runs once the window is shown.
}

namespace {
// A notice is a line or two: what a server names in one is cut to fit.
constexpr std::size_t MaxPopupChars = 256;
} // namespace

void TPopupFrm::setText(const std::string& text)
{
    // The notice names users and groups the server named.
    PopupText->setCaption(platform::FromUtf8(platform::ShownName(text, MaxPopupChars)));
}

std::string TPopupFrm::text() const
{
    return platform::ToUtf8(PopupText->caption());
}

int& TPopupFrm::target()
{
    // Returns a reference, so FormShow and Timer0Timer write and read the host's value itself; the
    // host can move the column a shown notice slides to.
    return m_host ? m_host->popupTargetLeft() : m_ownTarget;
}

int TPopupFrm::targetLeft() const
{
    return m_host ? m_host->popupTargetLeft() : m_ownTarget;
}

void TPopupFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TPopupFrm::setTop(int top)
{
    // Before the first showing only the vertical position changes; after it, place() keeps the
    // current slide column and takes the new top.
    m_top = top;
    if (m_placed)
        place();
    else
        move(x(), top);
}

void TPopupFrm::place()
{
    // At the start of the slide the notice keeps its last column on the work area: a window
    // mapped wholly beside the screen is put elsewhere by window managers.
    move(std::min(m_left, platform::WorkArea(this).right()), m_top);
}

void TPopupFrm::FormShow()
{
    platform::SetAlphaBlendValue(this, 255);
    // The place the creator gave, taken before the window system has placed the window.
    if (!m_placed)
        m_top = y();
    m_placed = true;
    // The column the creator placed the window at becomes the target, and the slide starts one
    // width to its right; for example, x 900 starts at 900 plus the window's width, then clamped
    // by place().
    target() = x();
    m_left = x() + width();
    place();
    // Starts here rather than in the constructor, so the slide begins only once m_left and the
    // target are set.
    Timer0->start();
}

void TPopupFrm::Timer0Timer()
{
    // Negative when the target has moved to the right of m_left; that remainder is taken whole in
    // one move.
    const int remaining = m_left - target();
    if (remaining == 0) {
        Timer0->stop();
        Timer1->start();
        return;
    }
    // A remainder smaller than SlideStep is taken exactly, so m_left lands on the target and the
    // next tick sees zero and hands over to Timer1.
    m_left -= remaining < SlideStep ? remaining : SlideStep;
    place();
}

void TPopupFrm::Timer1Timer()
{
    // Stopping itself makes the 3 s wait a single shot.
    Timer2->start();
    Timer1->stop();
}

void TPopupFrm::Timer2Timer()
{
    const int alpha = platform::AlphaBlendValue(this);
    // Fades by FadeStep per tick while the alpha is above 29; the first reading at or below 29
    // ends the notice.
    if (alpha > 29) {
        platform::SetAlphaBlendValue(this, alpha - FadeStep);
        return;
    }
    Timer1->stop();
    Timer2->stop();
    // Keeps RemovePopup or deleteLater to once per window, even if this handler runs again after
    // the timers stop.
    if (m_removed)
        return;
    m_removed = true;
    if (m_host) {
        m_host->RemovePopup(this);
    } else {
        hide();
        deleteLater();
    }
}

} // namespace core
