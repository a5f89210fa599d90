#pragma once
// A recording host for the avatar windows, over a program folder of the test's own and a
// scripted avatar server; and the small helpers the avatar tests share.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "conversations/avatars/avatar_client_host.h"
#include "platform/client_socket.h"
#include "platform/jpeg.h"
#include "support/fake_avatar_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace avatarstest {

using Lines = std::vector<std::string>;

// The sign-in line the recording host writes.
inline const std::string kAuthLine = "AUTH b alice:5eed";
// MD5 of empty input.
inline const std::string kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

class RecordingHost : public conversations::AvatarClientHost {
public:
    QString programFolder() const override { return folder.path(); }
    std::string avatarServerHost() const override { return host; }
    int avatarServerPort() const override { return port; }
    std::string ownUserName() const override { return user; }
    void sendAvatarAuth(platform::SocketConnection& socket) override { socket.SendText(kAuthLine + "\r\n"); }
    void showOwnAvatar(const QImage& picture) override { ownPictures.push_back(picture); }
    bool contactListed(const std::string& name) const override { return listed.count(name) != 0; }
    bool contactAvatarShown(const std::string& nick) const override { return openChats.count(nick) != 0; }
    void showContactAvatar(const std::string& nick, const QImage& picture) override
    {
        contactPictures.emplace_back(nick, picture);
    }
    std::set<std::string> openChats;
    std::vector<std::pair<std::string, QImage>> contactPictures;

    testsupport::TempProgramFolder folder;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user = "alice";
    std::set<std::string> listed;
    std::vector<QImage> ownPictures;
};

// A picture whose every pixel tells where it is: red = x, green = y, blue = 99.
inline QImage patternPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, 99));
    return picture;
}

// A picture of noise (fixed seed): its JPEG is large for its size.
inline QImage noisePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            picture.setPixelColor(x, y, QColor(int(state >> 24), int((state >> 16) & 0xFF), int((state >> 8) & 0xFF)));
        }
    return picture;
}

// A JPEG file's bytes of a flat picture of that size and colour.
inline std::string jpegBytes(int width, int height, QColor colour = QColor(200, 40, 40))
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    const QByteArray bytes = platform::EncodeJpeg(picture, 90);
    return bytes.toStdString();
}

// The lines of a log memo.
inline Lines memoLines(const QPlainTextEdit& memo)
{
    Lines lines;
    const QStringList text = memo.toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : text)
        lines.push_back(line.toStdString());
    if (lines.size() == 1 && lines.front().empty())
        lines.clear();
    return lines;
}

inline bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace avatarstest
