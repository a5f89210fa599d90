// Fuzzes the IM session of a whole client: the input is what the server sends, read by the
// session's read loop from a real connection, so that every line goes through the dispatch
// table with every handler the client installs (roster and contacts, messages and notices,
// conferences, file offers, voice, profiles, sign-in) and a line past the line bound closes the
// connection. Between inputs the windows and boxes an input opened are closed.
//
// Checked: nothing crashes and no local error is reported (bad input is logged and skipped);
// the receive buffer never holds more than a line's bound and a read's worth.
//
// Speed: one client and one connection for the whole run (see fuzz_client.h); the bytes go in
// writes of at most a socket buffer, each read before the next, and what a closed session left
// unread is dropped after the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QDir>

#include "fuzz_check.h"
#include "fuzz_client.h"
#include "fuzz_feed.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"

namespace {

using core::TChatProtocol;
using fuzzing::check;

// Past the line bound, and a little more.
constexpr std::size_t MaxInput = TChatProtocol::MaxLineLength + 4096;

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    fuzzing::WholeClient& client = fuzzing::wholeClient();
    TChatProtocol& protocol = client.main().protocol();
    static fuzzing::Feed feed;
    protocol.setSocket(&feed);
    protocol.clearReceiveBuffer();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::string_view piece = input.substr(0, fuzzing::Feed::MaxSend);
        input.remove_prefix(piece.size());
        feed.send(piece);
        while (protocol.ReadLines()) {
        }
        check(protocol.receiveBuffer().size() <= TChatProtocol::MaxLineLength + TChatProtocol::ReadAhead);
    }
    feed.drop();
    protocol.setSocket(nullptr);
    protocol.clearReceiveBuffer();
    client.reset();
    // Signed-in users get a profile folder each; start every input from none.
    QDir(client.folder() + QStringLiteral("/profiles")).removeRecursively();
    return 0;
}
