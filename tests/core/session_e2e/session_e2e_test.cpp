// One whole IM session of the main window against a scripted server: connect, sign in, load a
// contact list of several groups with online, offline and invisible contacts and their status
// texts, presence changes, a status change, moving a contact, renaming and deleting a group,
// signing out and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "core/config/configuration.h"
#include "core/contacts/event_handlers.h"
#include "core/main/contact_commands.h"
#include "core/main/main_frm.h"
#include "platform/dialogs.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "support/fake_im_server.h"
#include "support/modal_box_keys.h"
#include "support/sign_in_digest.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using core::TMainFrm;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

const std::string PasswordDigest = "5f4dcc3b5aa765d61d8327deb882cf99"; // MD5 of "password"

// The sign-in digest of the password for challenge.
std::string signInDigest(const std::string& challenge)
{
    return testsupport::SignInDigest(PasswordDigest, challenge);
}

// Each group as "caption: name+/-[~][status] ...", shown entries only.
Lines listShape(const core::TContactGroups& groups)
{
    Lines shape;
    for (const auto& group : groups.Groups()) {
        std::string line = group->CaptionText() + ":";
        for (const auto& entry : group->Entries) {
            if (!entry->Shown())
                continue;
            line += " " + entry->NameText() + (entry->Online ? "+" : "-") + (entry->Invisible ? "~" : "") + "[" +
                entry->StatusText() + "]";
        }
        shape.push_back(line);
    }
    return shape;
}

} // namespace

class SessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.write(QStringLiteral("sounds/Default/sounds.txt"), "Private Message\r\nmessage.wav\r\n");
        folder.write(QStringLiteral("sounds/Default/in.wav"), "RIFF");
        folder.write(QStringLiteral("sounds/Default/out.wav"), "RIFF");
        folder.write(QStringLiteral("Emoticons/default/emoticons.txt"), ":) smile.gif\r\n");
        const std::string config = "[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n"
                                   "[ImServers]\r\nPrimaryHost=" + server.host() + "\r\nPrimaryPort=" +
                                   std::to_string(server.port()) + "\r\nSecondaryHost=\r\nSecondaryPort=5024\r\n";
        folder.write(QStringLiteral("Config.ini"), QByteArray::fromStdString(config));
        main = std::make_unique<TMainFrm>(folder.path());
        main->setDebugLog(&console);
        core::ConfigurationCallbacks callbacks;
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        EXPECT_EQ(core::LoadConfiguration(*main, callbacks).lines(), Lines{});
        links.terminate = [this] { calls.push_back("terminate"); };
        links.playSound = [this](const QString& file) {
            calls.push_back("play " + QString(file).remove(folder.path() + "/").toStdString());
        };
        links.showAddRequest = [this](const std::string& user) { calls.push_back("add request " + user); };
        links.showLogin = [this] { calls.push_back("show login"); };
        main->setLinks(links);
        core::Settings& s = main->settings();
        s.soundsEnabled = true;
        s.soundEvents = platform::StringList({"Friend signs in", "in.wav", "Friend signs out", "out.wav"});
    }

    // What the login window does: the server, the user, the password digest; then connect.
    void signIn()
    {
        main->IMclient().setHost(main->settings().primaryHost);
        main->IMclient().setPort(main->settings().primaryPort);
        main->UserId = "alice";
        main->Password = PasswordDigest;
        main->IMclient().Open();
    }
    // The server's script up to the contact count: the challenge, the sign-in and what the
    // client sends once signed in.
    FakeImServer& signInSteps()
    {
        const std::string agent = "AGENT s2 160 " + main->protocol().GetLocalIP() + " 0:WinXP.Quorvale Messenger0x09";
        return server.expect("CHALLENGE 0:")
            .send("CHALLENGE s1 1:abc")
            .expect("AUTH 0 alice:" + signInDigest("abc"))
            .send("AUTH s2 1:alice")
            .expect(agent)
            .expect("CONTACTC s2:")
            .expect("QBIN s2:")
            .expect("STATUS s2 1:Available");
    }
    bool logged(const std::string& line) const
    {
        for (QTextBlock b = console.document()->begin(); b.isValid(); b = b.next())
            if (b.text().toStdString() == line)
                return true;
        return false;
    }
    // The lines the client has written since the first `from`.
    Lines sentFrom(std::size_t from) const
    {
        const auto& lines = server.last().lines;
        return from >= lines.size() ? Lines{} : Lines(lines.begin() + long(from), lines.end());
    }
    // A right click on control opens the contact menu; the arrow keys go to action and Return
    // chooses it. What it asks in a modal box is answered by keys(box).
    void chooseByKeys(QWidget* control, QAction* action, std::function<void(QWidget*)> keys = {})
    {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(control, &click);
        QMenu* menu = main->ContactsMenu;
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        for (int i = 0; i < menu->actions().size() && menu->activeAction() != action; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), action);
        const platform::ModalBoxesShown shown;
        testsupport::NextModalBox box(keys ? keys : [](QWidget*) {});
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ(box.answered(), bool(keys));
    }
    // Opens the contact menu on control, as a right click does.
    void rightClick(QWidget* control)
    {
        emit control->customContextMenuRequested(QPoint(5, 5));
        main->ContactsMenu->close();
    }

    FakeImServer server;
    testsupport::TempProgramFolder folder;
    QTextEdit console;
    core::MainWindowLinks links;
    std::unique_ptr<TMainFrm> main;
    Lines calls;
};

