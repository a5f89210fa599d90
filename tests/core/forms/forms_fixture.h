#pragma once
// Shared by the dialog tests: an owner of the IM session as the main window would be (it
// holds IMclient, wires its events to the session and logs to a debug console when given
// one), PNG output of forms on request (set QUORVALE_FORM_PNG_DIR to a folder), and a check
// that a form's controls and captions are shown whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QPixmap>
#include <QWidget>

#include "core/forms/debug_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "platform/client_socket.h"
#include "platform/exception.h"
#include "support/fake_im_server.h"
#include "support/temp_program_folder.h"
#include "support/form_fit.h"
#include "support/form_png.h"

namespace formstest {

class SessionHost : public core::ChatProtocolHost {
public:
    SessionHost() : protocol(*this)
    {
        QObject::connect(&socket, &platform::ClientSocket::OnConnect, [this] {
            platform::guarded([this] {
                protocol.setSocket(&socket);
                protocol.clearReceiveBuffer();
            });
        });
        QObject::connect(&socket, &platform::ClientSocket::OnRead, [this] {
            platform::guarded([this] {
                socket.Lock();
                if (protocol.ReadLines())
                    socket.ReadAgain();
                socket.Unlock();
            });
        });
    }

    void connectTo(const testsupport::FakeImServer& server)
    {
        socket.setHost(server.host());
        socket.setPort(server.port());
        socket.Open();
    }

    platform::ClientSocket& IMclient() override { return socket; }
    void debugLog(const std::string& text) override
    {
        log.push_back(text);
        if (console)
            console->addLine(text);
    }
    std::string userId() const override { return user; }
    std::string passwordDigest() const override { return {}; }
    QString programFolder() const override { return folder.path(); }
    bool p2pActive() const override { return false; }
    int p2pPort() const override { return 0; }
    void challengeReceived() override {}
    void clearSession() override {}
    void signInAccepted(const std::string&) override {}
    void signInCompleted(bool) override {}
    void signInRefused() override {}

    testsupport::TempProgramFolder folder;
    platform::ClientSocket socket;
    core::TChatProtocol protocol;
    core::TDebugFrm* console = nullptr;
    std::vector<std::string> log;
    std::string user = "alice";
};

inline void savePng(QWidget& form, const char* name)
{
    testsupport::saveFormPng(form, name);
}

// Every control of form shown lies inside its holder and shows its caption whole.
inline void expectFits(const QWidget& form, const std::string& step)
{
    EXPECT_EQ(testsupport::controlsOutsideTheirHolder(form), std::vector<std::string>{}) << step;
    EXPECT_EQ(testsupport::clippedCaptions(form), std::vector<std::string>{}) << step;
}

} // namespace formstest
