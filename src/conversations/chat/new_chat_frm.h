#pragma once
// "Chat with...": a small window that opens a private conversation with a user whose name is
// typed (at least two characters).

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
    static constexpr int ClientWidth = 400;
    static constexpr int ClientHeight = 110;

    // makeChat opens the conversation with the typed name.
    explicit TNewChatFrm(std::function<void(const std::string& name)> makeChat, QWidget* parent = nullptr);

    // The Chat button: enabled while the name has at least two characters.
    void InputNameChange();
    void ChatClick();
    void Button1Click();

    QLabel* Label1;
    QLineEdit* InputName;
    QPushButton* Chat;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const std::string& name)> m_makeChat;
};

} // namespace conversations