TEST_F(SessionEndToEnd, FromConnectToAClosedWindow)
{
    // --- Connect, sign in, load the contact list.
    signInSteps()
        .send("CONTACTC s3 1:5")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:3")
        .expect("QGROUPS s4:")
        .send("QGROUPS s5 1:Friends")
        .send("QGROUPS s6 1:Work%20mates")
        .send("QGROUPS s7 1:Old%20school")
        .expect("QCONTACTS s7 * Friends:soudiw")
        .expect("QCONTACTS s7 * Work%20mates:soudiw")
        .expect("QCONTACTS s7 * Old%20school:soudiw")
        .send("QCONTACTS s8 * Friends 1 Listening%20to%20music:bob|Bobby|0")
        .send("QCONTACTS s9 * Friends 0:carol| |0")
        .send("QCONTACTS s10 * Work%20mates 1 In%20a%20meeting%3A%20back%20at%203:dave|Dave|1")
        .send("QCONTACTS s11 * Work%20mates 0:erin||1")
        .send("QCONTACTS s12 * Old%20school 1 Available:frank")
        .expect("PNDBUDDY s12:")
        .send("PNDBUDDY s13 1:")
        // --- Presence: carol signs in, bob signs out.
        .send("QSTATUS s14 carol 1:Back again")
        .send("QSTATUS s15 bob 0:")
        // --- The user's status.
        .expect("STATUS s15 1:Be Right Back...")
        // --- Moving carol to Work mates.
        .expect("CHGROUP s15 carol:Work mates")
        .send("CHGROUP s16 1 carol:Work mates")
        // --- Renaming and deleting a group.
        .expect("RNGROUP s16 Old%20school:Ancients")
        .send("RNGROUP s17 1 Old%20school:Ancients")
        .expect("DELGROUP s17:Ancients")
        .send("DELGROUP s18 1:Ancients");
    signIn();

    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 12 && main->contactGroups().Groups().size() == 3 &&
                                       main->contactGroups().ContactNames().count() == 5; }));
    core::TContactGroups& groups = main->contactGroups();
    // Before the presence lines are handled the list may already show them; wait for all.
    ASSERT_TRUE(waitUntil([&] { return groups.FindContact("bob") && groups.FindContact("bob")->Online == 0; }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(main->ConStatus->caption().toStdString(), "Login verified");
    EXPECT_FALSE(main->TabContacts->isHidden());
    EXPECT_TRUE(main->TabConnection->isHidden());
    EXPECT_EQ(listShape(groups), (Lines{"Friends: Bobby-[] carol+[Back again]",
                                        "Work mates: Dave+~[In a meeting: back at 3] erin-~[]",
                                        "Old school: frank+[Available]"}));
    EXPECT_EQ(groups.FindContact("bob")->NameText(), "Bobby");
    EXPECT_EQ(groups.FindContact("bob")->StatusPicture->picture(), main->mainWindowSkin().bitmaps.ContactOffline);
    EXPECT_EQ(groups.FindContact("carol")->StatusPicture->picture(), main->mainWindowSkin().bitmaps.ContactOnline);
    EXPECT_EQ(main->contactData().UserValue("dave", "status"), "In a meeting: back at 3");
    EXPECT_EQ(main->contactData().UserValue("erin", "invisible"), "1");
    EXPECT_EQ(main->contactData().UserValue("bob", "online"), "0");
    for (const auto& group : groups.Groups())
        EXPECT_EQ(group->Panel->height(), 25 + 40 * int(group->Entries.size())) << group->CaptionText();
    // carol came online, bob went offline: one sound each, and no add request for an empty list.
    EXPECT_EQ(calls, (Lines{"play sounds/Default/in.wav", "play sounds/Default/out.wav"}));

    // --- The user's status.
    main->BeRightBack1Click();
    // --- Dragging carol onto Work mates: nothing moves until the server agrees.
    core::TContactItem* carol = groups.FindContact("carol");
    core::TContactGroup* work = groups.FindGroup("Work mates");
    groups.Handlers().GroupItemDragDrop(work->HeaderPicture, carol->Background, QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return groups.FindGroup("Work mates")->FindEntry("carol") != nullptr; }));
    EXPECT_EQ(listShape(groups), (Lines{"Friends: Bobby-[]", "Work mates: Dave+~[In a meeting: back at 3] erin-~[] carol+[Back again]",
                                        "Old school: frank+[Available]"}));
    EXPECT_EQ(groups.FindGroup("Friends")->Panel->height(), 25 + 40);
    EXPECT_EQ(work->Panel->height(), 25 + 3 * 40);

    // --- Renaming Old school through the contact menu.
    core::TContactGroup* old = groups.FindGroup("Old school");
    {
        platform::DialogScript script;
        script.input("Ancients");
        rightClick(old->Caption);
        main->contactCommands().RenameGroupClick();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].value, "Old school");
    }
    ASSERT_TRUE(waitUntil([&] { return old->CaptionText() == "Ancients"; }));
    EXPECT_EQ(old->Name, "Old%20school");

    // --- Deleting it: refused locally while frank is in it; then frank is deleted and the
    // group goes.
    {
        platform::DialogScript script;
        script.ok();
        rightClick(old->Caption);
        main->contactCommands().DeleteGroupClick();
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].text, "You must first move all the contacts from this group in order to delete it");
    }
    main->protocol().ParseLine("DELBUDDY s17 1:frank");
    {
        platform::DialogScript script;
        rightClick(old->Caption);
        main->contactCommands().DeleteGroupClick();
        EXPECT_TRUE(script.asked().empty());
    }
    ASSERT_TRUE(waitUntil([&] { return groups.Groups().size() == 2; }));
    EXPECT_EQ(groups.FindGroup("Ancients"), nullptr);
    EXPECT_EQ(groups.GroupCaptionsText(), "Friends\r\nWork mates\r\n");
    EXPECT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(sentFrom(12), (Lines{"STATUS s15 1:Be Right Back...", "CHGROUP s15 carol:Work mates",
                                   "RNGROUP s16 Old%20school:Ancients", "DELGROUP s17:Ancients"}));
    EXPECT_TRUE(logged("<-- DELGROUP s18 1:Ancients"));

    // --- Signing out, then closing.
    main->MenuSignOutClick();
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_EQ(main->ConStatus->caption().toStdString(), "Sign in as...");
    EXPECT_FALSE(main->SignIn->isHidden());
    const std::size_t linesBefore = server.last().lines.size();
    // Nothing goes out signed out: a line is written to the console as it is sent, and no
    // connection opens for it.
    main->protocol().SendStatus(true, "after sign-out");
    EXPECT_FALSE(console.toPlainText().contains(QStringLiteral("after sign-out")));
    EXPECT_FALSE(main->IMclient().opening() || main->IMclient().Active());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.last().lines.size(), linesBefore);
    main->close();
    EXPECT_EQ(calls.back(), "terminate");
    EXPECT_FALSE(folder.read(QStringLiteral("cfgpos.ini")).isEmpty());
}

