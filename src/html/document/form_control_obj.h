#pragma once
// TFormControlObj: a control of a form at a text position of its paragraph, with the platform
// widget that shows it. The widget is made hidden above the document (top -400) and moved into
// place when its paragraph is drawn.

#include <string>

#include <QPointer>
#include <QWidget>

#include "html/document/viewer_object.h"
#include "html/utils/attribute_list.h"

namespace html {

class ThtmlForm;
class TSectionList;

class TFormControlObj : public ViewerObject {
public:
    // Reads VALUE, NAME and ONCLICK.
    TFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    ~TFormControlObj() override;

    int Pos;
    TSectionList* MasterList;
    ThtmlForm* MyForm;
    std::string Value;
    std::string Name;
    bool Placed = false; // positioned by the last paint
    std::string OnClickMessage;

    // The widget (nullptr for hidden fields and image inputs).
    QWidget* TheControl() const { return m_control; }
    // Hides the widget.
    virtual void Hide();
    // Back to the initial value (nothing in the base).
    virtual void ResetToValue();
    // The submission pair number Index; false when there is none.
    virtual bool GetSubmission(int Index, std::string& S);
    // Sizes the widget for the document's fonts; the base gives an unplaced widget the paint
    // panel as its parent.
    virtual void SetHeightWidth();

    virtual bool IsHidden() const { return false; }
    int Width() const { return m_control ? m_control->width() : 0; }
    int Height() const { return m_control ? m_control->height() : 0; }
    // Moves the widget to (X, Y) on the paint panel, shows it and marks it placed (only a
    // widget on a paint panel).
    virtual void PlaceAt(int X, int Y);
    // Focus arrived at the widget: the list scrolls it into view.
    void FormControlEnter();
    // Runs ONCLICK through the list's object-click handler when one is set.
    void RunOnClick();

protected:
    // Takes the widget (made hidden at top -400 on the paint panel) and watches its focus.
    void SetControl(QWidget* Control);

private:
    QPointer<QWidget> m_control;
};

} // namespace html
