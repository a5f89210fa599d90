/*
 * Builds a three-tab form for one contact's details. m_details pairs each detail key with its line
 * edit or memo, and loading, clearing and saving all go through it in that order. showContact sets
 * ContactId and runs FormShow, which clears the fields and disables the tabs and OK. It then calls
 * requestDetails, which fills the values the contact list already holds and queues a "BUDDY"
 * request line for each missing key. detailReceived fills each answer as it comes in and enables
 * the form once PendingList is empty. OKClick sends only the details whose text differs from the
 * stored record.
 */
#include "core/forms/edit_contact_frm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "core/forms/close_on_escape.h"
#include "core/contacts/contact_data_list.h"
#include "core/protocol/chat_protocol.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace core {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 330;
constexpr int kLabelLeft = 12;
constexpr int kFieldLeft = 112;
// Labels start at x 12 and fields at x 112, 250 wide, inside a fixed 400 by 330 window.
constexpr int kFieldWidth = 250;

void caption(QWidget* page, const char* text, int top)
{
    auto* l = new QLabel(QLatin1String(text), page);
    // The label width is 112 - 12 - 6 = 94, which leaves a 6 pixel gap before the field at the
    // same top.
    l->setGeometry(kLabelLeft, top, kFieldLeft - kLabelLeft - 6, 22);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Each field is parented to its page, which owns and frees it.
QLineEdit* edit(QWidget* page, const char* name, const char* label, int top)
{
    caption(page, label, top);
    auto* e = new QLineEdit(page);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(kFieldLeft, top, kFieldWidth, 22);
    return e;
}

QPlainTextEdit* memo(QWidget* page, const char* name, const char* label, int top, int height)
{
    caption(page, label, top);
    auto* m = new QPlainTextEdit(page);
    m->setObjectName(QLatin1String(name));
    m->setGeometry(kFieldLeft, top, kFieldWidth, height);
    return m;
}

} // namespace

TEditContactFRM::TEditContactFRM(TChatProtocol& protocol, TContactDataList& contacts, EditContactHost& host,
                                 QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_protocol(protocol),
      m_contacts(contacts),
      m_host(host)
{
    setObjectName(QStringLiteral("EditContactFRM"));
    CloseOnEscape(this);
    setWindowTitle(QStringLiteral("Edit Contact Details"));
    setFixedSize(kWidth, kHeight);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(8, 8, kWidth - 16, 276);

    // Pages are created without a parent; addTab reparents each one to the tab widget.
    auto* names = new QWidget();
    names->setObjectName(QStringLiteral("Names"));
    p_displayname = edit(names, "p_displayname", "Display name:", 14);
    p_title = edit(names, "p_title", "Title:", 44);
    p_firstname = edit(names, "p_firstname", "First name:", 74);
    p_middlename = edit(names, "p_middlename", "Middle name:", 104);
    p_lastname = edit(names, "p_lastname", "Last name:", 134);
    p_initials = edit(names, "p_initials", "Initials:", 164);
    PageControl->addTab(names, QStringLiteral("Names"));

    auto* contact = new QWidget();
    contact->setObjectName(QStringLiteral("Contact"));
    p_officeaddress = memo(contact, "p_officeaddress", "Office address:", 10, 48);
    p_homeaddress = memo(contact, "p_homeaddress", "Home address:", 64, 48);
    p_email = edit(contact, "p_email", "E-mail:", 120);
    p_tel = edit(contact, "p_tel", "Telephone:", 148);
    p_fax = edit(contact, "p_fax", "Fax:", 176);
    p_cell = edit(contact, "p_cell", "Mobile:", 204);
    PageControl->addTab(contact, QStringLiteral("Contact"));

    auto* personal = new QWidget();
    personal->setObjectName(QStringLiteral("Personal"));
    p_website = edit(personal, "p_website", "Web site:", 14);
    // Notes has no entry in m_details, so nothing here loads, clears or sends it.
    Notes = memo(personal, "Notes", "Notes:", 46, 180);
    PageControl->addTab(personal, QStringLiteral("Personal"));

    LoadingLabel = new QLabel(QStringLiteral("Loading contact information. Please be patient."), this);
    LoadingLabel->setObjectName(QStringLiteral("LoadingLabel"));
    // Two lines beside the buttons, centred on them.
    LoadingLabel->setGeometry(12, 290, 216, 36);
    LoadingLabel->setWordWrap(true);
    QFont italic = LoadingLabel->font();
    italic.setItalic(true);
    LoadingLabel->setFont(italic);

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    // OK's x is 400 - 8 - 75 - 8 - 75 = 234 and Cancel's is 317: an 8 pixel gap between them and
    // at the right edge.
    OK->setGeometry(kWidth - 8 - 75 - 8 - 75, 296, 75, 25);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(kWidth - 8 - 75, 296, 75, 25);

    // The order here is the order of FieldList, of the request lines and of the sends in OKClick.
    m_details = {{"displayname", p_displayname}, {"title", p_title},
                 {"firstname", p_firstname},     {"middlename", p_middlename},
                 {"lastname", p_lastname},       {"initials", p_initials},
                 {"officeaddress", p_officeaddress}, {"homeaddress", p_homeaddress},
                 {"email", p_email},             {"tel", p_tel},
                 {"fax", p_fax},                 {"cell", p_cell},
                 {"website", p_website}};

    connect(OK, &QPushButton::clicked, this, [this] { platform::guarded([this] { OKClick(); }); });
    connect(Cancel, &QPushButton::clicked, this, [this] { platform::guarded([this] { CancelClick(); }); });
}

std::vector<std::string> TEditContactFRM::detailKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, control] : m_details)
        keys.push_back(key);
    return keys;
}

