// Two client processes talk by voice on real ALSA devices: each one's default PCM
// ($QUORVALE_PCM) is an ALSA "file" PCM that captures from a raw file of its own and writes
// what it plays to another file. alice invites bob through the relay IM server (in this
// process), bob accepts in his board, they talk for a few seconds and alice ends it. What each
// side recorded is what the other played, once the silence (0x80) the players fill gaps with is
// taken out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <fstream>
#include <string>

#include "support/needs.h"
#include "app/app_client.h"
#include "support/demo_server.h"
#include "support/file_bytes.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"
#include "support/closed_port.h"

using testsupport::DemoServer;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;

namespace {

// Audio that never holds the silence byte: a ramp of 8-bit samples.
QByteArray ramp(int count, int start)
{
    QByteArray s(count, '\0');
    for (int i = 0; i < count; ++i) {
        const int v = (start + i) % 255;
        s[i] = static_cast<char>(v >= 0x80 ? v + 1 : v);
    }
    return s;
}

QByteArray withoutSilence(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) != 0x80)
            out += c;
    return out;
}

// One client process: its program folder, its capture and playback files, its ALSA
// configuration and the process.
struct Peer {
    Peer(const std::string& user, int serverPort, const QByteArray& speech)
    {
        apptest::Client settings(folder);
        settings.set("ImServers", "PrimaryHost", "127.0.0.1");
        settings.set("ImServers", "PrimaryPort", std::to_string(serverPort));
        settings.set("AutoLogin", "Enabled", "1");
        settings.set("AutoLogin", "Username", user);
        settings.set("AutoLogin", "Password", apptest::SecretDigest);
        settings.set("AutoLogin", "Invisible", "0");
        settings.set("PearToPear", "Accept", "1");
        settings.set("PearToPear", "Ports", std::to_string(testsupport::reservedPort()));
        recorded = folder.file(QStringLiteral("speech.raw"));
        played = folder.file(QStringLiteral("played.raw"));
        QFile in(recorded);
        EXPECT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(speech);
        in.close();
        conf = folder.file(QStringLiteral("voice_pcm.conf"));
        std::ofstream out(conf.toStdString());
        // One PCM for both directions (asym): playback into the played file, capture from the
        // speech file (the file plugin also writes what it captures to its "file": /dev/null).
        out << "pcm.quorvale_voice {\n"
               "    type asym\n"
               "    playback.pcm {\n"
               "        type file\n"
               "        slave.pcm null\n"
               "        file \"" << played.toStdString() << "\"\n"
               "        format raw\n"
               "    }\n"
               "    capture.pcm {\n"
               "        type file\n"
               "        slave.pcm null\n"
               "        file \"/dev/null\"\n"
               "        infile \"" << recorded.toStdString() << "\"\n"
               "        format raw\n"
               "    }\n"
               "}\n";
    }
    void start(const char* role, const char* partner)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral("/usr/share/alsa/alsa.conf:") + conf);
        env.insert(QStringLiteral("QUORVALE_PCM"), QStringLiteral("quorvale_voice"));
        env.insert(QStringLiteral("QUORVALE_HOME"), folder.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUORVALE_BINARY_DIR "/tests/support/voice_peer"),
                      {folder.path(), QString::fromLatin1(role), QString::fromLatin1(partner), QStringLiteral("3")});
    }
    bool finished() const { return process.state() == QProcess::NotRunning; }

    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    QString recorded;
    QString played;
    QString conf;
    QProcess process;
};

} // namespace

TEST(VoiceOnAlsa, TwoClientProcessesHearEachOther)
{
    QUORVALE_NEEDS(QFile::exists(QStringLiteral("/usr/share/alsa/alsa.conf")), "the ALSA configuration to extend");
    DemoServer server{DemoServer::sampleAccounts()};
    server.setBotEnabled(false);
    server.listen();
    // Half a second of speech each, different on each side.
    const QByteArray aliceSpeech = ramp(48000, 1);
    const QByteArray bobSpeech = ramp(48000, 100);
    Peer alice("alice", server.port(), aliceSpeech);
    Peer bob("bob", server.port(), bobSpeech);
    bob.start("accept", "alice");
    ASSERT_TRUE(waitUntil([&] { return server.linesFrom("bob").size() > 3; }, 30000)) << bob.process.readAll().toStdString();
    alice.start("invite", "bob");
    const bool done = waitUntil([&] { return alice.finished() && bob.finished(); }, 90000);
    const std::string aliceLog = alice.process.readAll().toStdString();
    const std::string bobLog = bob.process.readAll().toStdString();
    if (!done) {
        alice.process.kill();
        bob.process.kill();
        alice.process.waitForFinished();
        bob.process.waitForFinished();
    }
    ASSERT_TRUE(done) << "alice:\n" << aliceLog << "bob:\n" << bobLog;
    EXPECT_EQ(alice.process.exitCode(), 0) << aliceLog;
    EXPECT_EQ(bob.process.exitCode(), 0) << bobLog;

    const QByteArray atBob = withoutSilence(testsupport::readFile(bob.played));
    const QByteArray atAlice = withoutSilence(testsupport::readFile(alice.played));
    EXPECT_EQ(atBob.size(), aliceSpeech.size());
    EXPECT_TRUE(atBob == aliceSpeech) << "bob played what alice recorded";
    EXPECT_EQ(atAlice.size(), bobSpeech.size());
    EXPECT_TRUE(atAlice == bobSpeech) << "alice played what bob recorded";
    // The players filled the gaps with silence.
    EXPECT_GT(testsupport::readFile(bob.played).size(), atBob.size());
}
