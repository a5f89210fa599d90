/*
 * Keeps the message boxes opened for network events bounded. show() first updates a box already on
 * screen for the key, then a waiting entry for the key; otherwise it opens a box while fewer than
 * MaxOpen are live, or queues the text and drops the oldest waiting entry past MaxWaiting. Open
 * entries hold QPointers, so a closed box leaves a null entry that dropClosed() erases. A box's
 * destruction queues openNext(), which fills the freed room from the queue in order.
 */
#include "platform/message_boxes.h"

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "platform/text_box.h"

namespace platform {

MessageBoxes::MessageBoxes(QObject* parent) : QObject(parent) {}

MessageBoxes::~MessageBoxes()
{
    // Entries whose box has already gone are null and skipped. Live boxes are deleted later, not
    // at once.
    for (Open& o : m_open)
        if (o.box)
            o.box->deleteLater();
}

void MessageBoxes::show(const std::string& key, const std::string& text, QWidget* parent)
{
    dropClosed();
    // dropClosed() has just removed the null entries, so a match here always has a live box to
    // update.
    const auto open = std::find_if(m_open.begin(), m_open.end(), [&](const Open& o) { return o.key == key; });
    if (open != m_open.end()) {
        open->box->setMessage(text);
        return;
    }
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.key == key; });
    if (waiting != m_waiting.end()) {
        waiting->text = text;
        return;
    }
    if (m_open.size() < MaxOpen) {
        this->open(key, text, parent);
        return;
    }
    // hadParent tells a parent destroyed meanwhile (the QPointer is now null) apart from a box
    // that never had one.
    m_waiting.push_back({key, text, parent, parent != nullptr});
    if (m_waiting.size() > MaxWaiting)
        m_waiting.pop_front();
}

std::size_t MessageBoxes::openCount() const
{
    // Only live boxes count, since a closed box's entry stays in m_open until the next
    // dropClosed().
    return static_cast<std::size_t>(std::count_if(m_open.begin(), m_open.end(), [](const Open& o) { return !o.box.isNull(); }));
}

std::string MessageBoxes::openText(const std::string& key) const
{
    for (const Open& o : m_open)
        if (o.key == key && o.box)
            return o.box->message();
    return {};
}

void MessageBoxes::open(const std::string& key, const std::string& text, QWidget* parent)
{
    TextBox* box = OpenMessageBox(text, parent);
    // A null box leaves no entry, and the text is not queued either.
    if (!box)
        return; // answered by a script
    m_open.push_back({key, box});
    // Deleted on close: the next waiting text takes the room once the event loop is back.
    connect(box, &QObject::destroyed, this, [this] { guarded([this] { openNext(); }); }, Qt::QueuedConnection);
}

void MessageBoxes::dropClosed()
{
    std::erase_if(m_open, [](const Open& o) { return o.box.isNull(); });
}

void MessageBoxes::openNext()
{
    dropClosed();
    while (m_open.size() < MaxOpen && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // A box whose window has gone meanwhile has nobody to tell.
        if (next.hadParent && !next.parent)
            continue;
        open(next.key, next.text, next.parent);
    }
}

} // namespace platform
