// The user name of an accepted sign-in comes from the server and names the user's profile
// folder: a name that cannot be a folder name is bad input, logged and skipped, never a local
// error. (Found by fuzz/fuzz_chat_protocol.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>

#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "platform/client_socket.h"
#include "platform/exception.h"
#include "support/temp_program_folder.h"

namespace {

class Host : public core::ChatProtocolHost {
public:
    platform::ClientSocket& IMclient() override { return socket; }
    void debugLog(const std::string& text) override { log.push_back(text); }
    std::string userId() const override { return "alice"; }
    std::string passwordDigest() const override { return "5f4dcc3b5aa765d61d8327deb882cf99"; }
    QString programFolder() const override { return folder.path(); }
    bool p2pActive() const override { return false; }
    int p2pPort() const override { return 0; }
    void challengeReceived() override {}
    void clearSession() override { calls.push_back("clear"); }
    void signInAccepted(const std::string& user) override { calls.push_back("accepted " + user); }
    void signInCompleted(bool) override { calls.push_back("completed"); }
    void signInRefused() override { calls.push_back("refused"); }

    testsupport::TempProgramFolder folder;
    platform::ClientSocket socket;
    std::vector<std::string> log;
    std::vector<std::string> calls;
};

struct NameCase {
    const char* name;
    std::string user;
    bool accepted;
    std::string asText = {}; // the name as the client reads it, when the line is not UTF-8
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ChatProtocolUserName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChatProtocolUserName, OnlyAUsableFolderNameSignsIn)
{
    const NameCase& c = GetParam();
    const std::string user = c.asText.empty() ? c.user : c.asText;
    std::vector<std::string> reported;
    platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
    Host host;
    core::TChatProtocol protocol(host);
    protocol.ParseLine("AUTH s2 1:" + c.user);
    platform::SetErrorReporter(nullptr);

    EXPECT_TRUE(reported.empty()) << reported.front();
    const QDir profiles(host.folder.file("profiles"));
    if (c.accepted) {
        EXPECT_EQ(host.calls, (std::vector<std::string>{"clear", "accepted " + user, "completed"}));
        EXPECT_EQ(profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    } else {
        EXPECT_EQ(host.calls, (std::vector<std::string>{"clear"}));
        EXPECT_EQ(host.log.back(), "*** Invalid user name '" + user + "'");
        EXPECT_FALSE(profiles.exists());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChatProtocolUserName,
    ::testing::Values(
        NameCase{"Plain", "alice", true},
        // 255 bytes on disk: the longest folder name there is.
        NameCase{"LongestAscii", std::string(255, 'a'), true},
        NameCase{"TooLongAscii", std::string(256, 'a'), false},
        // Names in other scripts count in bytes on disk: 126 two-byte letters and three ASCII ones fit.
        NameCase{"LongestUtf8", "a" + [] { std::string s; for (int i = 0; i < 126; ++i) s += "\xd0\x96"; return s; }() + "bc", true},
        NameCase{"TooLongOnDisk", "." + [] { std::string s; for (int i = 0; i < 200; ++i) s += "\xc3\xbf"; return s; }() + ".", false},
        // A line of an older server in cp1252: each 0xFF byte is read as a two-byte character.
        NameCase{"TooLongOnDiskInCp1252", "." + std::string(200, '\xff') + ".", false,
                 "." + [] { std::string s; for (int i = 0; i < 200; ++i) s += "\xc3\xbf"; return s; }() + "."},
        NameCase{"Latin1InCp1252", "J\xf6rg", true, "J\xc3\xb6rg"},
        NameCase{"DotDot", "..", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
