/*
 * These tests drive ApplySkin through a Harness that writes each script into a temporary skin
 * folder and records message boxes, console lines and terminate calls. They check how script
 * values are matched: letter case, trailing blanks and later statements overriding earlier ones.
 * They check which control classes take which keys, and how window properties and main-window
 * bitmaps are set. They also cover the two error modes. At start-up, parse errors go to boxes and
 * end the program, and load errors are thrown. At run time, errors go to the console and the
 * script carries on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/skin/skin_applier.h"
#include "core/skin/skin_picture.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/jpeg.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "skin_folder.h"

using namespace core;
using platform::Align;

namespace {

// A top-level form with one control of each kind.
struct TestForm {
    // The form is held by value, and every control is created with it as its Qt parent, so
    // destroying the form deletes them. The raw pointers below never own anything.
    QWidget form;
    platform::Image* image;
    platform::Panel* panel;
    platform::ScrollBox* box;
    platform::Label* label;
    QWidget* other;

    // The default name is a chat window. Start-up tests pass "MainFRM" or "LoginFRM" so the form
    // can be found by name among the top-level windows.
    explicit TestForm(const char* name = "ChatFRM")
    {
        form.setObjectName(QLatin1String(name));
        form.resize(200, 150);
        panel = new platform::Panel(&form);
        panel->setObjectName(QStringLiteral("Holder"));
        panel->setGeometry(0, 0, 50, 50);
        // The image sits inside the panel, so a statement naming "Picture" must reach a control
        // nested below the form's direct children.
        image = new platform::Image(panel);
        image->setObjectName(QStringLiteral("Picture"));
        image->setGeometry(0, 0, 10, 10);
        box = new platform::ScrollBox(&form);
        box->setObjectName(QStringLiteral("List"));
        box->setGeometry(60, 0, 50, 50);
        label = new platform::Label(&form);
        label->setObjectName(QStringLiteral("Title"));
        // A plain QWidget is not a skinnable class. Its geometry of 1,2,3,4 lets KeysByClass check
        // that width and align statements leave it untouched.
        other = new QWidget(&form);
        other->setObjectName(QStringLiteral("Plain"));
        other->setGeometry(1, 2, 3, 4);
    }
};

// Each test gets its own temporary folder and its own MainWindowSkin, so bitmaps and the stretch
// list never leak between tests.
struct Harness {
    SkinFolder folder;
    MainWindowSkin main;
    std::vector<std::string> boxes;
    std::vector<std::string> console;
    int terminated = 0;

    // The callbacks capture this, so the Harness must outlive any ApplySkin call that uses the
    // returned context.
    SkinContext context(SkinContext::Mode mode)
    {
        SkinContext c;
        c.skinFolder = folder.path();
        c.mainWindow = &main;
        c.mode = mode;
        c.messageBox = [this](const std::string& t) { boxes.push_back(t); };
        c.terminate = [this] { ++terminated; };
        c.console = [this](const std::string& t) { console.push_back(t); };
        return c;
    }
    // Run time passes the form itself and an empty form name.
    bool runTime(const QByteArray& script, QWidget* form)
    {
        return ApplySkin("", folder.script(script), form, context(SkinContext::Mode::RunTime));
    }
    // Start-up passes no form, so ApplySkin has to find the window whose name matches formName.
    bool startUp(const std::string& formName, const QByteArray& script)
    {
        return ApplySkin(formName, folder.script(script), nullptr, context(SkinContext::Mode::StartUp));
    }
};

} // namespace

// Letter case is ignored, but the text must otherwise match exactly. A leading or trailing blank,
// or a missing "al" prefix, gives None.
TEST(AlignFromName, UpperCaseNamesOnly)
{
    struct {
        const char* text;
        Align align;
    } cases[] = {{"alclient", Align::Client}, {"ALTOP", Align::Top},       {"AlBottom", Align::Bottom},
                 {"alleft", Align::Left},     {"alright", Align::Right},   {"none", Align::None},
                 {"alclient ", Align::None},  {" altop", Align::None},     {"", Align::None},
                 {"client", Align::None}};
    for (const auto& c : cases)
        EXPECT_EQ(AlignFromName(c.text), c.align) << "'" << c.text << "'";
}

// "TRUE" does not enable blending, yet its value 200 is still stored. The later call with
// lower-case "true" enables blending and uses that stored 200, giving an opacity of 200/255, about
// 0.784.
TEST(ApplySkin, AlphaBlendOnlyForLowerCaseTrue)
{
    Harness h;
    TestForm f;
    h.runTime("property::name alphablend::enabled TRUE::value 200;", &f.form);
    EXPECT_FALSE(platform::AlphaBlend(&f.form));
    EXPECT_EQ(platform::AlphaBlendValue(&f.form), 200);
    h.runTime("property::name alphablend::enabled true;", &f.form);
    EXPECT_TRUE(platform::AlphaBlend(&f.form));
    EXPECT_DOUBLE_EQ(f.form.windowOpacity(), 200 / 255.0);
    EXPECT_TRUE(h.console.empty());
}

// Component names match without regard to case ("picture", "TITLE"). Any case of "true" sets the
// flag, while "yes" and "1" clear it rather than leave it as it was.
TEST(ApplySkin, StretchAndTransparentInAnyCase)
{
    Harness h;
    TestForm f;
    h.runTime("defined::name picture::stretch tRuE::transparent TRUE;defined::name TITLE::transparent True;", &f.form);
    EXPECT_TRUE(f.image->stretch());
    EXPECT_TRUE(f.image->transparent());
    EXPECT_TRUE(f.label->transparent());
    h.runTime("defined::name Picture::stretch yes::transparent 1;", &f.form);
    EXPECT_FALSE(f.image->stretch());
    EXPECT_FALSE(f.image->transparent());
}

// "altop" docks the panel at the top, so its width follows the 200-pixel form. The value runs up
// to the ';', so "alclient " keeps its blank and resets the alignment to None.
TEST(ApplySkin, AlignWithATrailingBlankIsNoAlignment)
{
    Harness h;
    TestForm f;
    h.runTime("defined::name Holder::align altop;", &f.form);
    EXPECT_EQ(f.panel->align(), Align::Top);
    EXPECT_EQ(f.panel->width(), 200);
    h.runTime("defined::name Holder::align alclient ;", &f.form);
    EXPECT_EQ(f.panel->align(), Align::None);
}

// Statements apply in order, so Picture's second width of 45 replaces 30. List's settings are
// unaffected by statements naming Picture.
TEST(ApplySkin, ALaterWidthWins)
{
    Harness h;
    TestForm f;
    h.runTime("defined::name Picture::width 30;defined::name List::width 70::height 40;"
              "defined::name Picture::width 45::height 12;",
              &f.form);
    EXPECT_EQ(f.image->size(), QSize(45, 12));
    EXPECT_EQ(f.box->size(), QSize(70, 40));
}

// Special names set the shared main-window bitmaps from any window's script: tile.jpg is 6x4 and
// grad.jpg is 24x12. A special name without a bitmap key leaves its bitmap null.
TEST(ApplySkin, ListItemBackgroundFromAChatScriptStillSetsTheMainWindowBitmap)
{
    Harness h;
    TestForm chat;
    EXPECT_TRUE(h.runTime("defined::name LISTITEMBG::bitmap tile.jpg;defined::name listgroupseparator::bitmap "
                          "pics/grad.jpg;defined::name ContactOnline;",
                          &chat.form));
    EXPECT_EQ(h.main.bitmaps.ListItemBg.size(), QSize(6, 4));
    EXPECT_EQ(h.main.bitmaps.ListGroupSeparator.size(), QSize(24, 12));
    EXPECT_TRUE(h.main.bitmaps.ContactOnline.isNull()); // no bitmap key: nothing set
    EXPECT_TRUE(h.main.bitmaps.ListItemBgOn.isNull());
    EXPECT_TRUE(h.console.empty());
}

// Naming a control after a special name both sets the main-window bitmap and skins that control,
// including its other keys such as width.
TEST(ApplySkin, SpecialNameIsAlsoAnOrdinaryComponent)
{
    Harness h;
    TestForm f;
    f.image->setObjectName(QStringLiteral("ContactOffline"));
    h.runTime("defined::name CONTACTOFFLINE::bitmap tile.jpg::width 33;", &f.form);
    EXPECT_EQ(h.main.bitmaps.ContactOffline.size(), QSize(6, 4));
    EXPECT_EQ(f.image->picture().size(), QSize(6, 4));
    EXPECT_EQ(f.image->width(), 33);
}

// At start-up of the main window, stretch-redraw with any value (here "x") records the control's
// own object name and turns its stretch off. The run-time call on a chat window also turns stretch
// off, but adds nothing to the list, so the count stays at 1.
TEST(ApplySkin, StretchRedrawListsMainWindowImagesOnly)
{
    Harness h;
    TestForm main("MainFRM");
    main.image->setStretch(true);
    EXPECT_TRUE(h.startUp("MainFrm", "defined::name picture::stretch-redraw x;"));
    EXPECT_EQ(h.main.stretchList.lines(), std::vector<std::string>{"Picture"});
    EXPECT_FALSE(main.image->stretch());

    TestForm chat;
    chat.image->setStretch(true);
    h.runTime("defined::name Picture::stretch-redraw true;", &chat.form);
    EXPECT_EQ(h.main.stretchList.count(), 1);
    EXPECT_FALSE(chat.image->stretch());
}

// Each class takes its own keys: the image takes a picture and a fixed transparent colour, the
// panel a height, the scroll box a brush bitmap, and the label a caption. A statement for an
// unknown component such as "Nobody" writes nothing to the console.
TEST(ApplySkin, KeysByClass)
{
    Harness h;
    TestForm f;
    h.runTime("defined::name Picture::bitmap tile.jpg::transparentcolor clFuchsia;"
              "defined::name Holder::bitmap tile.jpg::height 33;"
              "defined::name List::bitmap pics/grad.jpg::caption no;"
              "defined::name Title::caption Gr\xfc\xdf Gott  ;"
              "defined::name Plain::width 99::align alclient;"
              "defined::name Nobody::width 5;",
              &f.form);
    EXPECT_TRUE(h.console.empty());
    EXPECT_EQ(f.image->picture().size(), QSize(6, 4));
    EXPECT_TRUE(f.image->pictureTransparent());
    EXPECT_EQ(f.image->transparentMode(), platform::Image::TransparentMode::Fixed);
    EXPECT_EQ(f.image->transparentColor(), platform::clFuchsia);
    EXPECT_EQ(f.panel->height(), 33);
    EXPECT_EQ(f.box->brushBitmap().size(), QSize(24, 12));
    // The caption keeps its two trailing blanks, because the value runs right up to the ';'.
    EXPECT_EQ(f.label->caption(), QString::fromUtf8("Grüß Gott  "));
    EXPECT_EQ(f.other->geometry(), QRect(1, 2, 3, 4)); // not a skinnable control
    EXPECT_EQ(platform::GetAlign(f.other), Align::None);
}

// "$00336699" is read as hex, giving 0x336699, and clBtnFace is a named colour. The background
// image becomes the form's brush bitmap.
TEST(ApplySkin, WindowProperties)
{
    Harness h;
    TestForm f;
    f.form.move(5, 6);
    h.runTime("property::name position::left 40::top 50;property::name background::color $00336699;", &f.form);
    EXPECT_EQ(f.form.pos(), QPoint(40, 50));
    EXPECT_EQ(platform::ControlColor(&f.form), 0x336699u);
    h.runTime("property::name background::color clBtnFace::image tile.jpg;", &f.form);
    EXPECT_EQ(platform::ControlColor(&f.form), platform::clBtnFace);
    EXPECT_EQ(platform::FormBrushBitmap(&f.form).size(), QSize(6, 4));
    EXPECT_TRUE(h.console.empty());
}

// An unknown form name is not an error. Component statements are skipped, but special names still
// set the main-window bitmaps, and the call returns true.
TEST(ApplySkin, FindsTheFormByNameWithoutRegardToCase)
{
    Harness h;
    TestForm login("LoginFRM");
    EXPECT_TRUE(h.startUp("loginfrm", "defined::name Holder::width 77;"));
    EXPECT_EQ(login.panel->width(), 77);
    EXPECT_TRUE(h.startUp("NoSuchForm", "defined::name Holder::width 11;defined::name LISTITEMBGON::bitmap tile.jpg;"));
    EXPECT_EQ(login.panel->width(), 77);
    EXPECT_EQ(h.main.bitmaps.ListItemBgOn.size(), QSize(6, 4));
}

// With two top-level windows both named MainFRM, only the one passed in is skinned, and the first
// keeps its width of 10.
TEST(ApplySkin, APassedFormWinsOverAnotherWindowOfTheSameName)
{
    Harness h;
    TestForm first("MainFRM");
    TestForm second("MainFRM");
    EXPECT_TRUE(ApplySkin("MainFrm", h.folder.script("defined::name Picture::stretch-redraw 1::width 21;"), &second.form,
                          h.context(SkinContext::Mode::StartUp)));
    EXPECT_EQ(second.image->width(), 21);
    EXPECT_EQ(first.image->width(), 10);
    EXPECT_EQ(h.main.stretchList.lines(), std::vector<std::string>{"Picture"});
}

// The whole script is parsed before anything is applied, so a valid first line still changes
// nothing. Each bad uncommented line gives one box with its line number (2 and 4), a "//" line is
// accepted, and terminate runs once.
TEST(ApplySkin, StartUpParseErrorsAreShownAndEndTheProgram)
{
    Harness h;
    TestForm main("MainFRM");
    EXPECT_FALSE(h.startUp("MainFrm", "defined::name Holder::width 70;\nbad line\n// fine\nworse\n"));
    EXPECT_EQ(h.boxes, (std::vector<std::string>{"Parse error on line 2: uncommnted code must end with a ';'",
                                                 "Parse error on line 4: uncommnted code must end with a ';'"}));
    EXPECT_EQ(h.terminated, 1);
    EXPECT_EQ(main.panel->width(), 50); // nothing applied
}

// Statements before the failing one stay applied (width 70), and those after it do not run (the
// width is never 80). A non-integer value, a missing file and a path escaping the folder each
// throw their own exception type, and terminate is never called.
TEST(ApplySkin, StartUpBadPictureOrValueRaisesAndStops)
{
    Harness h;
    TestForm main("MainFRM");
    EXPECT_THROW(h.startUp("MainFrm", "defined::name Holder::width 70;defined::name Picture::bitmap broken.jpg;"
                                      "defined::name Holder::width 80;"),
                 platform::JpegError);
    EXPECT_EQ(main.panel->width(), 70);
    EXPECT_THROW(h.startUp("MainFrm", "defined::name Holder::width wide;"), platform::EConvertError);
    EXPECT_THROW(h.startUp("MainFrm", "defined::name Picture::bitmap missing.jpg;"), platform::JpegError);
    EXPECT_THROW(h.startUp("MainFrm", "defined::name Picture::bitmap ../skin/tile.jpg;"), ESkinPathError);
    EXPECT_EQ(h.terminated, 0);
}

// Each failing statement writes one console line and the script carries on, so 61, "after" and 66
// are all applied. The six lines are the broken picture, "high", "clNoColour" and three paths
// outside the folder, in script order.
TEST(ApplySkin, RunTimeErrorsGoToTheConsoleAndTheScriptGoesOn)
{
    Harness h;
    TestForm chat;
    EXPECT_TRUE(h.runTime("defined::name Picture::bitmap broken.jpg;defined::name Holder::width 61;"
                          "defined::name Holder::height high;defined::name Title::caption after;"
                          "property::name background::color clNoColour;defined::name Picture::bitmap /etc/passwd;"
                          "defined::name List::bitmap ..\\..\\tile.jpg;defined::name Picture::bitmap C:\\x.jpg;"
                          "defined::name List::width 66;",
                          &chat.form));
    EXPECT_EQ(chat.panel->width(), 61);
    EXPECT_EQ(chat.label->caption(), QStringLiteral("after"));
    EXPECT_EQ(chat.box->width(), 66);
    ASSERT_EQ(h.console.size(), 6u);
    EXPECT_NE(h.console[0].find("statement 1: JPEG error"), std::string::npos) << h.console[0];
    EXPECT_NE(h.console[1].find("'high' is not a valid integer value"), std::string::npos) << h.console[1];
    EXPECT_NE(h.console[2].find("'clNoColour' is not a valid integer value"), std::string::npos);
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_NE(h.console[i].find("outside the skin folder"), std::string::npos) << h.console[i];
    EXPECT_EQ(h.boxes.size(), 0u);

    // Parse errors of a window made at run time are reported too; the program goes on.
    EXPECT_FALSE(h.runTime("oops\n", &chat.form));
    EXPECT_EQ(h.console.back(), "Parse error on line 1: uncommnted code must end with a ';'");
    EXPECT_EQ(h.terminated, 0);
}
