/*
 * Shows one incoming buddy request, fills the requester's shown name into its two captions and
 * sends the user's answer through its host. The host also reports whether the requester is already
 * a contact and provides the add-contact window. When the window is shown, FormShow sets NotInList
 * and rewrites the captions. AcceptClick can then open the add-contact window with the requester's
 * id filled in. Each answer closes the window, which deletes itself.
 */
#include "core/forms/add_request_frm.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/forms/close_on_escape.h"
#include "core/forms/add_ctn_frm.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/window.h"

namespace core {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 124;

// Every "{Username}", in any letter case, replaced by user.
std::string replaceUserName(const std::string& text, const std::string& user)
{
    // Compared byte by byte in ASCII case, so that offsets stay those of text (an upper-case
    // copy of text in other scripts may differ in length).
    static constexpr std::string_view placeholder = "{USERNAME}";
    // The caller's loop keeps at + placeholder size within text, so every index read here is in
    // range.
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < placeholder.size(); ++k)
            if (platform::AsciiUpperChar(text[at + k]) != placeholder[k])
                return false;
        return true;
    };
    std::string out;
    std::size_t from = 0;
    // Example: "Hi {username}!" with user "Ann" copies "Hi ", appends "Ann", then jumps past the
    // placeholder and copies "!". After a jump, the scan goes on past the inserted name, so a name
    // holding the placeholder is not replaced again. Text shorter than the placeholder skips the
    // loop and is returned whole.
    for (std::size_t at = 0; at + placeholder.size() <= text.size();) {
        if (matchesAt(at)) {
            out.append(text, from, at - from);
            out += user;
            at += placeholder.size();
            from = at;
        } else {
            ++at;
        }
    }
    out.append(text, from, std::string::npos);
    return out;
}

platform::Label* label(QWidget* parent, const char* name, const char* caption, int top)
{
    // Each label is 368 pixels wide with a 16-pixel margin on each side, and tall enough for two
    // wrapped lines.
    return platform::TextBlockLabel(parent, name, QLatin1String(caption), QRect(16, top, kWidth - 32, 32));
}

} // namespace

TAddRequestFrm::TAddRequestFrm(AddRequestHost& host, std::string user, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), User(std::move(user)), m_host(host)
{
    setObjectName(QStringLiteral("AddRequestFrm"));
    CloseOnEscape(this);
    // Each request gets its own window, and close frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Raised by the network, not by the user: it opens beside what the user is doing without
    // taking the keys or the next click from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Buddy Request"));
    setFixedSize(kWidth, kHeight);

    AcceptStage = new platform::Panel(this);
    AcceptStage->setObjectName(QStringLiteral("AcceptStage"));
    AcceptStage->setBevelOuter(platform::Panel::Bevel::None);
    AcceptStage->setGeometry(0, 0, kWidth, kHeight);
    AcceptStage->setAlign(platform::Align::Client);

    Label1 = label(AcceptStage, "Label1", "{Username} wants to add you to his/her contact list.", 12);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = label(AcceptStage, "Label2", "{Username} will be able to chat with you and see your online presence.",
                   46);

    Accept = new QPushButton(QStringLiteral("Accept contact"), AcceptStage);
    Accept->setObjectName(QStringLiteral("Accept"));
    // Both buttons sit at y = 87. Accept is at x = 156 and Deny at x = 274, leaving an 8-pixel gap
    // between them and a 16-pixel right margin.
    Accept->setGeometry(kWidth - 16 - 2 * 110 - 8, kHeight - 37, 110, 25);
    Deny = new QPushButton(QStringLiteral("Deny contact"), AcceptStage);
    Deny->setObjectName(QStringLiteral("Deny"));
    Deny->setGeometry(kWidth - 16 - 110, kHeight - 37, 110, 25);

    connect(Accept, &QPushButton::clicked, this, [this] { platform::guarded([this] { AcceptClick(); }); });
    connect(Deny, &QPushButton::clicked, this, [this] { platform::guarded([this] { DenyClick(); }); });
}

void TAddRequestFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    platform::guarded([this] {
        if (QWidget* owner = parentWidget()) {
            const QRect o = owner->window()->frameGeometry();
            move(o.center() - QPoint(width() / 2, height() / 2));
        }
        platform::KeepInsideWorkArea(this);
        FormShow();
    });
}

void TAddRequestFrm::FormShow()
{
    // NotInList is only ever raised here, never cleared.
    if (!m_host.FindContact(User))
        NotInList = 1;
    const std::string shown = platform::ShownName(User);
    // After this the captions no longer hold the placeholder, so a later show leaves them as they
    // are.
    Label1->setCaption(platform::FromUtf8(replaceUserName(platform::ToUtf8(Label1->caption()), shown)));
    Label2->setCaption(platform::FromUtf8(replaceUserName(platform::ToUtf8(Label2->caption()), shown)));
}

void TAddRequestFrm::AcceptClick()
{
    m_host.SendAcceptBuddy(User);
    // Done before close, because close deletes this window and with it User.
    if (NotInList == 1) {
        // Offer to add the requester back at once.
        if (TAddCtnFrm* add = m_host.addContactWindow()) {
            // FormShow of that window does not clear SID, so the id set here is still there when
            // it is shown.
            add->ShowStepControls();
            add->SID->setText(platform::FromUtf8(User));
            add->show();
        }
    }
    close();
}

void TAddRequestFrm::DenyClick()
{
    m_host.SendRejectBuddy(User);
    close();
}

} // namespace core
