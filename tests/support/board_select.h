#pragma once
// Selecting text on a viewer as a user does, a drag of the left button over it, and copying it
// with the keys.

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "conversations/chat/chat_frm.h"
#include "html/document/section_list.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"

namespace testsupport {

// The paint-panel point at the left edge of the character at document index `index` (a null
// point when the document shows no such character).
inline QPoint viewerPointOf(html::THtmlView& view, int index)
{
    int x = 0, y = 0;
    if (!view.SectionList().CursorToXY(index, x, y))
        return {};
    return QPoint(x + 1, y - view.VScrollPos() + 5);
}

// Drags the left button from the first character of `text` (the first one the document
// shows) to the character after it; false when the document shows no such text, or it ends
// its paragraph.
inline bool dragSelect(html::THtmlView& view, const std::string& text)
{
    view.PaintPanel()->grab();
    const int start = view.SectionList().FindString(0, text, true);
    if (start < 0)
        return false;
    QWidget* panel = view.PaintPanel();
    const QPoint from = viewerPointOf(view, start);
    const QPoint to = viewerPointOf(view, start + int(text.size()));
    if (to.isNull())
        return false;
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    QTest::mouseMove(panel, (from + to) / 2);
    QTest::mouseMove(panel, to);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
    return view.GetSelText() == text;
}

// A conversation window shows `text` on its board: selected with the mouse, it is copied by
// Ctrl+C and by Ctrl+Insert wherever the focus is in the window, while the window is active.
// The writing box copies a selection of its own instead.
inline void expectCopyKeysCopyTheBoard(conversations::TChat& chat, const std::string& text)
{
    chat.show();
    chat.activateWindow();
    QApplication::setActiveWindow(&chat);
    ASSERT_TRUE(chat.isActiveWindow());
    struct Case {
        const char* name;
        QWidget* focus; // null: where the drag left it (the board)
        Qt::Key key;
    };
    const Case cases[] = {
        {"Ctrl+C on the board", nullptr, Qt::Key_C},
        {"Ctrl+Insert on the board", nullptr, Qt::Key_Insert},
        {"Ctrl+C in the empty writing box", chat.write, Qt::Key_C},
        {"Ctrl+Insert in the empty writing box", chat.write, Qt::Key_Insert},
        {"Ctrl+C on the send button", chat.SendBtn_over, Qt::Key_C},
    };
    for (const Case& c : cases) {
        QApplication::clipboard()->setText(QStringLiteral("old"));
        ASSERT_TRUE(dragSelect(*chat.board, text)) << c.name;
        if (c.focus)
            c.focus->setFocus(Qt::OtherFocusReason);
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.name;
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text) << c.name;
    }
    // A selection in the writing box is what the box copies.
    ASSERT_TRUE(dragSelect(*chat.board, text));
    chat.write->setPlainText(QStringLiteral("mine"));
    chat.write->selectAll();
    chat.write->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(chat.write, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "mine");
    chat.write->clear();
}

} // namespace testsupport
