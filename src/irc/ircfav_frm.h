#pragma once
// The favourite channels window: a list of channel names kept in "ircfav.lst" in the program
// folder (one name per line, sorted after each addition), and a box whose channel is joined
// on the IRC connection.

#include <string>

#include <QString>
#include <QWidget>

#include "platform/string_list.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace irc {

class IrcClient;

class TIRCfavouritesFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 260;
    static constexpr int FormHeight = 300;
    static constexpr const char* CaptionText = "Favourite Channels";
    static constexpr const char* FileName = "ircfav.lst";

    // programFolder: where "ircfav.lst" lives; client: the connection Join sends on and the
    // console it reports to.
    TIRCfavouritesFRM(QString programFolder, IrcClient& client, QWidget* parent = nullptr);

    // Handlers.
    void FormShow();
    void Button1Click(); // "Add"
    void Button2Click(); // "Remove"
    void JoinClick();
    void CancelClick();

    // The entries of Channels, in order.
    platform::StringList channelList() const;

    // Components.
    QLabel* ChannelsLabel;
    QListWidget* Channels;
    QLabel* channelLabel;
    QLineEdit* channel;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Join;
    QPushButton* Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString filePath() const;
    void setChannelList(const platform::StringList& list);
    void save() const;

    QString m_programFolder;
    IrcClient& m_client;
};

} // namespace irc
