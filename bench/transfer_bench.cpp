// Throughput of a file transfer between two clients on loopback, side by side with socat
// copying the same file over a raw TCP connection in the same run.
//
// The clients are the real components: the sender's upload window and peer connection table
// serve the file (GETFILE), the receiver's download manager fetches it, writes it and checks
// its MD5 signature. The receiver runs in a child process of its own, as socat's two ends do.
//
//   transfer_bench [size in MiB, default 256]
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include "conversations/p2p/p2p_connections.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "core/main/main_frm.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "platform/server_socket.h"

namespace {

// One client's transfer parts, without an IM server (the offer is handed over by the bench).
struct Client {
    // Builds the members in their declared order: main first, since the download manager and the
    // peer connection table are made from it, and the transfer windows last, from all three. The
    // peer server then listens on loopback with port 0, so the system picks a free port; the
    // sender's port is read back later and handed to the receiver.
    explicit Client(const QString& folder, const std::string& user)
        : main(folder), downloads(main, platform::SystemClock::instance()), p2p(main),
          windows(main, p2p, downloads, platform::SystemClock::instance())
    {
        main.UserId = user;
        main.P2Pserver().setBindAddress("127.0.0.1");
        main.P2Pserver().setPort(0);
        main.P2Pserver().Open();
    }
    // Declaration order is construction order, so main must stay declared first and windows last.
    core::TMainFrm main;
    conversations::TDownloadFrm downloads;
    conversations::P2PConnections p2p;
    conversations::TransferWindows windows;
};

// Checks done before each turn, so a condition already true returns at once; each turn waits at
// most 50 ms for events. Returns false once timeoutMs has passed with done still false.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Writes size bytes in 1 MiB blocks from a fixed seed, so every run makes the same content; the
// last block is cut to what is left, e.g. 2.5 MiB is written as 1, 1 and 0.5 MiB. Exits with 1
// when the file does not open.
void makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    QRandomGenerator generator(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        // block.size() / 4 words of 32 bits fill the whole 1 MiB block.
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

QByteArray md5(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

// The receiver: fetches the file from the sender at port and prints the seconds it took.
int receive(const QString& folder, int port, const std::string& signature, const std::string& name,
            const QString& save, qint64 size)
{
    Client bob(folder, "bob");
    QElapsedTimer timer;
    timer.start();
    // The key "benchkey" is the one the sender's upload window is given in main.
    bob.downloads.StartDownload("127.0.0.1", "alice", signature, name, platform::ToUtf8(save), "benchkey", port, size,
                                8192);
    // The download's record leaves the list when it ends; ok is false only on the timeout.
    const bool ok = runUntil([&] { return bob.downloads.records().empty(); }, 600000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const std::string outcome = bob.downloads.cell(0, conversations::TDownloadFrm::ColProgress);
    // One line "outcome seconds": the parent splits it on spaces, wants exactly two words and
    // takes the second as the time.
    std::printf("%s %.6f\n", ok ? outcome.c_str() : "timeout", seconds);
    return ok && outcome == "Completed" ? 0 : 1;
}

double socatCopy(const QString& source, const QString& target)
{
    // A throwaway server learns a free port and closes at the block's end, so socat can bind it
    // (with reuseaddr).
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QProcess listener;
    listener.start(QStringLiteral("socat"), {QStringLiteral("-u"),
                                             QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                             QStringLiteral("OPEN:%1,creat,trunc").arg(target)});
    listener.waitForStarted();
    // Gives the listener time to bind before the sender connects; the timer starts after it, so
    // this wait is not counted.
    QThread::msleep(200);
    QElapsedTimer timer;
    timer.start();
    QProcess sender;
    sender.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("OPEN:%1").arg(source),
                                           QStringLiteral("TCP:127.0.0.1:%1").arg(port)});
    sender.waitForFinished(600000);
    listener.waitForFinished(600000);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode: the parent starts this same program with --receive, folder, port, signature,
    // file name, save path and size.
    if (args.size() >= 8 && args[1] == QLatin1String("--receive"))
        return receive(args[2], args[3].toInt(), args[4].toStdString(), args[5].toStdString(), args[6],
                       args[7].toLongLong());

    // Size in MiB, e.g. 256 gives 268,435,456 bytes.
    const qint64 mib = args.size() >= 2 ? args[1].toLongLong() : 256;
    const qint64 size = mib * 1024 * 1024;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    makeFile(source, size);
    const QByteArray sourceMd5 = md5(source);

    // socat first, then the clients, then socat again: the best of each.
    double socatSeconds = socatCopy(source, dir.filePath(QStringLiteral("socat1.bin")));
    // A missing socat leaves no matching copy, so this check also catches it.
    if (md5(dir.filePath(QStringLiteral("socat1.bin"))) != sourceMd5) {
        std::fprintf(stderr, "socat copy differs (is socat installed?)\n");
        return 1;
    }

    QDir().mkpath(dir.filePath(QStringLiteral("alice")));
    QDir().mkpath(dir.filePath(QStringLiteral("bob")));
    // Starts high so the first round's time wins the min.
    double clientSeconds = 1e9;
    {
        Client alice(dir.filePath(QStringLiteral("alice")), "alice");
        conversations::TUploadFRM* upload = alice.windows.OpenUploadWindow("bob", platform::ToUtf8(source));
        // The upload is only served once its signature is set.
        if (!runUntil([&] { return !upload->Signature.empty(); }, 120000))
            return 1;
        upload->KeyReceived("benchkey");
        upload->FileAccepted("0", "0");
        // Two rounds against the same upload; the faster one counts.
        for (int round = 0; round < 2; ++round) {
            const QString save = dir.filePath(QStringLiteral("client%1.bin").arg(round));
            QProcess receiver;
            // The child's stderr goes straight to the terminal; its stdout is kept for the line
            // parsed below.
            receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            receiver.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--receive"), dir.filePath(QStringLiteral("bob")),
                            QString::number(alice.main.P2Pserver().Port()), QString::fromStdString(upload->Signature),
                            QString::fromStdString(upload->FileName), save, QString::number(size)});
            if (!runUntil([&] { return receiver.state() == QProcess::NotRunning; }, 600000))
                return 1;
            const QList<QByteArray> words = receiver.readAllStandardOutput().trimmed().split(' ');
            if (receiver.exitCode() != 0 || words.size() != 2 || md5(save) != sourceMd5) {
                std::fprintf(stderr, "client transfer failed: %s\n", words.join(' ').constData());
                return 1;
            }
            clientSeconds = std::min(clientSeconds, words[1].toDouble());
            // Removed so the next round's copy does not sit beside it.
            QFile::remove(save);
        }
    }
    // A second socat run after the clients; the best of the two is compared.
    socatSeconds = std::min(socatSeconds, socatCopy(source, dir.filePath(QStringLiteral("socat2.bin"))));

    // Rates are in decimal MB: 256 MiB is 268.4 MB, so 1 s gives 268.4 MB/s.
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("transfer_bench: %lld MiB file on loopback\n", static_cast<long long>(mib));
    std::printf("  socat (raw TCP)       %8.3f s  %8.1f MB/s\n", socatSeconds, mb / socatSeconds);
    std::printf("  two clients (GETFILE) %8.3f s  %8.1f MB/s\n", clientSeconds, mb / clientSeconds);
    // Socat's time over the clients' time: socat 1 s and clients 2 s give 50 %.
    std::printf("  ratio clients/socat   %8.1f %%\n", 100.0 * socatSeconds / clientSeconds);
    return 0;
}
