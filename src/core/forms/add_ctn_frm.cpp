/*
 * Shows a frameless dialog that asks for a user id and a group, sends the request through its host
 * and shows the outcome in MessageLabel, which lies over the step controls. ChStep's caption
 * selects the step: "Add" sends or reports a missing field, and "Back" brings the fields back.
 * addBuddyAnswered is called with the server's answer and either turns Cancel into "Ok" or enables
 * ChStep again. The window is not deleted on close: FormClose resets it, and FormShow refills the
 * group list each time it is shown. A left press on the background or the message moves the
 * window.
 */
#include "core/forms/add_ctn_frm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "core/forms/close_on_escape.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/mouse_events.h"
#include "platform/window.h"

namespace core {

namespace {

// The window has no frame of its own: the background picture draws one.
QImage backgroundPicture(int w, int h)
{
    // Draws a vertical gradient with a one-pixel border and a white highlight along the top and
    // left inner edges. For 337x131 the border spans pixels 0..336 by 0..130.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(0xFB, 0xFC, 0xFE));
    g.setColorAt(1.0, QColor(0xDC, 0xE6, 0xF4));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(0x55, 0x77, 0xAA));
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.drawLine(1, 1, w - 2, 1);
    p.drawLine(1, 1, 1, h - 2);
    return image;
}

// The caption is taken as Latin-1, so it is fit only for the fixed captions below.
platform::Label* label(QWidget* parent, const char* name, const char* caption, QPoint at)
{
    return platform::CaptionLabel(parent, name, QLatin1String(caption), at);
}

} // namespace

TAddCtnFrm::TAddCtnFrm(AddContactHost& host, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), m_host(host)
{
    setObjectName(QStringLiteral("AddCtnFrm"));
    CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Add a Contact"));
    setFixedSize(FormWidth, FormHeight);

    Background = new platform::Image(this);
    Background->setObjectName(QStringLiteral("Background"));
    Background->setGeometry(0, 0, FormWidth, FormHeight);
    Background->setPicture(backgroundPicture(FormWidth, FormHeight));

    SIDlabel = label(this, "SIDlabel", "Quorvale ID:", QPoint(24, 27));
    UserGroupLabel = label(this, "UserGroupLabel", "User group:", QPoint(24, 59));

    SID = new QLineEdit(this);
    SID->setObjectName(QStringLiteral("SID"));
    SID->setGeometry(112, 23, 200, 22);

    UserGroup = new QComboBox(this);
    UserGroup->setObjectName(QStringLiteral("UserGroup"));
    // Not editable, so currentText is empty until a listed group is chosen.
    UserGroup->setEditable(false); // a choice from the list only
    UserGroup->setGeometry(112, 55, 200, 22);

    MessageLabel = new platform::Label(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setTransparent(true);
    MessageLabel->setAutoSize(false);
    MessageLabel->setWordWrap(true);
    MessageLabel->setAlignment(Qt::AlignCenter);
    QFont bold = MessageLabel->font();
    bold.setBold(true);
    MessageLabel->setFont(bold);
    // Covers the area of the labels and fields; those are hidden while the message shows.
    MessageLabel->setGeometry(8, 10, FormWidth - 16, 74);
    MessageLabel->hide();

    ChStep = new QPushButton(QStringLiteral("Add"), this);
    ChStep->setObjectName(QStringLiteral("ChStep"));
    ChStep->setGeometry(158, 94, 75, 25);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(241, 94, 75, 25);

    connect(ChStep, &QPushButton::clicked, this, [this] { platform::guarded([this] { ChStepClick(); }); });
    connect(Cancel, &QPushButton::clicked, this, [this] { platform::guarded([this] { CancelClick(); }); });
    // The window has no title bar, so these two controls act as grips for moving it; each press
    // point is mapped to global coordinates from the grip that got it.
    for (QWidget* grip : {static_cast<QWidget*>(MessageLabel), static_cast<QWidget*>(Background)}) {
        connect(platform::MouseEvents::of(grip), &platform::MouseEvents::mouseDown, this,
                [this, grip](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
                    platform::guarded([&] { MessageLabelMouseDown(button, grip->mapToGlobal(pos)); });
                });
    }
}

void TAddCtnFrm::setMessage(const std::string& text)
{
    MessageLabel->setCaption(platform::FromUtf8(text));
}

std::string TAddCtnFrm::message() const
{
    return platform::ToUtf8(MessageLabel->caption());
}

void TAddCtnFrm::addBuddyAnswered(const std::string& message, bool added)
{
    // Called for the request sent in ChStepClick. On failure ChStep still reads "Add", so the user
    // can send again with the same fields.
    setMessage(message);
    if (added)
        Cancel->setText(QStringLiteral("Ok"));
    else
        ChStep->setEnabled(true);
}

void TAddCtnFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] {
        // Centres on the owner's window frame. For example, a frame centred at (640,400) puts this
        // 337x131 window at (472,335) before it is kept inside the work area.
        if (QWidget* owner = parentWidget()) {
            const QRect o = owner->window()->frameGeometry();
            move(o.center() - QPoint(width() / 2, height() / 2));
        }
        platform::KeepInsideWorkArea(this);
        FormShow();
    });
}

