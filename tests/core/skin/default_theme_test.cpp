// The default theme's three scripts applied to forms that carry the components they name.
// Set QUORVALE_FORM_PNG_DIR to a folder to get the skinned forms as PNG files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/skin/conf_file.h"
#include "core/skin/skin_applier.h"
#include "platform/text.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "platform/widgets/make.h"
#include "support/form_png.h"

using namespace platform;

namespace {


// A panel with no outer bevel, so only its fill color shows.
Panel* flatPanel(QWidget* parent, const char* name, QRect geometry, Align align, TColor color)
{
    auto* p = make<Panel>(parent, name, geometry, align);
    p->setBevelOuter(Panel::Bevel::None);
    p->setColor(color);
    return p;
}

// Places a label at a point rather than in a rectangle, leaving its size to Label itself. The text
// is black unless fontColor says otherwise.
Label* label(QWidget* parent, const char* name, const char* caption, QPoint at, TColor fontColor = 0x000000)
{
    auto* l = make<Label>(parent, name);
    l->move(at);
    l->setCaption(QString::fromLatin1(caption));
    l->setFontColor(fontColor);
    return l;
}

// The main window's components, laid out as the window has them.
void buildMain(QWidget& form)
{
    form.setObjectName(QStringLiteral("MainFRM"));
    form.resize(260, 520);
    // WinHandle starts 54 high so that the later check for 44 proves the script resized it.
    auto* handle = flatPanel(&form, "WinHandle", {0, 0, 260, 54}, Align::None, 0x996633);
    make<Image>(handle, "MainTitleIMG", {0, 0, 260, 44});
    label(handle, "caption", "Quorvale Messenger  -  DEMO 1.0", {40, 14}, 0xFFFFFF);
    make<Image>(handle, "IMmenu", {8, 8, 28, 28});
    // Each button is a normal image plus a hidden On image at the same spot. x starts at 172 and
    // steps by 28, putting the buttons at 172, 200 and 228.
    const char* buttons[][2] = {{"Minimize", "MinimizeOn"}, {"Maximize", "MaximizeOn"}, {"CloseWin", "CloseOn"}};
    int x = 172;
    for (const auto& pair : buttons) {
        make<Image>(handle, pair[0], {x, 11, 26, 22});
        make<Image>(handle, pair[1], {x, 11, 26, 22})->hide();
        x += 28;
    }
    make<Image>(&form, "WinSideL", {0, 0, 5, 100});
    make<Image>(&form, "WinSideR", {0, 0, 5, 100});
    make<Image>(&form, "WindowFooter", {0, 0, 100, 25});
    // Desktop fills the rest of the form. NavHolder takes its bottom, and the two tabs both align
    // to the client area, with TabConnection hidden at the end so that only the contacts tab
    // shows.
    auto* desktop = flatPanel(&form, "Desktop", {}, Align::Client, 0xF5EEE8);

    auto* nav = flatPanel(desktop, "NavHolder", {0, 0, 100, 32}, Align::Bottom, 0xF5EEE8);
    make<Image>(nav, "NavLeft", {0, 0, 18, 32});
    make<Image>(nav, "NavRight", {0, 0, 18, 32});
    auto* bar = make<ScrollBox>(nav, "NavBar");
    bar->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, the nav strip shows only its buttons.
    bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Children go on client(), the box's inner widget, not on the box itself.
    make<Image>(bar->client(), "ContactsBtn", {4, 2, 34, 28});
    make<Image>(bar->client(), "ContactsBtnOver", {4, 2, 34, 28})->hide();
    make<Image>(bar->client(), "IRCBTN", {42, 2, 34, 28});
    make<Image>(bar->client(), "IRCBTNOver", {42, 2, 34, 28})->hide();

    auto* contacts = flatPanel(desktop, "TabContacts", {}, Align::Client, 0xF5EEE8);
    auto* profile = flatPanel(contacts, "ProfilePanel", {0, 0, 100, 64}, Align::Top, 0xF5EEE8);
    label(profile, "Greeting", "alice", {70, 12});
    label(profile, "GreetingText", "Welcome back!", {70, 32});
    auto* frame = flatPanel(profile, "AvatarFrame", {8, 6, 52, 52}, Align::None, 0x996633);
    make<Image>(frame, "Avatar", {2, 2, 48, 48});
    auto* status = flatPanel(contacts, "StatusPanel", {0, 0, 100, 30}, Align::Top, 0xF5EEE8);
    label(status, "StatusLabel", "Status", {8, 8});
    make<Image>(status, "StatusBoxBG", {60, 3, 150, 24});
    auto* admin = flatPanel(contacts, "CListAdmin", {0, 0, 100, 86}, Align::Bottom, 0xF5EEE8);
    auto* ctrls = flatPanel(admin, "ContactCtrls", {0, 0, 100, 26}, Align::Top, 0xF5EEE8);
    // Image1 gets no geometry, so its size comes from the script or from Image's default.
    make<Image>(ctrls, "Image1");
    make<Image>(ctrls, "addctn", {4, 0, 28, 26});
    make<Image>(ctrls, "addctn_on", {4, 0, 28, 26})->hide();
    make<Image>(ctrls, "addgr", {34, 0, 28, 26});
    make<Image>(ctrls, "addgr_on", {34, 0, 28, 26})->hide();
    auto* center = flatPanel(admin, "ClistAdminCenter", {}, Align::Client, 0xFFFFFF);
    make<Image>(center, "ClistAdminCenterBG");
    auto* list = make<ScrollBox>(contacts, "ContactList", {}, Align::Client);
    list->setFrameShape(QFrame::NoFrame);

    auto* connection = flatPanel(desktop, "TabConnection", {}, Align::Client, 0xF5EEE8);
    auto* logoPanel = flatPanel(connection, "LogoPanel", {0, 0, 100, 140}, Align::Top, 0xF5EEE8);
    make<Image>(logoPanel, "Logo", {20, 5, 200, 130});
    label(connection, "ConStatus", "Finding Host", {20, 150});
    connection->hide();
}

// Rows drawn with the main window's list pictures, so the picture shows what a skin sets.
void fillContactList(QWidget& form, const core::SkinBitmaps& bitmaps)
{
    // Expects buildMain to have run first, since ContactList is found by name and used without a
    // null check.
    auto* list = form.findChild<ScrollBox*>(QStringLiteral("ContactList"));
    auto row = [&](const QImage& background, const QImage& icon, const char* text, bool group) {
        auto* r = new Image(list->client());
        // Row height follows the bitmap the skin loaded: separator height for a group row and item
        // height otherwise. Top alignment sets the width.
        r->resize(10, group ? bitmaps.ListGroupSeparator.height() : bitmaps.ListItemBg.height());
        r->setPicture(background);
        r->setStretch(true);
        SetAlign(r, Align::Top);
        if (!icon.isNull()) {
            auto* i = new Image(r);
            // The icon sits 6 pixels in and is centred vertically. For example, a 16-high icon in
            // a 24-high row gets y = (24 - 16) / 2 = 4.
            i->setGeometry(6, (r->height() - icon.height()) / 2, icon.width(), icon.height());
            i->setPicture(icon);
        }
        auto* l = new Label(r);
        l->setTransparent(true);
        l->setCaption(QString::fromLatin1(text));
        // Group captions start at x 24, while contact captions follow the icon, so a 16-wide icon
        // puts the text at 12 + 16 = 28. Text is black on group rows and white on contact rows.
        l->move(group ? 24 : 12 + icon.width(), (r->height() - l->height()) / 2);
        l->setFontColor(group ? 0x000000 : 0xFFFFFF);
    };
    // Rows stack top-down in call order. They mix the plain and highlighted item backgrounds and
    // both status icons, so every loaded list picture appears in the saved image.
    row(bitmaps.ListGroupSeparator, {}, "Friends (2/3)", true);
    row(bitmaps.ListItemBg, bitmaps.ContactOnline, "bob", false);
    row(bitmaps.ListItemBgOn, bitmaps.ContactOnline, "carol", false);
    row(bitmaps.ListItemBg, bitmaps.ContactOffline, "dave", false);
    row(bitmaps.ListGroupSeparator, {}, "Work (0/1)", true);
    row(bitmaps.ListItemBg, bitmaps.ContactOffline, "erin", false);
}

void buildLogin(QWidget& form)
{
    form.setObjectName(QStringLiteral("LoginFRM"));
    // 328 wide, the width the skinned ImgHead is later expected to span.
    form.resize(328, 179);
    make<Image>(&form, "ImgHead");
    make<Image>(&form, "ImgFooter");
    make<Image>(&form, "LeftSide");
    make<Image>(&form, "RightSide");
    label(&form, "Caption", "Login to your Quorvale Media Account", {14, 7}, 0x663300);
    label(&form, "Label1", "Username:", {20, 44});
    label(&form, "Label2", "Password:", {20, 74});
    make<QLineEdit>(&form, "LoginID", {90, 40, 150, 22});
    auto* password = make<QLineEdit>(&form, "Password", {90, 70, 150, 22});
    // Only the echo mode differs from LoginID; the script is not what hides the password text.
    password->setEchoMode(QLineEdit::Password);
    make<Image>(&form, "Image2", {262, 48, 49, 49});
    make<QCheckBox>(&form, "AutoLogin", {20, 100, 220, 20})->setText(QStringLiteral("Save my login information"));
    make<QCheckBox>(&form, "Invisible", {20, 120, 220, 18})->setText(QStringLiteral("Become Invisible"));
    label(&form, "RgrBtn", "Register a new account...", {150, 134}, 0x800000);
}

void buildChat(QWidget& form)
{
    form.setObjectName(QStringLiteral("ChatFRM"));
    form.resize(440, 360);
    label(&form, "destination", "bob", {70, 12}, 0x663300);
    label(&form, "ChatStatus", "bob is typing a message...", {70, 34}, 0x996633);
    make<Image>(&form, "Avatar", {10, 8, 52, 52});
    // Title buttons step by 30 from 350, landing at 350, 380 and 410. Each On image sits hidden
    // over its partner, as on the main window.
    const char* titleButtons[][2] = {{"Minimize", "MinimizeOn"}, {"Maximize", "MaximizeOn"}, {"CloseWin", "CloseOn"}};
    int title = 350;
    for (const auto& pair : titleButtons) {
        make<Image>(&form, pair[0], {title, 4, 26, 22});
        make<Image>(&form, pair[1], {title, 4, 26, 22})->hide();
        title += 30;
    }
    const char* buttons[][2] = {{"SendFile", "SendFileOn"}, {"Audio", "AudioOn"}, {"COnference", "ConferenceOn"}};
    // The larger action buttons step by 42 from 300, landing at 300, 342 and 384, with the same
    // hidden On partners.
    int x = 300;
    for (const auto& pair : buttons) {
        make<Image>(&form, pair[0], {x, 16, 36, 32});
        make<Image>(&form, pair[1], {x, 16, 36, 32})->hide();
        x += 42;
    }
    auto* board = make<QPlainTextEdit>(&form, "board", {10, 72, 420, 180});
    board->setPlainText(QStringLiteral("bob: hello\nalice: hi there"));
    make<Image>(&form, "EmoBtn", {10, 258, 26, 24});
    make<Image>(&form, "emobtnon", {10, 258, 26, 24})->hide();
    make<Image>(&form, "buzzbtn", {40, 258, 26, 24});
    make<Image>(&form, "buzzbtnon", {40, 258, 26, 24})->hide();
    label(&form, "VoiceBarsLabel", "Voice", {380, 262});
    make<QPlainTextEdit>(&form, "write", {10, 286, 420, 50});
    make<Image>(&form, "DesktopBottom", {0, 340, 440, 20});
}

QString skinFolder()
{
    // Both the ini lookup and the script paths resolve inside this folder, so every script read
    // here belongs to the default skin.
    return JoinPath(DefaultProgramFolder(), QStringLiteral("Skins/Default"));
}

QString scriptOf(const char* section)
{
    // Skin.ini maps each form's section to its script through the Source key, and the file name
    // found there is joined onto the skin folder.
    const IniFile skin(JoinPath(skinFolder(), QStringLiteral("Skin.ini")));
    return JoinPath(skinFolder(), std::string_view(skin.readString(section, "Source", "")));
}

// Every "defined" name of the script (but the main window's list pictures) is a stand-in
// control of the form.
void expectComponents(const QString& script, QWidget& form)
{
    core::TConfFile conf(script);
    // A script that fails to parse stops the check for that form, with the script path in the
    // message.
    ASSERT_TRUE(conf.Parse().empty()) << script.toStdString();
    for (int i = 0; i < conf.Count(); ++i) {
        // Only entries named defined are tied to widgets; other entries are not checked here.
        if (conf.EntryName(i) != "defined")
            continue;
        std::string name;
        conf.ValueOf(i, "name", name);
        // The skip test compares upper-cased names, so these five list pictures are skipped in any
        // letter case. They are checked through SkinBitmaps in the test below, while findChild
        // uses the name as written.
        const std::string upper = UpperCase(name);
        if (upper == "LISTITEMBG" || upper == "LISTITEMBGON" || upper == "CONTACTONLINE" ||
            upper == "CONTACTOFFLINE" || upper == "LISTGROUPSEPARATOR")
            continue;
        // findChild searches all descendants, so a name nested deep under Desktop or a scroll
        // box's client is still found.
        QWidget* w = form.findChild<QWidget*>(FromUtf8(name));
        ASSERT_TRUE(w) << name << " on " << form.objectName().toStdString();
        // Besides existing, each widget must be one of the four kinds the builders create for
        // skinned names.
        EXPECT_TRUE(qobject_cast<Image*>(w) || qobject_cast<Panel*>(w) || qobject_cast<ScrollBox*>(w) ||
                    qobject_cast<Label*>(w))
            << name;
    }
}

void savePng(QWidget& form, const char* name)
{
    testsupport::saveFormPng(form, name);
}

} // namespace

