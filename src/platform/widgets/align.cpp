/*
 * Keeps each control's alignment in a process-wide table and places a parent's aligned children
 * through one AlignController per parent. SetAlign records the alignment, connects the control's
 * destruction to removal of its entry, and finds or creates the parent's controller, which watches
 * the control and places all aligned children at once. The controller filters events of the parent
 * and of each watched child and calls realign, which carves the parent's contents rectangle kind
 * by kind. A busy flag stops the resize events from its own setGeometry calls from starting
 * another placing.
 */
#include "platform/widgets/align.h"

#include <utility>
#include <vector>

#include <QEvent>
#include <QPointer>
#include <QHash>

#include "platform/widgets/scroll_box.h"

namespace platform {

namespace {

// The alignment of every aligned control, by control. A property of the control would do, but
// reading one searches the names of all of the class's properties first, and the placing
// reads the alignment of every child each time (thousands of contact entries).
QHash<const QObject*, Align>& alignments()
{
    // Never freed: controls may go after static data at the end of the program.
    static auto* table = new QHash<const QObject*, Align>();
    return *table;
}
constexpr const char* kControllerName = "platformAlignController";

// Watches a parent and its aligned children and places the children again when something
// that moves them changes.
class AlignController final : public QObject {
public:
    // The controller is a QObject child of the parent, so it goes when the parent does; filtering
    // the parent is what catches its resizes, shows and removed children.
    explicit AlignController(QWidget* parent) : QObject(parent), m_parent(parent)
    {
        setObjectName(QString::fromLatin1(kControllerName));
        parent->installEventFilter(this);
    }

    // Looks the controller up by type among the parent's children, so repeated calls reuse one
    // controller; with create false a parent without one gives nullptr, and RealignControls then
    // does nothing.
    static AlignController* of(QWidget* parent, bool create)
    {
        for (QObject* child : parent->children())
            if (auto* c = dynamic_cast<AlignController*>(child))
                return c;
        return create ? new AlignController(parent) : nullptr;
    }

    void watch(QWidget* child) { child->installEventFilter(this); }

    void realign()
    {
        // setGeometry on a child, and fitToContents on a scroll box, send Resize events back into
        // eventFilter; without this guard a placing would start another placing inside itself.
        if (m_busy)
            return;
        m_busy = true;
        auto* client = qobject_cast<ScrollBoxClient*>(m_parent);
        // When the parent is a scroll box client it is fitted first, and the fit is held while
        // children move so their new sizes do not refit it halfway; the hold is released after
        // placing.
        if (client) {
            client->fitToContents();
            client->holdFit(true);
        }
        placeChildren();
        if (client)
            client->holdFit(false);
        m_busy = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_busy)
            return false;
        const auto type = event->type();
        if (watched == m_parent) {
            // ChildRemoved gives a removed child's room back to the others; Show places children
            // whose parent changed while hidden.
            if (type == QEvent::Resize || type == QEvent::ChildRemoved || type == QEvent::Show)
                realign();
        } else if (watched->parent() == m_parent) {
            auto* child = static_cast<QWidget*>(watched);
            // Children set back to Align::None keep the filter but trigger nothing; ShowToParent
            // and HideToParent matter because hidden children take no room.
            if (GetAlign(child) != Align::None &&
                (type == QEvent::Resize || type == QEvent::ShowToParent || type == QEvent::HideToParent))
                realign();
        }
        // The filter only observes: every event still reaches its widget.
        return false;
    }

private:
    void placeChildren()
    {
        // contentsRect leaves out the parent's frame and margins, so aligned children never cover
        // them.
        QRect rect = m_parent->contentsRect();
        // Each child's alignment is read once; the kinds are then placed in their order.
        std::vector<std::pair<QWidget*, Align>> aligned;
        for (QObject* object : m_parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // isHidden is true only for explicitly hidden widgets, so children of a parent that is
            // not shown yet are still placed.
            if (!child || child->isWindow() || child->isHidden())
                continue;
            const Align kind = GetAlign(child);
            if (kind != Align::None)
                aligned.emplace_back(child, kind);
        }
        // Each placed child takes its room off rect. Example: contents 200x100 at 0,0; a Top child
        // of height 20 goes to (0,0,200,20) and rect's top becomes 20; a Bottom child of height 30
        // goes to y = 99 + 1 - 30 = 70 and rect's bottom becomes 69; a Left child of width 50 gets
        // (0,20,50,50); the Client child gets (50,20,150,50).
        auto place = [&](Align kind) {
            for (const auto& [child, childKind] : aligned) {
                if (childKind != kind)
                    continue;
                const int w = child->width();
                const int h = child->height();
                switch (kind) {
                case Align::Top:
                    child->setGeometry(rect.left(), rect.top(), rect.width(), h);
                    rect.setTop(rect.top() + h);
                    break;
                case Align::Bottom:
                    child->setGeometry(rect.left(), rect.bottom() + 1 - h, rect.width(), h);
                    rect.setBottom(rect.bottom() - h);
                    break;
                case Align::Left:
                    // Once stacked children take more than the room there is, rect turns inverted
                    // and its height or width goes negative; the clamp gives later children a zero
                    // size instead.
                    child->setGeometry(rect.left(), rect.top(), w, std::max(0, rect.height()));
                    rect.setLeft(rect.left() + w);
                    break;
                case Align::Right:
                    child->setGeometry(rect.right() + 1 - w, rect.top(), w, std::max(0, rect.height()));
                    rect.setRight(rect.right() - w);
                    break;
                case Align::Client:
                    child->setGeometry(rect.left(), rect.top(), std::max(0, rect.width()),
                                       std::max(0, rect.height()));
                    break;
                case Align::None:
                    break;
                }
            }
        };
        // Top and bottom go first and span the full width; left and right then share only the
        // height they leave, and client fills what is left.
        place(Align::Top);
        place(Align::Bottom);
        place(Align::Left);
        place(Align::Right);
        place(Align::Client);
    }

    QWidget* m_parent;
    bool m_busy = false;
};

} // namespace

void SetAlign(QWidget* control, Align align)
{
    QHash<const QObject*, Align>& table = alignments();
    // The destroyed connection is made only on first insertion, so setting an alignment again adds
    // no second connection; it drops the entry before the address can be reused by another
    // control.
    if (!table.contains(control))
        QObject::connect(control, &QObject::destroyed, [](QObject* gone) { alignments().remove(gone); });
    table.insert(control, align);
    QWidget* parent = control->parentWidget();
    // Without a parent, or for a window, the alignment is only recorded.
    if (!parent || control->isWindow())
        return;
    // Align::None creates no controller, but an existing one still places again, so the control's
    // old room goes back to its siblings.
    auto* controller = AlignController::of(parent, align != Align::None);
    if (!controller)
        return;
    controller->watch(control);
    controller->realign();
}

Align GetAlign(const QWidget* control)
{
    return alignments().value(control, Align::None);
}

void RealignControls(QWidget* parent)
{
    if (auto* controller = AlignController::of(parent, false))
        controller->realign();
}

void SetWidth(QWidget* control, int width)
{
    // Negative sizes become 0. Placing is called directly because Qt may hold back the resize
    // event of a widget that is not shown yet.
    control->resize(std::max(0, width), control->height());
    if (QWidget* parent = control->parentWidget())
        RealignControls(parent);
}

void SetHeight(QWidget* control, int height)
{
    control->resize(control->width(), std::max(0, height));
    if (QWidget* parent = control->parentWidget())
        RealignControls(parent);
}

} // namespace platform
