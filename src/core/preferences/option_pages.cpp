/*
 * Builds the controls of five preference pages onto widgets the caller supplies, at fixed
 * positions taken from the prefs layout constants, and moves values between those controls and the
 * program's settings. The constructor must run before fill or any writer, because both use the
 * control pointers it stores. fill copies a Settings object into the controls. Each write method
 * copies one page's controls into its own IniFile section, so Apply can write the pages one at a
 * time. FillEmoticonPacks rebuilds a combo box from the emoticon folders on disk and is also
 * declared for other callers.
 */
#include "core/preferences/option_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/config/settings.h"
#include "core/preferences/folder_listing.h"
#include "core/preferences/page_controls.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace core {

using namespace prefs;

namespace {

// QLineEdit::setText leaves the cursor at the end, so moving it to 0 keeps the start of a long
// value in view.
void setText(QLineEdit* edit, const std::string& text)
{
    edit->setText(platform::FromUtf8(text));
    edit->setCursorPosition(0);
}

} // namespace

OptionPages::OptionPages(const Pages& pages)
{
    buildGeneral(pages.general);
    buildChatting(pages.chatting);
    buildPeerToPeer(pages.p2p);
    buildServers(pages.servers);
    buildIrc(pages.irc);
}

void OptionPages::buildGeneral(QWidget* page)
{
    int y = Margin;
    is_Startup = makeCheck(page, "is_Startup", QStringLiteral("Start Quorvale Messenger when I log in"), Margin, y, ColumnWidth);
    makeNote(page, QStringLiteral("Quorvale Messenger starts in the notification area, without its splash window."),
             Margin + 20, y + 22, ColumnWidth - 20, 32);
    // 64 pixels clear the 22-pixel check box and its note, which sits 22 below at 32 high, and
    // leave a 10-pixel gap before the next row.
    y += 64;
    is_OnTop = makeCheck(page, "is_OnTop", QStringLiteral("Keep the main window on top of other windows"), Margin, y, ColumnWidth);
    makeNote(page, QStringLiteral("Turning this off takes effect the next time you start Quorvale Messenger."),
             Margin + 20, y + 22, ColumnWidth - 20, 32);
}

void OptionPages::buildChatting(QWidget* page)
{
    int y = Margin;
    chat_highlighturl = makeCheck(page, "chat_highlighturl", QStringLiteral("Highlight links in messages"), Margin, y, ColumnWidth);
    y += RowHeight;
    chat_notifywriting = makeCheck(page, "chat_notifywriting", QStringLiteral("Let my contacts see when I am typing"),
                                   Margin, y, ColumnWidth);
    y += RowHeight;
    chat_notifyclosewin = makeCheck(page, "chat_notifyclosewin",
                                    QStringLiteral("Let my contacts know when I close our conversation"), Margin, y, ColumnWidth);
    y += RowHeight;
    chat_allowemoticons = makeCheck(page, "chat_allowemoticons", QStringLiteral("Show emoticons"), Margin, y, ColumnWidth);
    y += RowHeight + 4;
    makeLabel(page, nullptr, QStringLiteral("Emoticon pack:"), Margin + 20, y + 2, 100);
    chat_emoscheme = makeCombo(page, "chat_emoscheme", Margin + 124, y, 160, false);
    // Traced from y = 12: three steps of 26 reach 90, the emoticon row adds 30 to reach 120, and
    // this step adds 40, so the Blocking group starts at 160.
    y += RowHeight + 14;

    // Positions inside the group are relative to the group box. Rows start 24 below its top, below
    // the caption, and the button sits at 24 + 52 + 2 = 78, so it ends at 102, inside the group's
    // 110.
    QGroupBox* blocking = makeGroup(page, nullptr, QStringLiteral("Blocking"), Margin, y, ColumnWidth, 110);
    chat_blocknonlist = makeCheck(blocking, "chat_blocknonlist",
                                  QStringLiteral("Block people who are not in my contact list"), 12, 24,
                                  ColumnWidth - 24);
    chat_blocklist = makeCheck(blocking, "chat_blocklist", QStringLiteral("Block the people of my block list"), 12,
                               24 + RowHeight, ColumnWidth - 24);
    chat_viewlist = makeButton(blocking, "chat_viewlist", QStringLiteral("View list..."), 12, 24 + 2 * RowHeight + 2, 100);
}

