#pragma once
// A contact list on a shown scroll box, with one-colour skin pictures so that a test can tell
// which picture a control shows, and recorders for the main window's callbacks.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>

#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "core/skin/skin_applier.h"
#include "platform/widgets/scroll_box.h"

namespace contactstest {

inline QImage solid(QColor color, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// The colour a picture control shows (its picture's top-left pixel).
inline QColor shownColor(const platform::Image* image)
{
    return image->picture().isNull() ? QColor() : image->picture().pixelColor(0, 0);
}

inline const QColor kItemBg(10, 20, 30);
inline const QColor kItemBgOn(40, 50, 60);
inline const QColor kOnline(0, 200, 0);
inline const QColor kOffline(200, 0, 0);
inline const QColor kSeparator(70, 80, 90);

struct ContactListFixture {
    platform::ScrollBox box;
    core::TContactDataList data;
    core::SkinBitmaps bitmaps;
    core::TEventHandlers handlers;
    QMenu menu;
    std::unique_ptr<core::TContactGroups> groups;
    std::vector<std::string> chats;
    std::vector<std::pair<std::string, std::string>> changes;

    explicit ContactListFixture(bool withMenu = true)
    {
        bitmaps.ListItemBg = solid(kItemBg);
        bitmaps.ListItemBgOn = solid(kItemBgOn);
        bitmaps.ContactOnline = solid(kOnline);
        bitmaps.ContactOffline = solid(kOffline);
        bitmaps.ListGroupSeparator = solid(kSeparator);
        box.resize(260, 400);
        box.show();
        handlers.OnMakeChat = [this](const std::string& user) { chats.push_back(user); };
        handlers.OnChangeGroup = [this](const core::TContactItem& dragged, const core::TContactGroup& target) {
            changes.emplace_back(dragged.User, target.CaptionText());
        };
        groups = std::make_unique<core::TContactGroups>(box, data, bitmaps, handlers, withMenu ? &menu : nullptr);
    }

    ~ContactListFixture() { groups.reset(); }

    core::TContactGroup& group(int index) const { return *groups->Groups().at(std::size_t(index)); }
    core::TContactItem& entry(int groupIndex, int entryIndex) const
    {
        return *group(groupIndex).Entries.at(std::size_t(entryIndex));
    }
    // Top of a control relative to the top of its group's panel.
    static int topInGroup(const QWidget* control, const core::TContactGroup& g)
    {
        return control->mapTo(g.Panel.data(), QPoint(0, 0)).y();
    }
};

} // namespace contactstest
