#pragma once
// The main window as the host of the avatar windows and transfers.

#include "conversations/avatars/avatar_client_host.h"

namespace core {
class TMainFrm;
}

namespace conversations {

class PartnerAvatars;

class MainFrmAvatarHost final : public AvatarClientHost {
public:
    // main and chats must outlive this object; chats are the conversation windows whose
    // partners' pictures the downloads refresh (null: none).
    explicit MainFrmAvatarHost(core::TMainFrm& main, PartnerAvatars* chats = nullptr) : m_main(main), m_chats(chats) {}

    QString programFolder() const override;
    std::string avatarServerHost() const override;
    int avatarServerPort() const override;
    std::string ownUserName() const override;
    void sendAvatarAuth(platform::SocketConnection& socket) override;
    std::string serverNick(const std::string& nick) const override;
    void showOwnAvatar(const QImage& picture) override;
    bool contactListed(const std::string& user) const override;
    bool contactAvatarShown(const std::string& nick) const override;
    void showContactAvatar(const std::string& nick, const QImage& picture) override;

private:
    core::TMainFrm& m_main;
    PartnerAvatars* m_chats;
};

} // namespace conversations