QWidget* TEditContactFRM::detailControl(std::string_view key) const
{
    // A linear search over the 13 pairs; an unknown key gives nullptr.
    for (const auto& [k, control] : m_details)
        if (k == key)
            return control;
    return nullptr;
}

std::string TEditContactFRM::detailText(std::string_view key) const
{
    QWidget* control = detailControl(key);
    // qobject_cast yields null for a null control, so an unknown key ends with an empty string.
    if (auto* e = qobject_cast<QLineEdit*>(control))
        return platform::ToUtf8(e->text());
    if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
        // The memo's lines, each followed by a line break.
        platform::StringList lines;
        lines.setText(platform::ToUtf8(m->toPlainText()));
        return lines.text();
    }
    return {};
}

void TEditContactFRM::setDetailText(std::string_view key, const std::string& text)
{
    QWidget* control = detailControl(key);
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(platform::FromUtf8(text));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
        platform::StringList lines;
        // The stored value is split into lines by StringList and shown joined with "\n", whatever
        // line breaks it arrived with.
        lines.setText(text);
        QStringList shown;
        for (const std::string& line : lines)
            shown << platform::FromUtf8(line);
        m->setPlainText(shown.join(QLatin1Char('\n')));
    }
}

void TEditContactFRM::loadingDone()
{
    // Reverses what FormShow disabled.
    PageControl->setEnabled(true);
    OK->setEnabled(true);
    LoadingLabel->hide();
}

bool TEditContactFRM::detailReceived(const std::string& key, const std::string& value)
{
    // A key outside m_details returns false and changes nothing.
    if (!detailControl(key))
        return false;
    setDetailText(key, value);
    // A reply for a key that was not pending still sets the field; indexOf gives -1 and
    // PendingList stays as it is.
    const int i = PendingList.indexOf(key);
    if (i >= 0)
        PendingList.remove(i);
    if (PendingList.empty())
        loadingDone();
    return true;
}

void TEditContactFRM::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TEditContactFRM::FormShow()
{
    setWindowTitle(platform::FromUtf8("Editing Contact Details - " + platform::ShownName(ContactId)));
    // FieldList gets all 13 keys here, and requestDetails narrows it down.
    FieldList = platform::StringList();
    PendingList = platform::StringList();
    for (const auto& [key, control] : m_details) {
        FieldList.add(key);
        if (auto* e = qobject_cast<QLineEdit*>(control))
            e->clear();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(control))
            m->clear();
    }
    LoadingLabel->show();
    PageControl->setEnabled(false);
    OK->setEnabled(false);
}

void TEditContactFRM::showContact(const std::string& user)
{
    ContactId = user;
    // Either way FormShow runs before requestDetails, which relies on the FieldList it fills.
    if (isVisible())
        FormShow(); // showing again would not run it
    else
        show();
    requestDetails();
}

void TEditContactFRM::requestDetails()
{
    // Request lines go into the queue named "BUDDY", and SendNextQueued then sends from it.
    TRequestQueue& queue = m_protocol.AddQueue("BUDDY");
    // FindOrAdd creates an empty record for an unknown contact, so a new contact has all 13 keys
    // requested.
    TContactRecord& record = m_contacts.FindOrAdd(ContactId);
    // Known details are filled in; each missing one gets a request line.
    platform::StringList remaining;
    for (const std::string& key : FieldList) {
        // A negative index means the record has no value for this key.
        if (TContactDataList::IndexOfKey(&record, key) < 0) {
            queue.Lines.push_back(m_protocol.BuddyRequestLine(ContactId, key));
            PendingList.add(key);
            remaining.add(key);
        } else {
            setDetailText(key, TContactDataList::ValueOf(&record, key));
        }
    }
    // FieldList keeps only the keys that were requested.
    FieldList = remaining;
    m_protocol.SendNextQueued("BUDDY");
    // When every key is already known, the form is enabled at once without waiting for replies.
    if (PendingList.empty())
        loadingDone();
}

bool TEditContactFRM::detailChanged(std::string_view key, const std::string& stored) const
{
    // A line edit is compared exactly: a stored "Bob" against a field holding "Bob " counts as
    // changed.
    const std::string text = detailText(key);
    if (!qobject_cast<QPlainTextEdit*>(detailControl(key)))
        return text != stored;
    // A memo holds lines: the stored value shown in it is unchanged whatever its line ends.
    platform::StringList shown;
    shown.setText(text);
    platform::StringList before;
    before.setText(stored);
    // The memo and the stored value are compared line by line after both are split, so only a
    // change in their lines counts.
    return shown.lines() != before.lines();
}

void TEditContactFRM::OKClick()
{
    const TContactRecord* record = m_contacts.Find(ContactId);
    for (const auto& [key, control] : m_details) {
        // Each changed key is sent with its current text; a memo's text goes as lines, each
        // followed by a line break.
        if (detailChanged(key, TContactDataList::ValueOf(record, key)))
            m_host.SendSetBuddy(ContactId, key, detailText(key));
    }
    // The window closes right after the sends, without waiting for the server to answer.
    close();
}

void TEditContactFRM::CancelClick()
{
    close();
}

} // namespace core
