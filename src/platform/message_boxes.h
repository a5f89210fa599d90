#pragma once
// The message boxes that events from the network open, bounded: one box per key (a conference
// and a reason, say) at a time, and at most MaxOpen on screen in all. A box whose key is on
// screen already takes the newest text in place (it is not shown or raised again); a box that
// finds no room waits, newest kept per key, at most MaxWaiting in all (the oldest waiting one
// gives way), and comes on screen when a box is closed. Whatever a server sends, the boxes
// and what waits for them stay bounded.

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "platform/text_box.h"

class QWidget;

namespace platform {

// The non-modal message box ShowMessageLater shows, returned (null while a dialog script
// answers, which records the question instead).
TextBox* OpenMessageBox(const std::string& text, QWidget* parent = nullptr);

class MessageBoxes final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxOpen = 4;
    static constexpr std::size_t MaxWaiting = 4;

    explicit MessageBoxes(QObject* parent = nullptr);
    ~MessageBoxes() override;

    // Shows text in the box of key (non-modal; see ShowMessageLater); parent, when given,
    // owns the box.
    void show(const std::string& key, const std::string& text, QWidget* parent = nullptr);
    // Boxes on screen, and texts waiting for room.
    std::size_t openCount() const;
    std::size_t waitingCount() const { return m_waiting.size(); }
    // The text of the box of key on screen (empty when none).
    std::string openText(const std::string& key) const;

private:
    struct Open {
        std::string key;
        QPointer<TextBox> box;
    };
    struct Waiting {
        std::string key;
        std::string text;
        QPointer<QWidget> parent;
        bool hadParent;
    };
    void open(const std::string& key, const std::string& text, QWidget* parent);
    void dropClosed();
    void openNext();

    std::vector<Open> m_open;
    std::deque<Waiting> m_waiting;
};

} // namespace platform
