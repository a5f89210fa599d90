/*
 * Tests EmoticonPanel, which turns pack lines (code, picture file, optional hint) into
 * EmoticonButtons on a platform::Panel and types the chosen code into a QTextEdit. Each test
 * builds a Window fixture, calls Build with a list of lines, a share folder and a pack name, and
 * then checks the button layout, the glyphs, the text typed on click, and showing and hiding
 * through Toggle, Hide and input-box events. EmoticonPanelTop's arithmetic is checked on its own.
 * The Look tests grab the panel as an image and check chosen pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <QWidget>

#include "conversations/emoticons/emoticon_button.h"
#include "conversations/emoticons/emoticon_panel.h"
#include "platform/text.h"
#include "platform/string_list.h"
#include "platform/widgets/panel.h"
#include "support/form_png.h"

namespace conversations {
namespace {

// Adjacent string literals join the build-time source folder macro with the share path, so
// pictures and packs are read from the source tree rather than an installed copy.
const QString ShareFolder = QStringLiteral(QUORVALE_SOURCE_DIR "/share/quorvale");

// Loads the default pack's list of lines; the tests compare button counts and clicked codes
// against it.
platform::StringList defaultPack()
{
    platform::StringList list;
    list.loadFromFile(ShareFolder + "/Emoticons/default/emoticons.txt");
    return list;
}

// A conversation window's part that hosts the panel: the window, its panel and input box.
struct Window {
    // The default height of 10 is less than one button row, so Build must grow the panel. The
    // panel and the input box are children of form, which deletes them.
    explicit Window(int panelWidth, int panelHeight = 10)
    {
        form.resize(400, 300);
        panel = new platform::Panel(&form);
        panel->setObjectName("EmoticonPanel");
        panel->setGeometry(0, 0, panelWidth, panelHeight);
        input = new QTextEdit(&form);
        input->setGeometry(0, 200, 400, 100);
        emoticons = std::make_unique<EmoticonPanel>(panel, input);
    }
    QWidget form;
    platform::Panel* panel;
    QTextEdit* input;
    // Declared last so it is destroyed first, while form still holds the panel and the input box
    // it was given.
    std::unique_ptr<EmoticonPanel> emoticons;
};

platform::StringList lines(std::vector<std::string> l)
{
    return platform::StringList(std::move(l));
}

// One layout case: panel size before Build, how many buttons, each button's expected top-left, and
// the panel height expected after Build.
struct Layout {
    int panelWidth;
    int panelHeight;
    int buttons;
    std::vector<QPoint> positions;
    int finalHeight;
};

TEST(EmoticonPanel, LaysButtonsOutInRowsOfColumns)
{
    // Buttons are 30x22, with left edges at 1, 30, 60, 90 and rows at tops 1, 25, 50. At width 120
    // the fourth button fits (90 + 30 is not beyond 120). In the 60-high case three rows need 75,
    // so the panel grows to 75.
    const Layout cases[] = {
        // Left 1, 30, 60; the fourth (90 + 30 > 100) starts the second row at Top 25, the
        // fifth follows at 30. The panel grows by whole rows so the second row shows.
        {100, 10, 5, {{1, 1}, {30, 1}, {60, 1}, {1, 25}, {30, 25}}, 50},
        {120, 10, 5, {{1, 1}, {30, 1}, {60, 1}, {90, 1}, {1, 25}}, 50},
        // A panel already tall enough keeps its height.
        {100, 80, 7, {{1, 1}, {30, 1}, {60, 1}, {1, 25}, {30, 25}, {60, 25}, {1, 50}}, 80},
        {100, 60, 7, {{1, 1}, {30, 1}, {60, 1}, {1, 25}, {30, 25}, {60, 25}, {1, 50}}, 75},
        // One column: every button starts a row after the first.
        {31, 10, 3, {{1, 1}, {1, 25}, {1, 50}}, 75},
        // Narrower than a button: even the first one moves to the second row.
        {29, 10, 2, {{1, 25}, {1, 50}}, 75},
    };
    for (const Layout& c : cases) {
        Window w(c.panelWidth, c.panelHeight);
        std::vector<std::string> list;
        // Codes ":0", ":1", … with one shared picture and no hint.
        for (int i = 0; i < c.buttons; ++i)
            list.push_back(":" + std::to_string(i) + " smile.gif");
        w.emoticons->Build(lines(list), ShareFolder, "default");
        // The panel has its size before its buttons are made.
        EXPECT_FALSE(w.emoticons->HasButtons());
        // The test expects buttons to be made only when buttons() is first asked for.
        EXPECT_TRUE(w.panel->findChildren<EmoticonButton*>().isEmpty());
        EXPECT_EQ(w.panel->height(), c.finalHeight) << c.panelWidth;
        const auto& buttons = w.emoticons->buttons();
        ASSERT_EQ(int(buttons.size()), c.buttons);
        for (int i = 0; i < c.buttons; ++i) {
            EXPECT_EQ(buttons[i]->pos(), c.positions[i]) << c.panelWidth << " button " << i;
            EXPECT_EQ(buttons[i]->size(), QSize(30, 22));
            EXPECT_EQ(buttons[i]->parentWidget(), w.panel);
        }
        // Making the buttons must not change the size Build already set.
        EXPECT_EQ(w.panel->height(), c.finalHeight) << c.panelWidth;
        EXPECT_EQ(w.panel->width(), c.panelWidth);
    }
}

TEST(EmoticonPanel, EveryButtonOfThePackShowsItsFirstFrame)
{
    Window w(300);
    const platform::StringList pack = defaultPack();
    w.emoticons->Build(pack, ShareFolder, "default");
    const auto& buttons = w.emoticons->buttons();
    ASSERT_EQ(int(buttons.size()), pack.count());
    for (int i = 0; i < pack.count(); ++i) {
        // f[0] is the code up to the first blank and f[1] the text after the last blank. For ":)
        // smile.gif Smile" that gives ":)" and "Smile".
        const std::vector<std::string> f = {pack[i].substr(0, pack[i].find(' ')), pack[i].substr(pack[i].rfind(' ') + 1)};
        EXPECT_EQ(buttons[i]->hint(), f[0] + " " + f[1]) << pack[i];
        EXPECT_EQ(buttons[i]->toolTip(), platform::FromUtf8(f[0] + " " + f[1]));
        // A click types the code and one blank, never the hint.
        EXPECT_EQ(buttons[i]->insertText(), f[0] + " ");
        ASSERT_FALSE(buttons[i]->glyph().isNull()) << pack[i];
        EXPECT_EQ(buttons[i]->glyph().size(), QSize(19, 19));
    }
    // Ten per row in a 300-pixel panel: 1, 30, ..., 270 (270 + 30 is not beyond 300).
    EXPECT_EQ(buttons[9]->pos(), QPoint(270, 1));
    EXPECT_EQ(buttons[10]->pos(), QPoint(1, 25));
    EXPECT_EQ(buttons[18]->pos(), QPoint(240, 25));
    // Two rows, the second ending at index 18 or later, give height 50.
    EXPECT_EQ(w.panel->height(), 50);
}

TEST(EmoticonPanel, GlyphIsTheFirstFrameWithItsBackgroundLeftOut)
{
    Window w(100);
    // The wink has two frames; the sleepy face three.
    w.emoticons->Build(lines({":) smile.gif Smile", ";) wink.gif Wink", "|-) sleepy.gif Sleepy"}), ShareFolder, "default");
    for (EmoticonButton* button : w.emoticons->buttons()) {
        const QImage glyph = button->glyph().toImage();
        // The file name is rebuilt from the hint's word after the code, lowercased: "Smile" gives
        // "smile.gif". The test depends on hint and file name matching this way.
        const QString file = ShareFolder + "/Emoticons/default/" +
                             platform::FromUtf8(button->hint().substr(button->hint().find(' ') + 1)).toLower() + ".gif";
        QImage oracle(file); // Qt's own GIF reader gives the first frame
        ASSERT_FALSE(oracle.isNull()) << file.toStdString();
        // ARGB32 keeps the alpha channel, so pixel() can show which pixels are transparent.
        oracle = oracle.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 19; ++x) {
                const QRgb want = oracle.pixel(x, y);
                const QRgb got = glyph.pixel(x, y);
                // A transparent pixel's colour bits may differ between readers, so only its alpha
                // is compared.
                if (qAlpha(want) == 0)
                    EXPECT_EQ(qAlpha(got), 0) << file.toStdString() << " " << x << "," << y;
                else
                    EXPECT_EQ(got, want) << file.toStdString() << " " << x << "," << y;
            }
    }
}

TEST(EmoticonPanel, LinesWithoutHintOrFileAndMissingPictures)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("Emoticons/pack");
    QFile::copy(ShareFolder + "/Emoticons/default/smile.gif", folder.filePath("Emoticons/pack/smile.gif"));
    // A file with a GIF signature followed by text, so reading it as a picture fails.
    QFile broken(folder.filePath("Emoticons/pack/broken.gif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    const char junk[] = "GIF89a\x13\x00\x13\x00 not really";
    // The minus one leaves out the string's closing NUL.
    broken.write(junk, sizeof junk - 1);
    broken.close();

    Window w(300);
    w.emoticons->Build(lines({
                           ":) smile.gif",        // no hint: the code and one blank
                           ":( missing.gif Sad",  // no picture: shown as its code
                           ":S broken.gif Bad",   // unreadable picture: the same
                           "nofile",              // no file name: no button
                           "",                    // nothing at all
                           "(x)  double.gif",     // two blanks: an empty file name
                           ":D SMILE.GIF Grin with  blanks",
                       }),
                       folder.path(), "pack");
    const auto& b = w.emoticons->buttons();
    // Only the lines with a code and a non-empty file name become buttons: the first, second,
    // third and last.
    ASSERT_EQ(b.size(), 4u);
    // With no third field the hint keeps the trailing blank after the code.
    EXPECT_EQ(b[0]->hint(), ":) ");
    EXPECT_EQ(b[0]->toolTip(), ":) ");
    EXPECT_FALSE(b[0]->glyph().isNull());
    EXPECT_EQ(b[1]->hint(), ":( Sad");
    EXPECT_TRUE(b[1]->glyph().isNull());
    EXPECT_EQ(b[2]->hint(), ":S Bad");
    EXPECT_TRUE(b[2]->glyph().isNull());
    // The file is found without regard to case; the hint is the third field only.
    EXPECT_EQ(b[3]->hint(), ":D Grin");
    EXPECT_FALSE(b[3]->glyph().isNull());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b[std::size_t(i)]->pos(), QPoint(i == 0 ? 1 : 30 * i, 1));

    // A button without hint types its code and one blank; one without picture still types.
    w.input->setPlainText("x");
    b[0]->click();
    b[1]->click();
    // Each click appends to the text already there: "x", then ":) ", then ":( ".
    EXPECT_EQ(w.input->toPlainText(), "x:) :( ");
}

TEST(EmoticonPanel, AMissingPackGivesButtonsThatStillType)
{
    Window w(100);
    // The pack folder does not exist, yet every line still becomes a button, each with a null
    // glyph.
    w.emoticons->Build(defaultPack(), ShareFolder, "nosuchpack");
    ASSERT_EQ(int(w.emoticons->buttons().size()), defaultPack().count());
    for (EmoticonButton* button : w.emoticons->buttons())
        EXPECT_TRUE(button->glyph().isNull());
}

TEST(EmoticonPanel, ClickAppendsTheCodeAtTheEndAndHidesThePanel)
{
    Window w(300);
    w.form.show();
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    // The form must be shown so that the real mouse click below reaches the button.
    w.emoticons->Toggle(40);
    ASSERT_TRUE(w.emoticons->IsShown());

    w.input->setPlainText("hello there");
    QTextCursor start = w.input->textCursor();
    // The caret is put at 2 to show that the click inserts at the end and not at the caret.
    start.setPosition(2);
    w.input->setTextCursor(start);
    QTest::mouseClick(w.emoticons->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(w.input->toPlainText(), "hello there:) ");
    // The caret ends after the inserted code.
    EXPECT_EQ(w.input->textCursor().position(), int(QString("hello there:) ").size()));
    EXPECT_FALSE(w.emoticons->IsShown());
    EXPECT_FALSE(w.panel->isVisible());

    w.emoticons->buttons()[6]->click();
    // The default pack's seventh line has code ":'(".
    EXPECT_EQ(w.input->toPlainText(), "hello there:) :'( ");
}

// The probe's charFormat is that of the character before its position. Position 3 lies in "bold
// red"; position 10 lies in the inserted ":( " (characters 8 to 10), which must carry the same red
// bold.
TEST(EmoticonPanel, ClickKeepsTheFormattingOfTheTextTyped)
{
    Window w(300);
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    red.setFontWeight(QFont::Bold);
    QTextCursor cursor = w.input->textCursor();
    cursor.insertText("bold red", red);
    w.emoticons->buttons()[1]->click();
    EXPECT_EQ(w.input->toPlainText(), "bold red:( ");
    QTextCursor probe(w.input->document());
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::red));
    probe.setPosition(10);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
}

// Two windows built from the same pack must each type only into their own input box.
TEST(EmoticonPanel, EachWindowTypesIntoItsOwnBox)
{
    Window a(300), b(300);
    a.emoticons->Build(defaultPack(), ShareFolder, "default");
    b.emoticons->Build(defaultPack(), ShareFolder, "default");
    a.emoticons->buttons()[0]->click();
    b.emoticons->buttons()[2]->click();
    b.emoticons->buttons()[3]->click();
    EXPECT_EQ(a.input->toPlainText(), ":) ");
    EXPECT_EQ(b.input->toPlainText(), ";) :D ");
}

TEST(EmoticonPanel, RebuildingReplacesTheButtons)
{
    Window w(300);
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    w.emoticons->Build(lines({":) smile.gif Smile"}), ShareFolder, "default");
    EXPECT_EQ(w.emoticons->buttons().size(), 1u);
    // The first build's buttons are gone from the panel, not just from the list.
    EXPECT_EQ(w.panel->findChildren<EmoticonButton*>().size(), 1);
    EXPECT_EQ(w.emoticons->buttons()[0]->pos(), QPoint(1, 1));
}

TEST(EmoticonPanel, EmoticonButtonTogglesThePanelAboveTheWritingArea)
{
    Window w(300);
    w.form.show();
    EXPECT_FALSE(w.emoticons->IsShown());
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    EXPECT_FALSE(w.emoticons->IsShown());
    // With Build's height of 50: 30 + 400 - 80 - 20 - 25 - 50 = 255.
    const int top = EmoticonPanelTop(30, 400, 80, 20, 25, w.panel->height());
    EXPECT_EQ(top, 30 + 400 - 80 - 20 - 25 - 50);
    w.emoticons->Toggle(top);
    EXPECT_TRUE(w.emoticons->IsShown());
    EXPECT_EQ(w.panel->y(), top);
    // A Toggle while shown hides the panel and leaves y where it was, ignoring 999.
    w.emoticons->Toggle(999);
    EXPECT_FALSE(w.emoticons->IsShown());
    EXPECT_EQ(w.panel->y(), top);
    // A Toggle while hidden shows the panel again at the new top.
    w.emoticons->Toggle(12);
    EXPECT_EQ(w.panel->y(), 12);
    w.emoticons->Hide();
    EXPECT_FALSE(w.emoticons->IsShown());
}

TEST(EmoticonPanelTopTable, Arithmetic)
{
    const struct {
        int action, desktop, writing, status, controls, panel, top;
    } cases[] = {{0, 0, 0, 0, 0, 0, 0}, {25, 380, 90, 18, 30, 50, 217}, {10, 100, 50, 20, 30, 75, -65}};
    for (const auto& c : cases)
        EXPECT_EQ(EmoticonPanelTop(c.action, c.desktop, c.writing, c.status, c.controls, c.panel), c.top);
}

// Set QUORVALE_FORM_PNG_DIR to keep the picture as a PNG file.
TEST(EmoticonPanelLook, PackOnAPanel)
{
    Window w(300);
    w.form.show();
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    w.emoticons->Toggle(0);
    const QImage shot = w.panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testsupport::savePng(shot, "emoticon_panel.png");
    // Ten buttons per row and two rows give 300x50.
    ASSERT_EQ(shot.size(), QSize(300, 50));
    // The panel's face shows around the glyphs (transparent corners), the glyphs in the middle.
    const QColor face(240, 240, 240);
    for (EmoticonButton* button : w.emoticons->buttons()) {
        // Given the offset checked below, (5, 1) is the glyph's top-left pixel; every pack glyph
        // is expected to be transparent there.
        const QPoint corner = button->pos() + QPoint(5, 1);
        EXPECT_EQ(QColor(shot.pixel(corner)), face) << button->hint();
        // The glyph is centred: its pixel (10, 10) at (15, 11) of the button.
        const QRgb middle = button->glyph().toImage().pixel(10, 10);
        // Where the glyph is transparent the panel's face shows instead.
        const QColor want = qAlpha(middle) == 0 ? face : QColor(middle);
        EXPECT_EQ(QColor(shot.pixel(button->pos() + QPoint(15, 11))), want) << button->hint();
    }
}

} // namespace
} // namespace conversations

namespace conversations {
namespace {

TEST(EmoticonPanelLook, AMissingPictureShowsItsCode)
{
    Window w(100);
    w.form.show();
    w.emoticons->Build(lines({":) smile.gif Smile", "(Z) missing.gif Zzz", "(H) cool.gif Cool"}), ShareFolder, "default");
    w.emoticons->Toggle(0);
    const QImage shot = w.panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testsupport::savePng(shot, "emoticon_panel_missing.png");
    // The middle button holds dark text pixels and nothing of a picture's colours.
    int dark = 0;
    // Inside the second button, which spans x 30 to 59 and y 1 to 22, less its outer pixel.
    for (int y = 2; y < 22; ++y)
        for (int x = 31; x < 59; ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    // The missing picture does not change what the button types.
    EXPECT_EQ(w.emoticons->buttons()[1]->insertText(), "(Z) ");
}

} // namespace
} // namespace conversations

namespace conversations {
namespace {

TEST(EmoticonPanel, AClickOrKeyInTheInputBoxHidesIt)
{
    Window w(300);
    w.form.show();
    w.emoticons->Build(defaultPack(), ShareFolder, "default");
    // Each action is done with the panel shown; every one must hide it.
    const std::function<void()> actions[] = {
        [&] { QTest::mouseClick(w.input->viewport(), Qt::LeftButton, {}, QPoint(5, 5)); },
        [&] { QTest::keyClick(w.input, Qt::Key_A); },
        [&] { QTest::keyClick(w.input, Qt::Key_Return); },
    };
    for (const auto& action : actions) {
        // Shown again before each action, since the previous one hid it.
        w.emoticons->Toggle(0);
        ASSERT_TRUE(w.emoticons->IsShown());
        action();
        EXPECT_FALSE(w.emoticons->IsShown());
    }
    // Typing still reaches the box.
    EXPECT_EQ(w.input->toPlainText(), "a\n");
}

} // namespace
} // namespace conversations

namespace conversations {
namespace {

// A flat button: no edge at rest, a raised edge under the pointer, a lowered one while pressed.
TEST(EmoticonPanelLook, FlatButtonEdges)
{
    Window w(100);
    w.form.show();
    w.emoticons->Build(lines({":) smile.gif Smile"}), ShareFolder, "default");
    w.emoticons->Toggle(0);
    EmoticonButton* button = w.emoticons->buttons()[0];
    // Expected colours of the rest face, the light edge and the dark edge.
    const QColor face(240, 240, 240), light(255, 255, 255), dark(160, 160, 160);
    auto edges = [&] {
        // Through the panel, which shows through the button.
        const QImage shot = w.panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = button->geometry();
        // Samples the button's top and bottom rows 10 pixels in from its left.
        return std::pair{QColor(shot.pixel(r.left() + 10, r.top())), QColor(shot.pixel(r.left() + 10, r.bottom()))};
    };
    EXPECT_EQ(edges(), (std::pair{face, face}));

    // Sending the enter event directly gives the hover look without moving the real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(edges(), (std::pair{light, dark}));
    testsupport::saveFormPng(*w.panel, "emoticon_button_hover.png");

    // setDown shows the pressed look without a mouse press; it is reset before the leave check.
    button->setDown(true);
    EXPECT_EQ(edges(), (std::pair{dark, light}));
    button->setDown(false);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(edges(), (std::pair{face, face}));
}

} // namespace
} // namespace conversations
