/*
 * Drives the update dialog. Each non-spontaneous show downloads the version file and compares its
 * version with the host's version text; the download button is enabled only when they differ. The
 * button downloads the installer named in that file into the cache folder. On success a message is
 * shown, whose callback reveals the file and ends the program through the host. Every download
 * goes through startDownload, which keeps at most one UrlDownload in m_download, feeds its
 * progress to the bar and passes its outcome to a callback.
 */
#include "core/update/update_frm.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include "core/forms/close_on_escape.h"
#include "core/forms/login_frm.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/url_download.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"

namespace core {

namespace {

constexpr int EmblemSize = 48;

// A globe with a circling arrow: the window's emblem.
QImage emblem(QColor background)
{
    QImage image(EmblemSize, EmblemSize, QImage::Format_RGB32);
    // Filling with the window's face colour makes the square's corners blend with the dialog
    // around the round emblem.
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sea(QPointF(19, 17), 26);
    sea.setColorAt(0.0, QColor(0x9F, 0xC8, 0xF0));
    sea.setColorAt(1.0, QColor(0x1F, 0x5C, 0xA8));
    p.setBrush(sea);
    p.setPen(QPen(QColor(0x17, 0x40, 0x78), 1.2));
    const QRectF globe(9.5, 9.5, 29, 29);
    p.drawEllipse(globe);
    p.setPen(QPen(QColor(0xE8, 0xF2, 0xFC, 150), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(17, 9.5, 14, 29));
    p.drawLine(QPointF(9.5, 24), QPointF(38.5, 24));
    p.drawLine(QPointF(24, 9.5), QPointF(24, 38.5));
    // The arrow around the globe.
    QPen arrow(QColor(0x2E, 0x9A, 0x3C), 3.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arrow);
    // Angles are in sixteenths of a degree: the arc starts at 100° and sweeps 250°
    // counter-clockwise, leaving the upper right open for the arrowhead.
    p.drawArc(QRectF(4, 4, 40, 40), 100 * 16, 250 * 16);
    QPainterPath head;
    head.moveTo(26, 0.5);
    head.lineTo(33.5, 4.5);
    head.lineTo(26.5, 9.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x9A, 0x3C));
    p.drawPath(head);
    return image;
}

platform::Label* label(QWidget* parent, const char* name, const QString& caption, QPoint at, bool bold = false)
{
    return platform::CaptionLabel(parent, name, caption, at, bold);
}

// The progress bar counts in int: a larger total is scaled down with the amount done.
std::pair<int, int> progressRange(std::int64_t done, std::int64_t total)
{
    // With no known total the range is 0 to 0, which QProgressBar shows as a busy indicator; the
    // position is done clamped into int.
    if (total <= 0)
        return {0, static_cast<int>(std::clamp<std::int64_t>(done, 0, INT_MAX))};
    // The scale keeps the maximum within int. For a total of 3,000,000,000 bytes, scale = 1 + 1 =
    // 2, so the maximum is 1,500,000,000 and 1,000,000,000 bytes done show as 500,000,000. Any
    // total below INT_MAX has scale 1.
    const std::int64_t scale = total / INT_MAX + 1;
    return {static_cast<int>(total / scale), static_cast<int>(std::clamp<std::int64_t>(done, 0, total) / scale)};
}

} // namespace

TUpdateFRM::TUpdateFRM(UpdateHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host), m_site(TLoginFrm::SiteHost)
{
    setObjectName(QStringLiteral("UpdateFRM"));
    CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Automatic Update"));
    setFixedSize(FormWidth, FormHeight);

    const QColor face = palette().color(QPalette::Window);
    Image1 = new platform::Image(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The emblem sits 12 px from the right edge, at x 360 on the 420 px form; the widths of
    // ActionName and ProgressBar leave room for it.
    Image1->setGeometry(FormWidth - 12 - EmblemSize, 10, EmblemSize, EmblemSize);
    Image1->setPicture(emblem(face));

    ActionName = label(this, "ActionName", QStringLiteral("Ready to check for updates."), {14, 14}, true);
    ActionName->setAutoSize(false);
    ActionName->resize(FormWidth - 28 - EmblemSize - 8, 18);

    Label1 = label(this, "Label1", QStringLiteral("Progress:"), {14, 41});
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(76, 39, FormWidth - 76 - 20 - EmblemSize, 18);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    GroupBox1 = new QGroupBox(QStringLiteral("Information"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 70, FormWidth - 24, 132);

    Label2 = label(GroupBox1, "Label2", QStringLiteral("This version:"), {14, 28});
    versionlabel = label(GroupBox1, "versionlabel", QStringLiteral("Unknown"), {118, 28}, true);
    Label3 = label(GroupBox1, "Label3", QStringLiteral("Latest version:"), {14, 50});
    latestversion = label(GroupBox1, "latestversion", QStringLiteral("Unknown"), {118, 50}, true);
    Summary = label(GroupBox1, "Summary",
                    QStringLiteral("When a newer version is available, download it with the button below. "
                                   "The installer is saved in the program's cache folder."),
                    {14, 78});
    Summary->setAutoSize(false);
    Summary->setWordWrap(true);
    Summary->resize(GroupBox1->width() - 28, 42);
    Summary->setFontColor(0x555555);

    DownloadBtn = new QPushButton(QStringLiteral("Download Latest Version"), this);
    DownloadBtn->setObjectName(QStringLiteral("DownloadBtn"));
    DownloadBtn->setGeometry(FormWidth - 12 - 170, FormHeight - 12 - 30, 170, 30);
    DownloadBtn->setEnabled(false);

    connect(DownloadBtn, &QPushButton::clicked, this, [this] { platform::guarded([this] { DownloadBtnClick(); }); });

    const QRect desktop = platform::WorkArea(this);
    move(desktop.center() - QPoint(FormWidth / 2, FormHeight / 2));
}

TUpdateFRM::~TUpdateFRM()
{
    // Cancelling stops a running download from reporting back to a window that is gone. m_download
    // is a QPointer, so it reads null once the download object has been deleted.
    if (m_download)
        m_download->cancel();
}

bool TUpdateFRM::downloading() const
{
    return m_download && m_download->running();
}

QString TUpdateFRM::versionFile() const
{
    return platform::JoinPath(m_host.programFolder(), std::string_view(VersionFile));
}

void TUpdateFRM::setAction(const char* text)
{
    ActionName->setCaption(QLatin1String(text));
}

void TUpdateFRM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // not when the window comes back from being minimised
        platform::guarded([this] { FormShow(); });
}

void TUpdateFRM::FormShow()
{
    // The version running is known without asking anyone.
    versionlabel->setCaption(platform::FromUtf8(m_host.versionText()));
    DownloadBtn->setEnabled(false);
    setAction(InformationText);
    startDownload(m_site + UpdateScriptPath, versionFile(), MaxVersionFileBytes,
                  [this](bool ok) { informationArrived(ok); });
}

void TUpdateFRM::informationArrived(bool ok)
{
    if (!ok) {
        setAction(FailedText);
        return;
    }
    try {
        VersionCheck();
    } catch (const std::exception&) {
        setAction(FailedText);
    }
}

void TUpdateFRM::VersionCheck()
{
    const QString file = versionFile();
    if (!QFileInfo::exists(file))
        return;
    versionlabel->setCaption(platform::FromUtf8(m_host.versionText()));
    const platform::IniFile ini(file);
    latestversion->setCaption(platform::FromUtf8(ini.readString("LatestVersion", "Ver", "")));
    // The comparison is plain text equality, so "DEMO 1.0" against "DEMO 1.1" enables the
    // download.
    if (versionlabel->caption() == latestversion->caption()) {
        latestversion->setFontColor(SameColor);
        DownloadBtn->setEnabled(false);
    } else {
        latestversion->setFontColor(NewerColor);
        DownloadBtn->setEnabled(true);
    }
}

std::string TUpdateFRM::InstallerFileName(const std::string& address)
{
    const std::size_t slash = address.rfind('/');
    std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    // Cutting at the last backslash or colon also strips path and drive parts left after the last
    // slash, so "a\b:c.exe" becomes "c.exe".
    const std::size_t cut = name.find_last_of("\\:");
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
    return name;
}

void TUpdateFRM::DownloadBtnClick()
{
    const QString file = versionFile();
    // The checks are repeated on a click. Without the file, or with equal versions, there is
    // nothing to fetch, so the button is disabled again.
    if (!QFileInfo::exists(file) || versionlabel->caption() == latestversion->caption()) {
        DownloadBtn->setEnabled(false);
        return;
    }
    latestversion->setFontColor(NewerColor);
    const std::string address = platform::IniFile(file).readString("LatestVersion", "DownloadUrl", "");

    DownloadBtn->setEnabled(false);
    setAction(InstallerText);
    // The name comes from the server: it must stay a plain name inside "cache".
    const std::optional<QString> name = platform::SafeFileName(InstallerFileName(address));
    const QString cache = platform::JoinPath(m_host.programFolder(), std::string_view(CacheFolder));
    // A name that SafeFileName rejects leaves m_installerPath empty, and startDownload then
    // creates no folder for it.
    m_installerPath = name ? cache + QLatin1Char('/') + *name : QString();
    startDownload(address, m_installerPath, MaxInstallerBytes, [this](bool ok) { installerArrived(ok); });
}

void TUpdateFRM::installerArrived(bool ok)
{
    if (!ok) {
        setAction(FailedText);
        return;
    }
    // Copying the path into the callback ties the message to this download's file, even if
    // m_installerPath changes before the message is answered.
    const QString installer = m_installerPath;
    platform::ShowMessageThen(
        CloseNotice,
        [this, installer] {
            platform::ShowFileInFolder(installer);
            m_host.terminate();
        },
        this);
}

void TUpdateFRM::DownloadProgress(std::int64_t done, std::int64_t total)
{
    const auto [maximum, position] = progressRange(done, total);
    ProgressBar->setRange(0, maximum);
    ProgressBar->setValue(position);
}

void TUpdateFRM::startDownload(const std::string& address, const QString& target, std::int64_t maxBytes,
                               std::function<void(bool ok)> done)
{
    if (m_download) {
        m_download->cancel();
        // The old download is cancelled and freed later through the event loop. If its finished
        // handler still runs, it finds m_download already pointing elsewhere.
        m_download->deleteLater();
    }
    // A program folder made by an older version, or emptied by the user, has no "cache" yet.
    if (!target.isEmpty())
        QDir().mkpath(QFileInfo(target).absolutePath());
    auto* download = new platform::UrlDownload(this);
    m_download = download;
    download->setUrl(address);
    download->setFileName(target);
    download->setMaxBytes(maxBytes);
    connect(download, &platform::UrlDownload::progress, this, [this](qint64 received, qint64 total) {
        platform::guarded([&] { DownloadProgress(received, total); });
    });
    connect(download, &platform::UrlDownload::finished, this,
            [this, download, done = std::move(done)](bool ok, const QString&) {
                download->deleteLater();
                // Only the current download is forgotten here. When a replaced download finishes,
                // m_download keeps pointing at the newer one.
                if (m_download == download)
                    m_download = nullptr;
                platform::guarded([&] { done(ok); });
            });
    download->start();
}

} // namespace core