void OptionPages::buildPeerToPeer(QWidget* page)
{
    int y = Margin;
    AllowAcceptP2P = makeCheck(page, "AllowAcceptP2P", QStringLiteral("Accept direct connections from my contacts"),
                               Margin, y, ColumnWidth);
    y += RowHeight;
    AllowMakeP2P = makeCheck(page, "AllowMakeP2P", QStringLiteral("Make direct connections to my contacts"), Margin, y,
                             ColumnWidth);
    y += RowHeight;
    makeNote(page,
             QStringLiteral("Files and voice chat go straight between you and your contact. Changes take effect when "
                            "you press Apply."),
             Margin, y + 4, ColumnWidth, 36);
    y += 48;
    Button3 = makeButton(page, "Button3", QStringLiteral("Advanced..."), Margin, y, 100);
    y += ButtonHeight + 10;
    P2PPortsGroup = makeGroup(page, "P2PPortsGroup", QStringLiteral("Listening ports"), Margin, y, ColumnWidth, 92);
    makeLabel(P2PPortsGroup, nullptr, QStringLiteral("Ports:"), 12, 28, 50);
    P2PPorts = makeEdit(P2PPortsGroup, "P2PPorts", 64, 26, ColumnWidth - 80);
    makeNote(P2PPortsGroup, QStringLiteral("Port numbers separated by blanks; the first one that can be opened is used."),
             12, 54, ColumnWidth - 24, 32);
    // The port group starts hidden, so the first click on Advanced shows it.
    P2PPortsGroup->hide();
    // The handler runs inside platform::guarded, so whatever that wrapper does with a thrown
    // exception also covers Button3Click. Button3 is the connection's context object, so Qt drops
    // the connection when the button is destroyed.
    QObject::connect(Button3, &QPushButton::clicked, Button3, [this] { platform::guarded([this] { Button3Click(); }); });
}

void OptionPages::buildServers(QWidget* page)
{
    struct Row {
        const char* caption;
        const char* host;
        const char* port;
        QLineEdit** hostEdit;
        QLineEdit** portEdit;
    };
    const Row rows[] = {{"Primary server", "host1", "port1", &host1, &port1},
                        {"Secondary server", "host2", "port2", &host2, &port2}};
    int y = Margin;
    for (const Row& row : rows) {
        QGroupBox* group = makeGroup(page, nullptr, QString::fromLatin1(row.caption), Margin, y, ColumnWidth, 88);
        makeLabel(group, nullptr, QStringLiteral("Host:"), 12, 28, 40);
        *row.hostEdit = makeEdit(group, row.host, 56, 26, ColumnWidth - 72);
        makeLabel(group, nullptr, QStringLiteral("Port:"), 12, 56, 40);
        *row.portEdit = makeEdit(group, row.port, 56, 54, 80);
        // Each group is 88 high and the step is 100. The primary group therefore sits at y 12, the
        // secondary at 112, and the note below them at 212.
        y += 100;
    }
    makeNote(page, QStringLiteral("The secondary server is tried when the primary server cannot be reached."), Margin, y,
             ColumnWidth, 36);
}

void OptionPages::buildIrc(QWidget* page)
{
    struct Row {
        const char* caption;
        const char* name;
        QLineEdit** edit;
    };
    const Row rows[] = {{"Full name:", "IRCname", &IRCname},
                        {"E-mail address:", "IRCemail", &IRCemail},
                        {"Nickname:", "IRCnickname1", &IRCnickname1},
                        {"Second choice:", "IRCnickname2", &IRCnickname2}};
    QGroupBox* user = makeGroup(page, nullptr, QStringLiteral("About you"), Margin, Margin, ColumnWidth, 146);
    int y = 26;
    // The four edit boxes sit at 26, 54, 82 and 110 inside the group, so the last 22-pixel box
    // ends at 132, within the group's 146.
    for (const Row& row : rows) {
        makeLabel(user, nullptr, QString::fromLatin1(row.caption), 12, y + 2, 110);
        *row.edit = makeEdit(user, row.name, 124, y, ColumnWidth - 140);
        y += 28;
    }
    // The group starts at 12 + 158 = 170, 12 below the first group's bottom at 158, and ends at
    // 262; the note at 274 keeps the same 12-pixel gap.
    QGroupBox* server = makeGroup(page, nullptr, QStringLiteral("Default server"), Margin, Margin + 158, ColumnWidth, 92);
    IRCdeflabel = makeLabel(server, "IRCdeflabel", QString(), 12, 26, ColumnWidth - 24);
    QFont bold = IRCdeflabel->font();
    bold.setBold(true);
    IRCdeflabel->setFont(bold);
    Button6 = makeButton(server, "Button6", QStringLiteral("Connect To IRC"), 12, 54, 120);
    makeNote(page, QStringLiteral("The servers are listed under IRC Settings > Servers."), Margin, Margin + 262, ColumnWidth, 20);
}

