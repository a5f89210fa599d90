// The sign-in window: [AutoLogin] writes, the digest that replaces the password, Enter only in
// the password box, the button, moving by the head, the sign-up link and the round region.
#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "core/forms/login_frm.h"
#include "core/util/md5.h"
#include "forms_fixture.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/window.h"
#include "support/temp_program_folder.h"
#include "support/type_text.h"

namespace {

using core::TLoginFrm;

class RecordingLoginHost : public core::LoginHost {
public:
    QString programFolder() const override { return folder.path(); }
    void setCredentials(const std::string& u, const std::string& d) override
    {
        calls.push_back("credentials " + u + " " + d);
    }
    void setAppearOffline(bool invisible) override { calls.push_back(invisible ? "invisible" : "visible"); }
    void openConnection() override { calls.push_back("open"); }
    void showMainWindow() override { calls.push_back("main"); }
    void loginClosed() override { calls.push_back("closed"); }
    void openUrl(const std::string& url) override { calls.push_back("url " + url); }

    testsupport::TempProgramFolder folder;
    std::vector<std::string> calls;
};

// MD5 of "secret" and of the empty text.
constexpr const char* SecretDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69";
constexpr const char* EmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

class LoginFrmTest : public ::testing::Test {
protected:
    std::string config(const char* key) const
    {
        return platform::IniFile(host.folder.file("Config.ini")).readString("AutoLogin", key, "<missing>");
    }
    void type(const char* user, const char* password)
    {
        form.LoginID->setText(QString::fromLatin1(user));
        form.Password->setText(QString::fromLatin1(password));
    }

    RecordingLoginHost host;
    TLoginFrm form{host};
};

TEST_F(LoginFrmTest, IsABorderlessWindowOfItsDesignedSizeWithARoundRegion)
{
    EXPECT_EQ(form.size(), QSize(328, 179));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.objectName(), "LoginFRM");
    const QRegion mask = form.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(327, 178)));
    EXPECT_TRUE(mask.contains(QPoint(164, 90)));
    EXPECT_TRUE(mask.contains(QPoint(15, 0)));
    // The frame parts sit where the theme expects them.
    EXPECT_EQ(form.ImgHead->geometry(), QRect(0, 0, 328, 28));
    EXPECT_EQ(form.ImgFooter->geometry(), QRect(0, 151, 328, 28));
    EXPECT_EQ(form.LeftSide->geometry(), QRect(0, 28, 8, 123));
    EXPECT_EQ(form.RightSide->geometry(), QRect(320, 28, 8, 123));
    EXPECT_EQ(form.Image2->size(), QSize(49, 49));
    EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.Caption->caption(), "Login to your Quorvale Media Account");
    EXPECT_EQ(form.RgrBtn->caption(), "Register a new account...");
    EXPECT_EQ(form.AutoLogin->text(), "Save my login information");
    EXPECT_EQ(form.Invisible->text(), "Become Invisible");
    formstest::savePng(form, "login_design.png");
}

struct SignInCase {
    bool autoLogin;
    bool invisible;
};

class LoginFrmSignIn : public LoginFrmTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(LoginFrmSignIn, StoresTheChoicesAndTheDigestAndHandsTheSignInOver)
{
    const SignInCase c = GetParam();
    form.show();
    type("alice", "secret");
    form.AutoLogin->setChecked(c.autoLogin);
    form.Invisible->setChecked(c.invisible);
    form.Image2Click();

    EXPECT_EQ(config("Username"), "alice");
    EXPECT_EQ(config("Invisible"), c.invisible ? "1" : "0");
    // Nothing is kept before the server has taken the password.
    EXPECT_EQ(config("Enabled"), "0");
    EXPECT_NE(config("Password"), SecretDigest);
    form.SignInAccepted();
    EXPECT_EQ(config("Enabled"), c.autoLogin ? "1" : "0");
    // The digest stays on disk only when the user asked to keep the login.
    EXPECT_EQ(config("Password"), c.autoLogin ? SecretDigest : "");
    // The digest never goes into the box: a second sign-in digests the password, not the digest.
    EXPECT_EQ(form.Password->text(), "secret");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(host.folder.file("Config.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"credentials alice " + std::string(SecretDigest),
                                                    c.invisible ? "invisible" : "visible", "open", "main"}));
    EXPECT_FALSE(form.isVisible());
    // The typed password is nowhere in the file.
    EXPECT_FALSE(host.folder.read("Config.ini").contains("secret"));
}

INSTANTIATE_TEST_SUITE_P(Choices, LoginFrmSignIn,
                         ::testing::Values(SignInCase{false, false}, SignInCase{true, false}, SignInCase{false, true},
                                           SignInCase{true, true}));

