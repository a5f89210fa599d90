#pragma once
// The IRC servers page: the default server (chosen among the servers of "Config.ini"
// [IRCservers]) and the editor of that list. Each entry is the server's name = address + "|"
// + port + "|" + password + "|"; the editor writes "Config.ini" at once.

#include <string>

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace core {

struct Settings;

class IrcServersPage {
public:
    static constexpr const char* SettingsCaption = "Settings";
    static constexpr const char* AddCaption = "Add a new server";
    static constexpr const char* NoPortMessage = "Enter the server's port (1 to 65535)";

    // settings: the main window's settings (the default server's name, address, port and
    // password change when another default server is chosen); defaultLabel: the IRC settings
    // page's label of the default server.
    IrcServersPage(QWidget* page, QString programFolder, Settings& settings, QLabel* defaultLabel);

    // The server names and the default server.
    void fill();
    // The default server as typed or chosen.
    std::string defaultServerText() const;

    // Handlers.
    void IRCserversLISTClick();
    void Button4Click(); // "Add"
    void Button7Click(); // "Save"
    void Button5Click(); // "Delete"
    void IRCserverChange();

    QString configFile() const;
    // The entry of a server in "Config.ini" (empty when none).
    std::string entryOf(const std::string& name) const;
    // The address, port and password of the default server as chosen on the page (the
    // settings' ones when its entry cannot be read; port 6667 when its port is no number).
    void chosenServer(std::string& address, int& port, std::string& password) const;

    QComboBox* IRCserver;
    QListWidget* IRCserversLIST;
    QGroupBox* IRCservPanel;
    QLineEdit* IRCServerF;
    QLineEdit* IRCaddrF;
    QLineEdit* IRCportF;
    QLineEdit* IRCpwdF;
    QPushButton* Button4;
    QPushButton* Button7;
    QPushButton* Button5;

private:
    QString m_programFolder;
    Settings& m_settings;
    QLabel* m_defaultLabel;
};

} // namespace core
