#pragma once
// The own-profile page: the fields of the signed-in user's profile kept on the IM server,
// one edit box or memo named "pf" + the field's key. Opening the page asks the server for
// every field not known yet (one "PROFILE" request per reply, two at first) and shows the
// fields once all are known; Apply sends "SETPROFILE" for each field whose text differs from
// the known value.

#include <string>
#include <vector>

#include <QString>

#include "platform/string_list.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace core {

class TChatProtocol;
class TQuorvalePacket;

class ProfilePage {
public:
    static constexpr const char* ConnectedText = "You must be connected to change your info";
    static constexpr const char* GettingInfoText = "Getting information...";

    // protocol: the IM session requests go through; ownProfile: the user's profile lines
    // (key + ":" + value) the main window keeps.
    ProfilePage(QWidget* page, TChatProtocol& protocol, platform::StringList& ownProfile);

    // The keys of the "pf" controls, in the order of the controls.
    void rebuildKeys();
    const platform::StringList& keys() const { return m_keys; }

    // The page was opened since the window was shown.
    bool visited() const { return m_visited; }
    void clearVisited() { m_visited = false; }
    // Shown while the IM connection is closed.
    void setConnected(bool connected);

    // Opening the page (see above) while user is signed in.
    void showPage(const std::string& user);
    // Every field shows its value from the profile lines; then the fields are shown.
    void FillProfilePage();
    // The server's "PROFILE" reply: param 0 the key, data the escaped value.
    void ProfileReceived(const TQuorvalePacket& packet);
    // Apply: "SETPROFILE" for every field whose text differs from its known value, while the
    // user who opened the page is still the one signed in (another user's session never gets
    // these fields).
    void sendChanges(const std::string& user);

    // The edit box or memo of a key (compared without regard to case); null when none.
    QWidget* field(const std::string& key) const;
    // The text of a field as the profile holds it (line breaks as CR LF).
    static std::string fieldText(const QWidget* field);
    static void setFieldText(QWidget* field, const std::string& value);

    QLabel* ConnectedLBL;
    QLabel* GettingInfo;
    QTabWidget* ProfileTabber;

private:
    struct Field {
        std::string key;
        QWidget* control;
    };
    void setProfileLine(const std::string& key, const std::string& value);

    TChatProtocol& m_protocol;
    platform::StringList& m_ownProfile;
    std::vector<Field> m_fields;
    platform::StringList m_keys;
    bool m_visited = false;
    std::string m_visitedUser;
};

} // namespace core
