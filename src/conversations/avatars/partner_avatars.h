#pragma once
// The conversation windows as the avatar downloads see them: whether a window with a nick is
// open (its partner's picture is then fetched), and showing the partner's new picture there.
// The registry of the conversation windows implements it.

#include <string>

class QImage;

namespace conversations {

class PartnerAvatars {
public:
    virtual ~PartnerAvatars() = default;
    virtual bool hasChatWith(const std::string& nick) const = 0;
    virtual void ShowPartnerAvatar(const std::string& nick, const QImage& picture) = 0;
};

} // namespace conversations
