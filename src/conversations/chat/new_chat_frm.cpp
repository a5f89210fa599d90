#include "conversations/chat/new_chat_frm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/forms/close_on_escape.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/widgets/make.h"

namespace conversations {

using platform::make;

TNewChatFrm::TNewChatFrm(std::function<void(const std::string& name)> makeChat, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_makeChat(std::move(makeChat))
{
    setObjectName(QStringLiteral("NewChatFrm"));
    core::CloseOnEscape(this);
    setWindowTitle(QString::fromLatin1(CaptionText));
    setFixedSize(ClientWidth, ClientHeight);
    Label1 = make<QLabel>(this, "Label1", {12, 10, ClientWidth - 24, 18});
    Label1->setText(QStringLiteral("Enter the user name of the person you want to chat with:"));
    Label1->setTextFormat(Qt::PlainText);
    InputName = make<QLineEdit>(this, "InputName", {12, 34, ClientWidth - 24, 24});
    Chat = make<QPushButton>(this, "Chat", {ClientWidth - 180, 72, 80, 26});
    Chat->setText(QStringLiteral("Chat"));
    Chat->setEnabled(false);
    Button1 = make<QPushButton>(this, "Button1", {ClientWidth - 92, 72, 80, 26});
    Button1->setText(QStringLiteral("Cancel"));
    connect(InputName, &QLineEdit::textChanged, this, [this] { platform::guarded([this] { InputNameChange(); }); });
    connect(InputName, &QLineEdit::returnPressed, this, [this] {
        platform::guarded([this] {
            // Enter does what the button would: nothing while it is disabled.
            if (Chat->isEnabled())
                ChatClick();
        });
    });
    connect(Chat, &QPushButton::clicked, this, [this] { platform::guarded([this] { ChatClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
}

void TNewChatFrm::InputNameChange()
{
    Chat->setEnabled(InputName->text().size() >= 2);
}

void TNewChatFrm::ChatClick()
{
    const std::string name = platform::ToUtf8(InputName->text().trimmed());
    InputName->clear();
    close();
    if (!name.empty() && m_makeChat)
        m_makeChat(name);
}

void TNewChatFrm::Button1Click()
{
    close();
}

void TNewChatFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    InputName->clear();
    InputName->setFocus();
}

} // namespace conversations
