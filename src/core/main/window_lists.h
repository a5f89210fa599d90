#pragma once
// The main window's lists of secondary windows, one per kind, each in the order its windows
// were made. Every secondary window is looked up in its list by its key before a new one is
// made, so one conversation, offer or card exists per key, and it leaves its list when it
// closes. The lists only refer to the windows: the code that takes a window out of its list
// frees it.

#include <vector>

namespace core {

class TPopupFrm;

// (Private conversations and conferences are kept by the conversation windows' registry, the
// IRC windows by the IRC windows' registry, conference invitation cards and invite dialogs by
// the conferences, uploads and file offers by the transfer windows' registry, and the peer
// connections by the peer-to-peer connection table.)
struct WindowLists {
    // Pop-up notices, oldest first (they stack upwards in that order).
    std::vector<TPopupFrm*> popups;
};

} // namespace core
