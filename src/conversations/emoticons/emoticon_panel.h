#pragma once
// The emoticon panel of a conversation window: one button per line of the emoticon list,
// laid out in rows of 30-pixel columns on the window's panel. A click types the emoticon's code
// into the window's own input box and hides the panel.
//
// The panel takes its size when the list is given, but its buttons (and their pictures) are
// made only when it is first shown or its buttons are asked for: most windows never open it.

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QString>

#include "platform/string_list.h"

class QTextEdit;

namespace platform {
class Panel;
}

namespace conversations {

class EmoticonButton;
class EmoticonGlyphs;

// The panel's Top that puts it right above the writing area: the heights of the action bar
// and the desktop, less those of the writing panel, the status line, the controls panel and
// the emoticon panel itself.
int EmoticonPanelTop(int actionBarHeight, int desktopHeight, int writingPanelHeight, int msgStatusHeight,
                     int controlsPanelHeight, int panelHeight);

class EmoticonPanel final : public QObject {
    Q_OBJECT
public:
    static constexpr int RowHeight = 25;

    // panel: the window's panel the buttons are placed on (hidden here); input: the window's
    // input box. Both belong to the window and must outlive this object. A mouse press or a key
    // press in the input box hides the panel.
    EmoticonPanel(platform::Panel* panel, QTextEdit* input, QObject* parent = nullptr);
    ~EmoticonPanel() override;

    // One button per line of emoticons (code, GIF file name of the pack, optional hint; fields
    // separated by blanks), in list order, laid out on the panel as wide as it is now. The
    // glyph is the first frame of program folder + "Emoticons\" + pack + "\" + file name.
    // A GIF that is missing or unreadable gives a button showing its code instead of a
    // picture; a line without a file name gives no button. Replaces any earlier buttons.
    // Glyphs come from glyphs when given (shared with other panels; it must outlive this
    // object), else from a set of this panel's own.
    void Build(const platform::StringList& emoticons, const QString& programFolder, const std::string& pack,
               EmoticonGlyphs* glyphs = nullptr);

    // The window's emoticon button: hides a shown panel; otherwise moves it to top and shows it.
    void Toggle(int top);
    void Hide();
    bool IsShown() const;

    // The click of a button: appends its code and a blank to the input box, moves the caret to
    // the end, scrolls it into view and hides the panel.
    void EmoticonButtonClick(EmoticonButton* button);

    platform::Panel* panel() const { return m_panel; }
    // The buttons, made now if they were not yet.
    const std::vector<EmoticonButton*>& buttons();
    // Whether the buttons have been made.
    bool HasButtons() const { return m_pending.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        QPoint at;
        QString picture;
        std::string hint;
    };

    // The place of the next button (the panel grows by whole rows to hold it).
    QPoint place(int& column, int& row);
    void makeButtons();

    platform::Panel* m_panel;
    QTextEdit* m_input;
    std::vector<EmoticonButton*> m_buttons;
    std::vector<Pending> m_pending; // buttons laid out but not yet made
    EmoticonGlyphs* m_glyphs = nullptr;
    std::unique_ptr<EmoticonGlyphs> m_ownGlyphs;
};

} // namespace conversations
