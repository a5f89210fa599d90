// The own-profile page against a scripted IM server: fields known at once, requests for the
// others two at a time, the replies filling the fields, and SETPROFILE for changed fields.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "core/preferences/profile_page.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/quorvale_packet.h"
#include "preferences_fixture.h"
#include "support/fake_im_server.h"
#include "support/wait.h"

using prefstest::PreferencesTest;
using testsupport::waitUntil;

namespace {

// The fifteen profile keys, in the order the page lists them; know() and the first test walk them
// in this order.
const char* const AllKeys[] = {"lastname", "middlename", "firstname", "initials", "title", "displayname", "email",
                               "phone", "fax", "cell", "web", "birthday", "officeaddress", "homeaddress", "misc"};

class ProfileTest : public PreferencesTest {
protected:
    // After the stall the connection stays open and the server stays silent, so the only traffic
    // is the page's requests and the replies a test pushes with sendNow.
    ProfileTest()
    {
        // Signed in as alice with session s2; nothing more from the server until a test says.
        server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
        main.IMclient().setHost(server.host());
        main.IMclient().setPort(server.port());
        main.UserId = "alice";
        main.Password = "5f933566e6a228758725650790720349";
        main.IMclient().Open();
        // QBIN s2: is the last sign-in line the client writes, so its arrival means the sign-in is
        // done. The result is kept rather than asserted because a constructor cannot use ASSERT;
        // the tests that need the connection assert it first.
        signedIn = waitUntil([this] { return hasLine("QBIN s2:"); });
    }

    // Matches whole lines against what the server got on its latest connection.
    bool hasLine(const std::string& line) const
    {
        const auto& lines = server.last().lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines the client wrote that begin with prefix.
    std::vector<std::string> linesOf(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : server.last().lines)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Everything written so far has arrived: a line of our own comes after it.
    bool flushed()
    {
        // The counter makes each mark distinct, so a mark from an earlier wait cannot satisfy a
        // later one.
        main.protocol().SendPacket(core::TQuorvalePacket("MARK", "s0", "", std::to_string(++m_marks)));
        const std::string mark = "MARK s0:" + std::to_string(m_marks);
        return waitUntil([this, mark] { return hasLine(mark); });
    }
    // Stores key:key value in the own profile for each key not in except, for example email:email
    // value, so the page finds those fields already known.
    void know(const std::vector<std::string>& except = {})
    {
        for (const char* key : AllKeys)
            if (std::find(except.begin(), except.end(), key) == except.end())
                main.ownProfile().add(std::string(key) + ":" + key + " value");
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QPlainTextEdit* memo(const char* name) { return child<QPlainTextEdit>(name); }
    core::ProfilePage& page() { return form->profile(); }

    testsupport::FakeImServer server;
    bool signedIn = false;

private:
    int m_marks = 0;
};

} // namespace

// field() ignores case, so LastName and lastname give the same control; an unknown key gives
// nullptr.
TEST_F(ProfileTest, TheKeysAreTheNamesOfTheFifteenFields)
{
    std::vector<std::string> keys(std::begin(AllKeys), std::end(AllKeys));
    EXPECT_EQ(page().keys().lines(), keys);
    for (const char* key : AllKeys)
        EXPECT_NE(page().field(key), nullptr) << key;
    EXPECT_EQ(page().field("LastName"), page().field("lastname"));
    EXPECT_EQ(page().field("nothing"), nullptr);
}

TEST_F(ProfileTest, AllFieldsKnownSendsNoRequestAndShowsTheValuesAtOnce)
{
    ASSERT_TRUE(signedIn);
    know();
    form->show();
    // While signed in, the not-connected label stays hidden.
    EXPECT_TRUE(page().ConnectedLBL->isHidden());
    form->ShowTab(core::TConfigFrm::ProfilePath);
    // An empty list of PROFILE lines proves nothing was requested only once the mark has arrived.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(linesOf("PROFILE"), std::vector<std::string>{});
    EXPECT_FALSE(page().ProfileTabber->isHidden());
    EXPECT_EQ(edit("pfdisplayname")->text(), "displayname value");
    EXPECT_EQ(memo("pfmisc")->toPlainText(), "misc value");
    EXPECT_EQ(main.protocol().FindQueue("PROFILE"), nullptr);
}

TEST_F(ProfileTest, UnknownFieldsAreAskedForTwoAtATimeAndFilledAsTheRepliesCome)
{
    ASSERT_TRUE(signedIn);
    know({"fax", "cell", "misc"});
    form->show();
    form->ShowTab(core::TConfigFrm::ProfilePath);
    ASSERT_TRUE(flushed());
    // With three keys unknown, fax and cell go out at once and misc waits in the PROFILE queue.
    // While any of them is unanswered, the tabs stay hidden and the getting-information label
    // shows.
    EXPECT_EQ(linesOf("PROFILE"), (std::vector<std::string>{"PROFILE s2 fax:", "PROFILE s2 cell:"}));
    // The third waits in the queue for a reply.
    const core::TRequestQueue* queue = main.protocol().FindQueue("PROFILE");
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->Lines, std::vector<std::string>{"PROFILE s2 misc:"});
    EXPECT_EQ(page().keys().lines(), (std::vector<std::string>{"fax", "cell", "misc"}));
    EXPECT_TRUE(page().ProfileTabber->isHidden());
    EXPECT_FALSE(page().GettingInfo->isHidden());
    // The fields known already show their values.
    EXPECT_EQ(edit("pflastname")->text(), "lastname value");

