/*
 * Builds the Qt-backed form controls for INPUT elements. Each constructor reads its attributes,
 * creates a widget, hands it to the base class with SetControl and connects the widget's signal to
 * form actions, each wrapped in platform::guarded. GetSubmission yields one "name=value" pair for
 * Index 0 (image inputs give an x pair, then a y pair) and returns false past the last one.
 * SetHeightWidth runs the base version first, then re-applies the font and resizes the widget.
 * CreateInputControl picks the class from TYPE, makes a form when there is none, moves the control
 * into the form and records its raw pointer in the document's FormControls list.
 */
#include "html/document/input_controls.h"

#include <algorithm>
#include <cctype>

#include <QCheckBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include "html/document/html_form.h"
#include "html/document/my_font.h"
#include "html/document/section_list.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/text_metrics.h"
#include "platform/widgets/character_limit.h"

namespace html {

namespace {

// SIZE beyond this many characters would only make a field wider than any screen.
constexpr int kMaxEditSize = 500;

// The document's preformatted face at 10 points.
QFont controlFont(const TSectionList* list)
{
    // A null list falls back to "Courier New"; the size is always 10.
    TMyFont f;
    if (list)
        f.SetName(list->PreformattedFace);
    else
        f.SetName("Courier New");
    f.SetSize(10);
    return f.ToQFont();
}

// The first number of a text such as "20,1" or "20 1"; -1 when it has none.
int firstNumber(const std::string& text)
{
    // Only leading blanks and tabs are skipped, so ",5" or "x20" give -1, while "20,1" and " 7 3"
    // give 20 and 7.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long long n = 0;
    bool any = false;
    // Digits stop being read once n reaches 1000000, so the result stays below 10000000 and fits
    // an int: "12345678" gives 1234567.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 1000000) {
        n = n * 10 + (text[i] - '0');
        ++i;
        any = true;
    }
    return any ? int(n) : -1;
}

// The look the document's controls keep on every desktop style: check and radio indicators
// that fit their 13-pixel boxes, and "*" for each character of a password.
class ControlStyle : public QProxyStyle {
public:
    // The four indicator metrics return 13, matching the 13-pixel sizes the check box and radio
    // button are given below.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Check boxes and radio buttons get this style too, but the password hint only affects
        // line edits.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Gives the widget a style of its own, which the widget keeps alive.
void useControlStyle(QWidget* widget)
{
    // Parented to the widget, the style is deleted along with it; each widget gets its own
    // instance.
    auto* style = new ControlStyle;
    style->setParent(widget);
    widget->setStyle(style);
}

} // namespace

// ---- text field --------------------------------------------------------------------------

TEditFormControlObj::TEditFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                         ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm), m_edit(new QLineEdit)
{
    // Attributes are read in list order, so a repeated TYPE, SIZE or MAXLENGTH overrides the
    // earlier one.
    bool password = false;
    int maxLength = 0;
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Type:
            password = platform::SameText(platform::Trim(a->Name), "password");
            break;
        case AttrSymb::Size:
            // A SIZE such as "20,1" or "20 1" is parsed from its text; a SIZE with no leading
            // number leaves EditSize at its default of 20.
            if (a->Name.find(',') != std::string::npos || a->Name.find(' ') != std::string::npos) {
                const int n = firstNumber(a->Name);
                if (n >= 0)
                    EditSize = n;
            } else {
                EditSize = a->Value;
            }
            break;
        case AttrSymb::MaxLength:
            maxLength = a->Value;
            break;
        default:
            break;
        }
    }
    // SIZE 0 becomes 1 and SIZE 900 becomes 500.
    EditSize = std::clamp(EditSize, 1, kMaxEditSize);
    m_edit->setObjectName(QStringLiteral("htmlEdit"));
    m_edit->setFont(controlFont(AMasterList));
    // This is only a starting size; SetHeightWidth sets the real width.
    m_edit->resize(120, 20);
    if (password) {
        useControlStyle(m_edit);
        m_edit->setEchoMode(QLineEdit::Password);
    }
    // MAXLENGTH of zero or below (or missing) leaves the field unlimited.
    if (maxLength > 0)
        platform::LimitCharacters(m_edit, maxLength);
    m_edit->setText(platform::FromUtf8(Value));
    SetControl(m_edit);
    // Return in the field goes to the form's ControlKeyReturn, and only when the control has a
    // form.
    QObject::connect(m_edit, &QLineEdit::returnPressed, m_edit, [this] {
        platform::guarded([this] {
            if (MyForm)
                MyForm->ControlKeyReturn();
        });
    });
}

QLineEdit* TEditFormControlObj::Edit() const { return m_edit; }

