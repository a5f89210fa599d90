#pragma once
// The pages whose check boxes and edit boxes stand for "Config.ini" keys one to one: general
// ("Quorvale"), chatting, peer-to-peer, messenger servers and IRC settings. Each show fills
// them from the main window's settings; Apply writes them back.

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace platform {
class IniFile;
}

namespace core {

struct Settings;

class OptionPages {
public:
    struct Pages {
        QWidget* general;
        QWidget* chatting;
        QWidget* p2p;
        QWidget* servers;
        QWidget* irc;
    };
    OptionPages(const Pages& pages);

    // Fills every control from the settings; the emoticon pack box lists the packs of the
    // program folder's "Emoticons" folder.
    void fill(const Settings& settings, const QString& programFolder);

    // Writers of Apply, one per section.
    void writeGeneral(platform::IniFile& config) const;
    void writeServers(platform::IniFile& config) const;
    // defaultServer: the text of the IRC server page's server box.
    void writeIrc(platform::IniFile& config, const std::string& defaultServer) const;
    void writePeerToPeer(platform::IniFile& config) const;
    void writeChatting(platform::IniFile& config) const;

    // "Advanced...": shows or hides the port list.
    void Button3Click();

    // Components.
    // General.
    QCheckBox* is_Startup;
    QCheckBox* is_OnTop;
    // Chatting.
    QCheckBox* chat_highlighturl;
    QCheckBox* chat_notifywriting;
    QCheckBox* chat_notifyclosewin;
    QCheckBox* chat_allowemoticons;
    QComboBox* chat_emoscheme;
    QCheckBox* chat_blocknonlist;
    QCheckBox* chat_blocklist;
    QPushButton* chat_viewlist;
    // Peer-to-peer.
    QCheckBox* AllowAcceptP2P;
    QCheckBox* AllowMakeP2P;
    QPushButton* Button3;
    QGroupBox* P2PPortsGroup;
    QLineEdit* P2PPorts;
    // Messenger servers.
    QLineEdit* host1;
    QLineEdit* port1;
    QLineEdit* host2;
    QLineEdit* port2;
    // IRC.
    QLineEdit* IRCname;
    QLineEdit* IRCemail;
    QLineEdit* IRCnickname1;
    QLineEdit* IRCnickname2;
    QLabel* IRCdeflabel;
    QPushButton* Button6;

private:
    void buildGeneral(QWidget* page);
    void buildChatting(QWidget* page);
    void buildPeerToPeer(QWidget* page);
    void buildServers(QWidget* page);
    void buildIrc(QWidget* page);
};

// The emoticon packs of the program folder: sub-folders of "Emoticons" holding "emoticons.txt".
// current is listed too when no folder of that name exists.
void FillEmoticonPacks(QComboBox* box, const QString& programFolder, const std::string& current);

} // namespace core
