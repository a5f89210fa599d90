// The downloads of the avatar manager: one connection per request, the sign-in, the request
// with the MD5 of the cached file, the file data acknowledged piece by piece, and the refresh
// of the cache's displays when a download ends.

#include <algorithm>
#include <array>

#include <QFile>
#include <QDir>
#include <QTimer>

#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_client_host.h"
#include "conversations/avatars/avatar_pictures.h"
#include "conversations/avatars/avatar_replies.h"
#include "core/util/bitmap_helpers.h"
#include "core/util/md5.h"
#include "core/util/string_helpers.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"

namespace conversations {

// The own avatar takes the same path as a contact's, so it faces the same name checks and counts
// against MaxDownloads.
void TAvManagerFrm::RequestOwnAvatar()
{
    RequestAvatar(m_host.ownUserName());
}

void TAvManagerFrm::RequestAvatar(const std::string& nick)
{
    const QString file = cacheFile(nick);
    if (file.isEmpty()) {
        log("*** Not a nick name to fetch: " + nick);
        return;
    }
    if (m_downloads.size() >= MaxDownloads) {
        log("*** Too many downloads; " + nick + " is not fetched");
        return;
    }
    auto download = std::make_unique<TAvatarDownload>();
    download->Nick = nick;
    download->CacheFile = file;
    // Each download writes a file of its own, so two downloads of one nick never mix.
    download->PartFile = file + QLatin1Char('.') + QString::number(++m_partCount) + QLatin1String(".part");
    // The socket is a child of this window. Each handler captures its pointer, so an event is
    // matched back to its download by comparing pointers.
    auto* socket = new platform::ClientSocket(this);
    download->Socket = socket;
    socket->setHost(m_host.avatarServerHost());
    socket->setPort(m_host.avatarServerPort());
    connect(socket, &platform::ClientSocket::OnConnect, this,
            [this, socket] { platform::guarded([&] { AvatarSocketConnect(socket); }); });
    connect(socket, &platform::ClientSocket::OnRead, this,
            [this, socket] { platform::guarded([&] { AvatarSocketRead(socket); }); });
    connect(socket, &platform::ClientSocket::OnDisconnect, this,
            [this, socket] { platform::guarded([&] { AvatarSocketDisconnect(socket); }); });
    connect(socket, &platform::ClientSocket::OnError, this,
            [this, socket](platform::SocketErrorKind kind, int& code) {
                platform::guarded([&] { AvatarSocketError(socket, kind, code); });
            });
    m_downloads.push_back(std::move(download));
    m_watch->start();
    socket->Open();
}

// A download that is not connected yet is never measured, because StartedMs and HeardMs are set
// only on connect. The checks run in order: silence, then total time, then average rate once the
// grace period has passed. Example: 20000 ms after connect with 4000 bytes heard, 4000*1000 =
// 4,000,000 is below 256*20000 = 5,120,000, so the download is too slow; 6000 bytes would pass.
std::string TAvManagerFrm::pastLimit(const TAvatarDownload& download, std::uint64_t now) const
{
    if (!download.Connected)
        return {};
    const std::uint64_t elapsed = now - download.StartedMs;
    if (now - download.HeardMs >= static_cast<std::uint64_t>(m_idleTimeoutMs))
        return "*** Download timed out " + download.Nick;
    if (elapsed >= MaxDownloadMs)
        return "*** Download took too long " + download.Nick;
    if (elapsed >= RateGraceMs
        && download.BytesHeard * 1000 < MinBytesPerSecond * static_cast<std::int64_t>(elapsed))
        return "*** Download too slow " + download.Nick;
    return {};
}

// Stops the watch timer when no download is left, so it runs only while there is something to
// measure.
void TAvManagerFrm::checkLimits()
{
    if (m_downloads.empty()) {
        m_watch->stop();
        return;
    }
    const std::uint64_t now = platform::ClockOr(m_clock).nowMs();
    // Ending a download removes it from the list: the ones past a limit are found first.
    std::vector<std::pair<platform::ClientSocket*, std::string>> ended;
    for (const auto& download : m_downloads)
        if (std::string why = pastLimit(*download, now); !why.empty())
            ended.emplace_back(download->Socket, std::move(why));
    // Each socket is looked up again because abandon closes it, which removes its download and
    // shifts the indices of the records after it.
    for (const auto& [socket, why] : ended)
        if (const int index = FindDownloadBySocket(socket); index >= 0)
            abandon(*m_downloads[std::size_t(index)], *socket, why);
}

// A linear search over at most MaxDownloads records. Every socket handler starts here, so an event
// from a socket whose download is already gone is ignored.
int TAvManagerFrm::FindDownloadBySocket(const platform::ClientSocket* socket) const
{
    for (std::size_t i = 0; i < m_downloads.size(); ++i) {
        if (m_downloads[i]->Socket == socket)
            return static_cast<int>(i);
    }
    return -1;
}

// Time limits count from the connection, not from the request. The host sends the sign-in at once,
// and AvatarSocketRead handles the replies.
void TAvManagerFrm::AvatarSocketConnect(platform::ClientSocket* socket)
{
    const int index = FindDownloadBySocket(socket);
    if (index < 0)
        return;
    TAvatarDownload& download = *m_downloads[std::size_t(index)];
    log("*** Connected " + download.Nick);
    download.Connected = true;
    download.StartedMs = download.HeardMs = platform::ClockOr(m_clock).nowMs();
    m_host.sendAvatarAuth(*socket);
}

// HeardMs is refreshed on every read event before the state is checked, so any traffic resets the
// silence limit. Reply bytes count toward the average rate as well. In a state other than
// StateReplies or StateData, the data is left unread.
void TAvManagerFrm::AvatarSocketRead(platform::ClientSocket* socket)
{
    const int index = FindDownloadBySocket(socket);
    if (index < 0)
        return;
    TAvatarDownload& download = *m_downloads[std::size_t(index)];
    download.HeardMs = platform::ClockOr(m_clock).nowMs();
    if (download.State == TAvatarDownload::StateData) {
        AppendAvatar(socket);
        return;
    }
    if (download.State != TAvatarDownload::StateReplies)
        return;
    // One reply per read; a reply that arrives in pieces is handled once its line end is in.
    const std::string text = socket->ReceiveText();
    download.BytesHeard += static_cast<std::int64_t>(text.size());
    download.Pending += text;
    std::string reply;
    switch (TakeDownloadReply(download.Pending, reply, MaxReplyLength)) {
    case DownloadReplyCut::TooLong:
        abandon(download, *socket, "*** Reply too long from " + download.Nick);
        return;
    case DownloadReplyCut::Waiting:
        return;
    case DownloadReplyCut::Reply:
        handleReply(download, *socket, reply);
        return;
    }
}

// Replies are told apart by their first word: rfind with position 0 is a prefix test. A failed
// sign-in is only logged, and the connection stays open until the server closes it or a limit ends
// it. Any other reply is only logged.
void TAvManagerFrm::handleReply(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& reply)
{
    log(download.Nick + ">" + AvatarReplyText(reply));
    if (reply.rfind("AUTH", 0) == 0) {
        if (DownloadSignedIn(reply)) {
            log("*** Authentified");
            const std::string digest = core::Md5ToHex(core::Md5OfFile(download.CacheFile));
            // The nick as the IM server named the user: the avatar server compares bytes.
            socket.SendText("GETAV 0 " + m_host.serverNick(download.Nick) + ":" + digest + "\r\n");
        } else {
            log("*** Authentified failed");
        }
        return;
    }
    if (reply.rfind("GETAV", 0) == 0)
        handleGetAv(download, socket, reply);
}

// Only an outcome other than Current or Failed starts the data phase. Announced takes the size
// that ParseGetAvReply read within MaxAvatarBytes, Received is reset, and "0" acknowledges that
// nothing is written yet. After the other two outcomes the state is unchanged, and the download
// waits for the disconnect.
void TAvManagerFrm::handleGetAv(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& reply)
{
    const GetAvReply parsed = ParseGetAvReply(reply, MaxAvatarBytes);
    log("***>" + platform::DecodeText(parsed.status) + "<");
    if (parsed.outcome == GetAvReply::Outcome::Current) {
        log("*** Download not needed");
        return;
    }
    if (parsed.outcome == GetAvReply::Outcome::Failed) {
        if (!parsed.error.empty())
            log("*** " + parsed.error);
        log("*** Download failed");
        return;
    }
    log("*** Download begin");
    download.Announced = parsed.size;
    download.State = TAvatarDownload::StateData;
    download.Received = 0;
    socket.SendText("0\r\n");
}

// room limits one read to the buffer size and to the bytes still owed, so at most Announced bytes
// ever reach the part file. Example: Announced 50000 and Received 44000 give room 6000. When
// Received already equals Announced, room is 0 and the download is abandoned.
void TAvManagerFrm::AppendAvatar(platform::ClientSocket* socket)
{
    const int index = FindDownloadBySocket(socket);
    if (index < 0)
        return;
    TAvatarDownload& download = *m_downloads[std::size_t(index)];
    if (socket->ReceiveLength() <= 0)
        return;
    const std::int32_t room = std::min<std::int32_t>(ReceiveBufferSize, download.Announced - download.Received);
    if (room <= 0) {
        abandon(download, *socket, "*** More data than announced from " + download.Nick);
        return;
    }
    std::array<char, ReceiveBufferSize> buffer;
    const int count = socket->ReceiveBuf(buffer.data(), room);
    if (count <= 0)
        return;

    // The data goes to a file of its own until it is complete, so a broken download never
    // spoils the cached avatar.
    QFile part(download.PartFile);
    // The cache folder is made only with the first piece. The first open truncates any earlier
    // file of that name; later opens keep the file and seek to the end written so far.
    if (download.Received == 0)
        QDir().mkpath(cacheFolder());
    const QIODevice::OpenMode mode =
        download.Received == 0 ? QIODevice::ReadWrite | QIODevice::Truncate : QIODevice::ReadWrite;
    if (!part.open(mode) || !part.seek(download.Received) || part.write(buffer.data(), count) != count) {
        part.close();
        abandon(download, *socket, "*** Download failed: cannot write " + part.fileName().toStdString());
        return;
    }
    part.close();
    download.Received += count;
    download.BytesHeard += count;
    // Acknowledges the piece with the running total, for example "22000" after one full buffer.
    socket->SendText(std::to_string(download.Received) + "\r\n");

    // The cache file is replaced only once every announced byte has arrived. The old file is
    // removed first so that the rename can take its name.
    if (download.Received == download.Announced) {
        QFile::remove(download.CacheFile);
        if (!QFile::rename(download.PartFile, download.CacheFile))
            log("*** Download failed: cannot write " + download.CacheFile.toStdString());
    }
    // Data left waiting past this read's limit is taken on a later turn of the event loop.
    if (socket->ReceiveLength() > 0)
        QTimer::singleShot(0, socket, [this, socket] { platform::guarded([&] { AvatarSocketRead(socket); }); });
}

// The part file is removed before the close because the record no longer exists once the close
// returns. Callers must not use download or socket after this call.
void TAvManagerFrm::abandon(TAvatarDownload& download, platform::ClientSocket& socket, const std::string& why)
{
    log(why);
    QFile::remove(download.PartFile);
    // Closing reports the end of the connection at once; download is gone afterwards.
    socket.Close();
}

// Every connected download ends here, whatever its outcome. finish drops the record, and then the
// list and the displays are refilled from the cache.
void TAvManagerFrm::AvatarSocketDisconnect(platform::ClientSocket* socket)
{
    const int index = FindDownloadBySocket(socket);
    if (index < 0)
        return;
    log("*** Disconneted " + m_downloads[std::size_t(index)]->Nick);
    finish(socket);
    refreshDisplays();
}

// errorCode is cleared for every kind of error. Other kinds leave the download to end on its
// disconnect or under the watch limits.
void TAvManagerFrm::AvatarSocketError(platform::ClientSocket* socket, platform::SocketErrorKind kind, int& errorCode)
{
    errorCode = 0;
    // A connection that never came up reports no disconnect: its download ends here.
    if (kind == platform::SocketErrorKind::Lookup || kind == platform::SocketErrorKind::Connect) {
        const int index = FindDownloadBySocket(socket);
        if (index < 0)
            return;
        log("*** Could not connect " + m_downloads[std::size_t(index)]->Nick);
        finish(socket);
    }
}

// The part file is kept only when every announced byte has been received. The socket is
// disconnected from this window so that no later event of its reaches the handlers. It is deleted
// by deleteLater, since finish can run inside one of its own handlers.
void TAvManagerFrm::finish(platform::ClientSocket* socket)
{
    const int index = FindDownloadBySocket(socket);
    if (index < 0)
        return;
    auto it = m_downloads.begin() + index;
    if ((*it)->Received < (*it)->Announced)
        QFile::remove((*it)->PartFile);
    m_downloads.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
}

// Loads only the files whose caption is the own user, or a contact whose avatar the host shows.
// Each is scaled to kAvatarSide on both sides and handed to the host.
void TAvManagerFrm::refreshDisplays()
{
    FillAvatarList();
    const std::string own = m_host.ownUserName();
    for (const std::string& file : ListJpegFiles(cacheFolder())) {
        const std::string caption = AvatarCaption(file);
        const bool isOwn = caption == own;
        if (!isOwn && !m_host.contactAvatarShown(caption))
            continue;
        const QImage picture =
            LoadCachedAvatar(cacheFolder() + QLatin1Char('/') + platform::FromUtf8(file));
        const QImage scaled = core::ResizeBitmap(picture, kAvatarSide, kAvatarSide);
        if (isOwn)
            m_host.showOwnAvatar(scaled);
        else
            m_host.showContactAvatar(caption, scaled);
    }
}

} // namespace conversations
