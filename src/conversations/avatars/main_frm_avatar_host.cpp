/*
 * Answers each avatar host query from the main window's settings, protocol and contact groups.
 * Calls about contacts' pictures go to the optional conversation registry, and are skipped when
 * there is none.
 */
#include "conversations/avatars/main_frm_avatar_host.h"

#include "conversations/avatars/partner_avatars.h"
#include "core/main/main_frm.h"
#include "platform/widgets/image.h"

namespace conversations {

QString MainFrmAvatarHost::programFolder() const
{
    return m_main.programFolder();
}

std::string MainFrmAvatarHost::avatarServerHost() const
{
    return m_main.AvatarHost;
}

int MainFrmAvatarHost::avatarServerPort() const
{
    return m_main.AvatarPort;
}

std::string MainFrmAvatarHost::ownUserName() const
{
    return m_main.UserId;
}

void MainFrmAvatarHost::sendAvatarAuth(platform::SocketConnection& socket)
{
    // The user id and password are read from the main window on each call, so a sign-in uses the
    // current credentials.
    m_main.protocol().SendAuth(m_main.UserId, m_main.Password, &socket);
}

std::string MainFrmAvatarHost::serverNick(const std::string& nick) const
{
    return m_main.protocol().ServerUser(nick);
}

void MainFrmAvatarHost::showOwnAvatar(const QImage& picture)
{
    m_main.ShowOwnAvatar(picture);
}

bool MainFrmAvatarHost::contactAvatarShown(const std::string& nick) const
{
    // Without a registry, no contact's picture counts as shown, and showContactAvatar below does
    // nothing.
    return m_chats && m_chats->hasChatWith(nick);
}

void MainFrmAvatarHost::showContactAvatar(const std::string& nick, const QImage& picture)
{
    if (m_chats)
        m_chats->ShowPartnerAvatar(nick, picture);
}

bool MainFrmAvatarHost::contactListed(const std::string& user) const
{
    return m_main.contactGroups().FindContact(user) != nullptr;
}

} // namespace conversations
