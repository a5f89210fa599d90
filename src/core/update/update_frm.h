#pragma once
// The "Automatic Update" window. Every showing downloads the update information
// ("cache\ver.ini": [LatestVersion] "Ver" and "DownloadUrl") from the product's update
// script and compares the latest version with the program's own version text; when they
// differ, "Download Latest Version" fetches the installer into "cache" and, after the user
// has been told to close the program, shows it in its folder and ends the program.
//
// Downloads never block: the window shows what is being done (ActionName) and the progress,
// and takes the outcome when it arrives. The downloaded installer is never run here; the
// user starts it from the folder shown.

#include <cstdint>
#include <functional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

class QGroupBox;
class QProgressBar;
class QPushButton;

namespace platform {
class Image;
class Label;
class UrlDownload;
} // namespace platform

namespace core {

// What the window takes from the program.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // The program folder that holds "cache".
    virtual QString programFolder() const = 0;
    // The program's own version text (the main window's version, "DEMO 1.0").
    virtual std::string versionText() const = 0;
    // Ends the program (after the user was told to close it for the update).
    virtual void terminate() = 0;
};

class TUpdateFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 420;
    static constexpr int FormHeight = 258;
    // The update script on the product's web site.
    static constexpr const char* UpdateScriptPath = "/apprrd/update.php";
    static constexpr const char* VersionFile = "cache\\ver.ini";
    static constexpr const char* CacheFolder = "cache";
    // Bounds of what a download may write.
    static constexpr std::int64_t MaxVersionFileBytes = 64 * 1024;
    static constexpr std::int64_t MaxInstallerBytes = std::int64_t{1} << 30;

    static constexpr const char* InformationText = "Downloading information on latest version...";
    static constexpr const char* InstallerText = "Downloading latest version...";
    static constexpr const char* FailedText = "Could not contact update server.";
    static constexpr const char* CloseNotice =
        "You will have to close Quorvale Messenger to apply the latest updates. Click OK to continue.";
    // Colours of latestversion: up to date, newer version available.
    static constexpr unsigned SameColor = 0x008000;
    static constexpr unsigned NewerColor = 0x0000FF;

    explicit TUpdateFRM(UpdateHost& host, QWidget* parent = nullptr);
    ~TUpdateFRM() override;

    // The web site the update script is fetched from ("http://host[:port]", no trailing "/").
    void setSite(std::string site) { m_site = std::move(site); }
    const std::string& site() const { return m_site; }

    // Handlers.
    // Disables DownloadBtn and starts the information download; the version check follows
    // when it has arrived. A download still running is abandoned first.
    void FormShow();
    // Starts the installer download when a newer version is known.
    void DownloadBtnClick();
    // A download's progress: ProgressBar's maximum is the total (none known: 0), its
    // position the bytes received.
    void DownloadProgress(std::int64_t done, std::int64_t total);
    // Fills versionlabel and latestversion from "cache\ver.ini" (when it exists) and colours
    // latestversion: green and DownloadBtn disabled when equal, red and enabled otherwise.
    void VersionCheck();

    // The file-name part of an installer address: the text after the last "/" (the whole
    // address without one), then only what follows its last "\" or ":".
    static std::string InstallerFileName(const std::string& address);

    // The full path of the last installer download's target (empty before one).
    const QString& installerPath() const { return m_installerPath; }
    bool downloading() const;

    // Components.
    platform::Image* Image1;           // the window's emblem
    platform::Label* ActionName;
    platform::Label* Label1;           // "Progress:"
    QProgressBar* ProgressBar;
    QGroupBox* GroupBox1;              // "Information"
    platform::Label* Label2;           // "This version:"
    platform::Label* versionlabel;
    platform::Label* Label3;           // "Latest version:"
    platform::Label* latestversion;
    platform::Label* Summary;
    QPushButton* DownloadBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString versionFile() const;
    void setAction(const char* text);
    // Starts a download into target; done(ok) runs with its outcome.
    void startDownload(const std::string& address, const QString& target, std::int64_t maxBytes,
                       std::function<void(bool ok)> done);
    void informationArrived(bool ok);
    void installerArrived(bool ok);

    UpdateHost& m_host;
    std::string m_site;
    QString m_installerPath;
    QPointer<platform::UrlDownload> m_download;
};

} // namespace core
