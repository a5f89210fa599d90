/*
 * Shows a dialog of favourite IRC channels. The list lives in a one-name-per-line file in the
 * program folder and is reloaded from that file each time the window is shown. Add and Remove
 * change the list widget and then write the whole list back through save, so the widget and the
 * file stay in step. Join sends a JOIN line for the typed channel through the shared IrcClient
 * when it is connected, or else writes a notice to its console, and closes the window either way.
 */
#include "irc/ircfav_frm.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/forms/close_on_escape.h"
#include "irc/irc_client.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace irc {

namespace {

// Creates a child of parent with an object name and geometry. The parent owns it under Qt's
// parent-child rule, so none of the returned pointers is deleted here.
template <typename T>
T* named(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, QRect geometry)
{
    auto* b = named<QPushButton>(parent, name, geometry);
    b->setText(QString::fromLatin1(text));
    return b;
}

} // namespace

TIRCfavouritesFRM::TIRCfavouritesFRM(QString programFolder, IrcClient& client, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_programFolder(std::move(programFolder)), m_client(client)
{
    setObjectName(QStringLiteral("IRCfavouritesFRM"));
    setWindowTitle(QString::fromLatin1(CaptionText));
    setFixedSize(FormWidth, FormHeight);

    ChannelsLabel = named<QLabel>(this, "ChannelsLabel", {10, 8, 160, 16});
    ChannelsLabel->setText(QStringLiteral("Favourite channels:"));
    Channels = named<QListWidget>(this, "Channels", {10, 26, 160, 196});
    Channels->setSelectionMode(QAbstractItemView::SingleSelection);
    Button1 = button(this, "Button1", "Add", {178, 26, 72, 24});
    Button2 = button(this, "Button2", "Remove", {178, 56, 72, 24});
    channelLabel = named<QLabel>(this, "channelLabel", {10, 232, 160, 16});
    channelLabel->setText(QStringLiteral("Channel to join:"));
    channel = named<QLineEdit>(this, "channel", {10, 250, 160, 22});
    Join = button(this, "Join", "Join", {178, 249, 72, 24});
    Join->setDefault(true);
    Cancel = button(this, "Cancel", "Cancel", {178, 198, 72, 24});

    // Wraps a member handler in a lambda that runs it inside platform::guarded, so every button,
    // and Return in the channel box, reach their handlers the same way.
    auto on = [this](void (TIRCfavouritesFRM::*handler)()) {
        return [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button1, &QPushButton::clicked, this, on(&TIRCfavouritesFRM::Button1Click));
    connect(Button2, &QPushButton::clicked, this, on(&TIRCfavouritesFRM::Button2Click));
    connect(Join, &QPushButton::clicked, this, on(&TIRCfavouritesFRM::JoinClick));
    connect(Cancel, &QPushButton::clicked, this, on(&TIRCfavouritesFRM::CancelClick));
    // Return in the channel box joins, just as the default Join button does.
    connect(channel, &QLineEdit::returnPressed, this, on(&TIRCfavouritesFRM::JoinClick));
    core::CloseOnEscape(this);
}

QString TIRCfavouritesFRM::filePath() const
{
    return platform::JoinPath(m_programFolder, QString::fromLatin1(FileName));
}

platform::StringList TIRCfavouritesFRM::channelList() const
{
    platform::StringList list;
    // Each item becomes UTF-8 bytes, in widget order.
    for (int i = 0; i < Channels->count(); ++i)
        list.add(platform::ToUtf8(Channels->item(i)->text()));
    return list;
}

void TIRCfavouritesFRM::setChannelList(const platform::StringList& list)
{
    Channels->clear();
    for (const std::string& name : list)
        Channels->addItem(platform::FromUtf8(name));
}

void TIRCfavouritesFRM::save() const
{
    channelList().saveToFile(filePath());
}

void TIRCfavouritesFRM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TIRCfavouritesFRM::FormShow()
{
    // With no file yet, the widget keeps whatever it already shows.
    if (!QFileInfo(filePath()).isFile())
        return;
    platform::StringList read;
    read.loadFromFile(filePath());
    // A list written before UTF-8 still reads right: each line is decoded.
    platform::StringList list;
    for (const std::string& line : read)
        list.add(platform::DecodeText(line));
    setChannelList(list);
}

void TIRCfavouritesFRM::Button1Click()
{
    std::string name = platform::InputBox("Add new irc channel...", "Channel:", "", this);
    // A name without a leading '#' gets one, e.g. "chat" becomes "#chat"; an empty answer becomes
    // "#".
    if (name.empty() || name.front() != '#')
        name.insert(0, "#");
    platform::StringList list = channelList();
    list.add(std::move(name));
    // The whole list is sorted and rebuilt from the copy, then saved, so the file is rewritten
    // after every addition.
    list.sort();
    setChannelList(list);
    save();
}

void TIRCfavouritesFRM::Button2Click()
{
    const QList<QListWidgetItem*> selected = Channels->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem removes the row and hands the item back, and the widget no longer owns it, so it is
    // deleted here.
    delete Channels->takeItem(Channels->row(selected.first()));
    save();
}

void TIRCfavouritesFRM::JoinClick()
{
    // The text is sent as typed; no '#' is added here.
    if (m_client.connected())
        m_client.IrcSendLine("JOIN " + platform::ToUtf8(channel->text()));
    else
        m_client.consoleLine("*** Can't join channel! Not connected to a server");
    close();
}

void TIRCfavouritesFRM::CancelClick()
{
    close();
}

} // namespace irc
