// Names and texts of any length from a hostile server, through the client's read of a scripted
// server's lines, in conferences and an open conversation: every title, label, list row,
// button and board record is handed at most a bounded text (a name cut as platform::ShownName
// cuts it, a status as ShownStatus), the member and invited lists keep no name longer than a
// user's id can be, and no bidirectional control reaches the screen. What a widget is given is
// what laying it out and painting it costs, so the bound is counted there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include "conversations/chat/chat_client.h"
#include "conversations/conference/invitation_card.h"
#include "core/contacts/contact_groups.h"
#include "core/protocol/chat_protocol.h"
#include "platform/dialogs.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/widgets/label.h"
#include "support/form_png.h"

using chattest::ChatClient;
using conversations::TChat;
using conversations::TInvitationCard;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";
// A name of a million characters, and one that turns the text after it round.
const std::string Huge(1000000, 'n');
const std::string Turned = "\xe2\x80\xae" "exe.pdf";
// A name as long as a user's id may be.
const std::string Long(1000, 'm');
const QChar RightToLeftOverride(0x202E);

// The most characters any widget is given: a cut name with its sentence ("Conference - " and a
// name of MaxShownNameChars), a status of MaxShownStatusChars.
constexpr qsizetype MaxWidgetText = 2 * platform::MaxShownStatusChars;
// The most bytes of HTML a board record holds for a notice or message naming a cut name.
constexpr std::size_t MaxRecordBytes = 4096;

struct Longest {
    qsizetype chars = 0;
    std::string where;
    bool turned = false;
    void take(const QString& text, const QString& what)
    {
        turned = turned || text.contains(RightToLeftOverride);
        if (text.size() > chars) {
            chars = text.size();
            where = what.toStdString();
        }
    }
};

// The longest text any widget of the application holds, and whether any holds a
// right-to-left override.
Longest longestWidgetText()
{
    Longest longest;
    for (QWidget* w : QApplication::allWidgets()) {
        const QString name = w->objectName();
        longest.take(w->windowTitle(), name + " title");
        if (auto* label = qobject_cast<QLabel*>(w))
            longest.take(label->text(), name);
        if (auto* label = qobject_cast<platform::Label*>(w))
            longest.take(label->caption(), name);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            longest.take(button->text(), name);
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                longest.take(list->item(i)->text(), name + " row");
    }
    return longest;
}

class HostileConferenceNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.main.contactGroups().AddGroup("Friends")->AddContact("bob");
        client.main.MakeChat("bob");
        client.receive({"INITCONF s3 bob:conf1"});
        ASSERT_TRUE(waitUntil([&] { return client.chats.FindConference("conf1") != nullptr; }));
        // A card whose members are listed, and a conversation whose partner's status comes.
        client.receive({"INVF s3 carol:card1"});
        ASSERT_TRUE(waitUntil([&] { return client.conferences.FindInvitationCard("card1") != nullptr; }));
        client.main.MakeChat("dave");
    }

    FakeImServer server;
    ChatClient client{&server};
    platform::DialogScript dialogs;
};

} // namespace

TEST_F(HostileConferenceNames, EveryNameAndStatusIsCutBeforeAWidgetOrAListSeesIt)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a conference started with a partner of a million characters", {"INITCONF s4 " + Huge + ":conf2"}},
        {"a conference named with a million characters", {"INITCONF s4 bob:" + Huge}},
        {"a member list naming one", {"CONFCHATTERS s5 1 conf1:alice " + Huge + " carol"}},
        {"a card's member list naming one", {"CONFCHATTERS s5 1 card1:carol " + Huge}},
        {"one joins", {"NOTIFY s6 #conf1 " + Huge + ":23"}},
        {"one leaves", {"NOTIFY s6 #conf1 x:24 " + Huge}},
        {"one is invited", {"NOTIFY s6 #conf1 bob:21 " + Huge}},
        {"one invites", {"NOTIFY s6 #conf1 " + Huge + ":21 erin"}},
        {"one writes", {"SENDIM s7 #conf1 " + Huge + ":" + Head + "hello"}},
        {"one could not be invited", {"INVITECONF s8 conf1 " + Huge + ":0"}},
        {"one invites to a card", {"INVF s9 " + Huge + ":card2"}},
        {"a member list naming one of a thousand characters", {"CONFCHATTERS s5 1 conf1:alice " + Long + " carol"}},
        {"one of a thousand characters invited", {"NOTIFY s6 #conf1 bob:21 " + Long}},
        {"a name that turns the text round joins", {"NOTIFY s6 #conf1 " + Turned + ":23"}},
        {"and is listed", {"CONFCHATTERS s5 1 conf1:alice " + Turned}},
        {"and leaves", {"NOTIFY s6 #conf1 x:24 " + Turned}},
        {"a status of a million characters in an open conversation", {"QSTATUS s10 dave 1:" + Huge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& line : c.lines)
            client.receive({line});
        client.serverRoundTrip();
        const Longest longest = longestWidgetText();
        EXPECT_LE(longest.chars, MaxWidgetText) << longest.where;
        EXPECT_FALSE(longest.turned);
        for (TChat* chat : client.chats.chats()) {
            for (const auto& record : chat->transcript().records()) {
                EXPECT_LE(record.Text.size() + record.Sender.size(), MaxRecordBytes) << chat->Partner.substr(0, 40);
                EXPECT_EQ((record.Text + record.Sender).find("\xe2\x80\xae"), std::string::npos) << record.Text;
            }
            for (const platform::StringList* names : {&chat->Members, &chat->Invited})
                for (const std::string& name : *names)
                    EXPECT_LE(name.size(), TChat::MaxMemberNameBytes);
            EXPECT_LE(chat->Partner.size(), core::TChatProtocol::MaxServerUserBytes + 1);
        }
        for (const TInvitationCard* card : client.conferences.invitationCards())
            EXPECT_LE(card->Inviter.size() + card->Conference.size(), 2 * core::TChatProtocol::MaxServerUserBytes);
    }
    // What was said is shown, cut: the joined and left notices, the message and its sender,
    // the member list, the status.
    TChat* conference = client.chats.FindConference("conf1");
    ASSERT_NE(conference, nullptr);
    const std::string cut = platform::ShownName(Huge);
    const std::string board = testsupport::boardTextJoined(*conference);
    for (const std::string& notice : {cut + " has joined the conference", cut + " has left the conference",
                                      "bob has invited " + cut + " to the conference", cut + " has invited erin to the conference",
                                      std::string("exe.pdf has joined the conference")})
        EXPECT_NE(board.find(notice), std::string::npos) << notice.substr(notice.size() - 40);
    EXPECT_TRUE(std::any_of(conference->transcript().records().begin(), conference->transcript().records().end(),
                            [&](const auto& r) { return r.Sender == cut; }));
    testsupport::saveFormPng(*conference, "conference_hostile_names.png");
    TChat* dave = client.chats.FindChatWindow("dave");
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(platform::ToUtf8(dave->StatusLabel->caption()), std::string(platform::MaxShownStatusChars, 'n'));
    // A conference named past any identifier the server gives opens nothing; the card of an
    // inviter named so is not shown.
    EXPECT_EQ(client.conferences.FindInvitationCard("card2"), nullptr);
    EXPECT_TRUE(client.consoleHas("*** A conference answer without a partner or identifier was ignored"));
}
