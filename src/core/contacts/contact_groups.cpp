/*
 * Keeps the contact list's groups in adding order and answers lookups over groups and entries by
 * name, caption, server bytes, user or control, all by linear scans. Entry controls share three
 * event filters built in the constructor, one per control kind, which pass mouse moves and left
 * double clicks to the event handlers inside platform::guarded. Group heights go through
 * SetGroupHeight: while any PlacementHold lives it only resizes the panel and marks placement
 * pending, and the last hold to end realigns the list client once. Destroying or clearing the list
 * frees groups from the back.
 */
#include "core/contacts/contact_groups.h"

#include <algorithm>

#include <QMenu>
#include <QMouseEvent>

#include "core/contacts/contact_data_list.h"
#include "core/contacts/event_handlers.h"
#include "core/protocol/escaping.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "platform/widgets/align.h"
#include "platform/widgets/scroll_box.h"

namespace core {

// The two flags choose which events reach the handlers; one instance serves every control of its
// kind.
class TContactGroups::EntryEvents final : public QObject {
public:
    EntryEvents(TEventHandlers& handlers, bool hover, bool doubleClick)
        : m_handlers(handlers), m_hover(hover), m_doubleClick(doubleClick)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        // Filters are installed only by WatchEntryControl, which takes a QWidget, so the cast
        // holds.
        auto* control = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseMove && m_hover)
            platform::guarded([&] { m_handlers.ContactItemMouseMove(control); });
        else if (type == QEvent::MouseButtonDblClick && m_doubleClick &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            platform::guarded([&] { m_handlers.ContactItemDblClick(control); });
        // Never consumes the event, so the control still handles every mouse event itself.
        return false;
    }

private:
    TEventHandlers& m_handlers;
    bool m_hover;
    bool m_doubleClick;
};

TContactGroups::TContactGroups(platform::ScrollBox& contactList, TContactDataList& contactData,
                               const SkinBitmaps& bitmaps, TEventHandlers& handlers, QMenu* contactsMenu)
    : m_contactList(contactList),
      m_contactData(contactData),
      m_bitmaps(bitmaps),
      m_handlers(handlers),
      m_contactsMenu(contactsMenu)
{
    // The destructor undoes this only while the handlers still point at this list.
    m_handlers.SetContactGroups(this);
    // Indexed by EntryControl: background gets moves and double clicks, hover picture only moves,
    // name label only double clicks.
    m_entryEvents[int(EntryControl::Background)] = std::make_unique<EntryEvents>(handlers, true, true);
    m_entryEvents[int(EntryControl::HoverPicture)] = std::make_unique<EntryEvents>(handlers, true, false);
    m_entryEvents[int(EntryControl::NameLabel)] = std::make_unique<EntryEvents>(handlers, false, true);
}

TContactGroups::~TContactGroups()
{
    // Groups go while the handlers may still point at this list; each group frees its entries and
    // panel.
    while (!m_groups.empty())
        m_groups.pop_back();
    // A list registered later keeps its registration.
    if (m_handlers.ContactGroups() == this)
        m_handlers.SetContactGroups(nullptr);
}

void TContactGroups::WatchEntryControl(QWidget* control, EntryControl kind)
{
    // Moves arrive without a pressed button.
    control->setMouseTracking(true);
    // The filter stays owned by the list; one object may be installed on thousands of controls.
    control->installEventFilter(m_entryEvents[int(kind)].get());
}

QWidget* TContactGroups::ListClient() const
{
    return m_contactList.client();
}

TContactGroups::PlacementHold::PlacementHold(TContactGroups& groups) : m_groups(groups)
{
    ++m_groups.m_placementHolds;
}

TContactGroups::PlacementHold::~PlacementHold()
{
    // Holds nest: with two holds the first to end takes the count from 2 to 1 and returns. With
    // nothing pending the last one returns too.
    if (--m_groups.m_placementHolds > 0 || !m_groups.m_placementPending)
        return;
    // Cleared first, so a new hold taken while realigning starts clean.
    m_groups.m_placementPending = false;
    platform::guarded([this] { platform::RealignControls(m_groups.ListClient()); });
}

void TContactGroups::SetGroupHeight(QWidget* groupPanel, int height)
{
    if (m_placementHolds == 0) {
        platform::SetHeight(groupPanel, height);
        return;
    }
    // A list on screen places its groups as soon as one of them changes size (its placing
    // watches them); a hidden one waits for the hold to end.
    groupPanel->resize(groupPanel->width(), std::max(0, height));
    // The realign is left to the destructor of the last hold.
    m_placementPending = true;
}

void TContactGroups::BindContactsMenu(QWidget* control)
{
    if (!m_contactsMenu)
        return;
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The connection uses control as context, so it ends with the control; it captures this, so
    // the list must outlive its controls.
    QObject::connect(control, &QWidget::customContextMenuRequested, control, [this, control](const QPoint& pos) {
        platform::guarded([&] {
            m_popupControl = control;
            // The menu is held by QPointer and may have been freed since it was bound.
            if (m_contactsMenu)
                m_contactsMenu->popup(control->mapToGlobal(pos));
        });
    });
}

