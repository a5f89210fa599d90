#pragma once
// Answering the next modal box as a user at the keyboard does. The box runs its own event loop
// (platform::ModalBoxesShown lets it run on the offscreen platform); this watches for it from
// that loop and, once it is on screen, sends it keys.

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "support/type_text.h"

namespace testsupport {

class NextModalBox : public QObject {
public:
    // keys(box) is called once, with the first modal box on screen. A box that has not come
    // within timeoutMs (a hang, not a measure of speed) is not waited for any more.
    explicit NextModalBox(std::function<void(QWidget* box)> keys, int timeoutMs = 60000)
        : m_keys(std::move(keys)), m_deadline(timeoutMs)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    bool answered() const { return m_answered; }

private:
    void poll()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (box && box->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_keys(box);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
        }
    }

    std::function<void(QWidget*)> m_keys;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_answered = false;
};

// Keys for an input box: its text selected and replaced by text typed, then Return.
inline std::function<void(QWidget*)> typeIntoInputBox(QString text)
{
    return [text](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>();
        if (!edit)
            return;
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// One key pressed on the box (Return for its default button, Escape to cancel).
inline std::function<void(QWidget*)> pressOnBox(Qt::Key key)
{
    return [key](QWidget* box) {
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
    };
}

} // namespace testsupport
