// Fuzzes the IM command handlers: every input line is handled as a line from the server by a
// session whose commands act on a real contact list and contact data store. Bad lines are
// logged and skipped; nothing may crash, no local error may be reported, and every group's
// panel must stay as tall as its header and its shown entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QApplication>
#include <QImage>

#include "fuzz_check.h"
#include "core/commands/im_commands.h"
#include "core/commands/im_commands_host.h"
#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "core/skin/skin_applier.h"
#include "platform/client_socket.h"
#include "platform/exception.h"
#include "platform/widgets/scroll_box.h"

namespace {

using fuzzing::check;

class Host : public core::ChatProtocolHost, public core::ImCommandsHost {
public:
    platform::ClientSocket& IMclient() override { return socket; }
    void debugLog(const std::string&) override {}
    std::string userId() const override { return "alice"; }
    std::string passwordDigest() const override { return "5f4dcc3b5aa765d61d8327deb882cf99"; }
    QString programFolder() const override { return QString(); }
    bool p2pActive() const override { return false; }
    int p2pPort() const override { return 0; }
    void challengeReceived() override {}
    void clearSession() override {}
    void signInAccepted(const std::string&) override {}
    void signInCompleted(bool) override {}
    void signInRefused() override {}

    bool NotifyMessage() const override { return true; }
    bool NotifyClose() const override { return true; }
    void ShowTab(const std::string&) override {}
    void ShowListHints() override {}
    void HideListHints() override {}
    std::string AddContactGroupText() const override { return groupBox; }
    void AddContactAnswered(const std::string&, bool) override {}
    void ShowAddRequest(const std::string&) override {}
    void PlayEventSound(const std::string&) override {}
    void ShowPopup(const std::string&) override {}
    int IsBlocked(const std::string& user) const override { return user.size() % 2; }
    void ChatPartnerStatus(const std::string&, const std::string&) override {}
    void SetAvatarServer(const std::string&, int) override {}
    platform::StringList& ownProfile() override { return profile; }

    platform::ClientSocket socket;
    platform::StringList profile;
    std::string groupBox = "Friends";
};

QImage solid()
{
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(Qt::gray);
    return image;
}

void checkHeights(const core::TContactGroups& groups)
{
    for (const auto& group : groups.Groups()) {
        int height = core::TContactGroup::HeaderHeight;
        for (const auto& entry : group->Entries)
            if (entry->Shown())
                height += core::TContactItem::PanelHeight;
        check(group->Panel->height() == height);
    }
}

} // namespace

// Qt's font machinery (Qt, fontconfig, freetype, harfbuzz) keeps caches that are still held when
// the leak check runs at exit; allocations made by our own code are never matched here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Only bad server input may fail a line; anything else reported is a fault.
    platform::SetErrorReporter([](const std::string&) { std::abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host host;
    core::TChatProtocol protocol(host);
    // Signing in makes folders; that is not what is fuzzed here.
    protocol.handlers().remove("AUTH");
    platform::ScrollBox box;
    box.resize(260, 400);
    core::TContactDataList store;
    core::SkinBitmaps bitmaps;
    bitmaps.ListItemBg = bitmaps.ListItemBgOn = bitmaps.ContactOnline = bitmaps.ContactOffline =
        bitmaps.ListGroupSeparator = solid();
    core::TEventHandlers handlers;
    core::TContactGroups groups(box, store, bitmaps, handlers, nullptr);
    core::ImCommands commands(protocol, store, groups, host);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    while (!input.empty() && lines++ < 256) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        // A line starting with "!" switches offline contacts off or on, as the menu does.
        if (line == "!") {
            if (groups.ShowOfflineFlag) {
                groups.ShowOfflineFlag = 0;
                groups.HideOffline();
            } else {
                groups.ShowOfflineFlag = 1;
                groups.ShowOffline();
            }
        } else {
            protocol.ParseLine(line);
        }
        checkHeights(groups);
        check(protocol.ContactsReceived >= 0 && protocol.GroupsReceived >= 0);
    }
    return 0;
}