TEST_F(SessionEndToEnd, AnEndlessLineEndsTheSessionAndTheWindowOffersToReconnect)
{
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return main->ConStatus->caption().toStdString() == "Login verified"; }));
    server.sendNow("QSTATUS s3 bob 1:" + std::string(core::TChatProtocol::MaxLineLength + 10, 'x'));
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_TRUE(logged("*** Received line longer than 1048576 bytes; connection closed"));
    ASSERT_TRUE(waitUntil([&] { return !main->IMclient().Active() && !main->TabConnection->isHidden(); }));
    EXPECT_EQ(main->protocol().receiveBuffer(), "");
}

// A contact list written by older clients (cp1252) and by ours (UTF-8) side by side, even in one
// line: every field reads as itself, the whole list loads, and each group's contacts are asked
// for with the bytes the server gave its name.
TEST_F(SessionEndToEnd, AListOfOlderAndNewerClientsTextLoadsWhole)
{
    signInSteps()
        .send("CONTACTC s3 1:3")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:2")
        .expect("QGROUPS s4:")
        // A group named by our client (UTF-8), one named by an older one (cp1252).
        .send("QGROUPS s5 1:\xc3\x9c" "ber%20uns")
        .send("QGROUPS s6 1:Gr\xfc\xdf" "e")
        .expect("QCONTACTS s6 * \xc3\x9c" "ber%20uns:soudiw")
        .expect("QCONTACTS s6 * Gr\xfc\xdf" "e:soudiw")
        // A cp1252 status and display name in the UTF-8 group; a UTF-8 status in the cp1252 one.
        .send("QCONTACTS s7 * \xc3\x9c" "ber%20uns 1 Caf\xe9%20au%20lait:bob|B\xf6" "b|0")
        .send("QCONTACTS s8 * \xc3\x9c" "ber%20uns 1 \xd0\x94\xd0\xbe%20\xd1\x81\xd0\xb2\xd1\x8f\xd0\xb7\xd0\xb8:"
              "carol|\xd0\x9a\xd1\x8d\xd1\x80\xd0\xbe\xd0\xbb|0")
        .send("QCONTACTS s9 * Gr\xfc\xdf" "e 1 \xc3\x9c" "berall:dave|D\xe2\x82\xac" "ve|0")
        .expect("PNDBUDDY s9:")
        .stall();
    signIn();

    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(main->contactGroups().ContactNames().count(), 3);
    EXPECT_EQ(listShape(main->contactGroups()),
              (Lines{"\xc3\x9c" "ber uns: B\xc3\xb6" "b+[Caf\xc3\xa9 au lait] "
                     "\xd0\x9a\xd1\x8d\xd1\x80\xd0\xbe\xd0\xbb+[\xd0\x94\xd0\xbe \xd1\x81\xd0\xb2\xd1\x8f\xd0\xb7\xd0\xb8]",
                     "Gr\xc3\xbc\xc3\x9f" "e: D\xe2\x82\xac" "ve+[\xc3\x9c" "berall]"}));
    EXPECT_FALSE(main->TabContacts->isHidden());
}