// Passwords typed key by key and signed in with Enter: the digest is taken over the bytes the
// older clients digested (cp1252 when every character has a byte there, else UTF-8), so
// accounts made with them still sign in; the box keeps what was typed.
TEST(LoginFrmTyped, APasswordIsDigestedOverTheOlderClientsBytes)
{
    struct Case {
        QString typed;
        QByteArray digested;
    };
    const Case cases[] = {
        {QStringLiteral("secret"), "secret"},
        {QStringLiteral("p\u00e4sswort"), "p\xe4sswort"},
        // Characters cp1252 puts between 0x80 and 0x9F.
        {QStringLiteral("\u20acuro\u2013\u0153"), "\x80uro\x96\x9c"},
        {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"},
        // One character cp1252 cannot write: the whole text is UTF-8.
        {QStringLiteral("p\u00e4ss\u4e2d"), "p\xc3\xa4ss\xe4\xb8\xad"},
        {QStringLiteral("key \U0001F511"), "key \xf0\x9f\x94\x91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        RecordingLoginHost host;
        TLoginFrm form{host};
        form.show();
        QTest::keyClicks(form.LoginID, QStringLiteral("alice"));
        testsupport::typeText(form.Password, c.typed);
        form.AutoLogin->setChecked(true);
        QTest::keyClick(form.Password, Qt::Key_Return);
        form.SignInAccepted();
        const std::string digest = QCryptographicHash::hash(c.digested, QCryptographicHash::Md5).toHex().toStdString();
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.front(), "credentials alice " + digest);
        EXPECT_EQ(platform::IniFile(host.folder.file("Config.ini")).readString("AutoLogin", "Password", ""), digest);
        EXPECT_EQ(form.Password->text(), c.typed);
    }
}

TEST_F(LoginFrmTest, ASecondSignInFromTheSameBoxSendsTheSameDigest)
{
    form.show();
    type("alice", "secret");
    form.Image2Click();
    form.Image2Click();
    const std::string credentials = "credentials alice " + std::string(SecretDigest);
    ASSERT_EQ(host.calls.size(), 8u);
    EXPECT_EQ(host.calls[0], credentials);
    EXPECT_EQ(host.calls[4], credentials);
}

TEST_F(LoginFrmTest, UntickingTheBoxRemovesAStoredDigest)
{
    form.show();
    type("alice", "secret");
    form.AutoLogin->setChecked(true);
    form.Image2Click();
    form.SignInAccepted();
    ASSERT_EQ(config("Password"), SecretDigest);
    form.show();
    type("alice", "secret");
    form.AutoLogin->setChecked(false);
    form.Image2Click();
    EXPECT_EQ(config("Password"), "");
    EXPECT_EQ(config("Enabled"), "0");
    EXPECT_FALSE(host.folder.read("Config.ini").contains(SecretDigest));
}

TEST_F(LoginFrmTest, EmptyFieldsAreSignedInAsTyped)
{
    form.AutoLogin->setChecked(true);
    form.Image2Click();
    form.SignInAccepted();
    EXPECT_EQ(config("Username"), "");
    EXPECT_EQ(config("Password"), EmptyDigest);
    EXPECT_EQ(host.calls.front(), "credentials  " + std::string(EmptyDigest));
}

TEST_F(LoginFrmTest, ShowingSwitchesAutomaticSignInOffAndEmptiesThePassword)
{
    platform::IniFile(host.folder.file("Config.ini")).writeBool("AutoLogin", "Enabled", true);
    form.Password->setText(QStringLiteral("typed"));
    form.show();
    EXPECT_EQ(config("Enabled"), "0");
    EXPECT_TRUE(form.Password->text().isEmpty());

    // Signed in with the box ticked, then shown again ("Sign In As...") and left alone.
    type("alice", "secret");
    form.AutoLogin->setChecked(true);
    form.Image2Click();
    form.SignInAccepted();
    EXPECT_EQ(config("Enabled"), "1");
    form.show();
    EXPECT_EQ(config("Enabled"), "0");
    // The digest in the box is gone, so it is never digested a second time.
    EXPECT_TRUE(form.Password->text().isEmpty());
    EXPECT_EQ(config("Password"), SecretDigest);
}

// A saved login, then a mistyped password with the box ticked: the server refuses it, and the
// good digest and automatic sign-in off are what the next start finds. A later good sign-in
// keeps its digest.
TEST_F(LoginFrmTest, ARefusedPasswordNeverReplacesTheSavedOne)
{
    form.show();
    type("alice", "secret");
    QTest::mouseClick(form.AutoLogin, Qt::LeftButton);
    ASSERT_TRUE(form.AutoLogin->isChecked());
    QTest::keyClick(form.Password, Qt::Key_Return);
    form.SignInAccepted();
    ASSERT_EQ(config("Password"), SecretDigest);
    ASSERT_EQ(config("Enabled"), "1");

    // The box is still ticked from the last sign-in.
    form.show();
    QTest::keyClicks(form.Password, QStringLiteral("secert"));
    ASSERT_TRUE(form.AutoLogin->isChecked());
    QTest::keyClick(form.Password, Qt::Key_Return);
    form.SignInRefused();
    // An answer that comes later (a reconnect) does not bring the refused digest back either.
    form.SignInAccepted();
    EXPECT_EQ(config("Password"), SecretDigest);
    EXPECT_EQ(config("Enabled"), "0");

    form.show();
    form.AutoLogin->setChecked(true);
    QTest::keyClicks(form.Password, QStringLiteral("other"));
    QTest::keyClick(form.Password, Qt::Key_Return);
    form.SignInAccepted();
    EXPECT_EQ(config("Password"), core::Md5ToHex(core::Md5OfString("other")));
    EXPECT_EQ(config("Enabled"), "1");
}

TEST_F(LoginFrmTest, ClosingTheWindowHandsBackToTheMainWindow)
{
    form.show();
    form.close();
    EXPECT_EQ(host.calls, std::vector<std::string>{"closed"});
    // Signing in only hides it.
    form.show();
    form.Image2Click();
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "closed"), 1);
}

