#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/protocol/quorvale_packet.h"
#include "platform/exception.h"
#include "../util/printable.h"

using core::ParsePacketLine;
using core::TQuorvalePacket;
using core::TQuorvalePacketCollection;
using Strings = std::vector<std::string>;

struct SerialiseCase {
    const char* command;
    const char* session;
    const char* params;
    const char* data;
    const char* line;
};

void PrintTo(const SerialiseCase& c, std::ostream* os)
{
    *os << testsupport::printable(c.line);
}

class PacketSerialiseTest : public ::testing::TestWithParam<SerialiseCase> {};

TEST_P(PacketSerialiseTest, WritesTheLineLayout)
{
    const auto& c = GetParam();
    const TQuorvalePacket packet(c.command, c.session, c.params, c.data);
    EXPECT_EQ(packet.ToLine(), c.line);
    EXPECT_TRUE(packet.ParamList.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PacketSerialiseTest,
    ::testing::Values(
        // No params: no parameter blank.
        SerialiseCase{"CHALLENGE", "0", "", "", "CHALLENGE 0:\r\n"},
        // Two words of params, data holding a colon and blanks.
        SerialiseCase{"SENDIM", "a1b2", "bob 1", "hi: there", "SENDIM a1b2 bob 1:hi: there\r\n"},
        SerialiseCase{"AUTH", "x", "alice", "d41d8", "AUTH x alice:d41d8\r\n"},
        // Empty session still keeps its blank.
        SerialiseCase{"PING", "", "", "", "PING :\r\n"}));

struct ParseCase {
    const char* line;
    const char* command;
    const char* session;
    const char* params;
    const char* data;
    Strings paramList;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << testsupport::printable(c.line);
}

class PacketParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PacketParseTest, CutsTheLineIntoFields)
{
    const auto& c = GetParam();
    TQuorvalePacket packet("OLD", "old", "old params", "old data");
    packet.ParamList = {"stale"};
    ParsePacketLine(c.line, packet);
    EXPECT_EQ(packet.Command, c.command);
    EXPECT_EQ(packet.Session, c.session);
    EXPECT_EQ(packet.Params, c.params);
    EXPECT_EQ(packet.Data, c.data);
    EXPECT_EQ(packet.ParamList, c.paramList);
}

INSTANTIATE_TEST_SUITE_P(Table, PacketParseTest,
    ::testing::Values(
        // Three words of params, empty data.
        ParseCase{"CMD s1 p1 p2 p3:", "CMD", "s1", "p1 p2 p3", "", {"p1", "p2", "p3"}},
        // Further colons stay in Data.
        ParseCase{"SENDIM s bob 1:a:b c:", "SENDIM", "s", "bob 1", "a:b c:", {"bob", "1"}},
        // Command and session only: the session lands in Params.
        ParseCase{"CHALLENGE 0:abc", "CHALLENGE", "", "0", "abc", {"0"}},
        // Three words exactly: empty params.
        ParseCase{"CMD s :x", "CMD", "s", "", "x", {""}},
        // No colon: everything is data.
        ParseCase{"CMD s p:", "CMD", "s", "p", "", {"p"}},
        ParseCase{"NO COLON AT ALL", "", "", "", "NO COLON AT ALL", {""}},
        ParseCase{"", "", "", "", "", {""}},
        // One word head: empty command, the word becomes params.
        ParseCase{"WORD:d", "", "", "WORD", "d", {"WORD"}},
        ParseCase{":only data", "", "", "", "only data", {""}},
        // Adjacent blanks give empty items; a trailing blank adds none.
        ParseCase{"C s a  b :", "C", "s", "a  b ", "", {"a", "", "b"}},
        // CR inside the line is kept; bytes above 0x7F that are no UTF-8 are read as cp1252.
        ParseCase{"C s \xE9\r:\xFF", "C", "s", "\xC3\xA9\r", "\xC3\xBF", {"\xC3\xA9\r"}}));

// Each field is decoded on its own, so one in cp1252 leaves a UTF-8 one beside it as it is; the
// bytes of every param and of the data stay at hand for what goes back to the other side.
TEST(PacketParse, EachFieldIsDecodedOnItsOwnAndItsBytesAreKept)
{
    TQuorvalePacket packet;
    ParsePacketLine("QCONTACTS s\xE9 * \xC3\x9C" "ber 1 Caf\xE9  \xD0\x96:bob|B\xF6" "b|\xE2\x82\xAC", packet);
    EXPECT_EQ(packet.Session, "s\xC3\xA9");
    EXPECT_EQ(packet.ParamList, (Strings{"*", "\xC3\x9C" "ber", "1", "Caf\xC3\xA9", "", "\xD0\x96"}));
    EXPECT_EQ(packet.Params, "* \xC3\x9C" "ber 1 Caf\xC3\xA9  \xD0\x96");
    EXPECT_EQ(packet.ParamBytes, (Strings{"*", "\xC3\x9C" "ber", "1", "Caf\xE9", "", "\xD0\x96"}));
    // The data is one field here: its parts are the handler's to cut and decode.
    EXPECT_EQ(packet.DataBytes, "bob|B\xF6" "b|\xE2\x82\xAC");
    EXPECT_EQ(packet.Data, "bob|B\xC3\xB6" "b|\xC3\xA2\xE2\x80\x9A\xC2\xAC");
}

TEST(PacketRoundTrip, ParseOfSerialisedLineGivesTheFieldsBack)
{
    const TQuorvalePacket sent("SENDIM", "tok", "bob 1", "a:b");
    std::string line = sent.ToLine();
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    line.resize(line.size() - 2);
    TQuorvalePacket received;
    ParsePacketLine(line, received);
    EXPECT_EQ(received.Command, sent.Command);
    EXPECT_EQ(received.Session, sent.Session);
    EXPECT_EQ(received.Params, sent.Params);
    EXPECT_EQ(received.Data, sent.Data);
}

TEST(PacketCollection, WritesEveryPacketInIndexOrder)
{
    TQuorvalePacketCollection batch;
    EXPECT_EQ(batch.Count(), 0);
    EXPECT_EQ(batch.ToText(), "");
    batch.Add("CONTACTC", "s", "", "");
    batch.Add("QBIN", "s", "x y", "d:e");
    ASSERT_EQ(batch.Count(), 2);
    EXPECT_EQ(batch.Get(1).Command, "QBIN");
    EXPECT_EQ(batch.Get(1).Data, "d:e");
    EXPECT_EQ(batch.ToText(), "CONTACTC s:\r\nQBIN s x y:d:e\r\n");
}

TEST(PacketCollection, GetOutOfRangeRaisesListError)
{
    TQuorvalePacketCollection batch;
    batch.Add("A", "s", "", "");
    EXPECT_THROW(batch.Get(1), platform::EListError);
    try {
        batch.Get(-1);
        FAIL();
    } catch (const platform::EListError& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (-1)");
    }
}
