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
        // The card was closed (refused, or accepted and done with).
        std::function<void(TInvitationCard& card)> closed;
    };
    void setActions(Actions actions) { m_actions = std::move(actions); }

    // The invitation: who invites, to which conference; the inviter is shown.
    void setInvitation(const std::string& conference, const std::string& inviter);
    // The member names as the server lists them (blank-separated), shown as text.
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
};

} // namespace conversations
