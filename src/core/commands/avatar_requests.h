#pragma once
// Where the IM commands send the avatar downloads the server asks for: the avatar manager.

#include <string>

namespace core {

class AvatarRequests {
public:
    virtual ~AvatarRequests() = default;
    // Starts a download of nick's avatar from the avatar server into the avatar cache.
    virtual void RequestAvatar(const std::string& nick) = 0;
    // The same for the signed-in user's own avatar.
    virtual void RequestOwnAvatar() = 0;
};

} // namespace core
