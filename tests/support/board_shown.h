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

// The board's text with its line breaks taken out, wrapped lines run together.
inline std::string boardTextJoined(conversations::TChat& chat)
{
    std::string text = boardText(chat);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// The board's text on one line: line breaks become blanks, and runs of blanks one.
inline std::string boardTextOnOneLine(conversations::TChat& chat)
{
    std::string out;
    for (char c : boardText(chat)) {
        if (c == '\r' || c == '\n')
            c = ' ';
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    }
    return out;
}

} // namespace testsupport
