#pragma once
// The socket events of a test's IM session, wired as the main window's connection code wires
// them: on connect the session takes the socket, forgets what it had received and asks for the
// challenge; received data is read into lines with the socket locked.

#include "core/protocol/chat_protocol.h"
#include "platform/client_socket.h"
#include "platform/exception.h"

namespace sessiontest {

inline void wireSession(platform::ClientSocket& socket, core::TChatProtocol& protocol)
{
    QObject::connect(&socket, &platform::ClientSocket::OnConnect, [&socket, &protocol] {
        platform::guarded([&] {
            protocol.setSocket(&socket);
            protocol.clearReceiveBuffer();
            protocol.SendChallenge();
        });
    });
    QObject::connect(&socket, &platform::ClientSocket::OnRead, [&socket, &protocol] {
        platform::guarded([&] {
            socket.Lock();
            if (protocol.ReadLines())
                socket.ReadAgain();
            socket.Unlock();
        });
    });
}

} // namespace sessiontest
