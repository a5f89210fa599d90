#pragma once
// A conversation window shows the records added to it once the event loop turns: waiting for
// its board the way a user's eyes do.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>

#include "conversations/chat/chat_frm.h"
#include "html/viewer/html_view.h"
#include "wait.h"

namespace testsupport {

// Runs the event loop until the board shows every record of the window (false after
// timeoutMs).
inline bool waitBoardShown(conversations::TChat& chat, int timeoutMs = DefaultWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (chat.RenderPending() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !chat.RenderPending();
}

// The text of the whole board as a copy gives it, once it shows every record.
inline std::string boardText(conversations::TChat& chat)
{
    waitBoardShown(chat);
    chat.board->SelectAll();
    return chat.board->GetSelText();
}

} // namespace testsupport
