#pragma once
// The event handlers of the contact list's controls made at run time: hover backgrounds,
// double click and drag and drop. One instance serves the whole list; the list registers
// itself here when it is made.
//
// Opening a conversation and asking the server to move a contact to another group belong to
// the main window and the IM session: it connects OnMakeChat and OnChangeGroup.

#include <functional>
#include <string>

#include <QPoint>
#include <QPointer>

#include <QWidget>

namespace core {

class TContactGroup;
class TContactGroups;
class TContactItem;

class TEventHandlers {
public:
    TEventHandlers() = default;
    TEventHandlers(const TEventHandlers&) = delete;
    TEventHandlers& operator=(const TEventHandlers&) = delete;

    // The list the handlers look controls up in (null: the handlers do nothing).
    void SetContactGroups(TContactGroups* groups) { m_groups = groups; }
    TContactGroups* ContactGroups() const { return m_groups; }

    // Opens the conversation with the user (the main window's MakeChat).
    std::function<void(const std::string& user)> OnMakeChat;
    // Sends "CHGROUP" for the dragged entry's user with the target group's name (the IM
    // session's SendChGroup).
    std::function<void(const TContactItem& dragged, const TContactGroup& target)> OnChangeGroup;

    // Mouse over a contact's background or hover picture: when sender is not the control
    // remembered last, the entry whose background is sender shows the hover background and
    // every other entry the plain one; sender is remembered.
    void ContactItemMouseMove(QWidget* sender);
    // Double click on a contact's background or name label: open the conversation.
    void ContactItemDblClick(QWidget* sender);
    // Dragging over a contact or a group: any picture control (platform::Image) is accepted.
    bool ContactItemDragOver(QWidget* sender, QWidget* source, QPoint pos);
    bool GroupItemDragOver(QWidget* sender, QWidget* source, QPoint pos);
    // A contact's picture dropped on another contact's picture: "CHGROUP" for the dragged
    // user with the caption of the target contact's group.
    void ContactItemDragDrop(QWidget* sender, QWidget* source, QPoint pos);
    // A contact's picture dropped on a group's header picture: "CHGROUP" for the dragged user
    // with that group's caption.
    void GroupItemDragDrop(QWidget* sender, QWidget* source, QPoint pos);

    // The control the mouse last moved over (null at first and once it is freed).
    QWidget* LastControl() const { return m_lastControl; }

private:
    // "CHGROUP" for the entry whose panel holds the dragged picture (none: nothing is sent).
    void changeGroup(QWidget* source, const TContactGroup& target);

    TContactGroups* m_groups = nullptr;
    QPointer<QWidget> m_lastControl;
};

} // namespace core
