/*
 * Ties a form control's widget to its control object and section list. SetControl parents the
 * widget to the list's paint panel, hides it at top -400 and installs a FocusWatcher on the widget
 * and each child, so focus anywhere inside reaches FormControlEnter and the list's OnControlEnter
 * handler. PlaceAt shows the widget at its drawn position and marks it placed, while
 * SetHeightWidth reparents only widgets not yet placed. The destructor first tells the list, then
 * deletes the widget if it still exists.
 */
#include "html/document/form_control_obj.h"

#include <QEvent>

#include "html/document/section_list.h"
#include "platform/exception.h"

namespace html {

namespace {

// Reports focus arriving at a control's widget to its control object.
class FocusWatcher : public QObject {
public:
    // Parented to the widget, so Qt deletes the watcher along with the widget.
    FocusWatcher(QObject* parent, TFormControlObj* control) : QObject(parent), m_control(control) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            platform::guarded([this] { m_control->FormControlEnter(); });
        // Returns false, so the widget still receives the focus event.
        return false;
    }

private:
    TFormControlObj* m_control;
};

} // namespace

TFormControlObj::TFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm)
    : Pos(APosition), MasterList(AMasterList), MyForm(AForm)
{
    for (const auto& a : L) {
        switch (a->Which) {
        // A repeated attribute leaves its last value.
        case AttrSymb::Value: Value = a->Name; break;
        case AttrSymb::Name: Name = a->Name; break;
        case AttrSymb::OnClick: OnClickMessage = a->Name; break;
        default: break;
        }
    }
}

TFormControlObj::~TFormControlObj()
{
    if (MasterList)
        MasterList->FormControlDestroyed(this);
    // QPointer reads null once the widget has been deleted elsewhere, and deleting null does
    // nothing.
    delete m_control.data();
}

void TFormControlObj::SetControl(QWidget* Control)
{
    m_control = Control;
    // A null widget (hidden fields, image inputs) only clears the pointer.
    if (!Control)
        return;
    if (MasterList && MasterList->PaintPanel)
        Control->setParent(MasterList->PaintPanel);
    Control->hide();
    Control->move(0, -400);
    auto* watcher = new FocusWatcher(Control, this);
    Control->installEventFilter(watcher);
    // Children get the filter too, because in widgets made of several children the focus lands on
    // a child.
    for (QWidget* child : Control->findChildren<QWidget*>())
        child->installEventFilter(watcher);
}

void TFormControlObj::Hide()
{
    if (m_control)
        m_control->hide();
}

void TFormControlObj::ResetToValue() {}

bool TFormControlObj::GetSubmission(int, std::string&) { return false; }

void TFormControlObj::SetHeightWidth()
{
    // Placed widgets keep their parent and position.
    if (!m_control || Placed || !MasterList || !MasterList->PaintPanel)
        return;
    // Only a change of parent moves the widget back above the document.
    if (m_control->parentWidget() != MasterList->PaintPanel) {
        m_control->setParent(MasterList->PaintPanel);
        m_control->move(0, -400);
    }
}

void TFormControlObj::PlaceAt(int X, int Y)
{
    // Without a paint panel the widget would show as a window of its own.
    if (!m_control || !m_control->parentWidget())
        return;
    m_control->move(X, Y);
    m_control->show();
    // Marked placed only after it is moved and shown, so SetHeightWidth leaves it alone from then
    // on.
    Placed = true;
}

void TFormControlObj::FormControlEnter()
{
    if (MasterList && MasterList->OnControlEnter)
        MasterList->OnControlEnter(this);
}

void TFormControlObj::RunOnClick()
{
    if (!OnClickMessage.empty() && MasterList && MasterList->OnObjectClick)
        MasterList->OnObjectClick(MasterList->TheOwner, this, OnClickMessage);
}

} // namespace html
