#pragma once
// ThtmlForm: a FORM of the document with its submission settings and its controls, in
// document order. It owns the controls.

#include <memory>
#include <string>

#include "html/utils/attribute_list.h"
#include "html/utils/free_list.h"

namespace html {

class TFormControlObj;
class TRadioButtonFormControlObj;
class TSectionList;

class ThtmlForm {
public:
    // METHOD ("GET" by default, at most 4 characters kept), ACTION, TARGET and ENCTYPE.
    ThtmlForm(TSectionList* AMasterList, const TAttributeList& L);
    ThtmlForm(const ThtmlForm&) = delete;
    ThtmlForm& operator=(const ThtmlForm&) = delete;
    ~ThtmlForm();

    TSectionList* MasterList;
    std::string Method = "GET";
    std::string Action;
    std::string Target;
    std::string EncType;
    TFreeList<TFormControlObj> ControlList;
    int NonHiddenCount = 0;

    // Takes the control; counts it when it is not a hidden field.
    TFormControlObj* InsertControl(std::unique_ptr<TFormControlObj> Ctrl);
    // Hands the submission to the list's submit handler (only when one is set): every
    // control's non-empty pairs in document order, then the pressing button's own pair.
    void SubmitForm(TFormControlObj* Button);
    // Every control back to its initial value.
    void ResetControls();
    // Every control sized for the document's fonts.
    void SetSizes();
    // Checking a radio button unchecks the form's other radio buttons of that name.
    void RadioButtonChecked(TRadioButtonFormControlObj* Sender);
    // Enter in a text field submits the form without a button.
    void ControlKeyReturn();
};

} // namespace html
