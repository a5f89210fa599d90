/*
 * Builds a tabbed editor for the user's profile fields and keeps it in step with a profile list
 * the caller owns and with the chat protocol. showPage shows the values already cached, queues a
 * request for each key the cache lacks, and keeps the tabs hidden. Each ProfileReceived stores one
 * reply in the cache and in its control; once no requested key is pending, FillProfilePage shows
 * the tabs. sendChanges sends only the fields whose text differs from the cache. m_keys is the
 * shared list of keys still awaited.
 */
#include "core/preferences/profile_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "core/preferences/page_controls.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/escaping.h"
#include "core/protocol/quorvale_packet.h"
#include "core/util/string_helpers.h"
#include "platform/text.h"

namespace core {

using namespace prefs;

namespace {

constexpr int PageWidth = 362;

// The fields in the order of their controls, and where each is shown: the tab, and the row
// (edit boxes) or the box (memos).
struct FieldPlace {
    const char* key;
    const char* caption;
    int tab;
    int row;
    bool memo;
};

// Each control's object name is "pf" plus its key. m_fields keeps this table's order, which is
// also the order of requests and sends; screen placement comes only from tab and row.
constexpr FieldPlace Places[] = {
    {"lastname", "Last name:", 0, 2, false},
    {"middlename", "Middle name:", 0, 1, false},
    {"firstname", "First name:", 0, 0, false},
    {"initials", "Initials:", 0, 3, false},
    {"title", "Title:", 0, 4, false},
    {"displayname", "Display name:", 0, 5, false},
    {"email", "E-mail:", 1, 0, false},
    {"phone", "Phone:", 1, 1, false},
    {"fax", "Fax:", 1, 3, false},
    {"cell", "Mobile phone:", 1, 2, false},
    {"web", "Web page:", 1, 4, false},
    {"birthday", "Birthday:", 0, 6, false},
    {"officeaddress", "Office address:", 2, 1, true},
    {"homeaddress", "Home address:", 2, 0, true},
    {"misc", "About me:", 3, 0, true},
};

constexpr const char* TabCaptions[] = {"Name", "Contact", "Addresses", "More"};

} // namespace

ProfilePage::ProfilePage(QWidget* page, TChatProtocol& protocol, platform::StringList& ownProfile)
    : m_protocol(protocol), m_ownProfile(ownProfile)
{
    ConnectedLBL = makeLabel(page, "ConnectedLBL", QString::fromLatin1(ConnectedText), Margin, Margin - 4, PageWidth);
    ConnectedLBL->setStyleSheet(QStringLiteral("color: #b00000;"));
    GettingInfo = makeLabel(page, "GettingInfo", QString::fromLatin1(GettingInfoText), Margin, Margin + 60, PageWidth);
    GettingInfo->setAlignment(Qt::AlignCenter);

    ProfileTabber = new QTabWidget(page);
    ProfileTabber->setObjectName(QStringLiteral("ProfileTabber"));
    ProfileTabber->setGeometry(Margin, Margin + 20, PageWidth, 288);
    QWidget* tabs[std::size(TabCaptions)];
    for (std::size_t i = 0; i < std::size(TabCaptions); ++i) {
        tabs[i] = new QWidget;
        ProfileTabber->addTab(tabs[i], QString::fromLatin1(TabCaptions[i]));
    }
    // 362 less 12, 110 and 10 leaves edit boxes 230 wide, starting at 120, just right of their
    // 110-wide captions at 10.
    const int fieldWidth = PageWidth - 12 - 110 - 10;
    for (const FieldPlace& place : Places) {
        QWidget* tab = tabs[place.tab];
        const std::string name = std::string("pf") + place.key;
        QWidget* control = nullptr;
        if (place.memo) {
            // Two memos to a tab, each under its caption.
            const int top = 8 + place.row * 120;
            makeLabel(tab, nullptr, QString::fromLatin1(place.caption), 10, top, 200);
            auto* memo = new QPlainTextEdit(tab);
            memo->setObjectName(QString::fromStdString(name));
            memo->setGeometry(10, top + 20, PageWidth - 24, place.tab == 3 ? 216 : 90);
            control = memo;
        } else {
            // Rows are 30 apart, so the birthday field on row 6 starts at 190.
            const int top = 10 + place.row * 30;
            makeLabel(tab, nullptr, QString::fromLatin1(place.caption), 10, top + 2, 110);
            control = makeEdit(tab, name.c_str(), 120, top, fieldWidth);
        }
        m_fields.push_back(Field{place.key, control});
    }
    // m_keys starts with every field's key, in m_fields order.
    rebuildKeys();
}

void ProfilePage::rebuildKeys()
{
    m_keys.clear();
    for (const Field& f : m_fields)
        m_keys.add(f.key);
}

void ProfilePage::setConnected(bool connected)
{
    ConnectedLBL->setVisible(!connected);
}

QWidget* ProfilePage::field(const std::string& key) const
{
    for (const Field& f : m_fields) {
        if (platform::SameText(f.key, key))
            return f.control;
    }
    return nullptr;
}

std::string ProfilePage::fieldText(const QWidget* field)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return platform::ToUtf8(edit->text());
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(field)) {
        QString text = memo->toPlainText();
        // Memo text is returned with CR LF line ends, the form the cache holds, so an unchanged
        // memo compares equal to its cached value in sendChanges.
        text.replace('\n', QStringLiteral("\r\n"));
        return platform::ToUtf8(text);
    }
    // A control of any other type reads as empty text.
    return {};
}