void TEditFormControlObj::ResetToValue() { m_edit->setText(platform::FromUtf8(Value)); }

bool TEditFormControlObj::GetSubmission(int Index, std::string& S)
{
    // A text field has a single pair; every Index other than 0 yields nothing.
    if (Index != 0)
        return false;
    // The field's live text is sent as UTF-8, not the VALUE attribute.
    S = Name + "=" + platform::ToUtf8(m_edit->text());
    return true;
}

void TEditFormControlObj::SetHeightWidth()
{
    TFormControlObj::SetHeightWidth();
    const QFont font = controlFont(MasterList);
    m_edit->setFont(font);
    // The width is "A"'s width times EditSize plus 5, e.g. 8 × 20 + 5 = 165 pixels; the height is
    // kept.
    m_edit->resize(platform::TextWidth(font, "A") * EditSize + 5, m_edit->height());
}

// ---- buttons -----------------------------------------------------------------------------

TButtonFormControlObj::TButtonFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                             ThtmlForm* AForm, Kind AKind)
    : TFormControlObj(AMasterList, APosition, L, AForm), Which(AKind), m_button(new QPushButton)
{
    std::string caption = Value;
    // With VALUE empty, the caption defaults by kind: "Submit", "Reset" or "Button".
    if (caption.empty())
        caption = AKind == Kind::Submit ? "Submit" : AKind == Kind::Reset ? "Reset" : "Button";
    m_button->setObjectName(QStringLiteral("htmlButton"));
    m_button->setText(platform::FromUtf8(caption));
    m_button->setFont(controlFont(AMasterList));
    m_button->setAutoDefault(false);
    SetControl(m_button);
    QObject::connect(m_button, &QPushButton::clicked, m_button, [this] { platform::guarded([this] { ButtonClick(); }); });
}

void TButtonFormControlObj::SetHeightWidth()
{
    TFormControlObj::SetHeightWidth();
    const QFont font = controlFont(MasterList);
    m_button->setFont(font);
    // 20 pixels wider than the caption and 8 taller than the font's text height.
    m_button->resize(platform::TextWidth(font, platform::ToUtf8(m_button->text())) + 20,
                     platform::TextHeight(font) + 8);
}

void TButtonFormControlObj::ButtonClick()
{
    // ONCLICK runs first for all three kinds, even when there is no form.
    RunOnClick();
    if (!MyForm)
        return;
    if (Which == Kind::Submit)
        MyForm->SubmitForm(this);
    else if (Which == Kind::Reset)
        MyForm->ResetControls();
}

// ---- check box ---------------------------------------------------------------------------

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                                 ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm), m_box(new QCheckBox)
{
    // A box without VALUE submits "name=on" when checked.
    if (Value.empty())
        Value = "on";
    // IsChecked keeps only the initial CHECKED state for ResetToValue; the live state is in the
    // widget.
    IsChecked = L.Find(AttrSymb::Checked) != nullptr;
    m_box->setObjectName(QStringLiteral("htmlCheckBox"));
    useControlStyle(m_box);
    m_box->resize(13, 13);
    m_box->setChecked(IsChecked);
    SetControl(m_box);
    // This is connected to clicked, which only a user click emits, so setChecked from a reset does
    // not run ONCLICK.
    QObject::connect(m_box, &QCheckBox::clicked, m_box, [this] { platform::guarded([this] { RunOnClick(); }); });
}

void TCheckBoxFormControlObj::ResetToValue() { m_box->setChecked(IsChecked); }

bool TCheckBoxFormControlObj::GetSubmission(int Index, std::string& S)
{
    if (Index != 0)
        return false;
    // An unchecked box still returns true, with S empty.
    S = m_box->isChecked() ? Name + "=" + Value : std::string();
    return true;
}

// ---- radio button ------------------------------------------------------------------------

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* AMasterList, int APosition,
                                                       const TAttributeList& L, ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm)
{
    IsChecked = L.Find(AttrSymb::Checked) != nullptr;
    // The panel is the control handed to SetControl; the button fills it at 0,0, and auto-fill
    // lets the colour set in PlaceAt paint behind the button.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("htmlRadioPanel"));
    panel->resize(13, 14);
    panel->setAutoFillBackground(true);
    m_radio = new QRadioButton(panel);
    m_radio->setObjectName(QStringLiteral("htmlRadio"));
    useControlStyle(m_radio);
    m_radio->setGeometry(0, 0, 13, 14);
    // The form, not the widget's parent, decides which buttons exclude each other.
    m_radio->setAutoExclusive(false);
    m_radio->setChecked(IsChecked);
    SetControl(panel);
    QObject::connect(m_radio, &QRadioButton::clicked, m_radio, [this] {
        platform::guarded([this] {
            // The button is checked first, then the form is told about it, and ONCLICK runs last.
            SetChecked(true);
            if (MyForm)
                MyForm->RadioButtonChecked(this);
            RunOnClick();
        });
    });
}

