// The avatar server's address and the avatars the IM server asks the client to fetch.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "core/commands/avatar_requests.h"

namespace {

using commandstest::CommandsTest;
using Lines = std::vector<std::string>;

// Records each request in the order it arrives; a request for the own avatar appears as "<own>" so
// that it can be told apart from a nick.
class RecordingAvatars : public core::AvatarRequests {
public:
    void RequestAvatar(const std::string& nick) override { requests.push_back(nick); }
    void RequestOwnAvatar() override { requests.push_back("<own>"); }
    Lines requests;
};

TEST_F(CommandsTest, AvatarAddressThenOwnAvatarAndAvatarsTheServerNames)
{
    RecordingAvatars avatars;
    host.commands->setAvatarRequests(&avatars);
    connect();
    // The QBIN line alone gives both the host call and the "<own>" request, which is why "<own>"
    // comes first. The DAVATAR with an empty name adds nothing, and the one with no number before
    // the colon still names carol.
    server.sendNow("QBIN s1 avatars.example.net:8081\r\nDAVATAR s2 1:bob\r\nDAVATAR s3 1:\r\nDAVATAR s4:carol\r\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return avatars.requests.size() == 3; }));
    EXPECT_EQ(avatars.requests, (Lines{"<own>", "bob", "carol"}));
    EXPECT_EQ(host.calls, Lines{"avatar avatars.example.net 8081"});
    EXPECT_EQ(errors(), 0);
}

TEST_F(CommandsTest, AFailedAvatarAddressFetchesNothing)
{
    RecordingAvatars avatars;
    host.commands->setAvatarRequests(&avatars);
    // "port" is not a number and "h:" has no port, so each line logs one "*** " error and reaches
    // neither the host nor the avatar manager.
    receive({"QBIN s h:port", "QBIN s h:"});
    EXPECT_TRUE(avatars.requests.empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(errors(), 2);
}

TEST_F(CommandsTest, WithoutAnAvatarManagerNothingIsFetched)
{
    RecordingAvatars avatars;
    host.commands->setAvatarRequests(&avatars);
    // Clearing the manager after setting it leaves the address call to the host but requests no
    // avatar at all.
    host.commands->setAvatarRequests(nullptr);
    receive({"QBIN s h:8081", "DAVATAR s 1:bob"});
    EXPECT_TRUE(avatars.requests.empty());
    EXPECT_EQ(host.calls, Lines{"avatar h 8081"});
}

} // namespace
