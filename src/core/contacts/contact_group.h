#pragma once
// One group of the contact list: a panel on the contact list's scroll box with a header
// picture and the group's caption, holding the panels of its contact entries below the
// header, in adding order.
//
// The group places its header and entries itself: adding an entry places that entry alone and
// grows the panel, so a roster of thousands of contacts loads in time proportional to its
// size. A change of the panel's width, or of which entries are shown, places them all again.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>

#include "core/contacts/contact_item.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"

namespace core {

class TContactGroups;

class TContactGroup {
public:
    // Height of the group header.
    static constexpr int HeaderHeight = 25;

    // Builds the group's controls on the contact list. name is the group name as received
    // (escaped); caption is the text shown.
    TContactGroup(TContactGroups& owner, const std::string& name, const std::string& caption);
    // Frees the entries from the last to the first, then the panel.
    ~TContactGroup();
    TContactGroup(const TContactGroup&) = delete;
    TContactGroup& operator=(const TContactGroup&) = delete;

    // Adds an entry of user (see the list's description of the steps) unless the group holds
    // one of exactly that user already. Returns the user's entry, new or existing. serverBytes:
    // the user id as the server sent it (empty: the same as user).
    TContactItem* AddContact(const std::string& user, const std::string& serverBytes = {});

    // The caption label's text (UTF-8), and a new one (renaming changes only the caption).
    std::string CaptionText() const;
    void SetCaptionText(const std::string& caption);
    // The server renamed the group to these bytes (as it echoes them): they become the
    // group's server bytes and, read as text, its caption.
    void Renamed(const std::string& bytes);

    // Places the shown entries one below the other under the header, each as wide as the
    // panel, and sets the panel's height to the header plus them (25 + 40 x shown entries),
    // whatever happened before.
    void UpdateHeight();

    // The group's entry whose user equals user exactly, or null.
    TContactItem* FindEntry(const std::string& user) const;
    // Removes the entry (its panel is freed) and fits the panel to the entries left.
    void RemoveEntry(TContactItem* entry);

    TContactGroups& Owner() const { return m_owner; }

    QPointer<platform::Panel> Panel;         // on the scroll box, aligned to the top
    QPointer<platform::Label> Caption;       // left 45, top 4
    QPointer<platform::Image> HeaderPicture; // aligned to the top, 25 high, stretched
    std::vector<std::unique_ptr<TContactItem>> Entries;
    std::string Name; // the group name as received, still escaped
    // The name as the server holds it now, unescaped bytes: as they came (an older client's
    // cp1252 name stays cp1252), or as we sent them for a group we added or renamed. Every
    // request that names the group to the server sends these bytes, since the server compares
    // bytes.
    std::string ServerBytes;

private:
    class PanelWatcher;
    // Header and entries as wide as the panel, the shown entries below the header in order.
    void placeControls();

    TContactGroups& m_owner;
    std::unordered_map<std::string, TContactItem*> m_byUser;
    int m_shown = 0; // entries shown, as last placed
    QPointer<QObject> m_watcher;
};

} // namespace core
