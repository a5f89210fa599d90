// Fuzzes the IRC client of a whole client as a server meets it: the client connects to a
// listener on loopback, registers, and the input is what the server sends, in writes of a size
// its first byte picks, so that the read loop (the receive buffer, the read budget), each
// line's handling (numerics, JOIN, PART, MODE, NICK, KICK, TOPIC, PRIVMSG to channels and to
// the user, CTCP requests and their answers, PING) and the channel and private windows all run
// on it. The client's own lines are read and dropped by the listener; then the server closes
// the connection.
//
// Checked: nothing crashes and no local error is reported; the receive buffer stays within its
// bound; the client sees the connection end.
//
// Speed: one client and one listener for the whole run (see fuzz_client.h); windows an input
// opened are closed after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>

#include "fuzz_check.h"
#include "fuzz_client.h"
#include "core/main/main_frm.h"
#include "irc/irc_client.h"
#include "irc/irc_lines.h"

namespace {

using fuzzing::check;
using fuzzing::runUntil;

// Past the receive buffer's bound with a line past the line bound.
constexpr std::size_t MaxInput = 1 + irc::IrcLineBuffer::MaxBuffered + irc::IrcLineBuffer::MaxLineLength + 1024;
constexpr std::size_t MaxPieces = 16;


struct Server {
    Server() { check(listener.listen(QHostAddress::LocalHost, 0)); }
    QTcpServer listener;
};

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    fuzzing::WholeClient& client = fuzzing::wholeClient();
    static Server server;
    irc::IrcClient& irc = *client.app().ircClient();
    irc.ConnectFromPreferences({"127.0.0.1", server.listener.serverPort(), "", "alice"});
    check(runUntil([&] { return server.listener.hasPendingConnections() && irc.connected(); }, fuzzing::MustHappenMs));
    std::unique_ptr<QTcpSocket> peer(server.listener.nextPendingConnection());

    // The first byte picks the size of the writes; the rest is what the server sends.
    const std::size_t step = std::max<std::size_t>(1 + data[0] * 16, (size - 1 + MaxPieces - 1) / MaxPieces);
    fuzzing::writeInPieces(*peer, data + 1, size - 1, step, MaxPieces,
                           [&] { check(irc.receiveBuffer().size() <= irc::IrcLineBuffer::MaxBuffered + step); });
    // Whatever the client left for its next turns is read before the server closes.
    runUntil([&] { return peer->bytesToWrite() == 0; }, 1000);
    QCoreApplication::processEvents();
    peer->abort();
    check(runUntil([&] { return !irc.connected(); }, fuzzing::MustHappenMs));

    client.reset();
    client.main().IRCdebugger->clear();
    return 0;
}
