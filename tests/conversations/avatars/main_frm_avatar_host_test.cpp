// The main window as the avatar windows' host: the avatar server's address from "QBIN", the
// sign-in line made with the IM session's challenge, and the own avatar shown on the main
// window once downloaded.

#include <QCryptographicHash>
#include <QFile>
#include <QTextEdit>

#include "avatar_fixture.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/main_frm_avatar_host.h"
#include "core/main/main_frm.h"
#include "core/util/md5.h"
#include "core/util/sha1.h"
#include "platform/widgets/image.h"
#include "support/fake_im_server.h"

namespace {

using testsupport::FakeAvatarServer;
using testsupport::FakeImServer;
using testsupport::waitUntil;

const std::string PasswordDigest = "5f4dcc3b5aa765d61d8327deb882cf99";

// A main window as the host of an avatar manager, signed in to a scripted IM server.
class MainFrmAvatarHost : public ::testing::Test {
protected:
    MainFrmAvatarHost() { main.setDebugLog(&console); }
    // The challenge is sent, then the avatar server's address.
    void connect(const std::string& challenge)
    {
        im.expect("CHALLENGE 0:").send("CHALLENGE s1 1:" + challenge).stall();
        main.IMclient().setHost(im.host());
        main.IMclient().setPort(im.port());
        main.UserId = "alice";
        main.Password = PasswordDigest;
        main.IMclient().Open();
        ASSERT_TRUE(waitUntil([&] { return im.scriptDone() && im.last().lines.size() >= 2; }));
        im.sendNow("QBIN s2 " + avatars.host() + ":" + std::to_string(avatars.port()) + "\r\n");
        ASSERT_TRUE(waitUntil([&] { return main.AvatarPort == avatars.port(); }));
    }

    FakeImServer im;
    FakeAvatarServer avatars;
    testsupport::TempProgramFolder folder;
    core::TMainFrm main{folder.path()};
    QTextEdit console;
    conversations::MainFrmAvatarHost host{main};
    conversations::TAvManagerFrm manager{host};
};

TEST_F(MainFrmAvatarHost, TheOwnAvatarComesFromTheServerTheImSessionNames)
{
    connect("c0ffee");
    EXPECT_EQ(host.avatarServerHost(), avatars.host());
    EXPECT_EQ(host.programFolder(), folder.path());
    EXPECT_EQ(host.ownUserName(), "alice");
    EXPECT_FALSE(host.contactListed("alice"));

    const std::string digest = core::Sha1HexDigest(PasswordDigest + core::Md5ToHex(core::Md5OfString("c0ffee")));
    const std::string jpeg = avatarstest::jpegBytes(50, 50, QColor(220, 180, 20));
    const std::string size = std::to_string(jpeg.size());
    avatars.expect("AUTH b alice:" + digest)
        .send("AUTH 0 1")
        .expect("GETAV 0 alice:" + avatarstest::kEmptyMd5)
        .send("GETAV 0 alice " + size + ":1")
        .expect("0")
        .sendRaw(jpeg)
        .expect(size)
        .drop();
    manager.RequestOwnAvatar();
    ASSERT_TRUE(waitUntil([&] { return avatars.scriptsDone() && manager.downloads().empty(); }));
    EXPECT_TRUE(avatars.failures().empty()) << avatars.failures().front();
    const QImage shown = main.Avatar->picture();
    ASSERT_EQ(shown.size(), QSize(112, 112));
    EXPECT_NEAR(shown.pixelColor(56, 56).red(), 220, 10);
    EXPECT_NEAR(shown.pixelColor(56, 56).green(), 180, 10);
}

// The avatar of a user an older client made (the IM server names it in cp1252) is asked for in
// the bytes the IM server sent, signed in with the challenge's bytes as they came; the avatar
// server's reply, cp1252 beside UTF-8, is read on its bytes and logged a field at a time.
TEST_F(MainFrmAvatarHost, AnOlderClientsUserIsAskedForInTheBytesTheServerSent)
{
    const std::string challenge = "c0\xe9\xa4";
    connect(challenge);
    main.setAvatarRequests(&manager);

    const std::string digest = core::Sha1HexDigest(PasswordDigest + core::Md5ToHex(core::Md5OfString(challenge)));
    const std::string jpeg = avatarstest::jpegBytes(40, 40, QColor(20, 180, 220));
    const std::string size = std::to_string(jpeg.size());
    // A UTF-8 field ("\u0416") beside the cp1252 nick.
    const std::string reply = "GETAV \xd0\x96 Ren\xe9 " + size + ":1";
    avatars.expect("AUTH b alice:" + digest)
        .send("AUTH 0 1")
        .expect("GETAV 0 Ren\xe9:" + avatarstest::kEmptyMd5)
        .send(reply)
        .expect("0")
        .sendRaw(jpeg)
        .expect(size)
        .drop();
    im.sendNow("DAVATAR s3 1:Ren\xe9\r\n");
    ASSERT_TRUE(waitUntil([&] { return avatars.scriptsDone() && manager.downloads().empty(); }));
    for (const std::string& failure : avatars.failures())
        ADD_FAILURE() << failure;
    EXPECT_TRUE(avatarstest::contains(avatarstest::memoLines(*manager.Log),
                                      "Ren\xc3\xa9>GETAV \xd0\x96 Ren\xc3\xa9 " + size + ":1"));
    EXPECT_TRUE(QFile::exists(manager.cacheFolder() + QStringLiteral("/Ren\u00e9.jpg")));
}

} // namespace
