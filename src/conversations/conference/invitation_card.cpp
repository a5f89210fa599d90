/*
 * Shows one conference invitation: the inviter's name cut for display, and a text of the members
 * filled in later. The card keeps the conference and the inviter in the server's bytes so that its
 * actions can answer. Accept marks the card answered, runs accept and closes it. Refuse, or any
 * other close, goes through closeEvent, which runs refuse unless the card was answered and then
 * runs closed. Actions that are unset are skipped.
 */
#include "conversations/conference/invitation_card.h"

#include <utility>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "conversations/conference/dialog_controls.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/widgets/make.h"

namespace conversations {

using platform::make;

TInvitationCard::TInvitationCard(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("InvitationCard"));
    setWindowTitle(QString::fromLatin1(CaptionText));
    setFixedSize(FormWidth, FormHeight);

    // Empty until setInvitation supplies the inviter.
    PearLabel = textLabel(this, "PearLabel", {16, 14, FormWidth - 32, 20}, "");
    QFont bold = PearLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    PearLabel->setFont(bold);
    Label1 = textLabel(this, "Label1", {16, 36, FormWidth - 32, 18}, "wants to invite you to a conference");
    Label2 = textLabel(this, "Label2", {16, 66, FormWidth - 32, 18}, "Users already in conference:");
    chatters = textLabel(this, "chatters", {16, 86, FormWidth - 32, 60}, "");
    chatters->setWordWrap(true);
    chatters->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    chatters->setFrameShape(QFrame::StyledPanel);
    chatters->setMargin(4);
    Button1 = make<QPushButton>(this, "Button1", {FormWidth - 16 - 2 * 130 - 8, FormHeight - 40, 130, 26});
    Button1->setText(QStringLiteral("Accept Invitation"));
    Button1->setDefault(true);
    Button2 = make<QPushButton>(this, "Button2", {FormWidth - 16 - 130, FormHeight - 40, 130, 26});
    Button2->setText(QStringLiteral("Refuse Invitation"));

    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button2Click(); }); });
}

void TInvitationCard::setInvitation(const std::string& conference, const std::string& inviter,
                                    const std::string& inviterText)
{
    Conference = conference;
    Inviter = inviter;
    PearLabel->setText(platform::FromUtf8(platform::ShownName(inviterText)));
}

void TInvitationCard::setChatters(const std::string& names)
{
    // The text is cut to at most MaxChattersText bytes, and "..." is appended only when something
    // was cut off, so a short list is shown as it is.
    std::string shown(platform::Utf8FitBytes(names, MaxChattersText));
    if (shown.size() < names.size())
        shown += "...";
    chatters->setText(platform::FromUtf8(shown));
}

void TInvitationCard::Button1Click()
{
    // Set before accept runs so that the closeEvent triggered by close() below does not also send
    // a refusal.
    m_answered = true;
    if (m_actions.accept)
        m_actions.accept(*this);
    close();
}

void TInvitationCard::Button2Click()
{
    close();
}

void TInvitationCard::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Closed without accepting: the inviter is told it was refused.
    if (!std::exchange(m_answered, true) && m_actions.refuse)
        platform::guarded([this] { m_actions.refuse(*this); });
    // Runs on every close event, whichever way the card was closed; the owner uses it to unlist
    // and free the card.
    if (m_actions.closed)
        platform::guarded([this] { m_actions.closed(*this); });
}

} // namespace conversations
