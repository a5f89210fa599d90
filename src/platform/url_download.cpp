/*
 * Downloads one http or https address into a QSaveFile without blocking. start() tears down any
 * earlier attempt, checks the address and the file, and sends a GET whose redirects each wait for
 * approval; every reply signal is routed through a lambda that ignores replies other than the
 * current m_reply. headersArrived checks the status and announced length, received streams the
 * body into the file within m_maxBytes, and replyFinished drains the rest and commits. Every
 * failure goes through fail, and all teardown goes through release, which clears m_running, drops
 * the reply and discards an uncommitted file.
 */
#include "platform/url_download.h"

#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include "platform/text.h"
#include "platform/exception.h"

namespace platform {

// The manager is a QObject child of this object, so Qt deletes it along with the object.
UrlDownload::UrlDownload(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

UrlDownload::~UrlDownload()
{
    // release emits nothing, so a download still running when the object dies ends without a
    // finished() signal.
    release();
}

bool UrlDownload::Fetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void UrlDownload::start()
{
    release();
    // A deferred failure checks this number. If start() runs twice before the event loop turns,
    // the first attempt's failure sees a newer generation and stays silent.
    const std::uint64_t generation = ++m_generation;
    m_running = true;
    m_written = 0;

    // Failures found before anything is sent are reported later too, like every outcome.
    auto failLater = [this, generation](QString error) {
        // Passing this as the context drops the timer when the object is destroyed first.
        QTimer::singleShot(0, this, [this, generation, error = std::move(error)] {
            guarded([&] {
                // cancel(), a newer start() or a reply that was already sent all make the deferred
                // failure obsolete.
                if (m_running && m_generation == generation && !m_reply)
                    fail(error);
            });
        });
    };

    // Blanks and control bytes around the typed or read address are trimmed before parsing.
    const QUrl url(FromUtf8(Trim(m_url)), QUrl::TolerantMode);
    if (!Fetchable(url)) {
        failLater(QStringLiteral("Not an HTTP address: ") + FromUtf8(m_url));
        return;
    }
    m_file = std::make_unique<QSaveFile>(m_fileName);
    // m_file's error text is read before the reset destroys it.
    if (m_fileName.isEmpty() || !m_file->open(QIODevice::WriteOnly)) {
        const QString why = m_file->errorString();
        m_file.reset();
        failLater(QStringLiteral("Cannot create file \"") + m_fileName + QStringLiteral("\". ") + why);
        return;
    }

    QNetworkRequest request(url);
    // With this policy each redirect waits for redirectAllowed(), which is emitted only for a
    // Fetchable target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setTransferTimeout(m_timeoutMs);
    m_reply = m_manager->get(request);
    // Each lambda captures this reply, so once release clears m_reply any late signal from it does
    // nothing.
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        guarded([&] {
            if (reply != m_reply)
                return;
            if (Fetchable(target))
                emit reply->redirectAllowed();
            else
                fail(QStringLiteral("Redirected to a non-HTTP address: ") + target.toString());
        });
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        guarded([&] {
            if (reply == m_reply)
                headersArrived();
        });
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        guarded([&] {
            if (reply == m_reply)
                received();
        });
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        guarded([&] {
            if (reply == m_reply)
                replyFinished();
        });
    });
}

void UrlDownload::cancel()
{
    release();
}

void UrlDownload::headersArrived()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        // A redirect's own headers come first; one that is not followed fails at the end.
        if (code >= 300 && code < 400)
            return;
        if (code < 200 || code > 299) {
            fail(QStringLiteral("HTTP status %1").arg(code));
            return;
        }
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length above the limit fails before any of the body is written.
    if (length.isValid() && length.toLongLong() > m_maxBytes)
        fail(QStringLiteral("The file is larger than %1 bytes").arg(m_maxBytes));
}

void UrlDownload::received()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        m_reply->readAll(); // a redirect's or an error's body is not the file
        return;
    }
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    // m_written never exceeds m_maxBytes, so the subtraction cannot go negative. With a limit of
    // 1000, 900 written and 150 available, the download fails.
    if (available > m_maxBytes - m_written) {
        fail(QStringLiteral("The file is larger than %1 bytes").arg(m_maxBytes));
        return;
    }
    const QByteArray bytes = m_reply->read(available);
    if (m_file->write(bytes) != bytes.size()) {
        fail(QStringLiteral("Cannot write \"") + m_fileName + QStringLiteral("\". ") + m_file->errorString());
        return;
    }
    m_written += bytes.size();
    // Reported per arrival (the network layer's own progress signal is rate-limited).
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_written, length.isValid() ? length.toLongLong() : -1);
}

void UrlDownload::replyFinished()
{
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply with no status is reported as "HTTP status 0".
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) {
        fail(QStringLiteral("HTTP status %1").arg(status.isValid() ? status.toInt() : 0));
        return;
    }
    // Bytes still buffered are written before the commit; if that fails, m_running is already
    // false.
    received();
    if (!m_running)
        return;
    if (!m_file->commit()) {
        const QString why = m_file->errorString();
        m_file.reset();
        fail(QStringLiteral("Cannot write \"") + m_fileName + QStringLiteral("\". ") + why);
        return;
    }
    // The committed file is dropped first, so the cancelWriting in release cannot touch the
    // target.
    m_file.reset();
    release();
    emit finished(true, QString());
}

void UrlDownload::fail(const QString& error)
{
    // State is torn down before the signal, so a handler sees running() false and may call start()
    // again.
    release();
    emit finished(false, error);
}

void UrlDownload::release()
{
    m_running = false;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // m_reply is cleared before abort so that nothing reached from the abort treats this reply
        // as current.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        // deleteLater is used because release can run inside one of this reply's own signal
        // handlers.
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

} // namespace platform
