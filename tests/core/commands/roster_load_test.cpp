/*
 * Runs a whole sign-in and roster load over a socket against a scripted test server: signIn
 * scripts the server's side up to the roster request, each test appends its roster exchange, and
 * run connects the host socket and waits until the script is played out. The tests then check the
 * exact stream the server received, how it was split into writes, the host's recorded calls, the
 * store, and shape, a one-line summary per group of the contact list. signIn must come before run,
 * and the script steps are checked in the order they are chained.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "commands_fixture.h"
#include "core/protocol/chat_protocol.h"
#include "support/sign_in_digest.h"

using commandstest::CommandsTest;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

// Fixture that scripts the server and renders the resulting contact list.
class RosterLoad : public CommandsTest {
protected:
    // The server's side of a sign-in up to the roster request.
    void signIn()
    {
        // The expected AUTH line is computed from the host's password digest and the challenge the
        // script sends next, so both must use the same challenge.
        auth = "AUTH 0 alice:" + testsupport::SignInDigest(host.passwordDigest(), "c0ffee");
        // The local address is only known once the protocol has it, so the identification line is
        // built here rather than written as a constant.
        agent = "AGENT s2 128 " + host.protocol.GetLocalIP() + " 0:WinXP.Quorvale Messenger0x09";
        // Steps run in order: each expect must see that exact line before the next send goes out.
        server.expect("CHALLENGE 0:")
            .send("CHALLENGE s1 1:c0ffee")
            .expect(auth)
            .send("AUTH s2 1:alice")
            .expect(agent)
            .expect("CONTACTC s2:")
            .expect("QBIN s2:");
    }
    void run()
    {
        host.socket.setHost(server.host());
        host.socket.setPort(server.port());
        // Opening the socket starts the client's side of the sign-in; the script drives everything
        // after that.
        host.socket.Open();
        ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
        EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    }
    // Each group becomes its caption and, per entry, the name, "+" or "-" for online, "~" when
    // invisible and the status text in brackets, e.g. "Friends: Bobby+[Out to lunch] carol-[]".
    Lines shape() const
    {
        Lines lines;
        for (const auto& group : groups.Groups()) {
            std::string line = group->CaptionText() + ":";
            for (const auto& entry : group->Entries)
                line += " " + entry->NameText() + (entry->Online ? "+" : "-") + (entry->Invisible ? "~" : "") + "[" +
                    entry->StatusText() + "]";
            lines.push_back(line);
        }
        return lines;
    }

    std::string auth;
    std::string agent;
};

TEST_F(RosterLoad, FromSignInToPendingRequests)
{
    signIn();
    // The QBIN line arrives between the two counts and must not disturb the count chain; stall
    // keeps the connection open so the host is not disconnected before the checks.
    server.send("CONTACTC s3 1:3")
        .expect("GROUPC s3:")
        .send("QBIN s4 avatars.example.net:8081")
        .send("GROUPC s5 1:2")
        .expect("QGROUPS s5:")
        .send("QGROUPS s6 1:Friends")
        .send("QGROUPS s7 1:Work%20mates")
        .expect("QCONTACTS s7 * Friends:soudiw")
        .expect("QCONTACTS s7 * Work%20mates:soudiw")
        .send("QCONTACTS s8 * Friends 1 Out%20to%20lunch:bob|Bobby|0")
        .send("QCONTACTS s9 * Friends 0:carol")
        .send("QCONTACTS s10 * Work%20mates 1:dave| |1")
        .expect("PNDBUDDY s10:")
        .send("PNDBUDDY s11 1:erin frank")
        .stall();
    run();
    // Eight calls: four from the sign-in, the avatar address, the contacts tab and one dialog per
    // pending request.
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 8; }));

    // Every line the host sends ends with CRLF, and nothing else arrives in between.
    EXPECT_EQ(server.last().received,
        "CHALLENGE 0:\r\n" + auth + "\r\n" + agent + "\r\nCONTACTC s2:\r\nQBIN s2:\r\nGROUPC s3:\r\nQGROUPS s5:\r\n"
        "QCONTACTS s7 * Friends:soudiw\r\nQCONTACTS s7 * Work%20mates:soudiw\r\nPNDBUDDY s10:\r\n");
    // Challenge, sign-in, identification, the roster request pair, the group count, the groups,
    // the contacts of both groups together, the pending requests.
    EXPECT_EQ(host.socket.writeCount(), 8u);
    // chunks holds what the server read at each read; finding both QCONTACTS lines in one chunk
    // shows they were written together.
    const auto& chunks = server.last().chunks;
    EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(), [](const std::string& c) {
        return c.find("QCONTACTS s7 * Friends:soudiw\r\nQCONTACTS s7 * Work%20mates:soudiw\r\n") != std::string::npos;
    }));

    EXPECT_EQ(host.calls, (Lines{"challenge", "clear", "accepted alice", "completed", "avatar avatars.example.net 8081",
                                 "tab Contacts", "request erin", "request frank"}));
    EXPECT_EQ(shape(), (Lines{"Friends: Bobby+[Out to lunch] carol-[]", "Work mates: dave+~[]"}));
    EXPECT_EQ(host.protocol.ContactsReceived, 3);
    EXPECT_EQ(host.protocol.GroupsReceived, 2);
    EXPECT_EQ(data.Count(), 3);
    EXPECT_EQ(data.UserValue("bob", "status"), "Out to lunch");
    EXPECT_TRUE(logged("--> QCONTACTS s7 * Work%20mates:soudiw"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(RosterLoad, AnEmptyListEndsWithTheHint)
{
    signIn();
    server.send("CONTACTC s3 1:0")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:0")
        .expect("PNDBUDDY s4:")
        .send("PNDBUDDY s5 1:erin")
        .stall();
    run();
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 7; }));
    // The first four calls belong to the sign-in and are skipped here.
    EXPECT_EQ(Lines(host.calls.begin() + 4, host.calls.end()), (Lines{"tab contacts", "hints shown", "request erin"}));
    EXPECT_TRUE(groups.Groups().empty());
    EXPECT_EQ(server.last().received, "CHALLENGE 0:\r\n" + auth + "\r\n" + agent +
                                          "\r\nCONTACTC s2:\r\nQBIN s2:\r\nGROUPC s3:\r\nPNDBUDDY s4:\r\n");
    EXPECT_TRUE(nothingMoreThan(6));
}

TEST_F(RosterLoad, EmptyGroupsEndTheLoadWithTheRequests)
{
    signIn();
    // Both groups are empty, so the last group goes straight to the pending requests with no
    // QCONTACTS.
    server.send("CONTACTC s3 1:0")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:2")
        .expect("QGROUPS s4:")
        .send("QGROUPS s5 1:Friends")
        .send("QGROUPS s6 1:Old%20school")
        .expect("PNDBUDDY s6:")
        .stall();
    run();
    EXPECT_EQ(shape(), (Lines{"Friends:", "Old school:"}));
    EXPECT_TRUE(nothingMoreThan(7));
}

TEST_F(RosterLoad, TwoContactsInAnEscapedGroupName)
{
    signIn();
    // The colon inside the group name travels as %3A, so it cannot be mistaken for the separator
    // before the contact fields.
    server.send("CONTACTC s3 1:2")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:1")
        .expect("QGROUPS s4:")
        .send("QGROUPS s5 1:My%20Friends%3A%20all")
        .expect("QCONTACTS s5 * My%20Friends%3A%20all:soudiw")
        .send("QCONTACTS s6 * My%20Friends%3A%20all 1 Gone%20fishing%3A%20back%20soon:bob|Bob%20B|0")
        .send("QCONTACTS s7 * My%20Friends%3A%20all 0:carol||1")
        .expect("PNDBUDDY s7:")
        .stall();
    run();
    EXPECT_EQ(server.last().received,
        "CHALLENGE 0:\r\n" + auth + "\r\n" + agent + "\r\nCONTACTC s2:\r\nQBIN s2:\r\nGROUPC s3:\r\nQGROUPS s4:\r\n"
        "QCONTACTS s5 * My%20Friends%3A%20all:soudiw\r\nPNDBUDDY s7:\r\n");
    // The display name travels as the server writes it; the status text is decoded.
    EXPECT_EQ(shape(), (Lines{"My Friends: all: Bob%20B+[Gone fishing: back soon] carol-~[]"}));
    EXPECT_EQ(groups.Groups()[0]->Panel->height(), 25 + 2 * 40);
    EXPECT_TRUE(nothingMoreThan(8));
}

TEST_F(RosterLoad, ASecondSignInStartsTheListAfresh)
{
    signIn();
    server.send("CONTACTC s3 1:1")
        .expect("GROUPC s3:")
        .send("GROUPC s4 1:1")
        .expect("QGROUPS s4:")
        .send("QGROUPS s5 1:Friends")
        .expect("QCONTACTS s5 * Friends:soudiw")
        .send("QCONTACTS s6 * Friends 1:bob")
        .expect("PNDBUDDY s6:")
        .stall();
    run();
    // The list from the first sign-in is checked before the stray group and record are added
    // below.
    ASSERT_EQ(shape(), (Lines{"Friends: bob+[]"}));
    groups.AddGroup("Old");
    data.SetUserValue("zed", "online", "1");
    host.socket.Close();
    // Closing and running again makes a second connection that plays the same script; the new
    // sign-in must drop the added group and the added record.
    run();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(shape(), (Lines{"Friends: bob+[]"}));
    EXPECT_EQ(data.Count(), 1);
    EXPECT_EQ(data.Find("zed"), nullptr);
}
