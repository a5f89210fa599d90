/*
 * Tests the contact details window against a fake server reached through a real socket. The
 * fixture is itself the EditContactHost: it records SendSetBuddy calls instead of sending them. It
 * also installs a BUDDY handler that stores each decoded reply in the contact list and passes it
 * to detailReceived, as the main window would. showContact fills the controls from known details,
 * queues requests for the rest and sends only the first; each reply sends the next, and the window
 * stays loading until the last pending detail arrives. requestsSeen writes a mark and collects
 * every line the server got before it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/contacts/contact_data_list.h"
#include "core/forms/edit_contact_frm.h"
#include "core/protocol/escaping.h"
#include "forms_fixture.h"
#include "support/wait.h"

using core::TEditContactFRM;

namespace {

// The thirteen detail keys in the order the form lists them; each has a control named "p_" plus
// the key.
const std::vector<std::string> kKeys = {"displayname", "title",       "firstname",   "middlename", "lastname",
                                        "initials",    "officeaddress", "homeaddress", "email",      "tel",
                                        "fax",         "cell",        "website"};

class EditContactTest : public ::testing::Test, public core::EditContactHost {
protected:
    void SetUp() override
    {
        server.stall();
        host.connectTo(server);
        // The socket must be active before the form is made, so the request showContact sends at
        // once can go out.
        ASSERT_TRUE(testsupport::waitUntil([&] { return host.socket.Active(); }));
        // A received line sets the session token the requests carry.
        host.protocol.ParseLine("QSTATUS 42 carol 1:");
        form = std::make_unique<TEditContactFRM>(host.protocol, contacts, *this);
        // What the BUDDY reply handler does with the window: the detail decoded.
        host.protocol.handlers().add("BUDDY", [this](const core::TQuorvalePacket& p) {
            // Details travel escaped, so "Value%20" is stored and shown as "Value ".
            const std::string value = core::UnescapeText(p.Data);
            contacts.FindOrAdd(p.ParamList.at(0));
            // Only keys the form has a control for are stored; detailReceived is still called for
            // every reply and decides on unknown keys itself.
            if (form->detailControl(p.ParamList.at(1)))
                contacts.SetUserValue(p.ParamList.at(0), p.ParamList.at(1), value);
            form->detailReceived(p.ParamList.at(1), value);
        });
    }

    void SendSetBuddy(const std::string& user, const std::string& key, const std::string& value) override
    {
        // Recorded instead of sent, so a test can compare exactly what OK asked for.
        setBuddy.push_back(user + " " + key + "=" + value);
    }

    // Every line the client has written so far: a mark written after them arrives behind them.
    std::vector<std::string> requestsSeen()
    {
        const std::string mark = server.newMark();
        EXPECT_GT(host.socket.SendText(mark + "\r\n"), 0);
        // Lines arrive in the order written, so everything before the fresh mark is all the client
        // sent. A missing mark yields "<no mark>", which fails the comparison instead of crashing.
        return server.linesBefore(mark).value_or(std::vector<std::string>{"<no mark>"});
    }

    bool loading() const
    {
        // All three must agree; a window half loading and half usable counts as neither.
        return form->LoadingLabel->isVisible() && !form->OK->isEnabled() && !form->PageControl->isEnabled();
    }
    bool usable() const
    {
        return form->LoadingLabel->isHidden() && form->OK->isEnabled() && form->PageControl->isEnabled();
    }

    testsupport::FakeImServer server;
    formstest::SessionHost host;
    core::TContactDataList contacts;
    std::unique_ptr<TEditContactFRM> form;
    std::vector<std::string> setBuddy;
};

} // namespace

TEST_F(EditContactTest, ComponentsInOrder)
{
    EXPECT_EQ(form->windowTitle(), "Edit Contact Details");
    EXPECT_EQ(form->detailKeys(), kKeys);
    for (const std::string& key : kKeys) {
        QWidget* control = form->findChild<QWidget*>(QString::fromStdString("p_" + key));
        ASSERT_NE(control, nullptr) << key;
        EXPECT_EQ(form->detailControl(key), control);
    }
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(form->detailControl("officeaddress")), nullptr);
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(form->detailControl("homeaddress")), nullptr);
    EXPECT_NE(form->findChild<QPlainTextEdit*>("Notes"), nullptr);
    ASSERT_EQ(form->PageControl->count(), 3);
    EXPECT_EQ(form->PageControl->tabText(0), "Names");
    EXPECT_EQ(form->PageControl->tabText(1), "Contact");
    EXPECT_EQ(form->PageControl->tabText(2), "Personal");
    EXPECT_EQ(form->LoadingLabel->text(), "Loading contact information. Please be patient.");
}

TEST_F(EditContactTest, MissingDetailsAreRequestedOnePerReply)
{
    contacts.SetUserValue("bob", "displayname", "Bobby");
    contacts.SetUserValue("bob", "officeaddress", "1 Main St\r\nSpringfield");
    // A stored empty value counts as known, so 10 of the 13 keys are missing.
    contacts.SetUserValue("bob", "website", "");
    form->showContact("bob");

    EXPECT_EQ(form->windowTitle(), "Editing Contact Details - bob");
    EXPECT_TRUE(loading());
    // Known details are shown at once (a stored empty value counts as known).
    EXPECT_EQ(form->p_displayname->text(), "Bobby");
    // The stored CRLF shows as a single line break in the memo.
    EXPECT_EQ(form->p_officeaddress->toPlainText(), "1 Main St\nSpringfield");
    const std::vector<std::string> missing = {"title", "firstname", "middlename", "lastname", "initials",
                                              "homeaddress", "email", "tel", "fax", "cell"};
    EXPECT_EQ(form->PendingList.lines(), missing);
    EXPECT_EQ(form->FieldList.lines(), missing);
    // The first request goes out now, with the session of the last received line.
    EXPECT_EQ(requestsSeen(), std::vector<std::string>{"BUDDY 42 bob:title"});

    // Each reply sends the next request; the window becomes usable with the last answer.
    for (std::size_t i = 0; i < missing.size(); ++i) {
        EXPECT_TRUE(loading()) << i;
        // Each reply has session 50 and escapes its space as %20.
        host.protocol.ParseLine("BUDDY 50 bob " + missing[i] + ":Value%20" + std::to_string(i));
    }
    EXPECT_TRUE(usable());
    const std::vector<std::string> lines = requestsSeen();
    // All ten requests have arrived: the first with session 42, every later one with 50.
    ASSERT_EQ(lines.size(), missing.size());
    // Each queued line goes with the session current when it is sent (that of the reply).
    EXPECT_EQ(lines[1], "BUDDY 50 bob:firstname");
    EXPECT_EQ(lines[9], "BUDDY 50 bob:cell");
    EXPECT_EQ(host.protocol.FindQueue("BUDDY"), nullptr);
    // Edits and memos show the detail decoded.
    EXPECT_EQ(form->p_email->text(), "Value 6");
    EXPECT_EQ(form->p_homeaddress->toPlainText(), "Value 5");
}

TEST_F(EditContactTest, AllDetailsKnownSendsNothingAndIsUsableAtOnce)
{
    for (const std::string& key : kKeys)
        contacts.SetUserValue("Bob", key, key + " of bob");
    form->showContact("bob");
    EXPECT_TRUE(usable());
    EXPECT_TRUE(form->PendingList.empty());
    EXPECT_TRUE(form->FieldList.empty());
    EXPECT_EQ(form->p_fax->text(), "fax of bob");
    EXPECT_EQ(host.protocol.FindQueue("BUDDY"), nullptr);
    EXPECT_EQ(requestsSeen(), std::vector<std::string>{});
}

TEST_F(EditContactTest, AContactWithoutARecordGetsOneAndAReplyThatNeverComesKeepsItLoading)
{
    // dave has no record; showContact makes one and awaits all 13 details.
    form->showContact("dave");
    ASSERT_NE(contacts.Find("dave"), nullptr);
    EXPECT_EQ(form->PendingList.count(), 13);
    EXPECT_TRUE(loading());
    host.protocol.ParseLine("BUDDY 43 dave displayname:Dave");
    EXPECT_EQ(form->p_displayname->text(), "Dave");
    // Twelve details are still pending, so one reply leaves the window loading.
    EXPECT_TRUE(loading());
    form->CancelClick();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EditContactTest, OkSendsWhatTheUserChangedAndNothingElse)
{
    for (const std::string& key : kKeys)
        contacts.SetUserValue("bob", key, "");
    contacts.SetUserValue("bob", "displayname", "Bobby");
    contacts.SetUserValue("bob", "homeaddress", "2 Elm Rd");
    // A memo's stored value may end in a line break or not: either is what the memo shows.
    contacts.SetUserValue("bob", "officeaddress", "1 Main St\r\nSpringfield\r\n");
    form->showContact("bob");
    ASSERT_TRUE(usable());
    QTest::mouseClick(form->OK, Qt::LeftButton);
    // The window is closed even when nothing changed; front() is evaluated only when the check
    // fails.
    EXPECT_TRUE(setBuddy.empty()) << setBuddy.front();
    EXPECT_FALSE(form->isVisible());

    form->showContact("bob");
    form->p_tel->setText("555 1234");
    form->p_homeaddress->setPlainText("2 Elm Rd\nFlat 3");
    QTest::mouseClick(form->OK, Qt::LeftButton);
    // Memo text goes back with CRLF line ends and a trailing CRLF; changes go out in key order,
    // homeaddress before tel.
    EXPECT_EQ(setBuddy, (std::vector<std::string>{"bob homeaddress=2 Elm Rd\r\nFlat 3\r\n", "bob tel=555 1234"}));
    // The store is changed by the SETBUDDY reply, not here.
    EXPECT_EQ(contacts.UserValue("bob", "tel"), "");
}

TEST_F(EditContactTest, RepliesForUnknownKeysOrKeysNotAwaitedChangeNothingElse)
{
    form->showContact("bob");
    // Neither key is among the thirteen, so false is returned and all 13 stay pending.
    EXPECT_FALSE(form->detailReceived("notes", "x"));
    EXPECT_FALSE(form->detailReceived("username", "bob"));
    EXPECT_EQ(form->PendingList.count(), 13);
    for (const std::string& key : kKeys)
        EXPECT_TRUE(form->detailReceived(key, "v"));
    EXPECT_TRUE(usable());
    // A late duplicate answer only refills its control.
    EXPECT_TRUE(form->detailReceived("tel", "555 1"));
    EXPECT_EQ(form->p_tel->text(), "555 1");
    EXPECT_TRUE(usable());
}

TEST_F(EditContactTest, ShowingAnotherContactWhileOpenStartsAfresh)
{
    for (const std::string& key : kKeys)
        contacts.SetUserValue("bob", key, "b");
    form->showContact("bob");
    ASSERT_TRUE(usable());
    form->showContact("erin");
    EXPECT_EQ(form->windowTitle(), "Editing Contact Details - erin");
    EXPECT_TRUE(loading());
    // erin has no details, so the controls are cleared of bob's values and all 13 are pending
    // again.
    EXPECT_EQ(form->p_displayname->text(), "");
    EXPECT_EQ(form->PendingList.count(), 13);
}

// While it loads, the window says so; then every page shows its fields whole, with the details
// that came in them.
TEST_F(EditContactTest, LooksFinished)
{
    contacts.SetUserValue("bob", "displayname", "Bobby");
    contacts.SetUserValue("bob", "firstname", "Robert");
    form->showContact("bob");
    formstest::savePng(*form, "edit_contact_loading.png");
    ASSERT_TRUE(loading());
    formstest::expectFits(*form, "loading");
    for (const std::string& key : kKeys)
        if (form->PendingList.indexOf(key) >= 0)
            host.protocol.ParseLine("BUDDY 50 bob " + key + ":");
    ASSERT_TRUE(usable());
    // The CRLF text must give two blocks in the memo, checked at the end.
    form->setDetailText("officeaddress", "1 Main St\r\nSpringfield");
    form->setDetailText("email", "bob@example.com");
    // Each tab is made current in turn, since only the controls shown are checked for fit.
    for (int page = 0; page < form->PageControl->count(); ++page) {
        form->PageControl->setCurrentIndex(page);
        formstest::expectFits(*form, form->PageControl->tabText(page).toStdString());
    }
    EXPECT_EQ(form->p_displayname->text(), "Bobby");
    EXPECT_EQ(form->p_firstname->text(), "Robert");
    form->PageControl->setCurrentIndex(1);
    formstest::savePng(*form, "edit_contact.png");
    EXPECT_TRUE(form->p_officeaddress->isVisible());
    EXPECT_EQ(form->p_officeaddress->document()->blockCount(), 2);
}
