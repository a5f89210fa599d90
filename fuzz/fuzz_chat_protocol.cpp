// Fuzzes the IM session's receive path: the input is what the server sends, handed to the
// session in chunks of varying size through a real socket, so the line cutting (a CR LF split
// across reads included), the packet parse, the request queues and the sign-in handlers all
// run on it. The IM client socket itself stays unconnected, so what the handlers send is
// dropped.
//
// Checked: nothing crashes; however the bytes are split, and however often the session's read
// budget makes it yield (one run reads on a clock that has always used up the budget, as a
// loaded machine does), the session handles exactly the complete lines of the input, in
// order, and keeps the unfinished tail; no line makes the session report a local error (bad
// input is logged and skipped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "fuzz_check.h"
#include "fuzz_feed.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "platform/client_socket.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/exception.h"

namespace {

// Inputs above this are not tried: they go through one socket buffer without waiting.
constexpr std::size_t MaxInput = 64 * 1024;

using fuzzing::check;
using fuzzing::Feed;

QString& programFolder()
{
    static QTemporaryDir dir;
    static QString path = dir.path();
    return path;
}

class Host : public core::ChatProtocolHost {
public:
    platform::ClientSocket& IMclient() override { return socket; }
    void debugLog(const std::string& text) override
    {
        if (text.rfind("<-- ", 0) == 0)
            received.push_back(text.substr(4));
    }
    std::string userId() const override { return "alice"; }
    std::string passwordDigest() const override { return "5f4dcc3b5aa765d61d8327deb882cf99"; }
    QString programFolder() const override { return ::programFolder(); }
    bool p2pActive() const override { return false; }
    int p2pPort() const override { return 0; }
    void challengeReceived() override {}
    void clearSession() override {}
    void signInAccepted(const std::string&) override {}
    void signInCompleted(bool) override {}
    void signInRefused() override {}

    platform::ClientSocket socket;
    std::vector<std::string> received; // lines the session handled, without "<-- "
};

// A line as the console shows it: the words before the first colon each decoded on its own,
// the data after it as one.
std::string consoleText(std::string_view line)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return platform::DecodeText(line);
    return platform::DecodeEachField(line.substr(0, colon), " ") + ":" + platform::DecodeText(line.substr(colon + 1));
}

// The complete lines of the input as the session reads them (each decoded on its own), and
// what follows the last CR LF.
std::vector<std::string> cutReference(std::string_view input, std::string& tail)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = input.find("\r\n", start)) != std::string_view::npos; start = end + 2)
        lines.push_back(consoleText(input.substr(start, end - start)));
    tail = std::string(input.substr(start));
    return lines;
}

// A clock on which every reading is a read budget later than the one before: the session
// yields after every line.
class SlowClock final : public platform::Clock {
public:
    std::uint64_t nowMs() const override { return m_now += core::TChatProtocol::MaxReadMs + 1; }

private:
    mutable std::uint64_t m_now = 0;
};

// One session reads the input in chunks whose sizes come from seed (0: all at once); slow:
// its read budget is used up by every line.
void runSession(std::string_view input, std::uint32_t seed, const std::vector<std::string>& lines,
                const std::string& tail, bool slow = false)
{
    Host host;
    core::TChatProtocol protocol(host);
    SlowClock clock;
    if (slow)
        protocol.setClock(&clock);
    // Queued requests go out one per reply to their command, here to the feed's server end.
    protocol.AddQueue("PROFILE").Lines = {"PROFILE s 0:nickname", "PROFILE s 0:email"};
    protocol.AddQueue("BUDDY").Lines = {"BUDDY s bob:nickname"};
    Feed feed;
    protocol.setSocket(&feed);
    protocol.clearReceiveBuffer();

    std::size_t at = 0;
    std::uint32_t state = seed;
    while (at < input.size()) {
        std::size_t size = input.size() - at;
        if (seed != 0) {
            state = state * 1664525u + 1013904223u;
            size = std::min<std::size_t>(size, 1 + (state >> 24) % 24);
        }
        feed.send(input.substr(at, size));
        // The read budget (lines, milliseconds) may yield with lines left, as it does to the
        // event loop; the caller reads on until nothing is left, as the next turns would.
        while (protocol.ReadLines()) {
        }
        at += size;
    }
    check(host.received == lines);
    check(protocol.receiveBuffer() == tail);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Reports of local errors; bad input from the server is logged only.
    platform::SetErrorReporter([](const std::string&) { std::abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput || size >= core::TChatProtocol::MaxLineLength)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string tail;
    const std::vector<std::string> lines = cutReference(input, tail);

    std::uint32_t seed = 2166136261u;
    for (unsigned char c : input)
        seed = (seed ^ c) * 16777619u;
    runSession(input, 0, lines, tail);
    runSession(input, seed | 1u, lines, tail);
    runSession(input, seed | 1u, lines, tail, true);

    // Signed-in users get a profile folder each; start every input from an empty one.
    QDir(programFolder() + "/profiles").removeRecursively();
    return 0;
}
