/*
 * Builds the about dialog from a background drawn in code, with labels placed over it.
 * BackgroundPicture paints a gradient banner with fading rings and the product mark, above a pale
 * page. Each label's y position, relative to BannerHeight, puts it on the banner or on the page.
 * The link label shows HomePage as its tooltip and opens it through the shell when clicked.
 */
#include "core/update/about_frm.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/forms/close_on_escape.h"
#include "core/forms/login_frm.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/shell.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/mouse_events.h"
#include "platform/window.h"

namespace core {

namespace {

constexpr int BannerHeight = 112;

constexpr platform::TColor TitleColor = 0xFFFFFF;
constexpr platform::TColor TextColor = 0x3A2A1E;  // navy
constexpr platform::TColor QuietColor = 0x6B5A4A; // slate
constexpr platform::TColor LinkColor = 0xB0601A;  // link blue

// Two speech bubbles, the larger one with a "Q": the product's mark.
void drawMark(QPainter& p, QPointF at)
{
    // save and restore keep the translation, pens, brushes, font and render hint from carrying
    // over into the rest of the background.
    p.save();
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    auto bubble = [&](QRectF r, QPointF tail, QColor fill, QColor edge) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2.4, r.height() / 2.4);
        QPainterPath t;
        // The tail is a triangle spanning from 6 px left to 7 px right of its tip. Its base sits 4
        // px above the bubble's bottom, so it joins the rounded box when united.
        t.moveTo(tail.x() - 6, r.bottom() - 4);
        t.lineTo(tail);
        t.lineTo(tail.x() + 7, r.bottom() - 4);
        t.closeSubpath();
        path = path.united(t);
        p.setPen(QPen(edge, 1.4));
        p.setBrush(fill);
        p.drawPath(path);
    };
    // The green bubble is drawn first, so the white one holding the letter overlaps it. Both are
    // placed relative to at.
    bubble(QRectF(26, 6, 42, 32), QPointF(58, 46), QColor(0x8F, 0xD1, 0x8A), QColor(0x2F, 0x6E, 0x2B));
    bubble(QRectF(0, 14, 50, 38), QPointF(12, 62), QColor(0xFF, 0xFF, 0xFF), QColor(0x1C, 0x3F, 0x74));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x1F, 0x4E, 0x93));
    p.drawText(QRectF(0, 14, 50, 38), Qt::AlignCenter, QStringLiteral("Q"));
    p.restore();
}

platform::Label* label(QWidget* parent, const char* name, const QString& caption, QPoint at, platform::TColor color)
{
    platform::Label* l = platform::CaptionLabel(parent, name, caption, at);
    l->setFontColor(color);
    return l;
}

} // namespace

QImage TAboutFRM::BackgroundPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The banner: deep blue into a lighter blue, with soft rings rising from the right.
    QLinearGradient sky(0, 0, width, BannerHeight);
    sky.setColorAt(0.0, QColor(0x12, 0x2E, 0x5C));
    sky.setColorAt(1.0, QColor(0x2F, 0x6F, 0xB8));
    p.fillRect(QRect(0, 0, width, BannerHeight), sky);
    p.setBrush(Qt::NoBrush);
    // Six rings widen by 34 px, from radius 40 to 210, and fade from alpha 28 down to 13. Their
    // centre (width - 40, 122) lies below the banner, so only their upper arcs appear in it.
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 28 - 3 * i), 10));
        const int r = 40 + 34 * i;
        p.drawEllipse(QPoint(width - 40, BannerHeight + 10), r, r);
    }
    // The mark's shapes reach at most y 62, which is 86 after the (20, 24) offset, so they stay
    // inside the 112 px banner.
    drawMark(p, QPointF(20, 24));

    // The body: a pale page with a thin green line under the banner.
    QLinearGradient page(0, BannerHeight, 0, height);
    page.setColorAt(0.0, QColor(0xFB, 0xFC, 0xFE));
    page.setColorAt(1.0, QColor(0xE2, 0xEA, 0xF5));
    // The page is filled after the rings, so it covers the parts of them that fall below the
    // banner.
    p.fillRect(QRect(0, BannerHeight, width, height - BannerHeight), page);
    p.fillRect(QRect(0, BannerHeight, width, 3), QColor(0x4C, 0xA8, 0x45));
    p.setPen(QColor(0xC4, 0xD2, 0xE6));
    // The divider sits 44 px above the bottom, at y 256 on the 300 px form, between the note at y
    // 222 and the link at y 268.
    p.drawLine(20, height - 44, width - 20, height - 44);
    return image;
}

std::string TAboutFRM::HomePage()
{
    return std::string(TLoginFrm::SiteHost) + "/";
}

TAboutFRM::TAboutFRM(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutFRM"));
    CloseOnEscape(this);
    setWindowTitle(QLatin1String(CaptionText));
    setFixedSize(FormWidth, FormHeight);

    Image1 = new platform::Image(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, FormWidth, FormHeight);
    Image1->setPicture(BackgroundPicture(FormWidth, FormHeight));

    Label1 = label(this, "Label1", QLatin1String(TitleText), {104, 38}, TitleColor);
    QFont title = Label1->font();
    title.setBold(true);
    title.setPixelSize(14);
    Label1->setFont(title);
    auto* sub = label(this, "Label5", QStringLiteral("Instant messaging, chat and more"), {105, 62}, 0xF0DCC8);
    QFont italic = sub->font();
    italic.setItalic(true);
    sub->setFont(italic);

    Label2 = label(this, "Label2", platform::FromUtf8("Copyright \xA9 Quorvale Media. All rights reserved."),
                   {24, BannerHeight + 20}, TextColor);
    Label3 = label(this, "Label3",
                   QStringLiteral("This is a technical demonstration version. Some features are not "
                                  "finished yet, and what you see may change without notice. Please "
                                  "report the problems you find."),
                   {24, BannerHeight + 46}, QuietColor);
    // Word wrap inside a fixed 422 x 52 box (the form's width less 24 px on each side) holds the
    // long notice.
    Label3->setAutoSize(false);
    Label3->setWordWrap(true);
    Label3->resize(FormWidth - 48, 52);

    Label4 = label(this, "Label4", QLatin1String(NoteText), {24, BannerHeight + 110}, TextColor);
    QFont note = Label4->font();
    note.setItalic(true);
    Label4->setFont(note);

    Label6 = label(this, "Label6", QStringLiteral("www.quorvale.com"), {24, FormHeight - 32}, LinkColor);
    QFont link = Label6->font();
    link.setUnderline(true);
    Label6->setFont(link);
    Label6->setCursor(Qt::PointingHandCursor);
    // The caption shows the bare address; the tooltip shows the full HomePage that a click opens.
    Label6->setToolTip(platform::FromUtf8(HomePage()));

    connect(platform::MouseEvents::of(Label6), &platform::MouseEvents::click, this,
            [this] { platform::guarded([this] { Label6Click(); }); });

    const QRect desktop = platform::WorkArea(this);
    move(desktop.center() - QPoint(FormWidth / 2, FormHeight / 2));
}

void TAboutFRM::Label6Click()
{
    platform::ShellExecute("open", HomePage());
}

} // namespace core