void OptionPages::fill(const Settings& s, const QString& programFolder)
{
    is_OnTop->setChecked(s.stayOnTop);

    chat_highlighturl->setChecked(s.highlightUrl);
    chat_notifywriting->setChecked(s.notifyMessage);
    chat_notifyclosewin->setChecked(s.notifyClose);
    chat_allowemoticons->setChecked(s.allowEmoticons);
    // The pack list is read from disk again on every fill, so packs added or removed since the
    // last show are listed.
    FillEmoticonPacks(chat_emoscheme, programFolder, s.emoticonPack);
    chat_blocknonlist->setChecked(s.blockNotInList);
    chat_blocklist->setChecked(s.blockFromList);

    AllowAcceptP2P->setChecked(s.p2pAccept);
    AllowMakeP2P->setChecked(s.p2pConnect);
    setText(P2PPorts, s.p2pPorts);

    setText(host1, s.primaryHost);
    // Ports are numbers in Settings and are shown as decimal text; host and name texts go through
    // setText so they show from their first character.
    port1->setText(QString::number(s.primaryPort));
    setText(host2, s.secondaryHost);
    port2->setText(QString::number(s.secondaryPort));

    setText(IRCname, s.ircFullName);
    setText(IRCemail, s.ircEmail);
    setText(IRCnickname1, s.ircNickname1);
    setText(IRCnickname2, s.ircNickname2);
}

void OptionPages::writeGeneral(platform::IniFile& config) const
{
    config.writeBool("General", "StayOnTop", is_OnTop->isChecked());
}

void OptionPages::writeServers(platform::IniFile& config) const
{
    // The ports go as typed: text that is no number reads back as the key's default.
    config.writeString("ImServers", "PrimaryHost", textOf(host1));
    config.writeString("ImServers", "SecondaryHost", textOf(host2));
    config.writeString("ImServers", "PrimaryPort", textOf(port1));
    config.writeString("ImServers", "SecondaryPort", textOf(port2));
}

// defaultServer is written as given; the header's caller passes the IRC servers page's text, which
// may be typed rather than picked from the list.
void OptionPages::writeIrc(platform::IniFile& config, const std::string& defaultServer) const
{
    config.writeString("IRCsettings", "RealName", textOf(IRCname));
    config.writeString("IRCsettings", "EmailAddress", textOf(IRCemail));
    config.writeString("IRCsettings", "Nickname1", textOf(IRCnickname1));
    config.writeString("IRCsettings", "Nickname2", textOf(IRCnickname2));
    config.writeString("IRCsettings", "DefaultServer", defaultServer);
}

void OptionPages::writePeerToPeer(platform::IniFile& config) const
{
    config.writeBool("PearToPear", "Accept", AllowAcceptP2P->isChecked());
    config.writeBool("PearToPear", "Connect", AllowMakeP2P->isChecked());
    // The port list is stored as one string, blanks included, exactly as typed.
    config.writeString("PearToPear", "Ports", textOf(P2PPorts));
}

void OptionPages::writeChatting(platform::IniFile& config) const
{
    config.writeBool("Chatting", "HighlightURL", chat_highlighturl->isChecked());
    // The pack is saved by the text the box shows. The box is not editable, so this is either a
    // listed pack or the name FillEmoticonPacks added for a missing folder.
    config.writeString("Chatting", "EmScheme", platform::ToUtf8(chat_emoscheme->currentText()));
    config.writeBool("Chatting", "AllowEmoticons", chat_allowemoticons->isChecked());
    config.writeBool("Chatting", "NotifyMessage", chat_notifywriting->isChecked());
    config.writeBool("Chatting", "NotifyClose", chat_notifyclosewin->isChecked());
    config.writeBool("Chatting", "BlockNotInList", chat_blocknonlist->isChecked());
    config.writeBool("Chatting", "BlockFromList", chat_blocklist->isChecked());
}

void OptionPages::Button3Click()
{
    // isHidden is true while the group is hidden, so each click flips the group between hidden and
    // shown.
    P2PPortsGroup->setVisible(P2PPortsGroup->isHidden());
}

void FillEmoticonPacks(QComboBox* box, const QString& programFolder, const std::string& current)
{
    // Only packs with a list can be loaded: choosing another would stop the next load.
    const QString folder = platform::JoinPath(programFolder, QStringLiteral("Emoticons"));
    // Clearing first means the box holds only what this call adds, even when it is called again.
    box->clear();
    for (const std::string& name : ListSubfolders(folder, FolderEntries::Directories)) {
        // A sub-folder is listed only when name\emoticons.txt inside it exists and is a file.
        const QString list = platform::JoinPath(folder, name + "\\emoticons.txt");
        if (QFileInfo(list).isFile())
            box->addItem(platform::FromUtf8(name));
    }
    // MatchFixedString compares whole texts without regard to case, so a stored "classic" selects
    // a listed "Classic".
    int index = box->findText(platform::FromUtf8(current), Qt::MatchFixedString);
    // A stored pack with no matching folder is still added at the end and selected, so
    // writeChatting saves the same name back instead of switching packs.
    if (index < 0) {
        box->addItem(platform::FromUtf8(current));
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace core