void TAddCtnFrm::closeEvent(QCloseEvent* event)
{
    platform::guarded([this] { FormClose(); });
    // The window is only hidden, never deleted; FormClose has reset it for the next show.
    event->accept();
}

void TAddCtnFrm::FormShow()
{
    ChStep->setEnabled(true);
    platform::StringList groups;
    // GroupCaptionsText gives one caption per line, and each line becomes an item.
    groups.setText(m_host.GroupCaptionsText());
    UserGroup->clear();
    for (const std::string& caption : groups)
        UserGroup->addItem(platform::FromUtf8(caption));
    // Nothing is chosen until the user picks a group.
    UserGroup->setCurrentIndex(-1);
    UserGroup->show();
    SID->show();
    // The user types the ID first.
    SID->setFocus(Qt::OtherFocusReason);
}

void TAddCtnFrm::HideStepControls()
{
    SIDlabel->hide();
    UserGroupLabel->hide();
    SID->hide();
    UserGroup->hide();
}

void TAddCtnFrm::ShowStepControls()
{
    SIDlabel->show();
    UserGroupLabel->show();
    SID->show();
    UserGroup->show();
}

void TAddCtnFrm::ChStepClick()
{
    // The caption decides the mode: "Add" sends or reports, and "Back" undoes the report.
    if (ChStep->text() == QLatin1String("Add")) {
        const std::string id = platform::ToUtf8(SID->text());
        const std::string group = platform::ToUtf8(UserGroup->currentText());
        if (!id.empty() && !group.empty()) {
            // Disabled until addBuddyAnswered, so one request is sent at a time.
            ChStep->setEnabled(false);
            HideStepControls();
            setMessage("Adding contact...");
            MessageLabel->show();
            m_host.SendAddBuddy(id, group);
        } else {
            setMessage("You must complete the entire form");
            MessageLabel->show();
            HideStepControls();
            // The message replaces the fields, so the button turns into the way back to them.
            ChStep->setText(QStringLiteral("Back"));
        }
        return;
    }
    // "Back": the step controls again, as the user left them, with the groups still to
    // choose from, and the part that is missing taking the keys.
    MessageLabel->hide();
    ShowStepControls();
    ChStep->setText(QStringLiteral("Add"));
    // The focus goes to the ID when it is empty or when a group is already chosen, and otherwise
    // to the group list.
    if (SID->text().isEmpty() || !UserGroup->currentText().isEmpty())
        SID->setFocus(Qt::OtherFocusReason);
    else
        UserGroup->setFocus(Qt::OtherFocusReason);
}

void TAddCtnFrm::CancelClick()
{
    close();
    // Resets the "Ok" that a successful answer put on the button, for the next time the window
    // opens.
    Cancel->setText(QStringLiteral("Cancel"));
}

void TAddCtnFrm::FormClose()
{
    ShowStepControls();
    MessageLabel->hide();
    // Only the ID text is cleared here; the group list is refilled by FormShow.
    SID->clear();
    UserGroup->hide();
    ChStep->setText(QStringLiteral("Add"));
    ChStep->setEnabled(true);
}

void TAddCtnFrm::MessageLabelMouseDown(Qt::MouseButton button, QPoint globalPos)
{
    // A left press hands the move to the system, as a title bar would.
    if (button == Qt::LeftButton)
        platform::SendSysCommand(this, platform::sys_command::Move, globalPos);
}

} // namespace core