    // The fax reply is unescaped into its field (%2D gives -). Being a reply, it also releases the
    // queued misc line, which goes out with the reply's session s3.
    server.sendNow("PROFILE s3 fax:555%2D1234\r\n");
    ASSERT_TRUE(waitUntil([this] { return linesOf("PROFILE").size() == 3; }));
    EXPECT_EQ(linesOf("PROFILE").back(), "PROFILE s3 misc:");
    EXPECT_EQ(edit("pffax")->text(), "555-1234");
    EXPECT_TRUE(page().ProfileTabber->isHidden());
    // CELL in capitals still matches cell, with an empty value. The misc reply is the last
    // outstanding one, so the tabs appear. Its escaped CR LF shows as one line break in the memo
    // but is stored in the own profile as CR LF.
    server.sendNow("PROFILE s3 CELL:\r\nPROFILE s3 misc:line one%0D%0Aline two\r\n");
    ASSERT_TRUE(waitUntil([this] { return !page().ProfileTabber->isHidden(); }));
    EXPECT_EQ(memo("pfmisc")->toPlainText(), "line one\nline two");
    EXPECT_EQ(edit("pfcell")->text(), "");
    const std::vector<std::string>& own = main.ownProfile().lines();
    EXPECT_NE(std::find(own.begin(), own.end(), "fax:555-1234"), own.end());
    EXPECT_NE(std::find(own.begin(), own.end(), "misc:line one\r\nline two"), own.end());
    // A fourth PROFILE line would be a request beyond the three unknown keys.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(linesOf("PROFILE").size(), 3u);
}

TEST_F(ProfileTest, AReplyForAFieldTheWindowHasNotIsIgnored)
{
    ASSERT_TRUE(signedIn);
    form->show();
    // shoesize is no key of the page, so the own profile stays empty.
    server.sendNow("PROFILE s3 shoesize:44\r\n");
    ASSERT_TRUE(flushed());
    EXPECT_TRUE(main.ownProfile().empty());
}

TEST_F(ProfileTest, ApplySendsOnlyTheChangedFieldsAfterTheProfilePageWasOpened)
{
    ASSERT_TRUE(signedIn);
    know();
    form->show();
    // Not opened: nothing is sent, whatever the fields hold.
    edit("pfdisplayname")->setText("Ally");
    // Each Apply sends an AGENT line, and one came at sign-in, so two AGENT lines show that this
    // apply has gone out.
    form->ApplyClick();
    ASSERT_TRUE(waitUntil([this] { return linesOf("AGENT").size() == 2; }));
    EXPECT_EQ(linesOf("SETPROFILE"), std::vector<std::string>{});

    form->show();
    form->ShowTab(core::TConfigFrm::ProfilePath);
    edit("pfdisplayname")->setText("Ally");
    memo("pfhomeaddress")->setPlainText("1 Rabbit Hole\nWonderland");
    // Only the two changed fields go out. The address is escaped digit, blank and line break
    // alike: 1 becomes %31, each blank becomes %20, and the memo's LF becomes %0D%0A.
    form->ApplyClick();
    ASSERT_TRUE(waitUntil([this] { return linesOf("AGENT").size() == 3; }));
    EXPECT_EQ(linesOf("SETPROFILE"),
              (std::vector<std::string>{"SETPROFILE s2 displayname:Ally",
                                        "SETPROFILE s2 homeaddress:%31%20Rabbit%20Hole%0D%0AWonderland"}));
    // Applying again without opening the page sends nothing more.
    form->show();
    // show() without ShowTab leaves the page unopened again, so this third apply sends no
    // SETPROFILE.
    form->ApplyClick();
    ASSERT_TRUE(waitUntil([this] { return linesOf("AGENT").size() == 4; }));
    EXPECT_EQ(linesOf("SETPROFILE").size(), 2u);
}

TEST_F(ProfileTest, AnotherUserSignedInMeanwhileGetsNoneOfTheFields)
{
    ASSERT_TRUE(signedIn);
    know();
    form->show();
    form->ShowTab(core::TConfigFrm::ProfilePath);
    edit("pfdisplayname")->setText("Ally");
    // bob signs in on the same window; his profile is not known yet.
    main.UserId = "bob";
    main.ownProfile().clear();
    form->ApplyClick();
    ASSERT_TRUE(waitUntil([this] { return linesOf("AGENT").size() == 2; }));
    EXPECT_EQ(linesOf("SETPROFILE"), std::vector<std::string>{});
}

TEST_F(ProfileTest, WithoutAConnectionThePageSaysSo)
{
    // The connection is closed before the form is shown, so the form comes up with the
    // not-connected label.
    main.IMclient().Close();
    ASSERT_TRUE(waitUntil([this] { return !main.IMclient().Active(); }));
    form->show();
    EXPECT_FALSE(page().ConnectedLBL->isHidden());
    EXPECT_EQ(page().ConnectedLBL->text(), "You must be connected to change your info");
    EXPECT_EQ(page().GettingInfo->text(), "Getting information...");
}
