#pragma once
// What the IM session needs from its owner, the main window: the IM socket, the debug
// console, the settings it reads, the peer-to-peer listener's state, and the window's part of
// the sign-in sequence. The main window implements it; tests implement it with a recorder.

#include <string>

#include <QString>

namespace platform {
class ClientSocket;
}

namespace core {

class ChatProtocolHost {
public:
    virtual ~ChatProtocolHost() = default;

    // The IM client socket (`IMclient`).
    virtual platform::ClientSocket& IMclient() = 0;

    // Appends a line to the debug console's log as given ("--> ", "<-- ", "*** " included).
    virtual void debugLog(const std::string& text) = 0;

    // The signed-in user id and the stored password digest (lower-case MD5 text of the
    // password).
    virtual std::string userId() const = 0;
    virtual std::string passwordDigest() const = 0;
    // The program folder of this client.
    virtual QString programFolder() const = 0;

    // The peer-to-peer listener (`P2Pserver`): listening, and its port.
    virtual bool p2pActive() const = 0;
    virtual int p2pPort() const = 0;

    // Sign-in steps that belong to the window.
    // The challenge has arrived: hide the contact-list hint panel.
    virtual void challengeReceived() = 0;
    // Signed in, first step: empty the contact list display, the contact data store and the
    // own profile lines.
    virtual void clearSession() = 0;
    // Signed in as user (the name as the server writes it): "Login verified", the own user
    // name and the greeting.
    virtual void signInAccepted(const std::string& user) = 0;
    // After the identification and the roster request: load the per-user files, and show
    // "* Appear Offline *" in the status box when signing in invisible.
    virtual void signInCompleted(bool appearOffline) = 0;
    // The server refused the sign-in: page "Connection", "Invalid user id or password".
    virtual void signInRefused() = 0;
};

} // namespace core
