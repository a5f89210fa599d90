/*
 * Lays out and makes the emoticon buttons for one window. Build deletes the old buttons and
 * records a position, picture path and hint for each emoticon in m_pending, growing the panel
 * through place. makeButtons, called from Toggle or buttons, turns that list into buttons whose
 * glyphs come from the shared or the panel's own EmoticonGlyphs. A click appends the button's code
 * to the input box, and the event filter hides the panel on a mouse or key press in the box.
 */
#include "conversations/emoticons/emoticon_panel.h"

#include <QEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "conversations/emoticons/emoticon_button.h"
#include "conversations/emoticons/emoticon_glyphs.h"
#include "core/config/data_folders.h"
#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/widgets/panel.h"

namespace conversations {

int EmoticonPanelTop(int actionBarHeight, int desktopHeight, int writingPanelHeight, int msgStatusHeight,
                     int controlsPanelHeight, int panelHeight)
{
    return actionBarHeight + desktopHeight - writingPanelHeight - msgStatusHeight - controlsPanelHeight - panelHeight;
}

EmoticonPanel::EmoticonPanel(platform::Panel* panel, QTextEdit* input, QObject* parent)
    : QObject(parent), m_panel(panel), m_input(input)
{
    m_panel->hide();
    m_input->installEventFilter(this);
    m_input->viewport()->installEventFilter(this);
}

EmoticonPanel::~EmoticonPanel() = default;

bool EmoticonPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress)
        Hide();
    // The event is never consumed here, so the press still reaches the input box.
    return QObject::eventFilter(watched, event);
}

QPoint EmoticonPanel::place(int& column, int& row)
{
    const int width = EmoticonButton::ButtonWidth;
    int left;
    if (column == 0) {
        left = 1;
        column = 1;
    } else {
        // The first button sits at x 1 and later ones at column × 30, giving 1, 30, 60 and so on.
        // A button that would cross the right edge starts a new row at x 1.
        left = column * EmoticonButton::ButtonWidth;
        ++column;
    }
    if (left + width > m_panel->width()) {
        left = 1;
        ++row;
        column = 1;
    }
    // Row tops are 1, 25, 50 and so on, which is row × RowHeight after the first row.
    const int top = row == 0 ? 1 : row * RowHeight;
    // The panel grows by whole rows, so that a new row is seen in full.
    if (top + RowHeight > m_panel->height())
        m_panel->resize(m_panel->width(), top + RowHeight);
    return QPoint(left, top);
}

void EmoticonPanel::Build(const platform::StringList& emoticons, const QString& programFolder, const std::string& pack,
                          EmoticonGlyphs* glyphs)
{
    for (EmoticonButton* button : m_buttons)
        delete button;
    m_buttons.clear();
    m_pending.clear();
    if (!glyphs) {
        // The panel's own glyph set is made once and kept across later Builds, so a rebuild does
        // not read the same pictures again.
        if (!m_ownGlyphs)
            m_ownGlyphs = std::make_unique<EmoticonGlyphs>();
        glyphs = m_ownGlyphs.get();
    }
    m_glyphs = glyphs;
    int column = 0;
    int row = 0;
    for (const core::EmoticonEntry& emoticon : core::EmoticonEntries(emoticons, programFolder, pack))
        m_pending.push_back({place(column, row), emoticon.picture, emoticon.code + " " + emoticon.hint});
}

const std::vector<EmoticonButton*>& EmoticonPanel::buttons()
{
    makeButtons();
    return m_buttons;
}

void EmoticonPanel::makeButtons()
{
    if (m_pending.empty())
        return;
    // Moving out and then clearing leaves m_pending empty, which HasButtons reports as made. The
    // clear is needed because a moved-from vector's contents are unspecified.
    const std::vector<Pending> pending = std::move(m_pending);
    m_pending.clear();
    m_buttons.reserve(pending.size());
    for (const Pending& entry : pending) {
        auto* button = new EmoticonButton(m_panel);
        button->move(entry.at);
        button->setGlyph(m_glyphs->glyph(entry.picture));
        button->setHint(entry.hint);
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { platform::guarded([&] { EmoticonButtonClick(button); }); });
        button->show();
        m_buttons.push_back(button);
    }
}

void EmoticonPanel::Toggle(int top)
{
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    // Buttons are made before the first show, so the panel never appears empty.
    makeButtons();
    m_panel->move(m_panel->x(), top);
    m_panel->show();
    m_panel->raise();
}

void EmoticonPanel::Hide()
{
    m_panel->hide();
}

bool EmoticonPanel::IsShown() const
{
    return m_panel->isVisible();
}

void EmoticonPanel::EmoticonButtonClick(EmoticonButton* button)
{
    // The code is written in the box's current font, size and colour, as a typed code would be
    // (moving the cursor alone would take the format of the text before it, or none at all).
    const QTextCharFormat format = m_input->currentCharFormat();
    QTextCursor cursor = m_input->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(platform::FromUtf8(button->insertText()), format);
    m_input->setTextCursor(cursor);
    m_input->ensureCursorVisible();
    Hide();
}

} // namespace conversations
