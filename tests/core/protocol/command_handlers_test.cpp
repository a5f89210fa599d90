/*
 * Checks the command-word table and the handler registry built on it: a handler is taken only for
 * a word in the table, dispatch runs the handler stored under the packet's exact command word, and
 * a later add for that word replaces the earlier handler.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/protocol/command_handlers.h"

using core::CommandHandlers;
using core::TQuorvalePacket;

TEST(CommandHandlers, TheTableHoldsEachWordOnce)
{
    // Copying the table into a set drops repeats, so equal sizes mean no word appears twice.
    const std::set<std::string_view> words(CommandHandlers::Commands.begin(), CommandHandlers::Commands.end());
    EXPECT_EQ(words.size(), CommandHandlers::Commands.size());
    EXPECT_EQ(CommandHandlers::Commands.front(), "AUTH");
    EXPECT_EQ(CommandHandlers::Commands[14], "CHALLENGE");
    EXPECT_EQ(CommandHandlers::Commands.back(), "P2PVERROR");
}

TEST(CommandHandlers, DispatchesByExactWord)
{
    CommandHandlers handlers;
    std::vector<std::string> calls;
    EXPECT_TRUE(handlers.add("QSTATUS", [&](const TQuorvalePacket& p) { calls.push_back("q " + p.Data); }));
    EXPECT_TRUE(handlers.has("QSTATUS"));
    EXPECT_FALSE(handlers.has("SENDIM"));

    EXPECT_TRUE(handlers.dispatch(TQuorvalePacket("QSTATUS", "s", "bob 1", "Away")));
    // The lower-case word finds no handler, so matching is case-sensitive and dispatch reports
    // false.
    EXPECT_FALSE(handlers.dispatch(TQuorvalePacket("qstatus", "s", "bob 1", "Away")));
    EXPECT_FALSE(handlers.dispatch(TQuorvalePacket("SENDIM", "s", "bob", "hi")));
    EXPECT_EQ(calls, (std::vector<std::string>{"q Away"}));

    // A second handler for a word replaces the first.
    EXPECT_TRUE(handlers.add("QSTATUS", [&](const TQuorvalePacket&) { calls.push_back("second"); }));
    handlers.dispatch(TQuorvalePacket("QSTATUS", "", "", ""));
    EXPECT_EQ(calls.back(), "second");
}

TEST(CommandHandlers, RefusesWordsOutsideTheTable)
{
    CommandHandlers handlers;
    // Refused: words not in the table, a lower-case copy, the empty word and a word with a
    // trailing blank.
    for (const char* word : {"AGENT", "STATUS", "auth", "", "AUTH "}) {
        EXPECT_FALSE(handlers.add(word, [](const TQuorvalePacket&) {})) << word;
        EXPECT_FALSE(handlers.has(word)) << word;
    }
    EXPECT_FALSE(handlers.add("AUTH", nullptr));
}

TEST(CommandHandlers, AHandlerMayReplaceItselfWhileItRuns)
{
    CommandHandlers handlers;
    int first = 0, second = 0;
    handlers.add("INVF", [&](const TQuorvalePacket&) {
        ++first;
        handlers.add("INVF", [&](const TQuorvalePacket&) { ++second; });
    });
    // The first dispatch runs the first handler, which installs the second; the second dispatch
    // reaches only the new one, so each counter ends at 1.
    handlers.dispatch(TQuorvalePacket("INVF", "", "", ""));
    handlers.dispatch(TQuorvalePacket("INVF", "", "", ""));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}
