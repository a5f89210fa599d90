// The bounds of the pop-up notices: a handful on screen, a few waiting, the rest merged; one
// notice per contact at a time and per quiet time; the sound once per notice shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main/notice_queue.h"
#include "platform/clock.h"

using core::Notice;
using core::NoticeKind;
using core::NoticeQueue;

namespace {

// Builds a presence notice keyed by the user name, so every post for one user counts as the same
// contact; online picks the signed-in kind, text and sound, offline the signed-out ones.
Notice presence(const std::string& user, bool online)
{
    return Notice{online ? NoticeKind::SignedIn : NoticeKind::SignedOut, user,
                  user + (online ? " has signed in" : " has signed out"), online ? "Friend signs in" : "Friend signs out"};
}

// The queue reports through two callbacks, the first when a notice goes on screen and the second
// when a notice already shown changes, and it reads time from a clock the tests move by hand, so
// quiet times are tested without waiting.
class NoticeQueueTest : public ::testing::Test {
protected:
    // The notices on screen, as the owner keeps them.
    std::vector<Notice> screen;
    std::vector<std::string> sounds;
    platform::ManualClock clock{1000};
    NoticeQueue queue{[this](const Notice& n) {
                          screen.push_back(n);
                          // A notice with an empty sound adds nothing here, so sounds holds one
                          // entry per shown notice that makes a sound.
                          if (!n.sound.empty())
                              sounds.push_back(n.sound);
                      },
                      [this](const Notice& n) {
                          // An update replaces the shown notice with the same key in place and
                          // adds no sound, which is how a flapping contact keeps one notice on
                          // screen.
                          for (Notice& shown : screen)
                              if (shown.key == n.key)
                                  shown = n;
                      },
                      &clock};

    // The oldest notice on screen goes.
    void closeOldest()
    {
        ASSERT_FALSE(screen.empty());
        const std::string key = screen.front().key;
        screen.erase(screen.begin());
        // The queue is told by key once the notice is off the screen, so it can bring in the next
        // waiting or merged notice through the show callback, which appends it to the end.
        queue.closed(key);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const Notice& n : screen)
            t.push_back(n.text);
        return t;
    }
};

} // namespace

TEST_F(NoticeQueueTest, AHandfulOnScreenAFewWaitingTheRestMergedPerKind)
{
    // Three of every four users sign in and every one with i % 4 == 3 signs out; the first eight
    // fill the screen and the waiting list, and the other 1992 are merged, 1494 signed in and 498
    // signed out.
    for (int i = 0; i < 2000; ++i)
        queue.post(presence("user" + std::to_string(i), i % 4 != 3));
    // With no room left, this keyless notice is merged too, under its own kind.
    queue.post(Notice{NoticeKind::Other, "", "Busy", ""});
    EXPECT_EQ(screen.size(), static_cast<std::size_t>(NoticeQueue::MaxShown));
    EXPECT_EQ(queue.waiting().size(), NoticeQueue::MaxWaiting);
    EXPECT_EQ(queue.merged(NoticeKind::SignedIn) + queue.merged(NoticeKind::SignedOut),
              2000 - NoticeQueue::MaxShown - static_cast<int>(NoticeQueue::MaxWaiting));
    EXPECT_EQ(queue.merged(NoticeKind::Other), 1);
    // One sound per notice shown, none for those waiting or merged.
    EXPECT_EQ(sounds.size(), screen.size());

    // As notices go, the waiting ones come in order, then one merged notice per kind.
    for (std::size_t i = 0; i < NoticeQueue::MaxWaiting; ++i)
        closeOldest();
    // For user7, whose index 7 % 4 is 3, to be the last waiting notice, MaxShown plus MaxWaiting
    // must be eight.
    EXPECT_EQ(screen.back().text, "user7 has signed out");
    EXPECT_TRUE(queue.waiting().empty());
    // The counts are read before the merged notices come on screen, since showing one resets its
    // kind's count to zero.
    const int in = queue.merged(NoticeKind::SignedIn);
    const int out = queue.merged(NoticeKind::SignedOut);
    for (int i = 0; i < 3; ++i)
        closeOldest();
    // user7 stays, joined by one merged notice per kind in the order signed in, signed out, other.
    EXPECT_EQ(texts(), (std::vector<std::string>{"user7 has signed out",
                                                 "... and " + std::to_string(in) + " more contacts signed in",
                                                 "... and " + std::to_string(out) + " more contacts signed out",
                                                 "... and 1 more notice"}));
    EXPECT_EQ(queue.merged(NoticeKind::SignedIn), 0);
    // The two merged presence notices bring their sounds; the merged Other one, like Busy, brings
    // none.
    EXPECT_EQ(sounds.size(), NoticeQueue::MaxShown + NoticeQueue::MaxWaiting + 2);
    closeOldest();
    EXPECT_EQ(screen.size(), 3u) << "nothing left to show";
}

