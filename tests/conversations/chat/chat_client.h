#pragma once
// One client with the default program folder, signed in as alice to a scripted server, with
// its conversation windows and conferences: what its windows show, and the lines they send.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QTest>
#include <QTextEdit>

#include "support/board_shown.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conferences.h"
#include "core/config/data_folders.h"
#include "core/main/chrome_client.h"
#include "html/viewer/html_view.h"
#include "platform/ini_file.h"
#include "support/fake_im_server.h"
#include "support/wait.h"

namespace chattest {

struct ChatClient : chrometest::ChromeClient {
    explicit ChatClient(testsupport::FakeImServer* server) : ChromeClient(server), chats(main), conferences(chats)
    {
        chats.setLinks({[this](const std::string& contact) { calls.push_back("archive " + contact); },
                        [this](const std::string& nick) { calls.push_back("avatar " + nick); },
                        [this](const std::string& user, const std::string& path) {
                            calls.push_back("upload " + user + " " + path);
                        }});
        main.setDebugLog(&console);
    }

    // Lines the server sends now, each ended with CR LF.
    void receive(std::initializer_list<std::string> lines)
    {
        for (const std::string& line : lines)
            server->sendNow(line + "\r\n");
    }
    // Opens the window of contact as the contact list does, and returns it.
    conversations::TChat& openChat(const std::string& contact)
    {
        main.MakeChat(contact);
        return *chats.FindChatWindow(contact);
    }
    // Waits for the window of partner and returns it (null after the wait).
    conversations::TChat* waitChat(const std::string& partner)
    {
        testsupport::waitUntil([&] { return chats.FindChatWindow(partner) != nullptr; });
        return chats.FindChatWindow(partner);
    }
    // The sent lines after the first skip of them.
    std::vector<std::string> sentAfter(std::size_t skip) const
    {
        const auto all = sent();
        return all.size() <= skip ? std::vector<std::string>{} : std::vector<std::string>(all.begin() + skip, all.end());
    }
    // Lines sent from now on: sentSinceMark counts from here.
    void mark() { markedAt = sent().size(); }
    // The lines sent since mark(), once count of them have come (those sent so far for 0).
    std::vector<std::string> sentSinceMark(std::size_t count = 0) const
    {
        if (count > 0)
            waitSent(markedAt + count);
        return sentAfter(markedAt);
    }
    // Every line the server sent so far has been handled: the server sends an invitation
    // behind them and waits for the client's question about it (the connection keeps order).
    // The invitation's card stays open.
    void serverRoundTrip()
    {
        const std::string conference = "roundtrip" + std::to_string(++roundTrips);
        server->sendNow("INVF s0 server:" + conference + "\r\n");
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const auto lines = sent();
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind("CONFCHATTERS ", 0) == 0 && line.ends_with(":" + conference);
            });
        })) << "the round trip through the server";
    }
    bool consoleHas(const std::string& text) const
    {
        return console.toPlainText().contains(QString::fromStdString(text));
    }

    QTextEdit console;
    std::size_t markedAt = 0;
    int roundTrips = 0;
    conversations::ChatWindows chats;
    conversations::Conferences conferences;

    // Writes the profile's archive switch; call before anything is archived.
    void setArchive(bool on)
    {
        platform::IniFile(folder.file(QStringLiteral("profiles/alice/config.ini"))).writeBool("MessageArchive", "Enabled", on);
        core::LoadProfileSettings(folder.path(), "alice", main.settings().profile);
    }
};

// Types text into the window's writing box as keys.
inline void type(conversations::TChat& chat, const QString& text)
{
    QTest::keyClicks(chat.write, text);
}

inline void pressEnter(conversations::TChat& chat, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(chat.write, Qt::Key_Return, modifiers);
}

// The plain text the board shows.
using testsupport::boardText;

} // namespace chattest
