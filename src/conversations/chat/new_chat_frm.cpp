#include "conversations/chat/new_chat_frm.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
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
    constexpr int margin = 12;
    constexpr int inner = ClientWidth - 2 * margin;
    // The prompt wraps rather than being cut; the rows below follow its height in this font.
    Label1 = make<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Enter the user name of the person you want to chat with:"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    const int promptHeight = Label1->heightForWidth(inner);
    Label1->setGeometry(margin, 10, inner, promptHeight);
    const int boxTop = 10 + promptHeight + 6;
    InputName = make<QLineEdit>(this, "InputName", {margin, boxTop, inner, 24});
    Reason = make<QLabel>(this, "Reason");
    Reason->setTextFormat(Qt::PlainText);
    QPalette warning = Reason->palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    Reason->setPalette(warning);
    const int reasonTop = boxTop + 24 + 4;
    const int reasonHeight = Reason->fontMetrics().height();
    Reason->setGeometry(margin, reasonTop, inner, reasonHeight);
    const int buttonTop = reasonTop + reasonHeight + 6;
    Chat = make<QPushButton>(this, "Chat", {ClientWidth - 180, buttonTop, 80, 26});
    Chat->setText(QStringLiteral("Chat"));
    Chat->setEnabled(false);
    Button1 = make<QPushButton>(this, "Button1", {ClientWidth - 92, buttonTop, 80, 26});
    Button1->setText(QStringLiteral("Cancel"));
    setFixedSize(ClientWidth, buttonTop + 26 + 10);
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

QString TNewChatFrm::RefusalText(const QString& name)
{
    // One pass; the first character that cannot be in a name decides the line.
    const QString trimmed = name.trimmed();
    for (const QChar c : trimmed) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            // A tab is a blank to the user, however it got there.
            if (c == QLatin1Char('\t'))
                return QStringLiteral("A user name has no blanks.");
            return QStringLiteral("A user name has no control characters.");
        }
        if (c.isSpace())
            return QStringLiteral("A user name has no blanks.");
        if (c == QLatin1Char(':'))
            return QStringLiteral("A user name has no colons.");
    }
    // Characters, not UTF-16 units: one emoji is one character.
    if (trimmed.toUcs4().size() < 2)
        return QStringLiteral("A user name has at least 2 characters.");
    return {};
}

bool TNewChatFrm::ValidName(const QString& name)
{
    return RefusalText(name).isEmpty();
}

void TNewChatFrm::InputNameChange()
{
    const QString text = InputName->text();
    const QString refusal = RefusalText(text);
    Chat->setEnabled(refusal.isEmpty());
    Reason->setText(text.isEmpty() ? QString() : refusal);
}

void TNewChatFrm::ChatClick()
{
    // The button may be clicked or Enter pressed only for a valid name; this holds for any
    // other way here too.
    if (!ValidName(InputName->text()))
        return;
    const std::string name = platform::ToUtf8(InputName->text().trimmed());
    InputName->clear();
    close();
    if (m_makeChat)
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