TEST_F(NoticeQueueTest, MergedTextsCountInTheSingularToo)
{
    EXPECT_EQ(NoticeQueue::mergedText(NoticeKind::SignedIn, 1), "... and 1 more contact signed in");
    EXPECT_EQ(NoticeQueue::mergedText(NoticeKind::SignedOut, 37), "... and 37 more contacts signed out");
    EXPECT_EQ(NoticeQueue::mergedText(NoticeKind::Other, 2), "... and 2 more notices");
}

TEST_F(NoticeQueueTest, AFlappingContactHasOneNoticeShowingItsLatestState)
{
    // Even i signs in and odd i signs out, 100 apart; the last post, i = 49, is a sign-out, and
    // only the first post makes a sound.
    for (int i = 0; i < 50; ++i) {
        queue.post(presence("bob", i % 2 == 0));
        clock.advance(100);
    }
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].text, "bob has signed out");
    EXPECT_EQ(sounds, std::vector<std::string>{"Friend signs in"});

    // Gone from the screen, bob's changes give nothing more until the quiet time is over.
    closeOldest();
    // Posted right after the close and within the quiet time, this sign-in is dropped and is not
    // shown later either.
    queue.post(presence("bob", true));
    EXPECT_TRUE(screen.empty());
    clock.advance(NoticeQueue::QuietMs);
    queue.post(presence("bob", true));
    EXPECT_EQ(texts(), std::vector<std::string>{"bob has signed in"});
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(NoticeQueueTest, AWaitingNoticeTakesTheLatestStateOfItsContact)
{
    for (int i = 0; i < NoticeQueue::MaxShown; ++i)
        queue.post(presence("user" + std::to_string(i), true));
    // The screen is full, so carol's four posts share one waiting entry that takes the text and
    // sound of the last.
    queue.post(presence("carol", true));
    queue.post(presence("carol", false));
    queue.post(presence("carol", true));
    queue.post(presence("carol", false));
    ASSERT_EQ(queue.waiting().size(), 1u);
    EXPECT_EQ(queue.waiting().front().text, "carol has signed out");
    EXPECT_EQ(queue.waiting().front().sound, "Friend signs out");
    closeOldest();
    EXPECT_EQ(screen.back().text, "carol has signed out");
    EXPECT_EQ(sounds.back(), "Friend signs out");
}

TEST_F(NoticeQueueTest, NoticesWithoutAKeyAreNeverTakenForFlapping)
{
    queue.post(Notice{NoticeKind::Other, "", "Available", ""});
    queue.post(Notice{NoticeKind::Other, "", "Available", ""});
    EXPECT_EQ(texts(), (std::vector<std::string>{"Available", "Available"}));
    EXPECT_TRUE(sounds.empty());
}

TEST_F(NoticeQueueTest, TheCapacityFollowsTheWorkAreaWithinItsBounds)
{
    queue.setCapacity(2);
    for (int i = 0; i < 5; ++i)
        queue.post(presence("u" + std::to_string(i), true));
    EXPECT_EQ(screen.size(), 2u);
    // A capacity of zero is held at one: the first close leaves one notice showing, and the second
    // brings one waiting notice in.
    queue.setCapacity(0);
    closeOldest();
    closeOldest();
    EXPECT_EQ(screen.size(), 1u) << "at least one notice fits";
    queue.setCapacity(100);
    closeOldest();
    EXPECT_EQ(screen.size(), 2u) << "the waiting ones come";
    // The capacity of 100 is held at MaxShown: two shown plus x, y and z would make five, yet only
    // MaxShown show.
    queue.post(presence("x", true));
    queue.post(presence("y", true));
    queue.post(presence("z", true));
    EXPECT_EQ(screen.size(), static_cast<std::size_t>(NoticeQueue::MaxShown));
}
