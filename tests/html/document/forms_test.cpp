/*
 * Tests HTML form inputs built by CreateInputControl on a fixture document whose OnSubmitForm
 * handler records each submission. The checks cover how a form reads its attributes, which control
 * class each TYPE produces, and where and how large the Qt widgets start out. They also cover
 * which name=value lines a submit click, an Enter press or an image click sends. Radio grouping,
 * reset, the object-click hook that runs before submission, focus reporting and a rendered
 * screenshot of placed controls are checked as well.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "document_fixture.h"
#include "html/document/form_control_obj.h"
#include "html/document/html_form.h"
#include "html/document/input_controls.h"
#include "html/document/my_font.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using A = AttrSymb;

namespace {

// The last submission the handler saw, with a call count so the tests can tell a missing
// submission from an empty one.
struct Submission {
    int count = 0;
    std::string action, target, enctype, method;
    std::vector<std::string> results;
};

class Forms : public ::testing::Test {
protected:
    // The handler copies every argument and splits the result list into lines, one name=value pair
    // per line.
    void SetUp() override
    {
        doc.List->OnSubmitForm = [this](const std::string& action, const std::string& target, const std::string& enctype,
                                        const std::string& method, platform::StringList results) {
            ++sent.count;
            sent.action = action;
            sent.target = target;
            sent.enctype = enctype;
            sent.method = method;
            sent.results = results.lines();
        };
    }
    // Makes an input control at pos from attribute pairs; a null form lets the control make one,
    // and the form pointer is written back to the caller.
    TFormControlObj* input(ThtmlForm*& form, std::vector<std::pair<A, std::string>> attrs, int pos = 0)
    {
        return CreateInputControl(doc.List.get(), form, pos, Attrs(std::move(attrs)));
    }
    Document doc;
    Submission sent;
};

} // namespace

TEST_F(Forms, FormAttributes)
{
    ThtmlForm plain(doc.List.get(), Attrs({}));
    // With no METHOD the form uses GET.
    EXPECT_EQ(plain.Method, "GET");
    ThtmlForm full(doc.List.get(), Attrs({{A::Method, "POSTED"}, {A::Action, "/cgi/go"}, {A::Target, "_top"},
                                          {A::EncType, "text/plain"}}));
    // An odd METHOD value such as POSTED is expected to come out as POST.
    EXPECT_EQ(full.Method, "POST");
    EXPECT_EQ(full.Action, "/cgi/go");
    EXPECT_EQ(full.Target, "_top");
    EXPECT_EQ(full.EncType, "text/plain");
}

TEST_F(Forms, ControlKindsByType)
{
    ThtmlForm* form = nullptr;
    struct Case {
        const char* type;
        // Each case pairs a TYPE with a check of the concrete class; type names match in any
        // letter case, and empty or unknown types give a text edit.
        bool (*is)(TFormControlObj*);
    } cases[] = {
        {"", [](TFormControlObj* c) { return dynamic_cast<TEditFormControlObj*>(c) != nullptr; }},
        {"Password", [](TFormControlObj* c) { return dynamic_cast<TEditFormControlObj*>(c) != nullptr; }},
        {"whatever", [](TFormControlObj* c) { return dynamic_cast<TEditFormControlObj*>(c) != nullptr; }},
        {"SUBMIT", [](TFormControlObj* c) { return dynamic_cast<TButtonFormControlObj*>(c) != nullptr; }},
        {"reset", [](TFormControlObj* c) { return dynamic_cast<TButtonFormControlObj*>(c) != nullptr; }},
        {"button", [](TFormControlObj* c) { return dynamic_cast<TButtonFormControlObj*>(c) != nullptr; }},
        {"radio", [](TFormControlObj* c) { return dynamic_cast<TRadioButtonFormControlObj*>(c) != nullptr; }},
        {"checkbox", [](TFormControlObj* c) { return dynamic_cast<TCheckBoxFormControlObj*>(c) != nullptr; }},
        {"hidden", [](TFormControlObj* c) { return dynamic_cast<THiddenFormControlObj*>(c) != nullptr; }},
        {"image", [](TFormControlObj* c) { return dynamic_cast<TImageFormControlObj*>(c) != nullptr; }},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<A, std::string>> attrs;
        // An empty type string means no TYPE attribute at all.
        if (*c.type)
            attrs.push_back({A::Type, c.type});
        EXPECT_TRUE(c.is(input(form, attrs))) << c.type;
    }
    // The first control made a form on the spot; the others joined it.
    ASSERT_EQ(doc.List->Forms.Count(), 1);
    EXPECT_EQ(form, doc.List->Forms[0]);
    EXPECT_EQ(form->ControlList.Count(), 10);
    // Hidden inputs are left out of NonHiddenCount, so ten controls with one hidden give 9.
    EXPECT_EQ(form->NonHiddenCount, 9);
    // The section list also keeps its own list of the controls.
    EXPECT_EQ(doc.List->FormControls.size(), 10u);
    auto* password = dynamic_cast<TEditFormControlObj*>(form->ControlList[1]);
    // Index 1 is the password input from the second case.
    EXPECT_EQ(password->Edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->Edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password->Edit()), '*');
}

TEST_F(Forms, WidgetsStartHiddenAboveThePanel)
{
    ThtmlForm* form = nullptr;
    TFormControlObj* edit = input(form, {{A::Value, "abc"}, {A::MaxLength, "5"}});
    QWidget* w = edit->TheControl();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), doc.Panel.get());
    EXPECT_FALSE(w->isVisibleTo(doc.Panel.get()));
    // A new widget is parked at y = -400 and hidden, so it cannot show before layout places it; a
    // default text field is 120 by 20.
    EXPECT_EQ(w->y(), -400);
    EXPECT_EQ(w->width(), 120);
    EXPECT_EQ(w->height(), 20);
    EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), QStringLiteral("abc"));
    // MAXLENGTH counts characters.
    static_cast<QLineEdit*>(w)->setText(QStringLiteral("abcdefg"));
    EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), QStringLiteral("abcde"));
    // PlaceAt moves the widget to the page position, shows it and sets Placed.
    edit->PlaceAt(12, 34);
    EXPECT_TRUE(edit->Placed);
    EXPECT_TRUE(w->isVisibleTo(doc.Panel.get()));
    EXPECT_EQ(w->pos(), QPoint(12, 34));
}

TEST(FormControls, WithoutAPaintPanelNothingShows)
{
    auto resources = std::make_shared<ViewerResources>(24);
    // A section list with neither a paint panel nor an owner.
    TSectionList list(nullptr, nullptr, resources);
    ThtmlForm* form = nullptr;
    TFormControlObj* edit = CreateInputControl(&list, form, 0, Attrs({{A::Name, "q"}}));
    edit->SetHeightWidth();
    edit->PlaceAt(3, 4);
    // Without a panel, PlaceAt neither places nor shows the control.
    EXPECT_FALSE(edit->Placed);
    EXPECT_FALSE(edit->TheControl()->isVisible());
}

TEST_F(Forms, SizesFollowTheControlFont)
{
    TMyFont f;
    f.SetName(doc.List->PreformattedFace);
    f.SetSize(10);
    const QFont font = f.ToQFont();
    // Widths are measured in the preformatted face at size 10, using the width of "A" as the
    // character width.
    const int a = platform::TextWidth(font, "A");
    ThtmlForm* form = nullptr;
    struct Case {
        const char* size;
        int chars;
    } cases[] = {{nullptr, 20}, {"10", 10}, {"10,2", 10}, {"7 3", 7}, {"-4", 1}, {"99999999", 500}};
    for (const auto& c : cases) {
        std::vector<std::pair<A, std::string>> attrs;
        if (c.size)
            attrs.push_back({A::Size, c.size});
        auto* edit = static_cast<TEditFormControlObj*>(input(form, attrs));
        edit->SetHeightWidth();
        EXPECT_EQ(edit->Width(), a * c.chars + 5) << (c.size ? c.size : "none");
    }
    struct ButtonCase {
        const char* type;
        const char* value;
        const char* caption;
    } buttons[] = {{"submit", nullptr, "Submit"}, {"reset", nullptr, "Reset"}, {"button", nullptr, "Button"},
                   {"submit", "Send it", "Send it"}};
    for (const auto& b : buttons) {
        std::vector<std::pair<A, std::string>> attrs{{A::Type, b.type}};
        if (b.value)
            attrs.push_back({A::Value, b.value});
        auto* button = static_cast<TButtonFormControlObj*>(input(form, attrs));
        button->SetHeightWidth();
        EXPECT_EQ(button->Button()->text(), QString::fromLatin1(b.caption));
        EXPECT_EQ(button->Width(), platform::TextWidth(font, b.caption) + 20);
        EXPECT_EQ(button->Height(), platform::TextHeight(font) + 8);
    }
    auto* box = input(form, {{A::Type, "checkbox"}});
    auto* radio = input(form, {{A::Type, "radio"}});
    // Checkboxes come out 13 by 13 and radio buttons 13 by 14.
    EXPECT_EQ(QSize(box->Width(), box->Height()), QSize(13, 13));
    EXPECT_EQ(QSize(radio->Width(), radio->Height()), QSize(13, 14));
}

TEST_F(Forms, ASubmitButtonSendsEveryPairAndItsOwnLast)
{
    // AddForm makes the form up front, so the inputs below join it instead of creating one.
    ThtmlForm* form = doc.List->AddForm(Attrs({{A::Action, "/find"}, {A::Method, "post"}, {A::Target, "main"}}));
    auto* first = static_cast<TEditFormControlObj*>(input(form, {{A::Name, "first"}, {A::Value, "Ann"}}));
    input(form, {{A::Name, "last"}});
    input(form, {{A::Type, "checkbox"}, {A::Name, "news"}, {A::Checked, ""}});
    input(form, {{A::Type, "checkbox"}, {A::Name, "spam"}, {A::Value, "yes"}});
    input(form, {{A::Type, "hidden"}, {A::Name, "h"}, {A::Value, "1"}});
    auto* go = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "submit"}, {A::Name, "go"}, {A::Value, "Find"}}));
    auto* anonymous = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "submit"}}));
    // Changing the edit after creation shows that submission reads the widget's current text, not
    // VALUE.
    first->Edit()->setText(QStringLiteral("Bo"));

    go->Button()->click();
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.action, "/find");
    EXPECT_EQ(sent.target, "main");
    EXPECT_EQ(sent.method, "post");
    // Pairs follow control order: the empty field still sends "last=", the checked box without
    // VALUE sends "on", the unchecked box is left out, the hidden field is sent, and the clicked
    // submit button adds its own pair at the end while the unclicked one adds none.
    EXPECT_EQ(sent.results, (std::vector<std::string>{"first=Bo", "last=", "news=on", "h=1", "go=Find"}));

    // A submit button with no name sends no pair of its own, and go's pair from the earlier click
    // is not carried over.
    anonymous->Button()->click();
    EXPECT_EQ(sent.count, 2);
    EXPECT_EQ(sent.results, (std::vector<std::string>{"first=Bo", "last=", "news=on", "h=1"}));
}

TEST_F(Forms, EnterInATextFieldSubmitsWithoutAButton)
{
    ThtmlForm* form = nullptr;
    auto* edit = static_cast<TEditFormControlObj*>(input(form, {{A::Name, "q"}, {A::Value, "cats"}}));
    input(form, {{A::Type, "submit"}, {A::Name, "go"}});
    // Return in a text field submits the form; the form's submit button adds no pair because it
    // was not clicked.
    emit edit->Edit()->returnPressed();
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.results, (std::vector<std::string>{"q=cats"}));
}

TEST_F(Forms, WithoutASubmitHandlerNothingIsSent)
{
    // With the handler cleared, a click sends nothing and the recorded count stays 0.
    doc.List->OnSubmitForm = nullptr;
    ThtmlForm* form = nullptr;
    auto* go = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "submit"}, {A::Name, "go"}}));
    go->Button()->click();
    EXPECT_EQ(sent.count, 0);
}

TEST_F(Forms, AnImageInputSubmitsItsClickOnce)
{
    ThtmlForm* form = nullptr;
    input(form, {{A::Name, "q"}, {A::Value, "x"}});
    auto* pos = static_cast<TImageFormControlObj*>(input(form, {{A::Type, "image"}, {A::Name, "pos"}}));
    // An image input has no widget; it submits through ImageClick.
    EXPECT_EQ(pos->TheControl(), nullptr);
    pos->ImageClick(12, 7);
    ASSERT_EQ(sent.count, 1);
    // The click point is sent as name.x and name.y after the other pairs.
    EXPECT_EQ(sent.results, (std::vector<std::string>{"q=x", "pos.x=12", "pos.y=7"}));
    form->SubmitForm(nullptr);
    // A later submission with no clicked control carries no coordinates, so the click is sent
    // once.
    EXPECT_EQ(sent.results, (std::vector<std::string>{"q=x"}));

    auto* unnamed = static_cast<TImageFormControlObj*>(input(form, {{A::Type, "image"}}));
    unnamed->ImageClick(3, 4);
    // An unnamed image input sends bare x and y.
    EXPECT_EQ(sent.results, (std::vector<std::string>{"q=x", "x=3", "y=4"}));
}

TEST_F(Forms, CheckingARadioButtonUnchecksItsNamesakesInTheSameForm)
{
    ThtmlForm* form = nullptr;
    // Radio buttons group by name in any letter case, but within one form.
    auto* a = static_cast<TRadioButtonFormControlObj*>(input(form, {{A::Type, "radio"}, {A::Name, "size"}, {A::Value, "s"}, {A::Checked, ""}}));
    auto* b = static_cast<TRadioButtonFormControlObj*>(input(form, {{A::Type, "radio"}, {A::Name, "SIZE"}, {A::Value, "m"}}));
    auto* other = static_cast<TRadioButtonFormControlObj*>(input(form, {{A::Type, "radio"}, {A::Name, "colour"}, {A::Checked, ""}}));
    ThtmlForm* second = doc.List->AddForm(Attrs({}));
    auto* elsewhere = static_cast<TRadioButtonFormControlObj*>(input(second, {{A::Type, "radio"}, {A::Name, "size"}, {A::Checked, ""}}));

    b->RadioButton()->click();
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    // A different name and a different form keep their checked state.
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(elsewhere->Checked());
    // Clicking a checked button leaves it checked.
    b->RadioButton()->click();
    EXPECT_TRUE(b->Checked());
    form->SubmitForm(nullptr);
    // The checked radio sends its name as written, SIZE; colour has no VALUE and sends an empty
    // value, unlike a checkbox, which sends "on".
    EXPECT_EQ(sent.results, (std::vector<std::string>{"SIZE=m", "colour="}));
}

TEST_F(Forms, AResetButtonRestoresTheInitialValues)
{
    ThtmlForm* form = nullptr;
    auto* edit = static_cast<TEditFormControlObj*>(input(form, {{A::Name, "q"}, {A::Value, "start"}}));
    auto* box = static_cast<TCheckBoxFormControlObj*>(input(form, {{A::Type, "checkbox"}, {A::Checked, ""}}));
    auto* radio = static_cast<TRadioButtonFormControlObj*>(input(form, {{A::Type, "radio"}, {A::Name, "r"}}));
    auto* reset = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "reset"}}));
    edit->Edit()->setText(QStringLiteral("changed"));
    box->CheckBox()->setChecked(false);
    // SetChecked changes the state from code before the reset.
    radio->SetChecked(true);
    reset->Button()->click();
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("start"));
    EXPECT_TRUE(box->CheckBox()->isChecked());
    // Reset restores each control's starting state (the text, the checked box, the unchecked
    // radio), and nothing is submitted.
    EXPECT_FALSE(radio->Checked());
    EXPECT_EQ(sent.count, 0);
}

TEST_F(Forms, OnClickRunsThroughTheObjectClickHandlerFirst)
{
    std::vector<std::string> events;
    // The object-click handler gets the panel as sender and the control itself as the object.
    doc.List->OnObjectClick = [&](QObject* sender, ViewerObject* obj, const std::string& onClick) {
        EXPECT_EQ(sender, doc.Panel.get());
        EXPECT_NE(dynamic_cast<TFormControlObj*>(obj), nullptr);
        events.push_back("click:" + onClick);
    };
    doc.List->OnSubmitForm = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                                 platform::StringList) { events.push_back("submit"); };
    ThtmlForm* form = nullptr;
    auto* go = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "submit"}, {A::OnClick, "check()"}}));
    auto* plain = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "button"}, {A::OnClick, "hello()"}}));
    auto* silent = static_cast<TButtonFormControlObj*>(input(form, {{A::Type, "button"}}));
    auto* box = static_cast<TCheckBoxFormControlObj*>(input(form, {{A::Type, "checkbox"}, {A::OnClick, "tick()"}}));
    auto* pic = static_cast<TImageFormControlObj*>(input(form, {{A::Type, "image"}, {A::OnClick, "map()"}}));
    go->Button()->click();
    plain->Button()->click();
    silent->Button()->click();
    box->CheckBox()->click();
    pic->ImageClick(1, 1);
    // Each ONCLICK is reported before its control acts: the submit button reports and then
    // submits, the plain button and the checkbox only report, the button without ONCLICK adds
    // nothing, and the image input reports and then submits.
    EXPECT_EQ(events, (std::vector<std::string>{"click:check()", "submit", "click:hello()", "click:tick()", "click:map()", "submit"}));
}

TEST_F(Forms, FocusOnAControlIsReported)
{
    TFormControlObj* entered = nullptr;
    doc.List->OnControlEnter = [&](TFormControlObj* c) { entered = c; };
    ThtmlForm* form = nullptr;
    TFormControlObj* edit = input(form, {{A::Name, "q"}});
    QFocusEvent in(QEvent::FocusIn);
    // A focus-in event sent straight to the widget reaches OnControlEnter with the owning control.
    QCoreApplication::sendEvent(edit->TheControl(), &in);
    EXPECT_EQ(entered, edit);
}

TEST_F(Forms, ControlsOnThePage)
{
    // The panel is painted white so each control's pixels can be told apart from the page.
    doc.Panel->setAutoFillBackground(true);
    QPalette pal = doc.Panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    doc.Panel->setPalette(pal);
    // Background is the document's page colour, which the radio button's panel is expected to
    // show.
    doc.List->Background = platform::clYellow;
    ThtmlForm* form = nullptr;
    int y = 10;
    for (auto attrs : std::vector<std::vector<std::pair<A, std::string>>>{
             {{A::Value, "typed text"}, {A::Size, "16"}},
             {{A::Type, "password"}, {A::Value, "secret"}},
             {{A::Type, "submit"}},
             {{A::Type, "checkbox"}, {A::Checked, ""}},
             {{A::Type, "radio"}, {A::Checked, ""}}}) {
        TFormControlObj* c = input(form, attrs);
        c->SetHeightWidth();
        c->PlaceAt(10, y);
        // Controls are stacked 6 pixels apart down the panel.
        y += c->Height() + 6;
    }
    doc.Panel->resize(220, y + 4);
    const QImage shot = doc.Panel->grab().toImage();
    // The screenshot is saved in the test temp directory for inspection.
    shot.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/form_controls.png");
    EXPECT_FALSE(shot.isNull());
    // Every placed control paints something other than the page.
    for (TFormControlObj* c : doc.List->FormControls) {
        const QRect r = c->TheControl()->geometry();
        int other = 0;
        for (int yy = r.top(); yy <= r.bottom(); ++yy)
            for (int xx = r.left(); xx <= r.right(); ++xx)
                if (shot.pixel(xx, yy) != qRgb(255, 255, 255))
                    ++other;
        // More than 10 non-white pixels counts as the control painting itself.
        EXPECT_GT(other, 10);
    }
    // The radio button's panel has the page colour.
    const QRect radio = doc.List->FormControls.back()->TheControl()->geometry();
    // The radio button's top-left corner shows the yellow page colour, not the white panel.
    EXPECT_EQ(shot.pixel(radio.topLeft()), qRgb(255, 255, 0));
}
