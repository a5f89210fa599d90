#pragma once
// TInvitationCard: an invitation to a conference. It names the inviter and the users already
// in the conference, and the user accepts or refuses. The conference handlers make one per
// conference and say what accepting and refusing do.

#include <functional>
#include <string>

#include <QWidget>

class QLabel;
class QPushButton;

namespace conversations {

class TInvitationCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 300;
    static constexpr int FormHeight = 200;
    static constexpr const char* CaptionText = "Conference Invitation";
    // At most this many bytes of the member names are shown.
    static constexpr std::size_t MaxChattersText = 4096;

    explicit TInvitationCard(QWidget* parent = nullptr);

    // What the buttons and closing the card do; unset, they only close it.
    struct Actions {
        std::function<void(TInvitationCard& card)> accept;
        // Refused with its button, or closed by the user without an answer.
        std::function<void(TInvitationCard& card)> refuse;
        // The card was closed (refused, or accepted and done with).
        std::function<void(TInvitationCard& card)> closed;
    };
    void setActions(Actions actions) { m_actions = std::move(actions); }

    // The invitation: to which conference, who invites (both in the server's bytes, which the
    // answer names them in); the inviter is shown as inviterText, cut.
    void setInvitation(const std::string& conference, const std::string& inviter, const std::string& inviterText);
    // The member names as text (blank-separated), shown as text, cut at MaxChattersText.
    void setChatters(const std::string& names);

    // Handlers.
    void Button1Click(); // "Accept Invitation"
    void Button2Click(); // "Refuse Invitation"

    std::string Inviter;
    std::string Conference;

    // Components.
    QLabel* PearLabel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* chatters;
    QPushButton* Button1;
    QPushButton* Button2;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Actions m_actions;
    bool m_answered = false;
};

} // namespace conversations
