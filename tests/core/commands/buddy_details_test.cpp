/*
 * Tests how a BUDDY reply about one contact detail reaches the contact store and an open
 * edit-contact window. SetUp connects, builds the window over the session and the store, registers
 * it with the commands, and makes the fixture the window's host so that OK sends SETBUDDY through
 * the session. showContact asks the server for a detail the record lacks and keeps the window
 * unusable until the answer comes. A reply is decoded once when it is stored, and OK sends nothing
 * back for a detail that was not changed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "commands_fixture.h"
#include "core/forms/edit_contact_frm.h"

using commandstest::CommandsTest;
using Lines = std::vector<std::string>;

namespace {

// Every detail the window shows except email, so that showContact for bob has only email left to
// ask for.
const Lines kKnown = {"displayname:Bobby", "title:Dr.", "firstname:Bob", "middlename:", "lastname:Builder",
                      "initials:BB", "officeaddress:", "homeaddress:", "tel:", "fax:", "cell:", "website:"};

class BuddyDetails : public CommandsTest, public core::EditContactHost {
protected:
    void SetUp() override
    {
        connect();
        window = std::make_unique<core::TEditContactFRM>(host.protocol, data, *this);
        host.commands->setEditContactWindow(window.get());
        // Any received line, even one with an unknown command, sets the token that outgoing lines
        // carry, so the first request goes out as "BUDDY s5 ...".
        host.protocol.ParseLine("FOO s5 1:x");
    }
    // OK sends through the session, as the client does.
    void SendSetBuddy(const std::string& user, const std::string& key, const std::string& value) override
    {
        host.protocol.SendSetBuddy(user, key, value);
    }

    // bob's record with every detail but the e-mail address.
    void knowAllButEmail()
    {
        core::TContactRecord& record = data.FindOrAdd("bob");
        for (const std::string& line : kKnown)
            record.Lines.add(line);
    }
    // True only when OK is enabled and the loading label is hidden, that is, when the window is
    // waiting for no reply.
    bool usable() const { return window->OK->isEnabled() && window->LoadingLabel->isHidden(); }

    std::unique_ptr<core::TEditContactFRM> window;
};

} // namespace

TEST_F(BuddyDetails, TheAnswerFillsTheWindowAndTheStore)
{
    knowAllButEmail();
    window->showContact("bob");
    EXPECT_EQ(sent(1), Lines{"BUDDY s5 bob:email"});
    ASSERT_FALSE(usable());

    // %40 and %2E decode to "@" and ".", and this one reply both fills the field and makes the
    // window usable again.
    receive({"BUDDY s6 bob email:bob%40example%2Ecom"});
    EXPECT_EQ(data.UserValue("bob", "email"), "bob@example.com") << "stored unescaped, as SETBUDDY stores";
    EXPECT_EQ(window->p_email->text().toStdString(), "bob@example.com");
    EXPECT_TRUE(usable());
    // The answer also clears the pending BUDDY entry from the session's queue.
    EXPECT_EQ(host.protocol.FindQueue("BUDDY"), nullptr);
}

TEST_F(BuddyDetails, AnAnswerAboutAnotherUserIsStoredButNotShown)
{
    knowAllButEmail();
    window->showContact("bob");
    // carol's detail goes into the store even though bob is shown; bob's notes reply changes no
    // field and leaves the window waiting for its email.
    receive({"BUDDY s6 carol email:carol%40x", "BUDDY s7 bob notes:hello"});
    EXPECT_EQ(data.UserValue("carol", "email"), "carol@x");
    EXPECT_TRUE(window->p_email->text().isEmpty());
    EXPECT_FALSE(usable());
    // A key no control stands for is not stored.
    EXPECT_EQ(data.UserValue("bob", "notes"), "");
    // The user as the server writes it still names the contact shown.
    receive({"BUDDY s8 BOB email:b%40x"});
    EXPECT_EQ(window->p_email->text().toStdString(), "b@x");
    EXPECT_EQ(data.UserValue("bob", "email"), "b@x");
    EXPECT_TRUE(usable());
}

TEST_F(BuddyDetails, WithoutAWindowOnlyTheRecordIsMade)
{
    host.commands->setEditContactWindow(nullptr);
    // With no window registered, the reply only creates the record for zed and stores no email in
    // it.
    receive({"BUDDY s6 zed email:z%40x"});
    ASSERT_NE(data.Find("zed"), nullptr);
    EXPECT_EQ(data.UserValue("zed", "email"), "");
}

TEST_F(BuddyDetails, AClosedWindowIsForgotten)
{
    // The window is destroyed without being unregistered; the reply still creates the record and
    // logs no error.
    window.reset();
    receive({"BUDDY s6 zed email:z%40x"});
    EXPECT_NE(data.Find("zed"), nullptr);
    EXPECT_EQ(errors(), 0);
}

TEST_F(BuddyDetails, AStoredDetailShowsAsReceivedWhenTheWindowOpensAgain)
{
    knowAllButEmail();
    window->showContact("bob");
    receive({"BUDDY s6 bob email:a%20b%3Ac%40d"});
    ASSERT_EQ(data.UserValue("bob", "email"), "a b:c@d");
    // Reopening reads the already decoded value from the store, so "%" sequences would not be
    // decoded a second time.
    window->showContact("bob");
    EXPECT_EQ(window->p_email->text().toStdString(), "a b:c@d") << "no second decoding, no escapes left";
    EXPECT_TRUE(usable());
}

// What a BUDDY reply brings is shown decoded, and OK without a change sends it back to nobody:
// the server's copy stays exactly what it sent. A changed detail goes escaped once.
TEST_F(BuddyDetails, ADetailRoundTripsUnchangedThroughTheWindow)
{
    knowAllButEmail();
    core::TContactRecord& record = *data.Find("bob");
    record.Lines.remove(record.Lines.indexOf("officeaddress:"));
    window->showContact("bob");
    ASSERT_EQ(sent(1), Lines{"BUDDY s5 bob:officeaddress"});
    // %0D%0A shows as one line break in the plain-text field, %25 as "%" and %23 as "#".
    receive({"BUDDY s6 bob officeaddress:1%20Main%20St%0D%0A50%25%20off%20%2341"});
    // The window asked for email only after officeaddress was answered; this reply answers that
    // second request.
    receive({"BUDDY s7 bob email:bob%40example%2Ecom"});
    ASSERT_TRUE(usable());
    EXPECT_EQ(window->p_officeaddress->toPlainText().toStdString(), "1 Main St\n50% off #41");
    EXPECT_EQ(window->p_email->text().toStdString(), "bob@example.com");

    QTest::mouseClick(window->OK, Qt::LeftButton);
    // Two request lines were sent, and OK with nothing changed adds no SETBUDDY.
    EXPECT_TRUE(nothingMoreThan(2));

    window->showContact("bob");
    window->p_officeaddress->setPlainText(QStringLiteral("1 Main St\n50% off #42"));
    QTest::mouseClick(window->OK, Qt::LeftButton);
    // The changed text is escaped once: "%" goes as %25, each line break as %0D%0A, and the value
    // ends with one more %0D%0A; the token s7 comes from the last line received.
    EXPECT_EQ(sent(3).back(), "SETBUDDY s7 bob officeaddress:%31%20Main%20St%0D%0A5%30%25%20off%20%234%32%0D%0A");
}
