/*
 * Builds the IRC servers page: a default-server combo box, a list of server names, and a box whose
 * Name/Address/Port/Password edits show, add or save one entry. Entries live in the "IRCservers"
 * section of Config.ini as "address|port|password|", keyed by name, and Save and Delete write the
 * file at once, without waiting for Apply. Choosing a default writes it into the shared Settings
 * and the IRC page's label straight away. chosenServer reads the entry for whatever name the combo
 * box shows.
 */
#include "core/preferences/irc_servers_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/config/settings.h"
#include "core/preferences/folder_listing.h"
#include "core/preferences/page_controls.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace core {

using namespace prefs;

namespace {

// A missing field reads as empty: for "host|6667" index 2 gives "".
std::string fieldAt(const platform::StringList& fields, int index)
{
    return index < fields.count() ? fields.at(index) : std::string();
}

// A name the INI file can hold as a key of its own.
bool usableName(const std::string& name)
{
    // "=" or a line break inside the name would break the key=value line, and a leading "[" or ";"
    // would read as a section header or a comment.
    return !name.empty() && name.find_first_of("=\r\n") == std::string::npos && name.front() != '['
           && name.front() != ';';
}

} // namespace

IrcServersPage::IrcServersPage(QWidget* page, QString programFolder, Settings& settings, QLabel* defaultLabel)
    : m_programFolder(std::move(programFolder)), m_settings(settings), m_defaultLabel(defaultLabel)
{
    makeLabel(page, nullptr, QStringLiteral("Default server:"), Margin, Margin + 3, 100);
    IRCserver = makeCombo(page, "IRCserver", Margin + 104, Margin, ColumnWidth - 104, true);

    const int top = Margin + 36;
    IRCserversLIST = new QListWidget(page);
    IRCserversLIST->setObjectName(QStringLiteral("IRCserversLIST"));
    IRCserversLIST->setGeometry(Margin, top, 130, 262);

    const int left = Margin + 140;
    const int width = ColumnWidth - 140;
    IRCservPanel = makeGroup(page, "IRCservPanel", QString::fromLatin1(SettingsCaption), left, top - 6, width, 200);
    struct Row {
        const char* caption;
        const char* name;
        QLineEdit** edit;
    };
    const Row rows[] = {{"Name:", "IRCServerF", &IRCServerF},
                        {"Address:", "IRCaddrF", &IRCaddrF},
                        {"Port:", "IRCportF", &IRCportF},
                        {"Password:", "IRCpwdF", &IRCpwdF}};
    // Rows sit 30 pixels apart at y = 26, 56, 86 and 116; y ends at 146, so Save goes at 150.
    int y = 26;
    for (const Row& row : rows) {
        makeLabel(IRCservPanel, nullptr, QString::fromLatin1(row.caption), 10, y + 2, 64);
        *row.edit = makeEdit(IRCservPanel, row.name, 76, y, width - 88);
        y += 30;
    }
    // The validator allows 0 while typing, but Save accepts only 1 to 65535.
    IRCportF->setValidator(new QIntValidator(0, 65535, IRCportF));
    IRCpwdF->setEchoMode(QLineEdit::Password);
    // The name is the entry's key, so it can only be typed in add mode (Button4).
    IRCServerF->setEnabled(false);
    Button7 = makeButton(IRCservPanel, "Button7", QStringLiteral("Save"), 76, y + 4);
    Button4 = makeButton(page, "Button4", QStringLiteral("Add"), left, top + 206);
    Button5 = makeButton(page, "Button5", QStringLiteral("Delete"), left + ButtonWidth + 8, top + 206);

    // Each connection uses its button as context, so it ends when the button is destroyed.
    const auto on = [this](QPushButton* button, void (IrcServersPage::*handler)()) {
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); });
    };
    on(Button4, &IrcServersPage::Button4Click);
    on(Button5, &IrcServersPage::Button5Click);
    on(Button7, &IrcServersPage::Button7Click);
    QObject::connect(IRCserversLIST, &QListWidget::itemClicked, IRCserversLIST,
                     [this] { platform::guarded([this] { IRCserversLISTClick(); }); });
    // A name is taken when it is chosen from the list or when typing it is finished (a name
    // being typed is not known yet and would be put back at every key).
    QObject::connect(IRCserver, &QComboBox::activated, IRCserver,
                     [this] { platform::guarded([this] { IRCserverChange(); }); });
    QObject::connect(IRCserver->lineEdit(), &QLineEdit::editingFinished, IRCserver,
                     [this] { platform::guarded([this] { IRCserverChange(); }); });
}

QString IrcServersPage::configFile() const
{
    return platform::JoinPath(m_programFolder, QStringLiteral("Config.ini"));
}

// The file is reopened on every call, so entries saved or deleted on this page are read back at
// once. An unknown name gives "".
std::string IrcServersPage::entryOf(const std::string& name) const
{
    return platform::IniFile(configFile(), platform::IniFile::Access::OwnerOnly).readString("IRCservers", name, "");
}

// Example: the entry "host|6697|pw|" gives address "host", port 6697 and password "pw". An empty
// or missing entry has fewer than two fields and keeps the settings' values; a port that is no
// number becomes 6667.
void IrcServersPage::chosenServer(std::string& address, int& port, std::string& password) const
{
    address = m_settings.ircServerAddress;
    port = m_settings.ircServerPort;
    password = m_settings.ircServerPassword;
    const platform::StringList fields = SplitFields(entryOf(defaultServerText()), "|");
    if (fields.count() < 2)
        return;
    address = fieldAt(fields, 0);
    password = fieldAt(fields, 2);
    try {
        port = platform::StrToInt(fieldAt(fields, 1));
    } catch (const platform::EConvertError&) {
        port = 6667;
    }
}