namespace {

// text in the bytes of the codec ("cp1252", "utf-8"), worked out by python3, not by our helpers.
std::string encoded(const QString& text, const char* codec)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write(sys.argv[1].encode(sys.argv[2]))"),
                  text, QString::fromLatin1(codec)});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "python3 is needed";
    return python.readAllStandardOutput().toStdString();
}

} // namespace

// Groups named by an older client (cp1252) and by ours (UTF-8), even two that read alike: each
// rename, typed in the rename box, names the old group in the bytes the server holds for it (the
// server compares bytes), the new name goes as typed, and the server's answer renames that group
// and no other. A cancelled box leaves the server's name as it was; a renamed group is named by
// its new name; a group is deleted by its bytes.
TEST_F(SessionEndToEnd, GroupsAreRenamedAndDeletedInTheBytesTheServerHolds)
{
    const std::string oldBooks = encoded(QStringLiteral("B\u00fccher"), "cp1252");
    const std::string newBooks = encoded(QStringLiteral("B\u00fccher"), "utf-8");
    const std::string cafe = encoded(QStringLiteral("Caf\u00e9"), "cp1252");
    const std::string audioBooks = encoded(QStringLiteral("H\u00f6rb\u00fccher"), "utf-8");
    ASSERT_EQ(oldBooks, "B\xfc" "cher");
    // The fourth is hostile: an escaped percent and colon and a byte cp1252 leaves undefined.
    const std::string hostile = "%25%3A\x81";
    const std::string cafeNoir = "Caf\xc3\xa9 Noir";
    const std::string books = "B\xc3\xbc" "cher";
    const std::string audio = "H\xc3\xb6rb\xc3\xbc" "cher";

    struct Step {
        int group;
        QAction* command;
        std::function<void(QWidget*)> keys; // the rename box's keys
        std::string sent;                   // the line the server receives, after "<command> s"
        std::string answer;                 // the server's answer, after "<command> sR 1 "
        Lines captions;                     // every group's caption once the answer is in
    };
    core::ContactCommands& menu = main->contactCommands();
    const Step steps[] = {
        {0, menu.RenameGroup, testsupport::typeIntoInputBox(QStringLiteral("Romane")), "8 " + oldBooks + ":Romane",
         oldBooks + ":Romane", {"Romane", books, cafeNoir, "%:\xc2\x81"}},
        {1, menu.RenameGroup, testsupport::typeIntoInputBox(QStringLiteral("H\u00f6rb\u00fccher")),
         "R " + newBooks + ":" + audioBooks, newBooks + ":" + audioBooks, {"Romane", audio, cafeNoir, "%:\xc2\x81"}},
        {2, menu.RenameGroup, testsupport::pressOnBox(Qt::Key_Escape), "R " + cafe + "%20Noir:" + cafe + " Noir",
         cafe + "%20Noir:" + cafe + " Noir", {"Romane", audio, cafeNoir, "%:\xc2\x81"}},
        {3, menu.RenameGroup, testsupport::typeIntoInputBox(QStringLiteral("Plain")), "R " + hostile + ":Plain",
         hostile + ":Plain", {"Romane", audio, cafeNoir, "Plain"}},
        {0, menu.RenameGroup, testsupport::typeIntoInputBox(QStringLiteral("Alt")), "R Romane:Alt", "Romane:Alt",
         {"Alt", audio, cafeNoir, "Plain"}},
        {2, menu.DeleteGroup, {}, "R:" + cafe + " Noir", ":" + cafe + " Noir", {"Alt", audio, "Plain"}},
    };
    FakeImServer& script = signInSteps()
                               .send("CONTACTC s3 1:0")
                               .expect("GROUPC s3:")
                               .send("GROUPC s4 1:4")
                               .expect("QGROUPS s4:")
                               .send("QGROUPS s5 1:" + oldBooks)
                               .send("QGROUPS s6 1:" + newBooks)
                               .send("QGROUPS s7 1:" + cafe + "%20Noir")
                               .send("QGROUPS s8 1:" + hostile)
                               .expect("PNDBUDDY s8:");
    // After each answer a line whose effect shows that the answer has been handled.
    int mark = 0;
    for (const Step& step : steps) {
        const std::string command = step.command == menu.RenameGroup ? "RNGROUP" : "DELGROUP";
        const std::string answer = command + " sR 1" + (step.answer[0] == ':' ? "" : " ") + step.answer;
        script.expect(command + " s" + step.sent).send(answer).send("PNDBUDDY sR 1:mark" + std::to_string(++mark));
    }
    script.stall();
    signIn();
    core::TContactGroups& groups = main->contactGroups();
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 9; }));
    ASSERT_EQ(groups.Groups().size(), 4u);
    std::vector<core::TContactGroup*> group;
    for (const auto& g : groups.Groups())
        group.push_back(g.get());
    EXPECT_EQ(group[0]->CaptionText(), books);
    EXPECT_EQ(group[1]->CaptionText(), books);

    mark = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sent);
        chooseByKeys(group[std::size_t(step.group)]->Caption, step.command, step.keys);
        const std::string shown = "add request mark" + std::to_string(++mark);
        ASSERT_TRUE(waitUntil([&] { return !calls.empty() && calls.back() == shown; }));
        Lines captions;
        for (const auto& g : groups.Groups())
            captions.push_back(g->CaptionText());
        EXPECT_EQ(captions, step.captions);
    }
    EXPECT_TRUE(server.scriptDone());
    for (const std::string& failure : server.failures())
        ADD_FAILURE() << failure;
}

