#pragma once
// Two whole clients in one process, alice and bob, signed in to the relay IM server on the
// loopback with their message archives on, each with the other online in its contact list; and
// what the tests ask of a client's conversations.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QTest>

#include "app/app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_item.h"
#include "platform/ini_file.h"
#include "support/demo_server.h"
#include "support/wait.h"

namespace apptest {

inline constexpr int ConversationWait = 10000;

inline conversations::ChatWindows& chats(SignedInClient& client)
{
    return *client.client.app->chatWindows();
}

// The window of partner in client, once it is open; null when none opens in time.
inline conversations::TChat* chatOf(SignedInClient& client, const std::string& partner)
{
    testsupport::waitUntil([&] { return chats(client).FindChatWindow(partner) != nullptr; }, ConversationWait);
    return chats(client).FindChatWindow(partner);
}

// Opens client's conversation with partner from the main window and sends text from its
// writing box, typed key by key and ended with Enter; the window (null when none opened).
inline conversations::TChat* sendTo(SignedInClient& client, const std::string& partner, const QString& text)
{
    client.main().MakeChat(partner);
    conversations::TChat* chat = chatOf(client, partner);
    if (chat) {
        QTest::keyClicks(chat->write, text);
        QTest::keyClick(chat->write, Qt::Key_Return);
    }
    return chat;
}

// The contact entry of user in client's list, once it is online and shown; null when it is not
// in time.
inline core::TContactItem* onlineEntry(SignedInClient& client, const std::string& user)
{
    core::TContactItem* entry = nullptr;
    testsupport::waitUntil([&] {
        entry = client.main().contactGroups().FindContact(user);
        return entry && entry->Online && entry->Background->isVisible();
    }, ConversationWait);
    return entry && entry->Online ? entry : nullptr;
}

// Switches user's message archive on in the program folder, before the sign-in reads it.
inline void enableArchive(SignedInClient& client, const std::string& user)
{
    QDir().mkpath(client.folder.file(QStringLiteral("profiles/%1").arg(QString::fromStdString(user))));
    platform::IniFile(client.folder.file(QStringLiteral("profiles/%1/config.ini").arg(QString::fromStdString(user))))
        .writeBool("MessageArchive", "Enabled", true);
}

// alice and bob of the given accounts (the server's bot off), each showing its contacts.
class TwoClients : public ::testing::Test {
protected:
    explicit TwoClients(std::vector<testsupport::DemoAccount> accounts) : server(std::move(accounts)) {}

    void SetUp() override
    {
        for (SignedInClient* c : {alice.get(), bob.get()})
            c->main().ShowTab("Contacts");
        ASSERT_NE(onlineEntry(*alice, "bob"), nullptr);
        ASSERT_NE(onlineEntry(*bob, "alice"), nullptr);
    }

    testsupport::DemoServer server;
    const bool botOff = (server.setBotEnabled(false), true);
    std::unique_ptr<SignedInClient> alice = makeClient("alice");
    std::unique_ptr<SignedInClient> bob = makeClient("bob");

private:
    std::unique_ptr<SignedInClient> makeClient(const std::string& user)
    {
        if (server.port() == 0)
            server.listen();
        return std::make_unique<SignedInClient>("127.0.0.1", server.port(), user,
                                                [user](SignedInClient& c) { enableArchive(c, user); });
    }
};

} // namespace apptest
