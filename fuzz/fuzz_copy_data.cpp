// Fuzzes the messages other programs of the user send to a running client: the input is the
// bytes one program sends over the client's message socket (in writes of a size its first
// byte picks), then it closes the connection; the client reads the message and handles it
// ("CHSTATS" changes the status text).
//
// Checked: nothing crashes and no local error is reported; the connection is taken and ended
// by the client; a message past the size bound is dropped unhandled; the status box holds at
// most its bound.
//
// Speed: one client for the whole run (see fuzz_client.h), listening on a socket in its own
// runtime folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QComboBox>
#include <QLocalSocket>

#include "fuzz_check.h"
#include "fuzz_client.h"
#include "core/main/main_frm.h"
#include "core/main/status_box.h"
#include "platform/copy_data.h"

namespace {

using fuzzing::check;
using fuzzing::runUntil;

// Past the bound of a message.
constexpr std::size_t MaxInput = 1 + platform::MaxCopyDataBytes + 64;
constexpr std::size_t MaxPieces = 8;


// One program's message: connects, writes the bytes in pieces of step bytes, closes.
void send(const QString& path, const std::uint8_t* bytes, std::size_t length, std::size_t step)
{
    QLocalSocket program;
    program.connectToServer(path);
    check(program.waitForConnected(fuzzing::MustHappenMs));
    fuzzing::writeInPieces(program, bytes, length, step, MaxPieces, [] {});
    program.disconnectFromServer();
    if (program.state() != QLocalSocket::UnconnectedState)
        program.waitForDisconnected(5000);
}

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    fuzzing::WholeClient& client = fuzzing::wholeClient(true);
    platform::CopyDataServer* messages = client.app().messages();
    check(messages != nullptr);
    static int handled = 0;
    static const bool counting = [messages] {
        QObject::connect(messages, &platform::CopyDataServer::received, [](const QByteArray&) { ++handled; });
        return true;
    }();
    (void)counting;
    const int handledBefore = handled;
    QComboBox& status = *client.main().StatusMsg;
    status.setEditText(QStringLiteral("before"));

    const std::size_t length = size - 1;
    const std::size_t step = 1 + data[0] * 16;
    send(messages->socketPath(), data + 1, length, step);
    const bool fits = length >= 1 && length <= static_cast<std::size_t>(platform::MaxCopyDataBytes);
    if (fits) {
        check(runUntil([&] { return handled == handledBefore + 1; }, fuzzing::MustHappenMs));
        check(status.currentText().size() <= core::StatusBoxMaxChars);
    }
    // A message after it, handled once the client got to it: the input's message was handled
    // once if it fitted, else not at all.
    const QByteArray probe = "CHSTATS:probe";
    send(messages->socketPath(), reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size(), probe.size());
    check(runUntil([&] { return status.currentText() == QStringLiteral("probe"); }, fuzzing::MustHappenMs));
    check(handled == handledBefore + (fits ? 1 : 0) + 1);
    check(runUntil([&] { return messages->openConnections() == 0; }, fuzzing::MustHappenMs));
    client.reset();
    return 0;
}
