/*
 * Lets the user pick which square of a chosen picture becomes the avatar. ShowPicture scales the
 * picture with ScaleToAvatar, shows it in View and cuts its first kAvatarSide square into dest.
 * The two scroll bars then move the view and recut the square. Scaled, Cut and AvatarSize are
 * shared between ShowPicture and the bar handlers, so the bars only act after ShowPicture has run.
 * Continue hands Cut to the avatar window set through setAvatarWindow and enables its Apply
 * button.
 */
#include "conversations/avatars/avatar_optimizer.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_pictures.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace conversations {

namespace {

// Unlike the avatar window's helper, this one takes a QString caption and keeps TextBlockLabel's
// default alignment.
platform::Label* label(QWidget* parent, const char* name, const QString& caption, QRect bounds)
{
    return platform::TextBlockLabel(parent, name, caption, bounds);
}

// Bars start hidden at range 1..1 with page step 0, moving one value per step; ShowPicture sets
// their maximum. Vertical bars dock at the panel's right edge, horizontal ones at its bottom, 16
// pixels thick.
QScrollBar* bar(QWidget* parent, const char* name, Qt::Orientation orientation)
{
    auto* b = new QScrollBar(orientation, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimum(1);
    b->setMaximum(1);
    b->setValue(1);
    b->setPageStep(0);
    b->setSingleStep(1);
    if (orientation == Qt::Vertical) {
        b->resize(16, 100);
        platform::SetAlign(b, platform::Align::Right);
    } else {
        b->resize(100, 16);
        platform::SetAlign(b, platform::Align::Bottom);
    }
    b->hide();
    return b;
}

} // namespace

// The bars' valueChanged signals drive the recut, but the handlers do nothing while Scaled is
// still null.
TAvatarOptimizer::TAvatarOptimizer(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AvatarOptimizer"));
    setWindowTitle(QStringLiteral("Avatar Optimizer"));
    setFixedSize(ClientWidth, ClientHeight);

    Label1 = label(this, "Label1",
                   QStringLiteral("Only square pictures can be displayed as avatars. Here you select the part of "
                                  "your picture to show."),
                   QRect(12, 10, ClientWidth - 24, 36));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = label(this, "Label2", QStringLiteral("Use the scroll bars to select a displayable portion of this image:"),
                   QRect(12, 54, 196, 48));

    Panel1 = new platform::Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevelOuter(platform::Panel::Bevel::Lowered);
    Panel1->setColor(platform::clWhite);
    Panel1->setGeometry(12, 102, 129, 129);
    // Aligned controls stay inside the bevel.
    Panel1->setContentsMargins(1, 1, 1, 1);
    // The bars are placed before the view, so the view takes what they leave.
    vertscroll = bar(Panel1, "vertscroll", Qt::Vertical);
    HorzScroll = bar(Panel1, "HorzScroll", Qt::Horizontal);
    View = new QWidget(Panel1);
    View->setObjectName(QStringLiteral("View"));
    platform::SetAlign(View, platform::Align::Client);
    source = new platform::Image(View);
    source->setObjectName(QStringLiteral("source"));
    source->setAutoSize(true);
    source->move(0, 0);
    // Lays out the aligned children now, so View fills the space the hidden bars leave.
    platform::RealignControls(Panel1);

    Label3 = label(this, "Label3", QStringLiteral("This picture will be displayed as your avatar:"),
                   QRect(220, 54, 185, 48));
    DestFrame = new platform::Panel(this);
    DestFrame->setObjectName(QStringLiteral("DestFrame"));
    DestFrame->setBevelOuter(platform::Panel::Bevel::Lowered);
    DestFrame->setColor(platform::clWhite);
    DestFrame->setGeometry(220, 102, 116, 116);
    // dest sits 2 pixels in from DestFrame's corner and shows Cut unscaled.
    dest = new platform::Image(DestFrame);
    dest->setObjectName(QStringLiteral("dest"));
    dest->setGeometry(2, 2, kAvatarSide, kAvatarSide);

    Continue = new QPushButton(QStringLiteral("Continue"), this);
    Continue->setObjectName(QStringLiteral("Continue"));
    Continue->setGeometry(ClientWidth - 12 - 90, ClientHeight - 33, 90, 25);

    connect(vertscroll, &QScrollBar::valueChanged, this, [this] { platform::guarded([this] { vertscrollChange(); }); });
    connect(HorzScroll, &QScrollBar::valueChanged, this, [this] { platform::guarded([this] { HorzScrollChange(); }); });
    connect(Continue, &QPushButton::clicked, this, [this] { platform::guarded([this] { ContinueClick(); }); });
}

// The window is not owned; ContinueClick checks it for null before each use.
void TAvatarOptimizer::setAvatarWindow(TAvatarFRM* window)
{
    m_avatarWindow = window;
}

// Resets AvatarSize, the crop and the view to the top-left square. The signal blockers keep the
// bar resets from running the change handlers halfway through setup. A bar is shown only along the
// side where Scaled exceeds the square: a scaled width of AvatarSize + 40 gives HorzScroll the
// range 1..40, while a height equal to AvatarSize hides vertscroll.
void TAvatarOptimizer::ShowPicture(const QImage& picture)
{
    AvatarSize = kAvatarSide;
    Scaled = ScaleToAvatar(AvatarSize, picture);
    source->setPicture(Scaled);
    source->move(0, 0);
    Cut = CropSquare(Scaled, 0, 0, AvatarSize);
    dest->setPicture(Cut.copy());
    // A new picture starts from its first square, with the bars at their first position.
    const QSignalBlocker blockHorz(HorzScroll);
    const QSignalBlocker blockVert(vertscroll);
    HorzScroll->setValue(1);
    vertscroll->setValue(1);
    if (Scaled.width() > AvatarSize) {
        HorzScroll->setMaximum(Scaled.width() - AvatarSize);
        HorzScroll->show();
    } else {
        HorzScroll->hide();
    }
    if (Scaled.height() > AvatarSize) {
        vertscroll->setMaximum(Scaled.height() - AvatarSize);
        vertscroll->show();
    } else {
        vertscroll->hide();
    }
    platform::RealignControls(Panel1);
}

// Bar values start at 1, so a value v crops from row v - 1; the first position shows the top of
// Scaled, and source moves up by v pixels.
void TAvatarOptimizer::vertscrollChange()
{
    if (Scaled.isNull())
        return;
    const int position = vertscroll->value();
    source->move(source->x(), -position);
    Cut = CropSquare(Scaled, 0, position - 1, AvatarSize);
    dest->setPicture(Cut);
}

// Columns, as vertscrollChange does for rows: a value v crops from column v - 1 and moves source
// left by v pixels.
void TAvatarOptimizer::HorzScrollChange()
{
    if (Scaled.isNull())
        return;
    const int position = HorzScroll->value();
    source->move(-position, source->y());
    Cut = CropSquare(Scaled, position - 1, 0, AvatarSize);
    dest->setPicture(Cut);
}

// Puts the current Cut into the avatar window's Avatar, closes the optimizer, then enables that
// window's Apply; with no window set it only closes.
void TAvatarOptimizer::ContinueClick()
{
    if (m_avatarWindow)
        m_avatarWindow->Avatar->setPicture(Cut);
    close();
    if (m_avatarWindow)
        m_avatarWindow->Apply->setEnabled(true);
}

} // namespace conversations
