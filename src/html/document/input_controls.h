#pragma once
// The INPUT kinds of form control: text and password fields, buttons, check boxes, radio
// buttons, hidden fields and image inputs; and the factory that picks one by TYPE.

#include <memory>
#include <string>

#include "html/document/form_control_obj.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace html {

class TImageObj;

// "text", "password", missing or unknown TYPE.
class TEditFormControlObj : public TFormControlObj {
public:
    TEditFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    void SetHeightWidth() override;
    QLineEdit* Edit() const;
    int EditSize = 20; // SIZE in characters

private:
    QLineEdit* m_edit;
};

// "submit", "reset" and "button".
class TButtonFormControlObj : public TFormControlObj {
public:
    enum class Kind { Submit, Reset, Button };
    TButtonFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm,
                          Kind AKind);
    void SetHeightWidth() override;
    QPushButton* Button() const { return m_button; }
    Kind Which;
    // ONCLICK, then submit with this button or reset the form.
    void ButtonClick();

private:
    QPushButton* m_button;
};

class TCheckBoxFormControlObj : public TFormControlObj {
public:
    TCheckBoxFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    QCheckBox* CheckBox() const { return m_box; }
    bool IsChecked = false; // CHECKED, the initial state

private:
    QCheckBox* m_box;
};

// The button sits on a small panel of its own, coloured like the page behind it.
class TRadioButtonFormControlObj : public TFormControlObj {
public:
    TRadioButtonFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    QRadioButton* RadioButton() const { return m_radio; }
    bool Checked() const;
    void SetChecked(bool Value);
    // The panel takes the page's colour as it is placed.
    void PlaceAt(int X, int Y) override;
    bool IsChecked = false;

private:
    QRadioButton* m_radio;
};

class THiddenFormControlObj : public TFormControlObj {
public:
    using TFormControlObj::TFormControlObj;
    bool GetSubmission(int Index, std::string& S) override;
    bool IsHidden() const override { return true; }
};

// TYPE "image": the picture is an image of the paragraph; a click submits its position.
class TImageFormControlObj : public TFormControlObj {
public:
    TImageFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    bool GetSubmission(int Index, std::string& S) override;
    TImageObj* MyImage = nullptr;
    int XPos = -1; // click position in the picture; -1 once submitted
    int YPos = -1;
    // ONCLICK, then records the position and submits without a button.
    void ImageClick(int X, int Y);
};

// The control object for an INPUT of that TYPE (compared in lower case, at most 20
// characters), added to the form and to the document's control list. Without a form one is
// made on the spot in the document's form list and becomes AForm.
TFormControlObj* CreateInputControl(TSectionList* AMasterList, ThtmlForm*& AForm, int APosition, const TAttributeList& L);

} // namespace html
