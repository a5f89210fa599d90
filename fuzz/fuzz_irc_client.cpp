// Fuzzes the IRC client of a whole client as a server meets it: the client connects to a
// listener on loopback, registers, and the input is what the server sends, in writes of a size
// its first byte picks, so that the read loop (the receive buffer, the read budget), each
// line's handling (numerics, JOIN, PART, MODE, NICK, KICK, TOPIC, PRIVMSG to channels and to
// the user, CTCP requests and their answers, PING) and the channel and private windows all run
// on it. The client's own lines are read and dropped by the listener. When the first byte's low
// four bits are all set, the server then closes the connection (and the client sees it end);
// otherwise the connection is kept for the next input.
//
// Checked: nothing crashes and no local error is reported; the receive buffer stays within its
// bound; the client sees the connection end when the server closes it.
//
// Speed: one client, one listener and, while neither side closes it, one connection for the
// whole run (see fuzz_client.h). Connecting and closing cost more than most inputs, so an
// input the server does not close ends with a round trip instead: a line end (which completes
// a line the input left unfinished) and a PING, whose PONG shows the client has handled every
// line before it; then the client's state is reset by its own handlers of a connection's end
// and a new connection's start (the buffer, the queued lines, the server's options, the nick,
// the registration). The channel and private windows an input opened stay open for the next
// input, emptied, as a user's windows outlive a reconnect; past a few they are all closed, so
// that they do not pile up (a window costs more to make than most inputs to run).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
// The IRC windows kept open from one input to the next, at most.
constexpr std::size_t KeptWindows = 16;

const irc::IrcClient::Target Registration{"127.0.0.1", 0, "", "alice"};

// The server's end: the listener, and the connection the client made to it while it lasts.
struct Server {
    Server() { check(listener.listen(QHostAddress::LocalHost, 0)); }

    // The client connects and registers.
    void connect(irc::IrcClient& irc)
    {
        irc::IrcClient::Target target = Registration;
        target.port = listener.serverPort();
        irc.ConnectFromPreferences(target);
        check(runUntil([&] { return listener.hasPendingConnections() && irc.connected(); }, fuzzing::MustHappenMs));
        peer.reset(listener.nextPendingConnection());
    }

    // Ends what the input left unfinished with a line end and sends a PING; true once the
    // client's PONG has come back (false: the client closed the connection first).
    bool roundTrip(irc::IrcClient& irc)
    {
        const std::string token = "fuzz-" + std::to_string(++rounds);
        const std::string pong = "PONG " + token;
        peer->write(QByteArray::fromStdString("\nPING " + token + "\n"));
        std::string tail;
        return runUntil([&] {
            if (!irc.connected())
                return true;
            if (peer->bytesAvailable() == 0)
                return false;
            tail += peer->readAll().toStdString();
            if (tail.find(pong) != std::string::npos)
                return true;
            if (tail.size() > pong.size())
                tail.erase(0, tail.size() - pong.size());
            return false;
        }, fuzzing::MustHappenMs) && irc.connected();
    }

    // The server closes the connection; the client sees it end.
    void close(irc::IrcClient& irc)
    {
        // Whatever the client left for its next turns is read before the server closes.
        runUntil([&] { return peer->bytesToWrite() == 0; }, 1000);
        QCoreApplication::processEvents();
        peer->abort();
        check(runUntil([&] { return !irc.connected(); }, fuzzing::MustHappenMs));
        peer.reset();
    }

    QTcpServer listener;
    std::unique_ptr<QTcpSocket> peer;
    std::uint64_t rounds = 0;
};

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    fuzzing::WholeClient& client = fuzzing::wholeClient();
    static Server server;
    irc::IrcClient& irc = *client.app().ircClient();
    if (!irc.connected())
        server.connect(irc);

    // The first byte picks the size of the writes and whether the server closes the connection
    // at the end; the rest is what the server sends.
    const std::size_t step = std::max<std::size_t>(1 + data[0] * 16, (size - 1 + MaxPieces - 1) / MaxPieces);
    const bool serverCloses = (data[0] & 0x0F) == 0x0F;
    fuzzing::writeInPieces(*server.peer, data + 1, size - 1, step, MaxPieces,
                           [&] { check(irc.receiveBuffer().size() <= irc::IrcLineBuffer::MaxBuffered + step); });
    if (serverCloses || !server.roundTrip(irc)) {
        server.close(irc);
    } else {
        // As if the connection had ended and a new one begun.
        irc.IRCclientDisconnect();
        irc.Nick = Registration.nick;
        irc.IRCclientConnect();
    }

    client.keepIrcWindows(KeptWindows);
    client.reset();
    client.main().IRCdebugger->clear();
    return 0;
}