void ProfilePage::setFieldText(QWidget* field, const std::string& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(platform::FromUtf8(value));
        edit->setCursorPosition(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        QString text = platform::FromUtf8(value);
        // CR LF pairs are replaced before lone CRs; in the other order, each CR LF would become
        // two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace('\r', '\n');
        memo->setPlainText(text);
    }
}

void ProfilePage::showPage(const std::string& user)
{
    m_visited = true;
    m_visitedUser = user;
    ProfileTabber->hide();
    // The fields known already show their values at once; the others fill in as the replies
    // come. (A field left showing an earlier text would be sent back by Apply over the
    // value the server holds.)
    for (const Field& f : m_fields)
        setFieldText(f.control, ValueOfKey(f.key, m_ownProfile.lines()));

    TRequestQueue& queue = m_protocol.AddQueue("PROFILE");
    // i advances only when a key is kept, because removing one shifts the next key into place i.
    // Afterwards, m_keys holds exactly the keys whose requests were queued.
    for (int i = 0; i < m_keys.count();) {
        const std::string& key = m_keys.at(i);
        if (IndexOfKey(key, m_ownProfile.lines()) >= 0) {
            m_keys.remove(i);
            continue;
        }
        queue.Lines.push_back(m_protocol.ProfileRequestLine(key));
        ++i;
    }
    if (m_keys.empty()) {
        FillProfilePage();
        m_protocol.SendNextQueued("PROFILE");
    } else {
        // Two requests leave at once; each reply sends the next.
        m_protocol.SendNextQueued("PROFILE");
        m_protocol.SendNextQueued("PROFILE");
    }
}

void ProfilePage::FillProfilePage()
{
    for (const Field& f : m_fields)
        setFieldText(f.control, ValueOfKey(f.key, m_ownProfile.lines()));
    ProfileTabber->show();
}

void ProfilePage::setProfileLine(const std::string& key, const std::string& value)
{
    SetKeyLine(m_ownProfile, key, value);
}

void ProfilePage::ProfileReceived(const TQuorvalePacket& packet)
{
    const std::string& key = packet.ParamList.at(0);
    const std::string value = UnescapeReceivedText(packet.DataBytes);
    QWidget* control = field(key);
    // A reply for a key with no control is dropped without touching the cache.
    if (!control)
        return;
    setProfileLine(key, value);
    setFieldText(control, value);
    const int index = m_keys.indexOf(key);
    // A key not in m_keys, such as a second reply for the same key, still updates the cache and
    // the control but does not count toward showing the tabs.
    if (index < 0)
        return;
    m_keys.remove(index);
    if (m_keys.empty())
        FillProfilePage();
}

void ProfilePage::sendChanges(const std::string& user)
{
    // Changes go out only for the user whose page was last shown; an empty user never sends.
    if (user.empty() || user != m_visitedUser)
        return;
    for (const Field& f : m_fields) {
        const std::string text = fieldText(f.control);
        // Each differing field is sent on its own; fields equal to their cached value send
        // nothing.
        if (text != ValueOfKey(f.key, m_ownProfile.lines()))
            m_protocol.SendSetProfile(f.key, text);
    }
}

} // namespace core
