// voice_peer: a whole client in a process of its own that talks by voice as a user would, for
// the test that runs two clients on the ALSA devices. It signs in with the settings of its
// program folder (auto-login), then
//   voice_peer FOLDER invite PARTNER SECONDS  opens the conversation with PARTNER, clicks the
//       voice button, talks for SECONDS once the voice runs and ends it with the button;
//   voice_peer FOLDER accept PARTNER SECONDS  waits for PARTNER's invitation, clicks Accept in
//       the board and waits until the voice chat has run and ended.
// The sound devices are ALSA's default PCM ($QUORVALE_PCM). Exits 0 when the voice chat ran and
// ended, 2 on a time-out; what happens is written to stdout.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/quorvale_app.h"
#include "board_button.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/voice/voice_chat.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "html/viewer/html_view.h"
#include "platform/client_socket.h"
#include "platform/widgets/image.h"

namespace {

using testsupport::boardButton;

void say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: voice_peer FOLDER invite|accept PARTNER SECONDS\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string role = argv[2];
    const std::string partner = argv[3];
    const int talkMs = std::atoi(argv[4]) * 1000;

    app::StartupOptions options;
    options.programFolder = QString::fromLocal8Bit(argv[1]);
    options.listenForMessages = false;
    options.terminate = [] { QApplication::exit(3); };
    app::QuorvaleApp client(std::move(options));
    client.Start();
    QMetaObject::invokeMethod(client.loadFrm()->Timer, "timeout", Qt::DirectConnection);

    enum class Step { SignIn, Invite, Answer, Talking, Ending, Done } step = Step::SignIn;
    const auto started = std::chrono::steady_clock::now();
    auto talkingSince = started;
    const auto elapsedMs = [](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        core::TMainFrm& main = *client.mainFrm();
        conversations::TChat* chat = client.chatWindows()->FindChatWindow(partner);
        if (elapsedMs(started) > 60000) {
            say("timed out");
            QApplication::exit(2);
            return;
        }
        switch (step) {
        case Step::SignIn:
            if (main.UserId.empty() || !main.IMclient().Active())
                return;
            say("signed in as " + main.UserId);
            step = role == "invite" ? Step::Invite : Step::Answer;
            return;
        case Step::Invite:
            if (!chat) {
                main.MakeChat(partner);
                return;
            }
            QTest::mouseClick(chat->Audio, Qt::LeftButton);
            say("invited " + partner);
            step = Step::Talking;
            talkingSince = std::chrono::steady_clock::time_point{};
            return;
        case Step::Answer:
            if (QPushButton* accept = chat ? boardButton(*chat, QStringLiteral("Accept")) : nullptr) {
                QTest::mouseClick(accept, Qt::LeftButton);
                say("accepted");
                step = Step::Talking;
                talkingSince = std::chrono::steady_clock::time_point{};
            }
            return;
        case Step::Talking:
            if (!chat || !chat->voice().VoiceActive())
                return;
            if (talkingSince == std::chrono::steady_clock::time_point{}) {
                talkingSince = std::chrono::steady_clock::now();
                say("talking");
            }
            if (role == "invite" && elapsedMs(talkingSince) >= talkMs) {
                QTest::mouseClick(chat->Audio, Qt::LeftButton);
                say("ended the voice chat");
            }
            if (role == "invite")
                step = elapsedMs(talkingSince) >= talkMs ? Step::Ending : Step::Talking;
            else
                step = Step::Ending;
            return;
        case Step::Ending:
            if (chat && chat->voice().VoiceActive()) {
                if (role == "invite" && elapsedMs(talkingSince) >= talkMs + 5000)
                    QTest::mouseClick(chat->Audio, Qt::LeftButton);
                return;
            }
            say("the voice chat is over");
            step = Step::Done;
            QApplication::exit(0);
            return;
        case Step::Done:
            return;
        }
    });
    tick.start(50);
    return QApplication::exec();
}
