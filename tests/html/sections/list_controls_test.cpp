// SELECT list boxes and drop-down lists, TEXTAREA: sizes, reset and submission.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "../document/document_fixture.h"
#include "html/document/html_form.h"
#include "html/document/my_font.h"
#include "html/sections/list_controls.h"
#include "platform/text_metrics.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using A = AttrSymb;

namespace {

// The expected control sizes below are computed from this font's metrics.
QFont controlFont()
{
    TMyFont f;
    f.SetName("Courier New");
    f.SetSize(10);
    return f.ToQFont();
}

// Reads GetSubmission from index 0 until it returns false, stopping at 1000 calls at most. Empty
// results are skipped, and s is cleared so each call starts from an empty string.
std::vector<std::string> submission(TFormControlObj* c)
{
    std::vector<std::string> out;
    std::string s;
    for (int i = 0; i < 1000 && c->GetSubmission(i, s); ++i) {
        if (!s.empty())
            out.push_back(s);
        s.clear();
    }
    return out;
}

// The form pointer starts null and is handed to CreateFormControl by reference. The cast both
// checks the control's type and lets the test use its own members, and a mismatch is reported as a
// failure.
template <typename T>
T* make(Document& doc, Symb which, std::vector<std::pair<AttrSymb, std::string>> attrs)
{
    ThtmlForm* form = nullptr;
    auto* c = dynamic_cast<T*>(CreateFormControl(which, doc.List.get(), form, 0, Attrs(std::move(attrs))));
    EXPECT_NE(c, nullptr);
    return c;
}

// Without SIZE the visible rows follow the option count up to 8, and SIZE 3 sets 3 rows. Zero
// options still give 1 row. The height is rows * text height plus both frame edges.
TEST(ListControls, ListBoxRowsFollowTheOptionsUpToEight)
{
    Document doc;
    const int rowHeight = platform::TextHeight(controlFont());
    const struct {
        int options;
        const char* size;
        int rows;
    } cases[] = {{12, nullptr, 8}, {1, nullptr, 1}, {5, nullptr, 5}, {12, "3", 3}, {0, nullptr, 1}};
    for (const auto& c : cases) {
        std::vector<std::pair<AttrSymb, std::string>> attrs = {{A::Multiple, ""}, {A::Name, "n"}};
        if (c.size)
            attrs.push_back({A::Size, c.size});
        auto* lb = make<TListBoxFormControlObj>(doc, SelectSy, attrs);
        for (int i = 0; i < c.options; ++i)
            lb->AddItemText("opt" + std::to_string(i), "", false);
        lb->SetHeightWidth();
        EXPECT_EQ(lb->VisibleRows(), c.rows);
        const int frame = 2 * lb->ListBox()->frameWidth();
        EXPECT_EQ(lb->Height(), c.rows * rowHeight + frame) << c.options;
        // The expected LBSize tracks the longest option text: 3 with no options, 4 for "opt0" to
        // "opt9" and 5 once "opt10" exists. The width below is that many "A" widths plus 15 and
        // the frame.
        EXPECT_EQ(lb->LBSize, c.options == 0 ? 3 : c.options > 10 ? 5 : 4);
        EXPECT_EQ(lb->Width(), lb->LBSize * platform::TextWidth(controlFont(), "A") + 15 + frame);
        EXPECT_EQ(lb->ListBox()->count(), c.options);
    }
}

// With nothing chosen, the first option's value "a" is submitted. Row 1 has an empty value, so its
// text "Pear" is submitted instead. ResetToValue applies the options' Selected flags, which brings
// "p" back.
TEST(ListControls, SingleSelectSubmitsItsSelectedOrFirstOption)
{
    Document doc;
    auto* lb = make<TListBoxFormControlObj>(doc, SelectSy, {{A::Size, "4"}, {A::Name, "pick"}});
    lb->AddItemText("Apple", "a", false);
    lb->AddItemText("Pear", "", false);
    lb->AddItemText("Plum", "p", false);
    lb->SetHeightWidth();
    EXPECT_EQ(submission(lb), std::vector<std::string>{"pick=a"});
    lb->ListBox()->setCurrentRow(1);
    EXPECT_EQ(submission(lb), std::vector<std::string>{"pick=Pear"});
    lb->TheOptions[2].second.Selected = true;
    lb->ResetToValue();
    EXPECT_EQ(submission(lb), std::vector<std::string>{"pick=p"});
}

// LBSize is 5 here, the length of "three". Every selected row is submitted in list order.
// ResetToValue restores the selection given when the options were added, undoing the user's
// changes.
TEST(ListControls, MultipleSelectSubmitsEverySelectedOption)
{
    Document doc;
    auto* lb = make<TListBoxFormControlObj>(doc, SelectSy, {{A::Multiple, ""}, {A::Name, "m"}});
    lb->AddItemText("one", "1", true);
    lb->AddItemText("two", "2", false);
    lb->AddItemText("three", "3", true);
    EXPECT_EQ(lb->LBSize, 5);
    lb->SetHeightWidth();
    EXPECT_EQ(submission(lb), (std::vector<std::string>{"m=1", "m=3"}));
    lb->ListBox()->item(0)->setSelected(false);
    lb->ListBox()->item(1)->setSelected(true);
    EXPECT_EQ(submission(lb), (std::vector<std::string>{"m=2", "m=3"}));
    lb->ResetToValue();
    EXPECT_EQ(submission(lb), (std::vector<std::string>{"m=1", "m=3"}));
}

// Of several selected options the last one, index 1, is current. The combo's width is 11 "A"
// widths for "longer text" plus 30. With no option selected the first value is submitted, and SIZE
// 1 still yields a drop-down.
TEST(ListControls, DropDownTakesTheLastSelectedOption)
{
    Document doc;
    auto* combo = make<TComboFormControlObj>(doc, SelectSy, {{A::Name, "c"}});
    combo->AddItemText("x", "", true);
    combo->AddItemText("longer text", "", true);
    combo->AddItemText("z", "", false);
    combo->SetHeightWidth();
    EXPECT_EQ(combo->ComboBox()->currentIndex(), 1);
    EXPECT_EQ(submission(combo), std::vector<std::string>{"c=longer text"});
    EXPECT_EQ(combo->Width(), 11 * platform::TextWidth(controlFont(), "A") + 30);

    auto* none = make<TComboFormControlObj>(doc, SelectSy, {{A::Name, "d"}, {A::Size, "1"}});
    none->AddItemText("first", "1", false);
    none->AddItemText("second", "2", false);
    none->SetHeightWidth();
    EXPECT_EQ(submission(none), std::vector<std::string>{"d=1"});
}

// WRAP is read without regard to case: "soft" and "HARD" turn wrapping on, while an absent WRAP or
// "off" leaves it off, and the table gives the submitted text for each. ResetToValue restores the
// added lines joined by a newline. With no attributes the area has 5 rows and 30 columns.
TEST(ListControls, TextAreaSizeAndSubmission)
{
    Document doc;
    const struct {
        const char* wrap;
        bool wraps;
        const char* submitted;
    } cases[] = {
        {nullptr, false, "t=first\r\nsecond"},
        {"soft", true, "t=firstsecond"},
        {"HARD", true, "t=firstsecond"},
        {"off", false, "t=first\r\nsecond"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<AttrSymb, std::string>> attrs = {{A::Name, "t"}, {A::Rows, "3"}, {A::Cols, "20"}};
        if (c.wrap)
            attrs.push_back({A::Wrap, c.wrap});
        auto* ta = make<TTextAreaFormControlObj>(doc, TextAreaSy, attrs);
        ta->AddItemText("first");
        ta->AddItemText("second");
        ta->SetHeightWidth();
        EXPECT_EQ(ta->Wrap, c.wraps);
        EXPECT_EQ(ta->Memo()->lineWrapMode(), c.wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        EXPECT_EQ(submission(ta), std::vector<std::string>{c.submitted}) << (c.wrap ? c.wrap : "none");
        // After sizing, the text cursor is expected at the start of the text.
        EXPECT_EQ(ta->Memo()->textCursor().position(), 0);
        ta->Memo()->setPlainText("changed");
        ta->ResetToValue();
        EXPECT_EQ(ta->Memo()->toPlainText(), QStringLiteral("first\nsecond"));
    }
    auto* plain = make<TTextAreaFormControlObj>(doc, TextAreaSy, {});
    EXPECT_EQ(plain->Rows, 5);
    EXPECT_EQ(plain->Cols, 30);
    plain->SetHeightWidth();
    const QFont font = controlFont();
    EXPECT_GE(plain->Width(), 30 * platform::TextWidth(font, "A") + 5);
    EXPECT_GE(plain->Height(), 5 * platform::TextHeight(font) + 5);
}

// The controls are created at indices 0, 1 and 2, and the form submits them in that order.
// AddSelectOption refuses a text area, and a BR tag yields no control. The listbox submits the
// value "W" of its only selected option.
TEST(ListControls, FormSubmitsSelectAndTextAreaInOrder)
{
    Document doc;
    std::vector<std::string> results;
    doc.List->OnSubmitForm = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                                 platform::StringList r) {
        for (int i = 0; i < r.count(); ++i)
            results.push_back(r[i]);
    };
    // Starts null. CreateFormControl must fill it, since SetSizes and SubmitForm are later called
    // through it.
    ThtmlForm* form = nullptr;
    auto* combo = dynamic_cast<TComboFormControlObj*>(CreateFormControl(SelectSy, doc.List.get(), form, 0, Attrs({{A::Name, "s"}})));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(AddSelectOption(combo, "v", "", false));
    auto* ta = dynamic_cast<TTextAreaFormControlObj*>(CreateFormControl(TextAreaSy, doc.List.get(), form, 1, Attrs({{A::Name, "t"}})));
    ASSERT_NE(ta, nullptr);
    ta->AddItemText("hi");
    EXPECT_FALSE(AddSelectOption(ta, "x", "", false));
    auto* list = dynamic_cast<TListBoxFormControlObj*>(CreateFormControl(SelectSy, doc.List.get(), form, 2, Attrs({{A::Name, "l"}, {A::Size, "3"}})));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(AddSelectOption(list, "w", "W", true));
    EXPECT_TRUE(AddSelectOption(list, "y", "", false));
    EXPECT_EQ(CreateFormControl(BRSy, doc.List.get(), form, 3, Attrs({})), nullptr);
    form->SetSizes();
    form->SubmitForm(nullptr);
    EXPECT_EQ(results, (std::vector<std::string>{"s=v", "t=hi", "l=W"}));
    EXPECT_EQ(doc.List->FormControls.size(), 3u);
}

} // namespace
