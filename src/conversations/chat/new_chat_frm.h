#pragma once
// "Chat with...": a small window that opens a private conversation with a user whose name is
// typed (at least two characters). A line under the box says why a typed name is refused.

#include <functional>
#include <string>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace conversations {

class TNewChatFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* CaptionText = "Chat with...";
    static constexpr int ClientWidth = 300;

    // makeChat opens the conversation with the typed name.
    explicit TNewChatFrm(std::function<void(const std::string& name)> makeChat, QWidget* parent = nullptr);

    // A user name one can chat with: at least two characters once the blanks around it are
    // gone, and no blank, colon or control character inside (none travels in a user name).
    static bool ValidName(const QString& name);
    // Why name is refused, in one short line; empty for a valid name.
    static QString RefusalText(const QString& name);
    // The Chat button: enabled while the name is valid; the line under the box says why not
    // (nothing while the box is empty).
    void InputNameChange();
    void ChatClick();
    void Button1Click();

    QLabel* Label1;
    QLineEdit* InputName;
    QLabel* Reason;
    QPushButton* Chat;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const std::string& name)> m_makeChat;
};

} // namespace conversations
