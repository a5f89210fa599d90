#pragma once
// The main window as the host of the avatar windows and transfers.

#include "conversations/avatars/avatar_client_host.h"

namespace core {
class TMainFrm;
}

namespace conversations {

class ChatWindows;

class MainFrmAvatarHost final : public AvatarClientHost {
public:
    // main must outlive this object.
    explicit MainFrmAvatarHost(core::TMainFrm& main) : m_main(main) {}

    QString programFolder() const override;
    std::string avatarServerHost() const override;
    int avatarServerPort() const override;
    std::string ownUserName() const override;
    void sendAvatarAuth(platform::SocketConnection& socket) override;
    void showOwnAvatar(const QImage& picture) override;
    bool contactListed(const std::string& user) const override;
    bool contactAvatarShown(const std::string& nick) const override;
    void showContactAvatar(const std::string& nick, const QImage& picture) override;

    // The conversation windows whose partners' pictures the downloads refresh (null: none).
    void setChatWindows(ChatWindows* chats) { m_chats = chats; }

private:
    core::TMainFrm& m_main;
    ChatWindows* m_chats = nullptr;
};

} // namespace conversations
