/*
 * Builds one contact entry's controls inside its group's panel and keeps their status, name and
 * visibility. The constructor takes the event handlers, drag support and skin pictures from the
 * group's owning list, makes the panel and both background pictures drop targets that call the
 * handlers' drag methods, and gives them the contact menu and mouse watching. The status picture
 * and labels drag the entry as the background does. The group sizes and places the entry through
 * Place; moving to another group deletes this entry through the list and adds a fresh one to the
 * target.
 */
#include "core/contacts/contact_item.h"

#include "core/contacts/contact_group.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace core {

namespace {
constexpr platform::TColor kPanelColor = 0x006C4400;
constexpr platform::TColor kTextColor = 0x0098B7BA;

// QWidget::font returns a copy, so it is changed and set back.
void setFontSize(QWidget* control, int pointSize)
{
    QFont font = control->font();
    font.setPointSize(pointSize);
    control->setFont(font);
}
} // namespace

TContactItem::TContactItem(TContactGroup& group, const std::string& user, const std::string& nameText)
    : Group(&group), User(user)
{
    TContactGroups& groups = group.Owner();
    // A pointer, captured by value in the drop lambdas, so they work after this constructor
    // returns.
    TEventHandlers* handlers = &groups.Handlers();
    ControlDrag& drag = groups.Drag();
    const SkinBitmaps& bitmaps = groups.Bitmaps();

    // A child of the group's panel, freed with it or by this entry's destructor.
    Panel = new platform::Panel(group.Panel);
    Panel->setBevelOuter(platform::Panel::Bevel::None);
    Panel->setBevelInner(platform::Panel::Bevel::None);
    Panel->setColor(kPanelColor);

    // Setup shared by the background and hover pictures: stretched, dragged automatically, drop
    // targets and the contact menu.
    auto bindImage = [&](platform::Image* image) {
        image->setStretch(true);
        drag.setAutomaticDrag(image);
        drag.setDropTarget(
            image,
            [handlers](QWidget* sender, QWidget* source, QPoint pos) {
                return handlers->ContactItemDragOver(sender, source, pos);
            },
            [handlers](QWidget* sender, QWidget* source, QPoint pos) {
                handlers->ContactItemDragDrop(sender, source, pos);
            });
        groups.BindContactsMenu(image);
    };

    Background = new platform::Image(Panel);
    Background->setObjectName(QStringLiteral("ContactBackground"));
    Background->setPicture(bitmaps.ListItemBg);
    bindImage(Background);
    groups.WatchEntryControl(Background, TContactGroups::EntryControl::Background);

    HoverPicture = new platform::Image(Panel);
    HoverPicture->setObjectName(QStringLiteral("ContactHover"));
    // Starts hidden over the same area as the background.
    HoverPicture->hide();
    HoverPicture->setPicture(bitmaps.ListItemBgOn);
    bindImage(HoverPicture);
    groups.WatchEntryControl(HoverPicture, TContactGroups::EntryControl::HoverPicture);

    // The panel takes drops and the menu but is not dragged itself.
    drag.setDropTarget(
        Panel,
        [handlers](QWidget* sender, QWidget* source, QPoint pos) {
            return handlers->ContactItemDragOver(sender, source, pos);
        },
        [handlers](QWidget* sender, QWidget* source, QPoint pos) { handlers->ContactItemDragDrop(sender, source, pos); });
    groups.BindContactsMenu(Panel);

    StatusPicture = new platform::Image(Panel);
    StatusPicture->setObjectName(QStringLiteral("ContactStatus"));
    // Fixed at 2,2 and 38 high, reaching the bottom of the 40 high panel.
    StatusPicture->setGeometry(2, 2, 35, 38);
    StatusPicture->setTransparent(true);
    StatusPicture->setPicture(bitmaps.ContactOffline);

    NameLabel = new platform::Label(Panel);
    NameLabel->setObjectName(QStringLiteral("ContactName"));
    NameLabel->move(45, 5);
    setFontSize(NameLabel, 10);
    NameLabel->setFontColor(kTextColor);
    NameLabel->setCursor(Qt::PointingHandCursor);
    // Drawn over the background picture: an opaque label would show the panel's colour as a
    // box behind the name.
    NameLabel->setTransparent(true);
    // The name is measured once: the display name when there is one, not the user first.
    NameLabel->setCaption(platform::FromUtf8(platform::ShownName(nameText.empty() ? user : nameText)));
    groups.WatchEntryControl(NameLabel, TContactGroups::EntryControl::NameLabel);

    StatusLabel = new platform::Label(Panel);
    StatusLabel->setObjectName(QStringLiteral("ContactStatusText"));
    StatusLabel->move(60, 20);
    setFontSize(StatusLabel, 8);
    StatusLabel->setFontColor(kTextColor);
    StatusLabel->setTransparent(true);

    // What is drawn over the background picture drags the entry as the picture does.
    for (QWidget* handle : {static_cast<QWidget*>(StatusPicture.data()), static_cast<QWidget*>(NameLabel.data()),
                            static_cast<QWidget*>(StatusLabel.data())})
        drag.setDragHandle(handle, Background);

    // Shown from the start, so the group counts it when placing.
    Panel->show();
}

