#pragma once
// What the avatar windows and transfers need from the rest of the client: the program folder,
// the avatar server's address, the signed-in user and the sign-in line of an avatar
// connection, the main window's own avatar picture and the own contact list. The main window
// provides it through MainFrmAvatarHost; tests implement it with a recorder.

#include <string>

#include <QImage>
#include <QString>

namespace platform {
class SocketConnection;
}

namespace conversations {

class AvatarClientHost {
public:
    virtual ~AvatarClientHost() = default;

    // This client's program folder (holds "cache").
    virtual QString programFolder() const = 0;
    // The avatar server, as the IM server's "QBIN" reply gave it (empty host: not known yet).
    virtual std::string avatarServerHost() const = 0;
    virtual int avatarServerPort() const = 0;
    // The signed-in user's name.
    virtual std::string ownUserName() const = 0;
    // nick as the IM server knows the user, for a request that names the user: the bytes it
    // sent for that user (an older client's cp1252 id stays cp1252); nick itself by default.
    virtual std::string serverNick(const std::string& nick) const { return nick; }
    // Writes the avatar connection's sign-in line ("AUTH b <user>:<digest>") on socket; the
    // digest is made with the current IM session's challenge.
    virtual void sendAvatarAuth(platform::SocketConnection& socket) = 0;
    // Shows picture (112 x 112) as the main window's own avatar.
    virtual void showOwnAvatar(const QImage& picture) = 0;
    // A conversation with nick is open, and shows picture (112 x 112) as the partner's avatar.
    virtual bool contactAvatarShown(const std::string& nick) const = 0;
    virtual void showContactAvatar(const std::string& nick, const QImage& picture) = 0;
    // The own contact list holds an entry named user (compared exactly).
    virtual bool contactListed(const std::string& user) const = 0;
};

} // namespace conversations
