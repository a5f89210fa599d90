#pragma once
// A contact's details kept on the server (names, addresses, numbers, web site). Details the
// contact data store does not hold yet are asked for with "BUDDY" requests, one per reply
// through the session's request queue; the window stays in its loading state until the last
// one is answered. OK sends SETBUDDY for every detail the user changed.
//
// Every control whose name begins with "p_" stands for the detail whose key is the rest of
// its name. The BUDDY reply handler stores the detail and hands it to detailReceived, which
// fills the control, takes the key off PendingList and ends the loading state with the last.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>

#include "platform/string_list.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace core {

class TChatProtocol;
class TContactDataList;

// What the window sends through its owner (the main window).
class EditContactHost {
public:
    virtual ~EditContactHost() = default;
    // SETBUDDY: key of user's details := value.
    virtual void SendSetBuddy(const std::string& user, const std::string& key, const std::string& value) = 0;
};

class TEditContactFRM final : public QWidget {
    Q_OBJECT
public:
    TEditContactFRM(TChatProtocol& protocol, TContactDataList& contacts, EditContactHost& host,
                    QWidget* parent = nullptr);

    // Shows the details of user: the window is shown (FormShow), the known details are filled
    // in from the store and the missing ones requested.
    void showContact(const std::string& user);

    // The detail keys of the "p_" controls, in component order.
    std::vector<std::string> detailKeys() const;
    // The "p_" control of key (a QLineEdit or QPlainTextEdit), or null.
    QWidget* detailControl(std::string_view key) const;
    // An edit's text; a memo's lines, each followed by CR LF. Empty for an unknown key.
    std::string detailText(std::string_view key) const;
    // An edit's text; a memo's lines (text cut at CR LF, LF or CR).
    void setDetailText(std::string_view key, const std::string& text);
    // Leaves the loading state: pages and OK enabled, LoadingLabel hidden.
    void loadingDone();
    // A BUDDY reply's detail (value decoded from the escaped data): an edit shows it, a memo
    // gets it as its lines; the key is no longer awaited, and when none is, the window leaves
    // its loading state. False (nothing done) for a key no control stands for.
    bool detailReceived(const std::string& key, const std::string& value);
    // Whether the control of key shows something other than the stored value (a memo's lines
    // compared with the stored value's lines, so its line breaks alone are no change).
    bool detailChanged(std::string_view key, const std::string& stored) const;

    // Handlers.
    void FormShow();
    void OKClick();
    void CancelClick();

    // The contact's user id, the keys not filled from the store, and the keys requested and
    // not yet answered.
    std::string ContactId;
    platform::StringList FieldList;
    platform::StringList PendingList;

    // Components.
    QTabWidget* PageControl;
    QLineEdit* p_displayname;
    QLineEdit* p_title;
    QLineEdit* p_firstname;
    QLineEdit* p_middlename;
    QLineEdit* p_lastname;
    QLineEdit* p_initials;
    QPlainTextEdit* p_officeaddress;
    QPlainTextEdit* p_homeaddress;
    QLineEdit* p_email;
    QLineEdit* p_tel;
    QLineEdit* p_fax;
    QLineEdit* p_cell;
    QLineEdit* p_website;
    QPlainTextEdit* Notes;
    QLabel* LoadingLabel;
    QPushButton* OK;
    QPushButton* Cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestDetails();

    TChatProtocol& m_protocol;
    TContactDataList& m_contacts;
    EditContactHost& m_host;
    std::vector<std::pair<std::string, QWidget*>> m_details; // key, control; component order
};

} // namespace core