void TRadioButtonFormControlObj::PlaceAt(int X, int Y)
{
    // The background colour is read on every placement, before the base class moves the panel.
    if (QWidget* panel = TheControl(); panel && MasterList) {
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, platform::ToQColor(MasterList->Background));
        panel->setPalette(pal);
    }
    TFormControlObj::PlaceAt(X, Y);
}

bool TRadioButtonFormControlObj::Checked() const { return m_radio->isChecked(); }

void TRadioButtonFormControlObj::SetChecked(bool Value) { m_radio->setChecked(Value); }

void TRadioButtonFormControlObj::ResetToValue() { m_radio->setChecked(IsChecked); }

bool TRadioButtonFormControlObj::GetSubmission(int Index, std::string& S)
{
    if (Index != 0)
        return false;
    S = m_radio->isChecked() ? Name + "=" + Value : std::string();
    return true;
}

// ---- hidden field ------------------------------------------------------------------------

bool THiddenFormControlObj::GetSubmission(int Index, std::string& S)
{
    if (Index != 0)
        return false;
    S = Name + "=" + Value;
    return true;
}

// ---- image input -------------------------------------------------------------------------

TImageFormControlObj::TImageFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                           ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm)
{
}

bool TImageFormControlObj::GetSubmission(int Index, std::string& S)
{
    // XPos of -1 means no pending click. Index 0 gives x, Index 1 gives y, and any higher Index
    // gives nothing.
    if (XPos == -1 || Index > 1)
        return false;
    // A click at 10,4 on NAME "map" gives "map.x=10" and "map.y=4"; with NAME empty it gives
    // "x=10" and "y=4".
    const std::string prefix = Name.empty() ? std::string() : Name + ".";
    if (Index == 0) {
        S = prefix + "x=" + std::to_string(XPos);
    } else {
        S = prefix + "y=" + std::to_string(YPos);
        XPos = -1; // a click submits once
    }
    return true;
}

void TImageFormControlObj::ImageClick(int X, int Y)
{
    RunOnClick();
    // The position is stored before SubmitForm is called. The null argument means no button made
    // the submission.
    XPos = X;
    YPos = Y;
    if (MyForm)
        MyForm->SubmitForm(nullptr);
}

// ---- factory -----------------------------------------------------------------------------

TFormControlObj* CreateInputControl(TSectionList* AMasterList, ThtmlForm*& AForm, int APosition, const TAttributeList& L)
{
    // AForm is a reference, so the new form replaces the caller's null pointer and later inputs
    // join that form.
    if (!AForm)
        AForm = AMasterList->AddForm(TAttributeList());
    std::string type;
    if (const TAttribute* t = L.Find(AttrSymb::Type))
        type = platform::LowerCase(t->Name.substr(0, 20));
    std::unique_ptr<TFormControlObj> ctrl;
    using Kind = TButtonFormControlObj::Kind;
    // Any TYPE not matched below, including "text", "password" or a missing TYPE, becomes a text
    // field.
    if (type == "submit")
        ctrl = std::make_unique<TButtonFormControlObj>(AMasterList, APosition, L, AForm, Kind::Submit);
    else if (type == "reset")
        ctrl = std::make_unique<TButtonFormControlObj>(AMasterList, APosition, L, AForm, Kind::Reset);
    else if (type == "button")
        ctrl = std::make_unique<TButtonFormControlObj>(AMasterList, APosition, L, AForm, Kind::Button);
    else if (type == "radio")
        ctrl = std::make_unique<TRadioButtonFormControlObj>(AMasterList, APosition, L, AForm);
    else if (type == "checkbox")
        ctrl = std::make_unique<TCheckBoxFormControlObj>(AMasterList, APosition, L, AForm);
    else if (type == "hidden")
        ctrl = std::make_unique<THiddenFormControlObj>(AMasterList, APosition, L, AForm);
    else if (type == "image")
        ctrl = std::make_unique<TImageFormControlObj>(AMasterList, APosition, L, AForm);
    else
        ctrl = std::make_unique<TEditFormControlObj>(AMasterList, APosition, L, AForm);
    // Ownership moves into the form through the unique_ptr; the document's list keeps only the raw
    // pointer returned by InsertControl.
    TFormControlObj* raw = AForm->InsertControl(std::move(ctrl));
    AMasterList->FormControls.push_back(raw);
    return raw;
}

} // namespace html
