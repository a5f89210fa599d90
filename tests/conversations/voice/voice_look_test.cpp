// A conversation window while its voice chat runs: the level bars and their label above the
// tools row at the right, showing the recorded and the played level, and (with
// QUORVALE_FORM_PNG_DIR set to a folder) a picture of it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QTest>

#include "voice_client.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "support/fake_im_server.h"
#include "support/form_png.h"
#include "support/wait.h"

using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::RawPeer;
using voicetest::VoiceClient;

namespace {

// A loud square wave of count bytes (8-bit stereo).
std::string loud(std::size_t count, int amplitude)
{
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<char>((i / 40) % 2 ? 0x80 + amplitude : 0x80 - amplitude);
    return s;
}

} // namespace

TEST(VoiceLook, AWindowTalkingShowsItsLevelBars)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = client.chats.OpenChat("bob", 0);
    chat->move(60, 40);
    const std::string head = "{<Verdana;10;$00804000}";
    client.receive({"SENDIM s3 bob:" + head + "Can you hear me?"});
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    client.receive({"SENDVOICE s4 bob k3y:Stereo8bit48000Hz"});
    ASSERT_TRUE(waitUntil([&] { return chat->voice().InvitationOutstanding(); }));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("GETVOICE 0 bob:k3y\r\nREADYVOICE 0 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive() && client.in().recording(); }));

    // Loud audio out, softer audio in.
    client.in().record(loud(9600, 100));
    peer.send(QByteArray::fromStdString(loud(9600, 40)));
    ASSERT_TRUE(waitUntil([&] {
        client.out().complete();
        return chat->VoiceBarOut->value() > 0 && chat->VoiceBarIn->value() > 0;
    }));
    EXPECT_GT(chat->VoiceBarOut->value(), chat->VoiceBarIn->value());

    // Above the tools row at the right, in order: label, out, in; inside the window and clear
    // of the board and the writing box.
    const int barTop = chat->ActionBar->height() + chat->ControlsPanel->y() - 20;
    for (QWidget* w : {static_cast<QWidget*>(chat->VoiceBarIn), static_cast<QWidget*>(chat->VoiceBarOut),
                       static_cast<QWidget*>(chat->VoiceBarsLabel)}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(chat->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    EXPECT_EQ(chat->VoiceBarIn->y(), barTop);
    EXPECT_EQ(chat->VoiceBarIn->geometry().right() + 1, chat->DesktopBottom->width() - 5);
    EXPECT_EQ(chat->VoiceBarOut->geometry().right() + 1, chat->VoiceBarIn->x() - 5);
    EXPECT_EQ(chat->VoiceBarsLabel->geometry().right() + 1, chat->VoiceBarOut->x() - 2);
    const auto box = [&](QWidget* w) { return QRect(w->mapTo(chat, QPoint(0, 0)), w->size()); };
    for (QWidget* w : {static_cast<QWidget*>(chat->VoiceBarIn), static_cast<QWidget*>(chat->VoiceBarOut),
                       static_cast<QWidget*>(chat->VoiceBarsLabel)}) {
        EXPECT_FALSE(box(w).intersects(box(chat->write))) << w->objectName().toStdString();
        EXPECT_FALSE(box(w).intersects(box(chat->board))) << w->objectName().toStdString();
        EXPECT_FALSE(box(w).intersects(box(static_cast<QWidget*>(chat->FontBox)))) << w->objectName().toStdString();
    }
    EXPECT_EQ(chat->Audio->toolTip(), QStringLiteral("End the voice chat"));
    testsupport::saveFormPng(*chat, "chat_voice.png");

    // Widened, the bars follow the right edge; once the voice ends the board takes their room.
    const int boardHeight = chat->board->height();
    chat->resize(TChat::DefaultWidth + 120, TChat::DefaultHeight);
    EXPECT_EQ(chat->VoiceBarIn->geometry().right() + 1, chat->DesktopBottom->width() - 5);
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_FALSE(chat->VoiceBarIn->isVisible());
    EXPECT_EQ(chat->Audio->toolTip(), QStringLiteral("Voice chat"));
    EXPECT_EQ(chat->board->height(), boardHeight + TChat::VoiceBarsRoom);
}
