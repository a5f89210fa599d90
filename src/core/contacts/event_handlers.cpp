#include "core/contacts/event_handlers.h"

#include "core/contacts/contact_groups.h"
#include "platform/widgets/image.h"
#include "platform/widgets/panel.h"

namespace core {

namespace {
// The panel that holds a picture control, or null when control is no picture or its parent
// is no panel.
platform::Panel* panelOfPicture(QWidget* control)
{
    if (!qobject_cast<platform::Image*>(control))
        return nullptr;
    return qobject_cast<platform::Panel*>(control->parentWidget());
}
} // namespace

void TEventHandlers::ContactItemMouseMove(QWidget* sender)
{
    if (!m_groups || sender == m_lastControl)
        return;
    const SkinBitmaps& bitmaps = m_groups->Bitmaps();
    for (const auto& group : m_groups->Groups())
        for (const auto& entry : group->Entries)
            entry->Background->setPicture(entry->Background == sender ? bitmaps.ListItemBgOn : bitmaps.ListItemBg);
    m_lastControl = sender;
}

void TEventHandlers::ContactItemDblClick(QWidget* sender)
{
    if (!m_groups || !sender)
        return;
    for (const auto& group : m_groups->Groups())
        for (const auto& entry : group->Entries)
            if (entry->Background == sender || entry->NameLabel == sender) {
                const std::string user = entry->User;
                if (OnMakeChat)
                    OnMakeChat(user);
                return;
            }
}

bool TEventHandlers::ContactItemDragOver(QWidget* /*sender*/, QWidget* source, QPoint /*pos*/)
{
    return qobject_cast<platform::Image*>(source) != nullptr;
}

bool TEventHandlers::GroupItemDragOver(QWidget* /*sender*/, QWidget* source, QPoint /*pos*/)
{
    return qobject_cast<platform::Image*>(source) != nullptr;
}

void TEventHandlers::changeGroup(QWidget* source, const TContactGroup& target)
{
    const TContactItem* dragged = m_groups->ItemOfPanel(panelOfPicture(source));
    if (dragged && OnChangeGroup)
        OnChangeGroup(*dragged, target);
}

void TEventHandlers::ContactItemDragDrop(QWidget* sender, QWidget* source, QPoint /*pos*/)
{
    if (!m_groups)
        return;
    // Any control of the entry takes the drop: its panel, its pictures, its labels.
    const TContactItem* target = nullptr;
    for (const QWidget* control = sender; control && !target; control = control->parentWidget())
        target = m_groups->ItemOfControl(control);
    if (!target)
        return;
    changeGroup(source, *target->Group);
}

void TEventHandlers::GroupItemDragDrop(QWidget* sender, QWidget* source, QPoint /*pos*/)
{
    if (!m_groups)
        return;
    // The group's header picture, its caption and its panel (the body, empty or not) all
    // take the drop.
    const TContactGroup* target = m_groups->GroupOfControl(sender);
    if (!target)
        return;
    changeGroup(source, *target);
}

} // namespace core