TContactItem::~TContactItem()
{
    // When the group's panel was freed first with its children, the QPointer reads null and delete
    // does nothing.
    delete Panel.data();
}

void TContactItem::Place(int top, int width)
{
    // Place(25, 200) puts the panel at 0,25, 200 wide and 40 high.
    Panel->setGeometry(0, top, width, PanelHeight);
    Background->setGeometry(0, 0, width, PanelHeight);
    HoverPicture->setGeometry(0, 0, width, PanelHeight);
}

void TContactItem::MoveToGroup(const std::string& caption)
{
    TContactGroups& groups = Group->Owner();
    // No group with that caption: nothing changes.
    if (TContactGroup* target = groups.FindGroup(caption))
        MoveToGroup(*target);
}

void TContactItem::MoveToGroup(TContactGroup& target)
{
    // This entry is freed by DeleteContact.
    const std::string user = User;
    // Copied as well: the fresh entry keeps the server's bytes for the user.
    const std::string serverBytes = ServerBytes;
    // Removes the user's entry from every group, the target included.
    Group->Owner().DeleteContact(user);
    target.AddContact(user, serverBytes);
}

void TContactItem::SetOnline(bool online)
{
    const SkinBitmaps& bitmaps = Group->Owner().Bitmaps();
    StatusPicture->setPicture(online ? bitmaps.ContactOnline : bitmaps.ContactOffline);
    // HideOffline and ShowOffline act only on entries with 0 here.
    Online = online ? 1 : 0;
}

void TContactItem::SetInvisible(bool invisible)
{
    Invisible = invisible ? 1 : 0;
    // A font set again, even unchanged, has the label measure its text again.
    QFont font = NameLabel->font();
    // An unchanged font is not set again, so the label does not measure its text again.
    if (font.strikeOut() == invisible)
        return;
    font.setStrikeOut(invisible);
    NameLabel->setFont(font);
}

bool TContactItem::Shown() const
{
    // False as well when the panel has been freed.
    return Panel && !Panel->isHidden();
}

void TContactItem::HideInGroup()
{
    Panel->hide();
    // The group places all its shown entries again and fits its height to them.
    Group->UpdateHeight();
}

void TContactItem::ShowInGroup()
{
    Panel->show();
    Group->UpdateHeight();
}

void TContactItem::SetNameText(const std::string& text)
{
    // Passed through ShownName, as the constructor does.
    NameLabel->setCaption(platform::FromUtf8(platform::ShownName(text)));
}

std::string TContactItem::NameText() const
{
    return platform::ToUtf8(NameLabel->caption());
}

void TContactItem::SetStatusText(const std::string& text)
{
    // ShownStatus keeps at most MaxStatusChars characters.
    StatusLabel->setCaption(platform::FromUtf8(platform::ShownStatus(text)));
}

std::string TContactItem::StatusText() const
{
    return platform::ToUtf8(StatusLabel->caption());
}

} // namespace core