// A contact and a requester whose ids an older client made (cp1252) are named to the server in
// the bytes it sent for them: moved by a drop on a group, hidden from and deleted through the
// contact menu (the question answered with the keyboard), a request accepted; a contact of
// ours (UTF-8) goes in UTF-8; a contact is added to a group named in its bytes.
TEST_F(SessionEndToEnd, ContactsAreNamedInTheBytesTheServerSentForThem)
{
    const std::string rene = encoded(QStringLiteral("Ren\u00e9"), "cp1252");
    const std::string joerg = encoded(QStringLiteral("J\u00f6rg"), "cp1252");
    const std::string zoe = encoded(QStringLiteral("Zo\u00eb"), "utf-8");
    const std::string books = encoded(QStringLiteral("B\u00fccher"), "cp1252");
    ASSERT_EQ(rene, "Ren\xe9");
    signInSteps()
        .send("CONTACTC s3 1:2")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:2")
        .expect("QGROUPS s4:")
        .send("QGROUPS s5 1:Freunde")
        .send("QGROUPS s6 1:" + books)
        .expect("QCONTACTS s6 * Freunde:soudiw")
        .expect("QCONTACTS s6 * " + books + ":soudiw")
        .send("QCONTACTS s7 * Freunde 1:" + rene + "| |0")
        .send("QCONTACTS s8 * Freunde 1:" + zoe + "| |0")
        .expect("PNDBUDDY s8:")
        .send("PNDBUDDY sR 1:" + joerg)
        .expect("CHGROUP sR " + rene + ":" + books)
        .send("CHGROUP sR 1 " + rene + ":" + books)
        .send("PNDBUDDY sR 1:mark1")
        .expect("STEALTH sR " + rene + ":1")
        .send("STEALTH sR " + rene + ":1")
        .send("PNDBUDDY sR 1:mark2")
        .expect("DELBUDDY sR:" + rene)
        .send("DELBUDDY sR 1:" + rene)
        .send("PNDBUDDY sR 1:mark3")
        .expect("ACCEPTBUDDY sR:" + joerg)
        .expect("SENDIM sR " + zoe + ":hi")
        .expect("STEALTH sR " + zoe + ":1")
        .expect("ADDBUDDY sR max:" + books)
        .send("ADDBUDDY sR 1:max")
        .send("PNDBUDDY sR 1:mark4")
        .stall();
    signIn();
    core::TContactGroups& groups = main->contactGroups();
    const std::string reneText = "Ren\xc3\xa9";
    ASSERT_TRUE(waitUntil([&] { return !calls.empty() && calls.back() == "add request J\xc3\xb6rg"; }));
    ASSERT_NE(groups.FindContact(reneText), nullptr);
    const auto handled = [&](const char* mark) {
        return waitUntil([&] { return !calls.empty() && calls.back() == std::string("add request ") + mark; });
    };

    groups.Handlers().GroupItemDragDrop(groups.Groups()[1]->HeaderPicture, groups.FindContact(reneText)->Background,
                                        QPoint(3, 3));
    ASSERT_TRUE(handled("mark1"));
    EXPECT_EQ(groups.FindContact(reneText)->Group, groups.Groups()[1].get());

    chooseByKeys(groups.FindContact(reneText)->NameLabel, main->contactCommands().AppearOffline);
    ASSERT_TRUE(handled("mark2"));
    EXPECT_EQ(groups.FindContact(reneText)->Invisible, 1);

    chooseByKeys(groups.FindContact(reneText)->NameLabel, main->contactCommands().DeleteContact,
                 testsupport::pressOnBox(Qt::Key_Return));
    ASSERT_TRUE(handled("mark3"));
    EXPECT_EQ(groups.FindContact(reneText), nullptr);

    // What the request window and a conversation send.
    main->protocol().SendAcceptBuddy("J\xc3\xb6rg");
    main->protocol().SendIM("Zo\xc3\xab", "hi");
    chooseByKeys(groups.FindContact("Zo\xc3\xab")->NameLabel, main->contactCommands().AppearOffline);
    // What the add-contact window sends for the group chosen by its caption.
    main->protocol().SendAddBuddy("max", "B\xc3\xbc" "cher");
    ASSERT_TRUE(handled("mark4"));
    ASSERT_NE(groups.FindContact("max"), nullptr);
    EXPECT_EQ(groups.FindContact("max")->Group, groups.Groups()[1].get());
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    for (const std::string& failure : server.failures())
        ADD_FAILURE() << failure;
}
