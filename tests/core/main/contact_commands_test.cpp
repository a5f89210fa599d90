// The contact list's pop-up menu: which entries a control gets, and what each command sends
// to the IM server.
#include <gtest/gtest.h>

#include "chrome_client.h"
#include "core/contacts/contact_groups.h"
#include "core/main/contact_commands.h"
#include "platform/dialogs.h"

using chrometest::ChromeClient;
using core::ContactCommands;
using core::TContactGroup;
using core::TContactItem;
using testsupport::FakeImServer;

namespace {

// A right click on control: the menu opens there (and is closed again).
void popupOn(ChromeClient& client, QWidget* control)
{
    emit control->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(client.main.ContactsMenu->isVisible());
    client.main.ContactsMenu->hide();
}

struct List {
    explicit List(ChromeClient& client) : groups(client.main.contactGroups())
    {
        client.main.contactData().SetUserValue("bob", "online", "1");
        client.main.contactData().SetUserValue("dave", "online", "0");
        friends = groups.AddGroup("My%20mates");
        bob = friends->AddContact("bob");
        dave = friends->AddContact("dave");
        empty = groups.AddGroup("Empty");
    }
    core::TContactGroups& groups;
    TContactGroup* friends;
    TContactGroup* empty;
    TContactItem* bob;
    TContactItem* dave;
};

} // namespace

