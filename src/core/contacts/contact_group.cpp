/*
 * Builds one group of the contact list: a top-aligned panel holding a stretched header picture, a
 * caption drawn over it, and the group's TContactItem entries stacked below at a fixed height
 * each. The panel's height is HeaderHeight plus PanelHeight times m_shown, the count of entries
 * placed. AddContact appends below the last shown entry, while RemoveEntry and a width change seen
 * by PanelWatcher re-place every entry through placeControls. Entries are found by their exact
 * user name through m_byUser.
 */
#include "core/contacts/contact_group.h"

#include <algorithm>

#include <QEvent>

#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "core/protocol/escaping.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/widgets/align.h"

namespace core {

namespace {
constexpr platform::TColor kCaptionColor = 0x00002E5B;
} // namespace

// Places the group's controls again when its panel's width changes (the list's width follows
// the window and its scroll bar); keeps the window's activation changes out of the entries.
class TContactGroup::PanelWatcher final : public QObject {
public:
    // Parented to the panel, so it is deleted with it; the starting width keeps a first resize at
    // the same width from re-placing the controls.
    PanelWatcher(TContactGroup& group, QWidget* panel) : QObject(panel), m_group(group), m_width(panel->width())
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The group and its entries are painted in the list's own colours whether the window
        // is active or not: the window's activation stops here instead of visiting every
        // control of every entry (hundreds of thousands in a long list) at each change of the
        // active window.
        if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) &&
            watched == parent())
            return true;
        // Only a change of width re-places: UpdateHeight's own height change comes back here as a
        // resize with the same width and is ignored.
        if (event->type() == QEvent::Resize && watched == parent()) {
            const int width = static_cast<QWidget*>(watched)->width();
            if (width != m_width) {
                m_width = width;
                platform::guarded([this] { m_group.placeControls(); });
            }
        }
        return false;
    }

private:
    TContactGroup& m_group;
    int m_width;
};

TContactGroup::TContactGroup(TContactGroups& owner, const std::string& name, const std::string& caption)
    : Name(name), ServerBytes(UnescapeText(name)), m_owner(owner)
{
    // The lambdas copy this pointer, so the drop handlers, which outlive the constructor, hold no
    // reference to a local.
    TEventHandlers* handlers = &owner.Handlers();
    ControlDrag& drag = owner.Drag();
    // Every header control gets the same drop target and the contacts menu, so a drop or that menu
    // on any part of the header acts for the group.
    auto bind = [&](QWidget* control) {
        drag.setDropTarget(
            control,
            [handlers](QWidget* sender, QWidget* source, QPoint pos) {
                return handlers->GroupItemDragOver(sender, source, pos);
            },
            [handlers](QWidget* sender, QWidget* source, QPoint pos) { handlers->GroupItemDragDrop(sender, source, pos); });
        owner.BindContactsMenu(control);
    };

    QWidget* list = owner.ListClient();
    Panel = new platform::Panel(list);
    Panel->setObjectName(QStringLiteral("ContactGroup"));
    Panel->setBevelOuter(platform::Panel::Bevel::None);
    Panel->setBevelInner(platform::Panel::Bevel::None);
    Panel->resize(list->width(), HeaderHeight);
    Panel->setAlign(platform::Align::Top);
    bind(Panel);

    // The header first, so that the caption lies above it.
    HeaderPicture = new platform::Image(Panel);
    HeaderPicture->setObjectName(QStringLiteral("GroupHeader"));
    HeaderPicture->setGeometry(0, 0, Panel->width(), HeaderHeight);
    HeaderPicture->setStretch(true);
    HeaderPicture->setPicture(owner.Bitmaps().ListGroupSeparator);
    bind(HeaderPicture);

    Caption = new platform::Label(Panel);
    Caption->setObjectName(QStringLiteral("GroupCaption"));
    Caption->move(45, 4);
    Caption->setTransparent(true);
    QFont font = Caption->font();
    font.setPointSize(9);
    font.setBold(true);
    Caption->setFont(font);
    Caption->setFontColor(kCaptionColor);
    Caption->setCaption(platform::FromUtf8(platform::ShownName(caption)));
    bind(Caption);

    // Made after the header and caption exist, because placeControls sets the header's geometry.
    m_watcher = new PanelWatcher(*this, Panel);
    Panel->show();
    platform::RealignControls(list);
}

