/*
 * Holds a form's settings and controls, and carries out submission, reset, sizing and radio
 * grouping by walking the control list in document order. SubmitForm asks each control for its
 * pairs by index until the control returns false, then appends the pressing button's name=value
 * pair, and hands the whole list to the section list's submit handler.
 */
#include "html/document/html_form.h"

#include "html/document/form_control_obj.h"
#include "html/document/input_controls.h"
#include "html/document/section_list.h"
#include "platform/text.h"
#include "platform/string_list.h"

namespace html {

ThtmlForm::ThtmlForm(TSectionList* AMasterList, const TAttributeList& L) : MasterList(AMasterList)
{
    for (const auto& a : L) {
        switch (a->Which) {
        // Only the first 4 characters of METHOD are kept: POSTX becomes POST.
        case AttrSymb::Method: Method = a->Name.substr(0, 4); break;
        case AttrSymb::Action: Action = a->Name; break;
        case AttrSymb::Target: Target = a->Name; break;
        case AttrSymb::EncType: EncType = a->Name; break;
        default: break;
        }
    }
}

ThtmlForm::~ThtmlForm() = default;

TFormControlObj* ThtmlForm::InsertControl(std::unique_ptr<TFormControlObj> Ctrl)
{
    // Hidden fields are stored but not counted in NonHiddenCount.
    if (!Ctrl->IsHidden())
        ++NonHiddenCount;
    return ControlList.Add(std::move(Ctrl));
}

void ThtmlForm::SubmitForm(TFormControlObj* Button)
{
    if (!MasterList || !MasterList->OnSubmitForm)
        return;
    platform::StringList results;
    for (const auto& ctrl : ControlList) {
        std::string pair;
        // Each control says when it has no more pairs; the bound only guards a faulty kind.
        for (int index = 0; index < 100000 && ctrl->GetSubmission(index, pair); ++index) {
            // An empty pair is skipped, but the control is still asked for the next index.
            if (!pair.empty())
                results.add(pair);
            pair.clear();
        }
    }
    // A button without a name adds nothing; NAME=go with VALUE=Search adds go=Search.
    if (Button && !Button->Name.empty())
        results.add(Button->Name + "=" + Button->Value);
    MasterList->OnSubmitForm(Action, Target, EncType, Method, std::move(results));
}

void ThtmlForm::ResetControls()
{
    for (const auto& ctrl : ControlList)
        ctrl->ResetToValue();
}

void ThtmlForm::SetSizes()
{
    for (const auto& ctrl : ControlList)
        ctrl->SetHeightWidth();
}

void ThtmlForm::RadioButtonChecked(TRadioButtonFormControlObj* Sender)
{
    for (const auto& ctrl : ControlList) {
        auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(ctrl.get());
        // The sender is skipped, so it stays checked.
        if (radio && radio != Sender && platform::SameText(radio->Name, Sender->Name))
            radio->SetChecked(false);
    }
}

// A submit with no button, so no button pair is added.
void ThtmlForm::ControlKeyReturn() { SubmitForm(nullptr); }

} // namespace html
