#pragma once
// The visible form button of a conversation window's board with a given caption.

#include <QPushButton>
#include <QString>

#include "conversations/chat/chat_frm.h"
#include "html/viewer/html_view.h"
#include "board_shown.h"

namespace testsupport {

// Null when the board shows no such button.
inline QPushButton* boardButton(conversations::TChat& chat, const QString& caption)
{
    waitBoardShown(chat);
    for (QPushButton* b : chat.board->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible())
            return b;
    return nullptr;
}

} // namespace testsupport