TContactGroup::~TContactGroup()
{
    // The entries are destroyed last first while the panel still exists; then the panel goes with
    // its remaining children, the watcher among them.
    while (!Entries.empty())
        Entries.pop_back();
    delete Panel.data();
}

std::string TContactGroup::CaptionText() const
{
    // This is the shown caption, after ShownName, not the raw name.
    return platform::ToUtf8(Caption->caption());
}

void TContactGroup::SetCaptionText(const std::string& caption)
{
    Caption->setCaption(platform::FromUtf8(platform::ShownName(caption)));
}

void TContactGroup::Renamed(const std::string& bytes)
{
    // The raw bytes are kept for the server, and the caption gets their decoded text.
    ServerBytes = bytes;
    SetCaptionText(platform::DecodeText(bytes));
}

void TContactGroup::placeControls()
{
    const int width = Panel->width();
    HeaderPicture->setGeometry(0, 0, width, HeaderHeight);
    int top = HeaderHeight;
    // Example: with three entries and the second hidden, the first is placed at HeaderHeight, the
    // third at HeaderHeight + PanelHeight, and m_shown ends at 2; a hidden entry takes no room.
    m_shown = 0;
    for (const auto& entry : Entries) {
        if (!entry->Shown())
            continue;
        entry->Place(top, width);
        top += TContactItem::PanelHeight;
        ++m_shown;
    }
}

void TContactGroup::UpdateHeight()
{
    placeControls();
    platform::SetHeight(Panel, HeaderHeight + TContactItem::PanelHeight * m_shown);
}

TContactItem* TContactGroup::FindEntry(const std::string& user) const
{
    const auto it = m_byUser.find(user);
    return it == m_byUser.end() ? nullptr : it->second;
}

TContactItem* TContactGroup::AddContact(const std::string& user, const std::string& serverBytes)
{
    // An existing entry is returned as it is, and serverBytes is then not applied.
    if (TContactItem* existing = FindEntry(user))
        return existing;
    const TContactDataList& data = m_owner.ContactData();
    const TContactRecord* record = data.Find(user);
    // An empty display name would leave the entry without a visible name.
    const std::string displayName = record && TContactDataList::IndexOfKey(record, "displayname") >= 0
        ? TContactDataList::ValueOf(record, "displayname")
        : std::string();
    auto entry = std::make_unique<TContactItem>(*this, user, displayName);
    entry->ServerBytes = serverBytes.empty() ? user : serverBytes;
    if (record) {
        // Online and invisible are set only when their keys exist, so otherwise the entry keeps
        // its own defaults; the status is always set, empty when missing.
        if (TContactDataList::IndexOfKey(record, "online") >= 0)
            entry->SetOnline(TContactDataList::ValueOf(record, "online") == "1");
        entry->SetStatusText(TContactDataList::ValueOf(record, "status"));
        if (TContactDataList::IndexOfKey(record, "invisible") >= 0)
            entry->SetInvisible(TContactDataList::ValueOf(record, "invisible") == "1");
    }

    // Below the entries shown; the panel grows by one entry. Nothing else moves.
    entry->Place(HeaderHeight + TContactItem::PanelHeight * m_shown, Panel->width());
    ++m_shown;
    // entry.get() stays valid after the move, since the vector takes ownership of the same object.
    m_byUser.emplace(user, entry.get());
    Entries.push_back(std::move(entry));
    m_owner.SetGroupHeight(Panel, HeaderHeight + TContactItem::PanelHeight * m_shown);
    return Entries.back().get();
}

void TContactGroup::RemoveEntry(TContactItem* entry)
{
    const auto it = std::find_if(Entries.begin(), Entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == Entries.end())
        return;
    // The map entry goes first, because erasing from Entries destroys the entry and its User.
    m_byUser.erase(entry->User);
    Entries.erase(it);
    // Entries below the removed one move up, and the panel shrinks by one entry.
    UpdateHeight();
}

} // namespace core
