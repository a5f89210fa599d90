// Fuzzes the avatar connections of a whole client as the avatar server meets them: the client
// learns the server's address from the IM server ("QBIN"), then either downloads bob's avatar
// (the avatar manager's connection: AUTH, GETAV, the file data) or uploads the user's own (the
// avatar window's connection: AUTH, PUTAV, the offsets the server asks for). The input is what
// the server answers, in writes of a size its first byte picks (its lowest bit picks the
// path); then the server closes the connection.
//
// Checked: nothing crashes and no local error is reported; once the server has closed, the
// download is over (its record and connection gone) or the upload's connection is closed; no
// partial file of a download is left behind.
//
// Speed: one client and one listener for the whole run (see fuzz_client.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include "fuzz_check.h"
#include "fuzz_client.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "platform/client_socket.h"

namespace {

using fuzzing::check;
using fuzzing::runUntil;

constexpr std::size_t MaxInput = 64 * 1024;
constexpr std::size_t MaxPieces = 16;


struct World {
    World() : client(fuzzing::wholeClient())
    {
        client.main().UserId = "alice";
        check(server.listen(QHostAddress::LocalHost, 0));
        client.main().protocol().ParseLine("QBIN s1 127.0.0.1:" + std::to_string(server.serverPort()));
        turnAway();
        // The picture the user chose to upload.
        picture = client.folder() + QStringLiteral("/chosen.jpg");
        QImage image(32, 24, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        check(image.save(picture, "JPG"));
    }
    // Learning the server's address, and an upload that ends, fetch the user's own avatar: such
    // downloads are turned away, so that an input's connection is the only one.
    void turnAway()
    {
        check(runUntil([this] {
            while (server.hasPendingConnections())
                delete server.nextPendingConnection();
            return manager().downloads().empty();
        }, fuzzing::MustHappenMs));
    }
    conversations::TAvManagerFrm& manager() { return *client.app().avManagerFrm(); }
    conversations::TAvatarFRM& window() { return *client.app().avatarFrm(); }
    QString cache() const { return client.folder() + QStringLiteral("/cache"); }

    fuzzing::WholeClient& client;
    QTcpServer server;
    QString picture;
};

World& world()
{
    static World* w = new World;
    return *w;
}

// Accepts the client's connection, reads its first line, writes the input in pieces and closes.
void serve(World& w, const std::uint8_t* data, std::size_t size, std::size_t step)
{
    check(runUntil([&] { return w.server.hasPendingConnections(); }, fuzzing::MustHappenMs));
    std::unique_ptr<QTcpSocket> socket(w.server.nextPendingConnection());
    runUntil([&] { return socket->canReadLine(); }, 1000);
    fuzzing::writeInPieces(*socket, data, size, step, MaxPieces, [] {});
    QCoreApplication::processEvents();
    socket->abort();
}

bool partFilesLeft(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
}

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > MaxInput)
        return 0;
    World& w = world();
    w.turnAway();
    const std::size_t step = 1 + (data[0] >> 1) * 37;
    if ((data[0] & 1) == 0) {
        w.manager().RequestAvatar("bob");
        serve(w, data + 1, size - 1, step);
        check(runUntil([&] { return w.manager().downloads().empty(); }, fuzzing::MustHappenMs));
        check(!partFilesLeft(w.manager().cacheFolder()));
    } else {
        w.window().BrowseFile(w.picture);
        w.window().ApplyClick();
        serve(w, data + 1, size - 1, step);
        check(runUntil([&] { return !w.window().Gate->Active() && !w.window().Gate->opening(); }, fuzzing::MustHappenMs));
        w.window().FormClose();
    }
    // Every input starts from an empty cache.
    QDir(w.cache()).removeRecursively();
    w.client.reset();
    return 0;
}