TEST_F(LoginFrmTest, EnterSignsInOnlyInThePasswordBox)
{
    form.show();
    type("alice", "secret");
    QTest::keyClick(form.LoginID, Qt::Key_Return);
    QTest::keyClick(form.Password, Qt::Key_A);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(config("Username"), "<missing>");

    QTest::keyClick(form.Password, Qt::Key_Return);
    ASSERT_EQ(host.calls.size(), 4u);
    // MD5 of "secreta" (md5sum)
    EXPECT_EQ(host.calls.front(), "credentials alice 4f356e71899d4e6ac647d2ed22a81dd2");
}

TEST_F(LoginFrmTest, TheKeypadEnterSignsInToo)
{
    form.show();
    type("bob", "secret");
    QTest::keyClick(form.Password, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(config("Username"), "bob");
    EXPECT_EQ(host.calls.size(), 4u);
}

TEST_F(LoginFrmTest, TheButtonSignsInOnAClick)
{
    form.show();
    type("carol", "secret");
    QTest::mouseClick(form.Image2, Qt::LeftButton);
    EXPECT_EQ(config("Username"), "carol");
    EXPECT_EQ(host.calls.size(), 4u);
}

TEST_F(LoginFrmTest, TheLinkOpensTheSignUpPage)
{
    form.show();
    QTest::mouseClick(form.RgrBtn, Qt::LeftButton);
    ASSERT_EQ(host.calls.size(), 1u);
    const std::string& call = host.calls.front();
    EXPECT_EQ(call.rfind("url http://", 0), 0u) << call;
    EXPECT_EQ(call.substr(call.size() - 15), "/AddAccount.php");
}

TEST_F(LoginFrmTest, TheHeadAndTheCaptionMoveTheWindowWithTheLeftButton)
{
    form.show();
    for (QWidget* handle : {static_cast<QWidget*>(form.ImgHead), static_cast<QWidget*>(form.Caption)}) {
        QTest::mousePress(handle, Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_EQ(platform::ActiveDrag(&form), platform::DragKind::None);
        QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(5, 5));

        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_NE(platform::ActiveDrag(&form), platform::DragKind::None);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(platform::ActiveDrag(&form), platform::DragKind::None);
    }
    // Not when maximised; nor from the rest of the window.
    form.showMaximized();
    QTest::mousePress(form.ImgHead, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(platform::ActiveDrag(&form), platform::DragKind::None);
    QTest::mouseRelease(form.ImgHead, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(LoginFrmTest, ARefusedWriteIsReportedAndTheSignInCarriesOn)
{
    std::vector<std::string> reported;
    platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
    form.show();
    type("alice", "secret");
    form.AutoLogin->setChecked(true);
    // A folder in the place of the file: every write is refused.
    QFile::remove(host.folder.file("Config.ini"));
    ASSERT_TRUE(QDir(host.folder.path()).mkdir(QStringLiteral("Config.ini")));
    form.SignIn();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("Unable to write to ", 0), 0u) << reported[0];
    EXPECT_EQ(host.calls, (std::vector<std::string>{"credentials alice " + std::string(SecretDigest), "visible",
                                                    "open", "main"}));
    EXPECT_FALSE(form.isVisible());

    // A showing that cannot write is reported too, and the password box is emptied all the same.
    form.Password->setText(QStringLiteral("typed"));
    form.show();
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_TRUE(form.Password->text().isEmpty());
    platform::SetErrorReporter(nullptr);
}

} // namespace
