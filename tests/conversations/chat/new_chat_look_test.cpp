// The "Chat with..." window as it is seen: its prompt whole, its controls inside it, Escape
// closing it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "conversations/chat/new_chat_frm.h"
#include "support/form_png.h"

TEST(NewChatLook, ThePromptIsWholeAndEscapeClosesTheWindow)
{
    std::vector<std::string> opened;
    // The callback records every name the dialog asks to open, and the test ends by requiring that
    // it stayed empty, so no Escape may reach it.
    conversations::TNewChatFrm dialog([&](const std::string& name) { opened.push_back(name); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QLabel* prompt = dialog.Label1;
    // A wrapping label must be at least as tall as its text needs at its current width, and a
    // single-line label must be wide enough for the whole text in its font.
    if (prompt->wordWrap())
        EXPECT_GE(prompt->height(), prompt->heightForWidth(prompt->width()));
    else
        EXPECT_LE(prompt->fontMetrics().horizontalAdvance(prompt->text()), prompt->contentsRect().width());
    EXPECT_GE(prompt->contentsRect().height(), prompt->fontMetrics().height());
    // Each control's geometry must lie inside the dialog's own rect, so none is cut off, and a
    // failure names the control.
    for (const QWidget* control : {static_cast<const QWidget*>(dialog.Label1), static_cast<const QWidget*>(dialog.InputName),
                                   static_cast<const QWidget*>(dialog.Chat), static_cast<const QWidget*>(dialog.Button1)})
        EXPECT_TRUE(dialog.rect().contains(control->geometry())) << control->objectName().toStdString();
    testsupport::saveFormPng(dialog, "new_chat.png");

    // Whatever was typed (markup too), Escape closes the window and opens nothing.
    struct Case {
        const char* what;
        QString typed;
    };
    const Case cases[] = {{"nothing typed", QString()},
                          {"a name", QStringLiteral("dave")},
                          {"markup", QStringLiteral("<img src=x width=30000>")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog is shown and activated again on each pass because the Escape of the pass
        // before hid it.
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.InputName, c.typed);
        // The key goes to the window handle, so it arrives as a window-system key press would
        // rather than being sent straight to the field.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(opened.empty());
}
