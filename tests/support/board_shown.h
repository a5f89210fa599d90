#pragma once
// A conversation window shows the records added to it once the event loop turns: waiting for
// its board the way a user's eyes do.

#include "conversations/chat/chat_frm.h"
#include "support/wait.h"

namespace testsupport {

// Runs the event loop until the board shows every record of the window.
inline bool waitBoardShown(conversations::TChat& chat)
{
    return waitUntil([&] { return !chat.RenderPending(); });
}

} // namespace testsupport
