#pragma once
// The contact list display: the groups on the main window's contact list scroll box, each
// with its contact entries, built at run time from plain controls. The pictures come from the
// main window's skin; the event handlers of every control are those of one TEventHandlers.
//
// The list owns its groups and their controls. It keeps references to the scroll box, the
// contact data store, the skin pictures, the event handlers and the contact pop-up menu,
// which its owner (the main window) keeps alive longer than the list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "core/contacts/contact_group.h"
#include "core/contacts/contact_item.h"
#include "core/contacts/control_drag.h"
#include "core/skin/skin_applier.h"
#include "platform/string_list.h"

class QMenu;
#include <QWidget>

namespace platform {
class ScrollBox;
}

namespace core {

class TContactDataList;
class TEventHandlers;

class TContactGroups {
public:
    // Registers itself with handlers as the list they serve. contactsMenu (may be null) is the
    // pop-up menu of every group and contact control.
    TContactGroups(platform::ScrollBox& contactList, TContactDataList& contactData, const SkinBitmaps& bitmaps,
                   TEventHandlers& handlers, QMenu* contactsMenu);
    ~TContactGroups();
    TContactGroups(const TContactGroups&) = delete;
    TContactGroups& operator=(const TContactGroups&) = delete;

    // When no group has exactly that name, creates one whose caption is UnescapeText(name)
    // and appends it. Returns the group of that name. A name that cannot be unescaped raises
    // platform::EConvertError and adds nothing.
    TContactGroup* AddGroup(const std::string& name);
    // A group named by these bytes as they are, not escaped (the name the server echoes when
    // it adds a group): its name is EscapeText(bytes), as the server's group list carries it,
    // and its caption the bytes read as text. Returns the group of that name (the existing one
    // when there is one).
    TContactGroup* AddGroupCaption(const std::string& bytes);
    // The last group whose caption equals caption exactly, or null.
    TContactGroup* FindGroup(const std::string& caption) const;
    // The group the server means by these bytes: the last whose server bytes they are, else
    // (a server that answers in other bytes than it was sent) the last whose caption is the
    // bytes read as text; null when neither.
    TContactGroup* FindServerGroup(const std::string& bytes) const;
    // The first group whose name (as received) equals name exactly, or null.
    TContactGroup* FindGroupByName(const std::string& name) const;
    // The last group whose panel, caption or header picture is control, or null.
    TContactGroup* GroupOfControl(const QWidget* control) const;
    // The first entry, groups in order, whose user equals user exactly, or null.
    TContactItem* FindContact(const std::string& user) const;
    // The entry whose panel is control, or null.
    TContactItem* ItemOfPanel(const QWidget* control) const;
    // The entry whose panel, background, hover picture or name label is control, or null.
    TContactItem* ItemOfControl(const QWidget* control) const;

    // In every group, removes the first entry of user and shrinks the group.
    void DeleteContact(const std::string& user);
    // Removes the group with its entries and controls from the list (not in the list:
    // nothing happens).
    void DeleteGroup(TContactGroup* group);
    // MoveToGroup of the user's entry (none: nothing happens).
    void MoveContact(const std::string& user, const std::string& caption);
    void MoveContact(const std::string& user, TContactGroup& target);

    // Hide or show the panel of every offline entry, shrinking or growing its group. The
    // show-offline command calls them when its flag changes. An entry already hidden (or
    // shown) is left alone; a group is always as tall as its header and its shown entries.
    void HideOffline();
    void ShowOffline();

    // Every entry's user, group by group, entries in order.
    platform::StringList ContactNames() const;
    // Every group's caption followed by CR LF, in group order.
    std::string GroupCaptionsText() const;

    // Sets the show-offline flag to 1 and frees the groups from the last to the first.
    void Clear();

    const std::vector<std::unique_ptr<TContactGroup>>& Groups() const { return m_groups; }

    // 1 = entries of offline contacts are shown.
    std::uint8_t ShowOfflineFlag = 1;

    // What the groups and entries are built with.
    QWidget* ListClient() const;
    TContactDataList& ContactData() const { return m_contactData; }
    const SkinBitmaps& Bitmaps() const { return m_bitmaps; }
    TEventHandlers& Handlers() const { return m_handlers; }
    ControlDrag& Drag() { return m_drag; }
    // The control on which the contact pop-up menu was last opened (null when freed since).
    QWidget* PopupControl() const { return m_popupControl; }

    // Gives control the contact pop-up menu: a right click remembers the control and opens
    // the menu there.
    void BindContactsMenu(QWidget* control);

    // The mouse events of an entry's controls reach the event handlers: a mouse move over the
    // background or hover picture (ContactItemMouseMove, tracked without a button pressed) and
    // a left double click on the background or name label (ContactItemDblClick). One watcher
    // per kind serves every entry, so an entry costs no watching objects of its own.
    enum class EntryControl { Background, HoverPicture, NameLabel };
    void WatchEntryControl(QWidget* control, EntryControl kind);

    // While one is held, an entry added grows its group without placing the groups of the
    // list again; the last to go places them once. A burst of entries (a whole roster in one
    // read of the connection) places the groups once instead of once per entry.
    class PlacementHold {
    public:
        explicit PlacementHold(TContactGroups& groups);
        ~PlacementHold();
        PlacementHold(const PlacementHold&) = delete;
        PlacementHold& operator=(const PlacementHold&) = delete;

    private:
        TContactGroups& m_groups;
    };
    // Sets group's panel to height: at once when no hold is on, else when the last hold goes.
    void SetGroupHeight(QWidget* groupPanel, int height);

private:
    class EntryEvents;

    platform::ScrollBox& m_contactList;
    TContactDataList& m_contactData;
    const SkinBitmaps& m_bitmaps;
    TEventHandlers& m_handlers;
    QPointer<QMenu> m_contactsMenu;
    QPointer<QWidget> m_popupControl;
    ControlDrag m_drag;
    std::vector<std::unique_ptr<TContactGroup>> m_groups;
    std::unique_ptr<EntryEvents> m_entryEvents[3];
    int m_placementHolds = 0;
    bool m_placementPending = false;
};

} // namespace core
