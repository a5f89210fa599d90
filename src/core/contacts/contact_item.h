#pragma once
// One contact entry of the contact list: a panel inside its group's panel with the entry's
// background picture, a hidden hover picture, the status picture, the name and the status
// text.

#include <cstdint>
#include <string>

#include <QPointer>

#include "platform/shown_name.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace core {

class TContactGroup;

class TContactItem {
public:
    // Height of an entry's panel.
    static constexpr int PanelHeight = 40;
    // The status label shows at most this many characters of a status text (as every label
    // of a status from the network does).
    static constexpr std::size_t MaxStatusChars = platform::MaxShownStatusChars;

    // Builds the entry's controls inside group's panel: name label = nameText (user when
    // empty), offline picture, not invisible. Placing it and growing the group is the group's
    // work (AddContact).
    TContactItem(TContactGroup& group, const std::string& user, const std::string& nameText = {});
    // Frees the entry's panel with its controls.
    ~TContactItem();
    TContactItem(const TContactItem&) = delete;
    TContactItem& operator=(const TContactItem&) = delete;

    // Sets the panel at top in its group's panel, width wide and PanelHeight high, with the
    // background and hover pictures filling it.
    void Place(int top, int width);

    // Moves the user's entry to the group whose caption is caption: the entry is deleted
    // (TContactGroups::DeleteContact) and added to that group. When no group has that
    // caption nothing changes: the entry stays where it is. The entry may no longer exist
    // when this returns.
    void MoveToGroup(const std::string& caption);
    // The same, to that group of the list.
    void MoveToGroup(TContactGroup& target);

    // The status picture and the online flag: the online picture and 1, or the offline
    // picture and 0.
    void SetOnline(bool online);
    // The name label struck out and the invisible flag 1, or plain and 0.
    void SetInvisible(bool invisible);
    // The text of the name label and of the status label (UTF-8).
    void SetNameText(const std::string& text);
    std::string NameText() const;
    // The status label's text: the start of text, MaxStatusChars characters at most.
    void SetStatusText(const std::string& text);
    std::string StatusText() const;

    // Whether the entry's panel is shown (it may still be off screen), and hiding or showing it;
    // the group panel then fits its shown entries.
    bool Shown() const;
    void HideInGroup();
    void ShowInGroup();

    QPointer<platform::Panel> Panel;        // in the group's panel, placed by the group below the
                                            // header and the shown entries before it
    QPointer<platform::Image> Background;   // fills the panel (Place); the (hover) background picture
    QPointer<platform::Image> HoverPicture; // fills the panel, hidden
    TContactGroup* Group;
    QPointer<platform::Image> StatusPicture;
    QPointer<platform::Label> NameLabel;
    std::string User;
    // The user id as the server sent it: what requests naming the contact send (an older
    // client's cp1252 id stays cp1252, so the server finds it).
    std::string ServerBytes;
    QPointer<platform::Label> StatusLabel;
    std::uint8_t Online = 0;
    std::uint8_t Invisible = 0;
};

} // namespace core
