// What conversation windows have in common is held once: windows opened by messages from two
// partners show the same skin pictures, background tiles, emoticon glyphs and font list, each
// window pointing at one copy of them; the emoticon buttons are made when a panel is first
// opened, and a window without a voice call holds no audio storage. What each window shows
// stays its own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>

#include "chat_client.h"
#include "conversations/emoticons/emoticon_button.h"
#include "conversations/emoticons/emoticon_panel.h"
#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_chat.h"
#include "platform/font_families.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"

using chattest::ChatClient;
using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

const std::string Head = "{<Verdana;10;$00804000}";

TChat* openedByAMessage(ChatClient& client, const std::string& partner)
{
    client.receive({"SENDIM s3 " + partner + ":" + Head + "hello"});
    TChat* chat = client.waitChat(partner);
    EXPECT_NE(chat, nullptr);
    if (chat) {
        EXPECT_TRUE(waitUntil([&] { return !chat->transcript().records().empty(); }));
    }
    return chat;
}

} // namespace

TEST(ChatWindowSharing, WindowsHoldOneCopyOfWhatTheyAllShow)
{
    FakeImServer server;
    ChatClient client{&server};
    TChat* dave = openedByAMessage(client, "dave");
    const std::size_t decodedForOne = client.chats.skinPictures().decodes();
    TChat* erin = openedByAMessage(client, "erin");
    ASSERT_TRUE(dave && erin);
    EXPECT_GT(decodedForOne, 0u);
    EXPECT_EQ(client.chats.skinPictures().decodes(), decodedForOne) << "the second window decodes nothing";

    // The skin's pictures: the same pixels in both windows.
    for (const char* name : {"Minimize", "MaximizeOn", "CloseWin", "SendFile", "AudioOn", "EmoBtn", "buzzbtnon",
                             "DesktopBottom", "Avatar"}) {
        const auto* a = dave->findChild<platform::Image*>(QLatin1String(name));
        const auto* b = erin->findChild<platform::Image*>(QLatin1String(name));
        ASSERT_TRUE(a && b) << name;
        ASSERT_FALSE(a->picture().isNull()) << name;
        EXPECT_EQ(a->picture().constBits(), b->picture().constBits()) << name;
    }
    // The window's tiled background: one pixmap.
    const QBrush daveBrush = dave->palette().brush(QPalette::Window);
    ASSERT_EQ(daveBrush.style(), Qt::TexturePattern);
    EXPECT_EQ(daveBrush.texture().cacheKey(), erin->palette().brush(QPalette::Window).texture().cacheKey());
    EXPECT_EQ(platform::FormBrushBitmap(dave).constBits(), platform::FormBrushBitmap(erin).constBits());

    // The emoticon panels are laid out but their buttons wait until a panel is opened; a
    // click on the window's emoticon button makes them and shows them.
    for (TChat* chat : {dave, erin}) {
        EXPECT_FALSE(chat->emoticons()->HasButtons());
        EXPECT_TRUE(chat->findChildren<conversations::EmoticonButton*>().isEmpty());
    }
    EXPECT_EQ(client.chats.emoticonGlyphs().reads(), 0u);
    const int panelHeight = dave->EmoticonsPanel->height();
    QTest::mouseClick(dave->EmoBtn, Qt::LeftButton);
    ASSERT_TRUE(dave->emoticons()->IsShown());
    EXPECT_TRUE(dave->emoticons()->HasButtons());
    EXPECT_EQ(dave->EmoticonsPanel->height(), panelHeight);
    const std::size_t glyphReads = client.chats.emoticonGlyphs().reads();
    EXPECT_EQ(glyphReads, dave->emoticons()->buttons().size());
    for (conversations::EmoticonButton* button : dave->emoticons()->buttons())
        EXPECT_TRUE(button->isVisible()) << button->hint();

    // The emoticon panel: every glyph once.
    const auto& daveButtons = dave->emoticons()->buttons();
    const auto& erinButtons = erin->emoticons()->buttons();
    ASSERT_EQ(daveButtons.size(), erinButtons.size());
    ASSERT_FALSE(daveButtons.empty());
    for (std::size_t i = 0; i < daveButtons.size(); ++i) {
        ASSERT_FALSE(daveButtons[i]->glyph().isNull()) << daveButtons[i]->hint();
        EXPECT_EQ(daveButtons[i]->glyph().cacheKey(), erinButtons[i]->glyph().cacheKey()) << daveButtons[i]->hint();
        EXPECT_EQ(daveButtons[i]->pos(), erinButtons[i]->pos());
    }
    EXPECT_EQ(client.chats.emoticonGlyphs().reads(), glyphReads) << "the second panel reads no picture";

    // The font box: one list of every family, each box with its own choice.
    EXPECT_EQ(dave->FontBox->model(), erin->FontBox->model());
    EXPECT_EQ(dave->FontBox->count(), int(platform::InstalledFontFamilies().size()));
    const QString verdana = platform::DrawnFontFamily(QStringLiteral("Verdana"));
    EXPECT_EQ(dave->FontBox->currentText(), verdana);
    const int other = dave->FontBox->findText(QStringLiteral("DejaVu Sans"));
    ASSERT_GE(other, 0);
    dave->FontBox->setCurrentIndex(other);
    EXPECT_EQ(dave->FontBox->currentText(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(erin->FontBox->currentText(), verdana);
    EXPECT_EQ(erin->FontBox->count(), dave->FontBox->count());

    // No voice call, no audio storage.
    for (TChat* chat : {dave, erin}) {
        EXPECT_EQ(chat->voice().audio().incoming().StorageBytes(), 0u);
        EXPECT_EQ(chat->voice().audio().outgoing().StorageBytes(), 0u);
    }

    // A window closed and opened again still finds the pictures decoded.
    QTest::mouseClick(erin->CloseWin, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return client.chats.FindChatWindow("erin") == nullptr; }));
    TChat* again = openedByAMessage(client, "erin");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(client.chats.skinPictures().decodes(), decodedForOne);
    EXPECT_EQ(again->findChild<platform::Image*>(QStringLiteral("Minimize"))->picture().constBits(),
              dave->findChild<platform::Image*>(QStringLiteral("Minimize"))->picture().constBits());
}