// The list and the combo box get the same names in the same order, so a row index in one matches
// the other; Button5Click relies on this. The default is shown even if it is none of the names.
void IrcServersPage::fill()
{
    IRCserver->clear();
    IRCserversLIST->clear();
    for (const std::string& name : m_settings.ircServerNames) {
        IRCserver->addItem(platform::FromUtf8(name));
        IRCserversLIST->addItem(platform::FromUtf8(name));
    }
    IRCserver->setEditText(platform::FromUtf8(m_settings.ircDefaultServer));
    m_defaultLabel->setText(IRCserver->currentText());
}

std::string IrcServersPage::defaultServerText() const
{
    return platform::ToUtf8(IRCserver->currentText());
}

// Always returns the box to showing an existing entry, with the name locked, even when no row is
// chosen.
void IrcServersPage::IRCserversLISTClick()
{
    IRCservPanel->setTitle(QString::fromLatin1(SettingsCaption));
    IRCServerF->setEnabled(false);
    QListWidgetItem* row = IRCserversLIST->currentItem();
    if (!row)
        return;
    const std::string name = platform::ToUtf8(row->text());
    const platform::StringList fields = SplitFields(entryOf(name), "|");
    IRCServerF->setText(row->text());
    IRCaddrF->setText(platform::FromUtf8(fieldAt(fields, 0)));
    IRCportF->setText(platform::FromUtf8(fieldAt(fields, 1)));
    IRCpwdF->setText(platform::FromUtf8(fieldAt(fields, 2)));
}

// Switches the box to add mode; the port edit keeps its last text.
void IrcServersPage::Button4Click()
{
    IRCservPanel->setTitle(QString::fromLatin1(AddCaption));
    IRCServerF->setEnabled(true);
    IRCServerF->clear();
    IRCaddrF->clear();
    IRCpwdF->clear();
    IRCServerF->setFocus();
}

// In the settings mode the entry is overwritten and nothing else changes; in add mode a new name
// is also added to the list and the combo box. A port that fails to parse stays 0 and is refused.
void IrcServersPage::Button7Click()
{
    const std::string name = textOf(IRCServerF);
    if (!usableName(name))
        return;
    // An entry whose port reads as no number would stop the IRC settings loading.
    int port = 0;
    try {
        port = platform::StrToInt(textOf(IRCportF));
    } catch (const platform::EConvertError&) {
    }
    if (port < 1 || port > 65535) {
        platform::ShowMessage(NoPortMessage, IRCportF->window());
        IRCportF->setFocus();
        return;
    }
    platform::IniFile config(configFile(), platform::IniFile::Access::OwnerOnly);
    config.writeString("IRCservers", name, textOf(IRCaddrF) + "|" + textOf(IRCportF) + "|" + textOf(IRCpwdF) + "|");
    if (IRCservPanel->title() == QString::fromLatin1(SettingsCaption))
        return;
    // Saving a name the list has already replaces its entry only.
    const QString shown = platform::FromUtf8(name);
    // MatchFixedString compares without case, so "Net" and "net" count as the same row.
    QList<QListWidgetItem*> rows = IRCserversLIST->findItems(shown, Qt::MatchFixedString);
    if (rows.isEmpty()) {
        IRCserversLIST->addItem(shown);
        IRCserver->addItem(shown);
        rows = IRCserversLIST->findItems(shown, Qt::MatchFixedString);
    }
    // The saved server is now one of the list: the box shows its settings, as after choosing
    // its row.
    IRCservPanel->setTitle(QString::fromLatin1(SettingsCaption));
    IRCServerF->setEnabled(false);
    if (!rows.isEmpty())
        IRCserversLIST->setCurrentItem(rows.front());
}

// The key, the list row and the combo item at the same index are removed together; the index test
// covers a combo box with fewer items. The combo's typed text is put back after the removal.
void IrcServersPage::Button5Click()
{
    // Nothing is deleted without a chosen row.
    QListWidgetItem* row = IRCserversLIST->currentItem();
    if (!row)
        return;
    const int index = IRCserversLIST->row(row);
    platform::IniFile config(configFile(), platform::IniFile::Access::OwnerOnly);
    config.deleteKey("IRCservers", platform::ToUtf8(row->text()));
    delete IRCserversLIST->takeItem(index);
    if (index < IRCserver->count()) {
        const QString text = IRCserver->currentText();
        IRCserver->removeItem(index);
        IRCserver->setEditText(text);
    }
}

// An unknown name puts the applied default back in the box. A known one replaces the default
// server, address, port and password in the shared settings at once, and an empty port is stored
// as 0. The label then shows the address, while fill sets it to the name.
void IrcServersPage::IRCserverChange()
{
    const std::string name = defaultServerText();
    const int index = IRCserver->findText(platform::FromUtf8(name), Qt::MatchFixedString);
    if (index < 0) {
        IRCserver->setEditText(platform::FromUtf8(m_settings.ircDefaultServer));
        return;
    }
    const platform::StringList fields = SplitFields(entryOf(name), "|");
    const std::string port = fieldAt(fields, 1);
    // The port is checked before anything changes.
    const int portNumber = port.empty() ? 0 : platform::StrToInt(port);
    m_settings.ircDefaultServer = name;
    m_settings.ircServerAddress = fieldAt(fields, 0);
    m_settings.ircServerPort = portNumber;
    m_settings.ircServerPassword = fieldAt(fields, 2);
    m_defaultLabel->setText(platform::FromUtf8(m_settings.ircServerAddress));
}

} // namespace core
