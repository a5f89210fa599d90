#pragma once
// The sign-in window: a borderless, round-cornered window that takes the user id and the
// password. Signing in stores the choices in [AutoLogin] of "Config.ini", hands the user id,
// the digest and the appear-offline choice to the main window and opens the IM connection.
// The password is kept only as its MD5 digest, only when asked to, and only once the server
// has accepted it; automatic sign-in is switched on at that moment too. Every showing
// switches automatic sign-in off and empties the password box. Skinned by the theme's
// [LoginFRM] script.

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
    // The user closed the window without signing in (the window manager's close).
    virtual void loginClosed() = 0;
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
    // Themed (the design): borderless with round corners. Plain: the window system's frame
    // and square corners, like every other window of the plain look.
    void applyWindowLook(bool themed);
    bool themed() const { return m_themed; }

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

    // Digests the password box into a local value, writes [AutoLogin] "Enabled" = 0, the user
    // id and the appear-offline choice (and an empty "Password" when "Save my login
    // information" is not ticked; the file is 0600), hands the sign-in to the main window and
    // hides this window. A refused write is reported and the sign-in carries on.
    void SignIn();
    // The server's answer to the sign-in started here. Accepted with the box ticked:
    // "Enabled" = 1 and the digest as "Password". Refused: nothing is written, so a digest
    // saved earlier stays.
    void SignInAccepted();
    void SignInRefused();

    // Components.
    platform::Image* ImgHead;
    platform::Image* ImgFooter;
    platform::Image* LeftSide;
    platform::Image* RightSide;
    platform::Label* Caption;
    // Closes the borderless (themed) window; hidden in the plain look, whose frame has one.
    platform::Image* CloseBtn;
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
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString configFile() const;

    LoginHost& m_host;
    bool m_themed = true;
    // The digest to keep once the server accepts the sign-in (empty: none to keep).
    std::string m_pendingDigest;
};

} // namespace core
