#pragma once
// What the voice of a conversation window uses of its window: the partner, the board's
// notices and questions, the voice bars, the voice setup of the window's registry and the
// client the window belongs to. The conversation window implements it; the window's two
// outgoing voice connections and their time-outs are given to the voice when it is made.

#include <string>

class QWidget;

namespace core {
class TMainFrm;
} // namespace core

namespace conversations {

class VoiceChat;
struct VoiceSetup;

class VoiceWindow {
public:
    virtual ~VoiceWindow() = default;

    // The window itself: the parent of its questions.
    virtual QWidget& voiceWidget() = 0;
    virtual core::TMainFrm& main() = 0;
    // The partner's user name and the name the window shows for it.
    virtual const std::string& voicePartner() const = 0;
    virtual const std::string& voicePartnerName() const = 0;
    // A private window with a user of this network (voice is offered only there), and whether
    // it is in conference mode now.
    virtual bool voiceCapable() const = 0;
    virtual bool inConference() const = 0;
    virtual const VoiceSetup& voiceSetup() const = 0;

    // The board: a notice (html, under key), a question form and taking lines of a key away.
    virtual void AddNotice(const std::string& text, const std::string& key) = 0;
    virtual void AddConfirmation(const std::string& text, const std::string& name) = 0;
    virtual void RemoveMessages(const std::string& key) = 0;

    // The voice bars shown while voice runs (the voice button's tip says how to end it), and
    // the levels they show.
    virtual void showVoiceBars(bool shown) = 0;
    virtual void showVoiceLevels(int in, int out) = 0;
};

// The voices of the conversation windows, as the IM server's voice lines and the listener's
// hand-shakes find them; the registry of the conversation windows implements it.
class VoiceWindows {
public:
    virtual ~VoiceWindows() = default;
    // The voice of the window with partner, or null.
    virtual VoiceChat* voiceWith(const std::string& partner) = 0;
    // The voice of the window an invitation from inviter shows in (opened when needed), or null.
    virtual VoiceChat* voiceForInvitation(const std::string& inviter) = 0;
    virtual void setVoiceSetup(VoiceSetup setup) = 0;
    virtual const VoiceSetup& voiceSetup() const = 0;
};

} // namespace conversations
