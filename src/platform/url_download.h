#pragma once
// The URL download action: fetches one HTTP address into a file, without blocking. Progress
// is reported as it arrives and the outcome once, by signals on the user-interface thread.
//
// - Only "http" and "https" addresses are fetched, also when the server redirects (at most
//   MaxRedirects times); anything else fails.
// - The body goes to a temporary file beside the target, which replaces the target only when
//   the whole body arrived with a 2xx status. A failed download leaves the target as it was.
//   A missing target folder makes the download fail.
// - The body is bounded (maxBytes): a longer body, or a longer announced length, fails.
// - A transfer that receives nothing for transferTimeout milliseconds fails.

#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace platform {

class UrlDownload : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t DefaultMaxBytes = std::int64_t{1} << 30; // 1 GiB
    static constexpr int DefaultTransferTimeoutMs = 30000;
    static constexpr int MaxRedirects = 5;

    explicit UrlDownload(QObject* parent = nullptr);
    // A running download is abandoned without a signal.
    ~UrlDownload() override;

    // The address (UTF-8 text, as read from a file or typed).
    void setUrl(const std::string& url) { m_url = url; }
    const std::string& url() const { return m_url; }
    // The file the body is saved to.
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& fileName() const { return m_fileName; }
    void setMaxBytes(std::int64_t maxBytes) { m_maxBytes = maxBytes; }
    std::int64_t maxBytes() const { return m_maxBytes; }
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts the download; a running one is abandoned first. Exactly one finished() follows,
    // always later (never from inside start), unless cancel() is called or the object dies.
    void start();
    // Abandons a running download without a signal; the target stays as it was.
    void cancel();
    bool running() const { return m_running; }

    // Whether a download may fetch this address (an absolute http or https URL with a host).
    static bool Fetchable(const QUrl& url);

signals:
    // Bytes received so far and the total the server announced (-1 when it announced none).
    void progress(qint64 done, qint64 total);
    // ok: the target now holds the body. Otherwise error says why (for logs).
    void finished(bool ok, const QString& error);

private:
    void received();
    void headersArrived();
    void replyFinished();
    void fail(const QString& error);
    void release();

    std::string m_url;
    QString m_fileName;
    std::int64_t m_maxBytes = DefaultMaxBytes;
    int m_timeoutMs = DefaultTransferTimeoutMs;
    bool m_running = false;
    std::int64_t m_written = 0;
    std::uint64_t m_generation = 0; // tells a deferred outcome of an abandoned start apart
    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace platform