TEST(ContactCommands, EntriesForTheControlTheMenuWasOpenedOn)
{
    ChromeClient client;
    List list(client);
    ContactCommands& menu = client.main.contactCommands();
    struct Case {
        const char* what;
        QWidget* control;
        bool contact;
    };
    const Case cases[] = {
        {"group panel", list.friends->Panel, false},
        {"group caption", list.friends->Caption, false},
        {"group header", list.friends->HeaderPicture, false},
        {"contact panel", list.bob->Panel, true},
        {"contact background", list.bob->Background, true},
        {"contact hover picture", list.bob->HoverPicture, true},
    };
    for (const Case& c : cases) {
        popupOn(client, c.control);
        for (QAction* entry : {menu.SendInstantMessage, menu.AppearOffline, menu.ContactDetails, menu.DeleteContact})
            EXPECT_EQ(entry->isEnabled(), c.contact) << c.what << ": " << entry->text().toStdString();
        for (QAction* entry : {menu.RenameGroup, menu.NewGroup, menu.DeleteGroup, menu.NewContact, menu.ShowOfflineContacts})
            EXPECT_TRUE(entry->isEnabled()) << c.what << ": " << entry->text().toStdString();
    }

    // The appear-offline entry says what it will do.
    struct Caption {
        TContactItem* contact;
        const char* stored; // null: no "invisible" key
        const char* caption;
    };
    const Caption captions[] = {{list.dave, "1", "Appear online"}, {list.dave, "0", "Appear offline"},
                                {list.bob, nullptr, "Appear offline"}};
    for (const Caption& c : captions) {
        // Start from the other caption, so a caption left over would show.
        const bool online = QLatin1String(c.caption) == QLatin1String("Appear online");
        menu.AppearOffline->setText(QString::fromLatin1(online ? "Appear offline" : "Appear online"));
        if (c.stored)
            client.main.contactData().SetUserValue(c.contact->User, "invisible", c.stored);
        popupOn(client, c.contact->Background);
        EXPECT_EQ(menu.AppearOffline->text().toStdString(), c.caption) << c.contact->User;
    }
    EXPECT_EQ(chrometest::captions(client.main.ContactsMenu),
              (std::vector<std::string>{"Send Instant Message", "Appear offline", "Contact Details", "Delete Contact", "-", "New Contact",
                                        "New Group...", "Rename Group", "Delete Group", "-", "Show Offline Contacts"}));
    EXPECT_EQ(menu.DeleteContact->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    EXPECT_EQ(menu.RenameGroup->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_EQ(menu.ShowOfflineContacts->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST(ContactCommands, CommandsSendTheirRequests)
{
    FakeImServer server;
    ChromeClient client(&server);
    List list(client);
    ContactCommands& menu = client.main.contactCommands();
    platform::DialogScript script;

    // Appear offline to bob, then online to dave, whose entry is struck out.
    popupOn(client, list.bob->Background);
    menu.AppearOffline->trigger();
    list.dave->SetInvisible(true);
    popupOn(client, list.dave->Panel);
    menu.AppearOffline->trigger();
    // Deleting asks first.
    script.no().yes();
    menu.DeleteContact->trigger();
    menu.DeleteContact->trigger();
    // Renaming: cancelled (both names equal), then a new name; the old one goes escaped.
    script.cancel().input("Best friends");
    menu.RenameGroup->trigger();
    menu.RenameGroup->trigger();
    // A new group: blanks only are ignored, an existing caption is refused, a trailing blank
    // is kept.
    script.input("   ").input("Empty").input("Work ");
    menu.NewGroup->trigger();
    menu.NewGroup->trigger();
    menu.NewGroup->trigger();
    // The group of a group control.
    popupOn(client, list.empty->Caption);
    menu.DeleteGroup->trigger();

    const std::vector<std::string> expected = {
        "STEALTH s2 bob:1",          "STEALTH s2 dave:0",  "DELBUDDY s2:dave", "RNGROUP s2 My%20mates:My mates",
        "RNGROUP s2 My%20mates:Best friends", "ADDGROUP s2:Work ", "DELGROUP s2:Empty"};
    EXPECT_EQ(client.waitSent(expected.size()), expected);

    const auto& asked = script.asked();
    ASSERT_EQ(asked.size(), 8u);
    EXPECT_EQ(asked[0].text, "Are you sure you want to delete dave from your contact list?");
    EXPECT_EQ(asked[0].kind, platform::DialogKind::YesNo);
    EXPECT_EQ(asked[2].kind, platform::DialogKind::Input);
    EXPECT_EQ(asked[2].title, "Rename this group...");
    EXPECT_EQ(asked[2].text, "Enter the new name of the group:");
    EXPECT_EQ(asked[2].value, "My mates");
    EXPECT_EQ(asked[4].title, "Create new contact group...");
    EXPECT_EQ(asked[4].text, "Enter the name of the group:");
    EXPECT_EQ(asked[4].value, "");
    EXPECT_EQ(asked[6].kind, platform::DialogKind::Message);
    EXPECT_EQ(asked[6].text, "This group already exists");
    EXPECT_EQ(script.unexpected(), 0);
}

TEST(ContactCommands, DetailsAndNewContactOpenTheirWindows)
{
    FakeImServer server;
    ChromeClient client(&server);
    ContactCommands& menu = client.main.contactCommands();
    platform::DialogScript script;

    // No group yet: the user is offered one first, and "Yes" goes on to make it.
    script.no().yes().input("Friends");
    menu.NewContact->trigger();
    menu.NewContact->trigger();
    EXPECT_EQ(client.waitSent(1), std::vector<std::string>{"ADDGROUP s2:Friends"});
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].text, "You need to have at least one user group in your list before adding any "
                                      "contacts. Do you wish to create one now?");

    List list(client);
    menu.NewContact->trigger();
    popupOn(client, list.dave->Background);
    menu.ContactDetails->trigger();
    // Opened on no contact: the contact commands do nothing.
    popupOn(client, list.friends->HeaderPicture);
    menu.ContactDetails->trigger();
    menu.AppearOffline->trigger();
    EXPECT_EQ(client.calls, (std::vector<std::string>{"show add contact", "show details dave"}));
    EXPECT_EQ(client.sent().size(), 1u);
}

TEST(ContactCommands, ShowOfflineContactsTogglesTheOfflineEntries)
{
    ChromeClient client;
    List list(client);
    ContactCommands& menu = client.main.contactCommands();
    ASSERT_EQ(list.groups.ShowOfflineFlag, 1);
    const int height = list.friends->Panel->height();

    menu.ShowOfflineContacts->trigger();
    EXPECT_EQ(list.groups.ShowOfflineFlag, 0);
    EXPECT_FALSE(menu.ShowOfflineContacts->isChecked());
    EXPECT_FALSE(list.dave->Shown());
    EXPECT_TRUE(list.bob->Shown());
    EXPECT_EQ(list.friends->Panel->height(), height - TContactItem::PanelHeight);

    // Opening the menu only shows the flag; the list stays as it is.
    popupOn(client, list.bob->Background);
    EXPECT_FALSE(menu.ShowOfflineContacts->isChecked());
    EXPECT_EQ(list.friends->Panel->height(), height - TContactItem::PanelHeight);

    menu.ShowOfflineContacts->trigger();
    EXPECT_EQ(list.groups.ShowOfflineFlag, 1);
    EXPECT_TRUE(menu.ShowOfflineContacts->isChecked());
    EXPECT_TRUE(list.dave->Shown());
    EXPECT_EQ(list.friends->Panel->height(), height);

    // A list cleared at sign-out shows offline contacts again: the menu follows on pop-up.
    menu.ShowOfflineContacts->trigger();
    list.groups.Clear();
    List again(client);
    popupOn(client, again.bob->Background);
    EXPECT_TRUE(menu.ShowOfflineContacts->isChecked());
}
