/*
 * Builds the splash window: a picture drawn in code fills the whole form, and a bold label sits
 * near its bottom. A repeating QTimer, stopped on its first timeout, hands the form to the
 * start-up routine. The constructor decides visibility through FormCreate; StartLoading arms the
 * timer, and TimerTimer stops it before calling runStartup with the form itself. Closing the form
 * runs the handler given to setOnClose after the base close handling.
 */
#include "core/startup/load_frm.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include "platform/exception.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

namespace core {

namespace {

constexpr platform::TColor LabelRed = 0x0000E0; // bold red type

// A speech bubble with a tail at its lower left.
QPainterPath bubble(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2.6, r.height() / 2.6);
    QPainterPath tail;
    // Take the back bubble (30, 22, 66 x 44): the tail runs from x 44.52 at y 62 down to x 37.92
    // at y 80.08, below the box, and back to x 57.72 at y 62. Starting 4 px above the bottom makes
    // it overlap the rounded box, so united yields one outline.
    tail.moveTo(r.left() + r.width() * 0.22, r.bottom() - 4);
    tail.lineTo(r.left() + r.width() * 0.12, r.bottom() + r.height() * 0.32);
    tail.lineTo(r.left() + r.width() * 0.42, r.bottom() - 4);
    tail.closeSubpath();
    return path.united(tail);
}

} // namespace

QImage TLoadFrm::SplashPicture()
{
    const int w = FormWidth;
    const int h = FormHeight;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0xFC, 0xFD, 0xFF));
    sky.setColorAt(0.55, QColor(0xE6, 0xEE, 0xF9));
    sky.setColorAt(1.0, QColor(0xC9, 0xD9, 0xF0));
    p.fillRect(image.rect(), sky);

    // A soft wave across the lower part.
    QPainterPath wave;
    wave.moveTo(0, h * 0.72);
    wave.cubicTo(w * 0.3, h * 0.55, w * 0.6, h * 0.95, w, h * 0.70);
    wave.lineTo(w, h);
    wave.lineTo(0, h);
    wave.closeSubpath();
    QLinearGradient sea(0, h * 0.6, 0, h);
    sea.setColorAt(0.0, QColor(0xB3, 0xCB, 0xEB));
    sea.setColorAt(1.0, QColor(0x9A, 0xB8, 0xE2));
    p.fillPath(wave, sea);

    // The logo: two overlapping speech bubbles.
    const QRectF back(30, 22, 66, 44);
    const QRectF front(50, 40, 60, 40);
    QRadialGradient blue(back.center() - QPointF(12, 10), 60);
    blue.setColorAt(0.0, QColor(0x8C, 0xB4, 0xE8));
    blue.setColorAt(1.0, QColor(0x1F, 0x4E, 0x93));
    p.setPen(QPen(QColor(0x17, 0x3A, 0x6E), 1.2));
    p.setBrush(blue);
    p.drawPath(bubble(back));
    QRadialGradient orange(front.center() - QPointF(10, 8), 55);
    orange.setColorAt(0.0, QColor(0xFF, 0xD0, 0x80));
    orange.setColorAt(1.0, QColor(0xE5, 0x7A, 0x12));
    p.setPen(QPen(QColor(0xA0, 0x50, 0x08), 1.2));
    p.setBrush(orange);
    p.drawPath(bubble(front));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // Three white dots sit at x 68, 80 and 92 on the front bubble's centre line, y 60.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(front.left() + 18 + i * 12, front.center().y()), 3.2, 3.2);

    // The product name.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1F, 0x3F, 0x75));
    // drawText at a point places the text's baseline there, so the title's letters rise above y
    // 56.
    p.drawText(QPointF(126, 56), QStringLiteral("Quorvale"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(QColor(0x3A, 0x62, 0x9E));
    p.drawText(QPointF(128, 80), QStringLiteral("Messenger"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(0x5A, 0x78, 0xA6));
    p.drawText(QRectF(0, 8, w - 10, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("DEMO 1.0"));

    p.setPen(QColor(0x6E, 0x8C, 0xB8));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the 1 px frame on pixel centres, so it covers exactly the
    // outermost row and column.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return image;
}

bool TLoadFrm::SilentSwitch(const QStringList& arguments)
{
    // Only the first argument counts, and only as an exact, case-sensitive match; "-silent" later
    // in the list has no effect.
    return !arguments.isEmpty() && arguments.first() == QLatin1String("-silent");
}

TLoadFrm::TLoadFrm(QStringList arguments, std::function<void(TLoadFrm&)> runStartup, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_arguments(std::move(arguments)),
      m_runStartup(std::move(runStartup))
{
    setObjectName(QStringLiteral("LoadFrm"));
    setWindowTitle(QStringLiteral("Quorvale Messenger"));
    setFixedSize(FormWidth, FormHeight);

    Image1 = new platform::Image(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setStretch(true);
    Image1->setGeometry(0, 0, FormWidth, FormHeight);
    Image1->setPicture(SplashPicture());

    Label1 = new platform::Label(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTransparent(true);
    QFont font = Label1->font();
    font.setBold(true);
    Label1->setFont(font);
    Label1->setFontColor(LabelRed);
    Label1->setCaption(QLatin1String(LoadingText));
    Label1->move(12, FormHeight - 24);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerInterval);
    connect(Timer, &QTimer::timeout, this, [this] { platform::guarded([this] { TimerTimer(); }); });

    const QRect desktop = platform::WorkArea(this);
    // The form's top-left lands 198 px left of and 71 px above the work area's centre, half of 397
    // x 143.
    move(desktop.center() - QPoint(FormWidth / 2, FormHeight / 2));
    FormCreate();
}

void TLoadFrm::FormCreate()
{
    // The splash has no task-bar button (it is a splash-screen window).
    if (m_arguments.isEmpty())
        show();
    else if (!SilentSwitch(m_arguments))
        QTimer::singleShot(0, this, [this] { show(); });
}

void TLoadFrm::StartLoading()
{
    Timer->start();
}

void TLoadFrm::TimerTimer()
{
    // Stopping first makes the repeating timer fire only once, even if the routine keeps the event
    // loop running past TimerInterval.
    Timer->stop();
    if (m_runStartup)
        m_runStartup(*this);
}

void TLoadFrm::closeEvent(QCloseEvent* event)
{
    // m_closed runs after the base handling, and only when a handler has been set.
    QWidget::closeEvent(event);
    if (m_closed)
        platform::guarded([this] { m_closed(); });
}

} // namespace core
