/*
 * Tests that platform::Exception and its subclasses keep their message bytes and can be caught
 * through the base type. It also tests guarded(), which runs a callable and returns true if it
 * finishes; on any thrown value it returns false and passes one message to the installed reporter.
 * ReportSpy installs a reporter that collects messages while the spy lives, and passes nullptr on
 * destruction to bring back the default reporter. Tests that check the default reporter capture
 * standard error instead of using a spy.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/exception.h"

using platform::guarded;

namespace {

// Collects what guarded() reports while it lives; the default reporter comes back afterwards.
class ReportSpy {
public:
    ReportSpy()
    {
        platform::SetErrorReporter([this](const std::string& m) { messages.push_back(m); });
    }
    // Passing nullptr restores the default reporter, the one DefaultReporterWritesToStandardError
    // checks on standard error.
    ~ReportSpy() { platform::SetErrorReporter(nullptr); }
    // Copying is deleted because the installed reporter holds this pointer. A copy's destructor
    // would reset the reporter while the original still expects messages.
    ReportSpy(const ReportSpy&) = delete;
    ReportSpy& operator=(const ReportSpy&) = delete;
    std::vector<std::string> messages;
};

// A subclass known only to this test, with the base constructors inherited, so catch sites are
// shown to handle types they were not written for.
class EParseError : public platform::Exception {
public:
    using Exception::Exception;
};

} // namespace

TEST(Exception, CarriesItsMessage)
{
    const platform::Exception e("Unable to write to /x/Config.ini");
    EXPECT_STREQ(e.what(), "Unable to write to /x/Config.ini");
    EXPECT_EQ(e.message(), "Unable to write to /x/Config.ini");
    // Bytes are kept as they are, high bytes included.
    EXPECT_EQ(platform::Exception("caf\xe9").message(), "caf\xe9");
}

TEST(Exception, SubclassesAreCaughtAsTheBase)
{
    // Kinds 0 to 3 throw the library's own subclasses and any other kind throws the local one, so
    // the loop over 0..4 reaches each throw once.
    auto raise = [](int kind) {
        switch (kind) {
        case 0: throw platform::EConvertError("'abc' is not a valid integer value");
        case 1: throw platform::EListError("List index out of bounds (3)");
        case 2: throw platform::EFOpenError("Cannot open file \"x\". No such file");
        case 3: throw platform::EFCreateError("Cannot create file \"x\". Denied");
        default: throw EParseError("Parse error");
        }
    };
    for (int kind = 0; kind < 5; ++kind) {
        try {
            raise(kind);
            // Reached only if raise returns, which none of its cases does.
            FAIL() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_FALSE(e.message().empty());
        }
    }
}

TEST(Guarded, RunsTheBodyAndReportsNothingWhenItSucceeds)
{
    ReportSpy spy;
    int runs = 0;
    EXPECT_TRUE(guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(spy.messages.empty());
}

TEST(Guarded, CatchesAndReportsEveryKindOfException)
{
    ReportSpy spy;
    // Four failures in order: a platform::Exception subclass, a std::exception, the
    // std::out_of_range from at(1) on an empty vector, and a plain int that is no exception class
    // at all.
    EXPECT_FALSE(guarded([] { throw EParseError("Invalid packet"); }));
    EXPECT_FALSE(guarded([] { throw std::runtime_error("runtime"); }));
    EXPECT_FALSE(guarded([] { std::vector<int>().at(1); }));
    EXPECT_FALSE(guarded([] { throw 42; }));
    ASSERT_EQ(spy.messages.size(), 4u);
    EXPECT_EQ(spy.messages[0], "Invalid packet");
    EXPECT_EQ(spy.messages[1], "runtime");
    // The text of out_of_range comes from the standard library, so only its presence is checked.
    EXPECT_FALSE(spy.messages[2].empty());
    // A thrown value with no message of its own is reported with this fixed text.
    EXPECT_EQ(spy.messages[3], "Unknown error");
}

TEST(Guarded, WorkAfterTheThrowDoesNotRun)
{
    ReportSpy spy;
    std::vector<int> steps;
    guarded([&] {
        steps.push_back(1);
        throw platform::Exception("stop");
        // If this ran, steps would end as {1, 2} and the check below would fail.
        steps.push_back(2); // NOLINT: unreachable on purpose
    });
    EXPECT_EQ(steps, std::vector<int>{1});
}

TEST(Guarded, DefaultReporterWritesToStandardError)
{
    platform::SetErrorReporter(nullptr);
    testing::internal::CaptureStderr();
    guarded([] { throw platform::Exception("Unable to write to /ro/cfgpos.ini"); });
    // The default reporter puts "Error: " before the message and a newline after it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to write to /ro/cfgpos.ini\n");
}

TEST(Guarded, ReporterThatThrowsFallsBackToStandardError)
{
    platform::SetErrorReporter([](const std::string&) { throw std::runtime_error("no dialog"); });
    testing::internal::CaptureStderr();
    // The reporter's own exception does not escape guarded(). The message still reaches standard
    // error in the default form, and guarded() still returns false.
    EXPECT_FALSE(guarded([] { throw platform::Exception("first"); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: first\n");
    // Restores the default so later tests do not inherit the throwing reporter.
    platform::SetErrorReporter(nullptr);
}
