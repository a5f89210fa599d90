#pragma once
// The sign-in window: a borderless, round-cornered window that takes the user id and the
// password. Signing in stores the choices in [AutoLogin] of "Config.ini" (the password only
// as its MD5 digest, and only when asked to keep it), hands the user id, the digest and the
// appear-offline choice to the main window and opens the IM connection. Every showing switches automatic sign-in off and
// empties the password box. Skinned by the theme's [LoginFRM] script.

#include <string>

#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace platform {
class Image;
class Label;
} // namespace platform

namespace core {

// What the window drives: the main window, the IM connection and the desktop.
class LoginHost {
public:
    virtual ~LoginHost() = default;
    // The folder whose "Config.ini" receives [AutoLogin].
    virtual QString programFolder() const = 0;
    // The main window's user id and stored password digest.
    virtual void setCredentials(const std::string& user, const std::string& passwordDigest) = 0;
    // The IM session's appear-offline flag (asked for in the AUTH line).
    virtual void setAppearOffline(bool invisible) = 0;
    // Opens the IM client socket.
    virtual void openConnection() = 0;
    virtual void showMainWindow() = 0;
    // Opens a web address with the desktop's browser.
    virtual void openUrl(const std::string& url) = 0;
};

class TLoginFrm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 328;
    static constexpr int FormHeight = 179;
    // The account sign-up page.
    static constexpr const char* SiteHost = "http://www.quorvale.com";
    static constexpr const char* SignUpPath = "/AddAccount.php";

    explicit TLoginFrm(LoginHost& host, QWidget* parent = nullptr);

    // A round region with 30 by 30 pixel corners over rect of the window.
    static void DrawRndRectRegion(QWidget* window, const QRect& rect);

    // Handlers.
    void FormCreate();
    // Writes [AutoLogin] "Enabled" = 0, then empties Password. A refused write is reported
    // and the box is emptied all the same.
    void FormShow();
    // Enter (13) signs in; other keys do nothing.
    void PasswordKeyDown(int key);
    void Image2Click();
    void ImgHeadMouseDown(Qt::MouseButton button, QPoint globalPos);
    void RgrBtnClick();

    // Digests the password box into a local value, writes [AutoLogin] (the digest only when
    // "Save my login information" is ticked, else an empty value; the file is 0600), hands
    // the sign-in to the main window and hides this window. A refused write is reported and
    // the sign-in carries on.
    void SignIn();

    // Components.
    platform::Image* ImgHead;
    platform::Image* ImgFooter;
    platform::Image* LeftSide;
    platform::Image* RightSide;
    platform::Label* Caption;
    platform::Label* Label1; // "Username:"
    platform::Label* Label2; // "Password:"
    QLineEdit* LoginID;
    QLineEdit* Password;
    platform::Image* Image2;
    QCheckBox* AutoLogin;
    QCheckBox* Invisible;
    platform::Label* RgrBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString configFile() const;

    LoginHost& m_host;
};

} // namespace core
