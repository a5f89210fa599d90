#pragma once
// The main window of a signed-in user for the look tests: "alice" greeted, two groups with
// contacts online and offline, display names and status texts, and the contacts page shown.

#include <QString>

#include "core/main/main_frm.h"
#include "platform/widgets/label.h"

namespace maintest {

inline void ShowSampleContacts(core::TMainFrm& main)
{
    struct Contact {
        const char* group;
        const char* user;
        const char* display;
        bool online;
        const char* status;
    };
    const Contact contacts[] = {
        {"Friends", "bob", "Bob", true, "Listening to music"},
        {"Friends", "carol", "", true, "Be Right Back..."},
        {"Friends", "dave", "", false, ""},
        {"Work mates", "erin", "Erin (office)", true, "In a meeting until 3"},
        {"Work mates", "frank", "", false, "On holiday"},
    };
    for (const Contact& c : contacts) {
        main.contactData().SetUserValue(c.user, "online", c.online ? "1" : "0");
        main.contactData().SetUserValue(c.user, "status", c.status);
        if (*c.display)
            main.contactData().SetUserValue(c.user, "displayname", c.display);
        main.contactGroups().AddGroup(c.group)->AddContact(c.user);
    }
    main.Greeting->setCaption(QStringLiteral("alice"));
    main.ShowTab("Contacts");
}

} // namespace maintest