TContactGroup* TContactGroups::AddGroup(const std::string& name)
{
    // Duplicates are found by escaped name; an unescape failure below throws before anything is
    // appended.
    if (TContactGroup* existing = FindGroupByName(name))
        return existing;
    const std::string caption = UnescapeReceivedText(name);
    m_groups.push_back(std::make_unique<TContactGroup>(*this, name, caption));
    return m_groups.back().get();
}

TContactGroup* TContactGroups::AddGroupCaption(const std::string& bytes)
{
    // Escaping first lets the lookup match names taken from the server's group list.
    const std::string name = EscapeText(bytes);
    if (TContactGroup* existing = FindGroupByName(name))
        return existing;
    m_groups.push_back(std::make_unique<TContactGroup>(*this, name, platform::DecodeText(bytes)));
    return m_groups.back().get();
}

TContactGroup* TContactGroups::FindGroup(const std::string& caption) const
{
    // The scan does not stop at a match, so the last group with that caption wins.
    TContactGroup* found = nullptr;
    for (const auto& group : m_groups)
        if (group->CaptionText() == caption)
            found = group.get();
    return found;
}

TContactGroup* TContactGroups::FindServerGroup(const std::string& bytes) const
{
    TContactGroup* found = nullptr;
    for (const auto& group : m_groups)
        if (group->ServerBytes == bytes)
            found = group.get();
    // Falls back to a caption lookup only when no group holds these exact bytes.
    return found ? found : FindGroup(platform::DecodeText(bytes));
}

TContactGroup* TContactGroups::FindGroupByName(const std::string& name) const
{
    for (const auto& group : m_groups)
        if (group->Name == name)
            return group.get();
    return nullptr;
}

TContactGroup* TContactGroups::GroupOfControl(const QWidget* control) const
{
    TContactGroup* found = nullptr;
    if (!control)
        return nullptr;
    for (const auto& group : m_groups)
        if (group->Panel == control || group->Caption == control || group->HeaderPicture == control)
            found = group.get();
    return found;
}

TContactItem* TContactGroups::FindContact(const std::string& user) const
{
    // Groups are searched in order; the first group holding the user wins.
    for (const auto& group : m_groups)
        if (TContactItem* entry = group->FindEntry(user))
            return entry;
    return nullptr;
}

TContactItem* TContactGroups::ItemOfPanel(const QWidget* control) const
{
    if (!control)
        return nullptr;
    for (const auto& group : m_groups)
        for (const auto& entry : group->Entries)
            if (entry->Panel == control)
                return entry.get();
    return nullptr;
}

TContactItem* TContactGroups::ItemOfControl(const QWidget* control) const
{
    if (!control)
        return nullptr;
    for (const auto& group : m_groups)
        for (const auto& entry : group->Entries)
            if (entry->Panel == control || entry->Background == control || entry->HoverPicture == control ||
                entry->NameLabel == control)
                return entry.get();
    return nullptr;
}

void TContactGroups::DeleteContact(const std::string& user)
{
    // Each group holds at most one entry per user, and each one found is removed.
    for (const auto& group : m_groups)
        if (TContactItem* entry = group->FindEntry(user))
            group->RemoveEntry(entry);
}

void TContactGroups::DeleteGroup(TContactGroup* group)
{
    // Compares pointers only, so a pointer that is not in the list changes nothing.
    const auto it = std::find_if(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.get() == group; });
    if (it == m_groups.end())
        return;
    // Erasing frees the group with its entries and panel; the remaining group panels are then
    // realigned to close the gap.
    m_groups.erase(it);
    platform::RealignControls(ListClient());
}

void TContactGroups::MoveContact(const std::string& user, const std::string& caption)
{
    // MoveToGroup frees this entry, so entry must not be used afterwards.
    if (TContactItem* entry = FindContact(user))
        entry->MoveToGroup(caption);
}

void TContactGroups::MoveContact(const std::string& user, TContactGroup& target)
{
    if (TContactItem* entry = FindContact(user))
        entry->MoveToGroup(target);
}

void TContactGroups::HideOffline()
{
    // Each group is placed once, after all its offline entries are hidden.
    for (const auto& group : m_groups) {
        // Set only when a panel is actually hidden, so untouched groups are not placed again.
        bool changed = false;
        for (const auto& entry : group->Entries)
            if (entry->Online == 0 && entry->Shown()) {
                entry->Panel->hide();
                changed = true;
            }
        if (changed)
            group->UpdateHeight();
    }
}

void TContactGroups::ShowOffline()
{
    for (const auto& group : m_groups) {
        bool changed = false;
        for (const auto& entry : group->Entries)
            if (entry->Online == 0 && !entry->Shown()) {
                entry->Panel->show();
                changed = true;
            }
        if (changed)
            group->UpdateHeight();
    }
}

platform::StringList TContactGroups::ContactNames() const
{
    platform::StringList names;
    for (const auto& group : m_groups)
        for (const auto& entry : group->Entries)
            names.add(entry->User);
    return names;
}

std::string TContactGroups::GroupCaptionsText() const
{
    // Two groups captioned A and B give "A\r\nB\r\n".
    std::string text;
    for (const auto& group : m_groups)
        text += group->CaptionText() + "\r\n";
    return text;
}

void TContactGroups::Clear()
{
    // The flag is reset before the groups are freed.
    ShowOfflineFlag = 1;
    while (!m_groups.empty())
        m_groups.pop_back();
}

} // namespace core
