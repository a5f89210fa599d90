#pragma once
// An IM session with its commands installed, connected to a fake server that answers
// nothing on its own, over a real contact list; the host records what the handlers ask of
// the main window.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../contacts/contact_list_fixture.h"
#include "core/commands/im_commands.h"
#include "core/commands/im_commands_host.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "platform/client_socket.h"
#include "platform/exception.h"
#include "../protocol/session_wiring.h"
#include "support/fake_im_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace commandstest {

class RecordingHost : public core::ChatProtocolHost, public core::ImCommandsHost {
public:
    RecordingHost() : protocol(*this) { sessiontest::wireSession(socket, protocol); }

    // ChatProtocolHost.
    platform::ClientSocket& IMclient() override { return socket; }
    void debugLog(const std::string& text) override { log.push_back(text); }
    std::string userId() const override { return "alice"; }
    std::string passwordDigest() const override { return "5f4dcc3b5aa765d61d8327deb882cf99"; }
    QString programFolder() const override { return folder.path(); }
    bool p2pActive() const override { return false; }
    int p2pPort() const override { return 0; }
    void challengeReceived() override { calls.push_back("challenge"); }
    void clearSession() override
    {
        calls.push_back("clear");
        list.groups->Clear();
        list.data.Clear();
        profile.clear();
    }
    void signInAccepted(const std::string& user) override { calls.push_back("accepted " + user); }
    void signInCompleted(bool) override { calls.push_back("completed"); }
    void signInRefused() override { calls.push_back("refused"); }

    // ImCommandsHost.
    bool NotifyMessage() const override { return notifyMessage; }
    bool NotifyClose() const override { return notifyClose; }
    void ShowTab(const std::string& name) override { calls.push_back("tab " + name); }
    void ShowListHints() override { calls.push_back("hints shown"); }
    void HideListHints() override { calls.push_back("hints hidden"); }
    std::string AddContactGroupText() const override { return addContactGroup; }
    void AddContactAnswered(const std::string& message, bool added) override
    {
        calls.push_back(std::string(added ? "added: " : "not added: ") + message);
    }
    void ShowAddRequest(const std::string& user) override { calls.push_back("request " + user); }
    void ShowPopup(const std::string& text) override { calls.push_back("popup " + text); }
    void PlayEventSound(const std::string& event) override { calls.push_back("sound " + event); }
    int IsBlocked(const std::string& user) const override
    {
        return std::find(blocked.begin(), blocked.end(), user) != blocked.end() ? 1 : 0;
    }
    void ChatPartnerStatus(const std::string& user, const std::string& status) override
    {
        chatStatuses.push_back(user + ": " + status);
    }
    void SetAvatarServer(const std::string& host, int port) override
    {
        calls.push_back("avatar " + host + " " + std::to_string(port));
    }
    platform::StringList& ownProfile() override { return profile; }

    testsupport::TempProgramFolder folder;
    platform::ClientSocket socket;
    core::TChatProtocol protocol;
    contactstest::ContactListFixture list;
    std::unique_ptr<core::ImCommands> commands =
        std::make_unique<core::ImCommands>(protocol, list.data, *list.groups, *this);
    platform::StringList profile;
    std::vector<std::string> log;
    std::vector<std::string> calls;
    // What the open conversations were asked to show as their partner's status.
    std::vector<std::string> chatStatuses;
    std::vector<std::string> blocked;
    std::string addContactGroup;
    bool notifyMessage = true;
    bool notifyClose = true;
};

class CommandsTest : public ::testing::Test {
protected:
    // Connects; the server has received the challenge when this returns.
    void connect()
    {
        server.stall();
        host.socket.setHost(server.host());
        host.socket.setPort(server.port());
        host.socket.Open();
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.last().lines.size() == 1; }));
    }
    // Handles lines as if the server had sent them.
    void receive(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            host.protocol.ParseLine(line);
    }
    // The lines the client has written after its challenge, once there are count of them.
    std::vector<std::string> sent(std::size_t count)
    {
        testsupport::waitUntil([&] { return server.clientLines().size() >= count + 1; });
        const std::vector<std::string> lines = server.clientLines();
        return std::vector<std::string>(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
    }
    // The client has written no more than count lines after its challenge. What it queued for
    // a later turn of the event loop is done first; then a mark follows everything it wrote.
    bool nothingMoreThan(std::size_t count)
    {
        testsupport::handlePostedEvents();
        const std::string mark = server.newMark();
        if (host.socket.SendText(mark + "\r\n") <= 0)
            return false;
        const auto lines = server.linesBefore(mark);
        return lines && lines->size() == count + 1;
    }
    bool logged(const std::string& line) const
    {
        return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
    }
    int errors() const
    {
        return int(std::count_if(host.log.begin(), host.log.end(), [](const std::string& l) { return l.rfind("*** ", 0) == 0; }));
    }

    testsupport::FakeImServer server;
    RecordingHost host;
    core::TContactDataList& data = host.list.data;
    core::TContactGroups& groups = *host.list.groups;
};

} // namespace commandstest