TEST(DefaultTheme, AppliesItsThreeScriptsWithoutAnError)
{
    // Plain QWidgets become the three forms; the builders give them their object names and
    // children.
    QWidget main;
    QWidget login;
    QWidget chat;
    buildMain(main);
    buildLogin(login);
    buildChat(chat);
    // Checking names first makes a script that refers to a missing widget fail here, before any
    // skin is applied.
    expectComponents(scriptOf("MainFRM"), main);
    expectComponents(scriptOf("LoginFRM"), login);
    expectComponents(scriptOf("ChatFRM"), chat);

    core::MainWindowSkin mainSkin;
    std::vector<std::string> errors;
    core::SkinContext startUp;
    startUp.skinFolder = skinFolder();
    startUp.mainWindow = &mainSkin;
    // Every message box and terminate request, and at run time every console line, is recorded, so
    // the empty list checked below means none of them happened.
    startUp.messageBox = [&](const std::string& t) { errors.push_back(t); };
    startUp.terminate = [&] { errors.push_back("terminate"); };
    // The start-up calls get no form. The main script's results are read back through mainSkin,
    // which startUp.mainWindow points to.
    ASSERT_NO_THROW(core::ApplySkin("MainFrm", scriptOf("MainFRM"), nullptr, startUp));
    ASSERT_NO_THROW(core::ApplySkin("LoginFRM", scriptOf("LoginFRM"), nullptr, startUp));
    // The copy keeps the folder, main window and callbacks from startUp. Only the mode and the
    // console sink change, and this call alone is given a form and returns a success flag.
    core::SkinContext runTime = startUp;
    runTime.mode = core::SkinContext::Mode::RunTime;
    runTime.console = [&](const std::string& t) { errors.push_back(t); };
    EXPECT_TRUE(core::ApplySkin("", scriptOf("ChatFRM"), &chat, runTime));
    EXPECT_EQ(errors, std::vector<std::string>{});

    const core::SkinBitmaps& b = mainSkin.bitmaps;
    // All five list pictures must be loaded, because fillContactList takes its row heights and
    // icons from them.
    for (const QImage* bitmap : {&b.ListItemBg, &b.ListItemBgOn, &b.ContactOnline, &b.ContactOffline, &b.ListGroupSeparator})
        EXPECT_FALSE(bitmap->isNull());
    auto* handle = main.findChild<Panel*>(QStringLiteral("WinHandle"));
    // 54 as built, so 44 here shows the script set the handle's geometry.
    EXPECT_EQ(handle->geometry(), QRect(0, 0, 260, 44));
    EXPECT_FALSE(main.findChild<ScrollBox*>(QStringLiteral("NavBar"))->brushBitmap().isNull());
    EXPECT_FALSE(main.findChild<ScrollBox*>(QStringLiteral("ContactList"))->brushBitmap().isNull());
    EXPECT_TRUE(main.findChild<Image*>(QStringLiteral("MainTitleIMG"))->stretch());
    // The head image spans the full 328-pixel form width at 28 high after the login script.
    EXPECT_EQ(login.findChild<Image*>(QStringLiteral("ImgHead"))->geometry(), QRect(0, 0, 328, 28));
    EXPECT_FALSE(FormBrushBitmap(&chat).isNull());
    EXPECT_TRUE(chat.findChild<Label*>(QStringLiteral("destination"))->transparent());

    // Rows are added only after skinning, because their sizes come from the bitmaps loaded above.
    fillContactList(main, b);
    main.show();
    login.show();
    chat.show();
    // Each form is shown first, so the saved pictures reflect the skinned layout.
    savePng(main, "main.png");
    savePng(login, "login.png");
    savePng(chat, "chat.png");
}
