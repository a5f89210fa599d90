#pragma once
// The standard dialogs: message box, yes/no confirmation, input box, open- and save-file
// boxes, and the error box of the event loop.
//
// Two kinds of calls:
//  - Modal (ShowMessage, MessageDlgYesNo, InputQuery, InputBox, OpenFileBox, SaveFileBox):
//    only for handlers of the user's own actions (a click, a key). They run the box's own
//    event loop and return the answer.
//  - Non-modal (ShowMessageLater, AskYesNo): for handlers of network events, which must not
//    run a nested event loop. The box is shown and the handler returns; the answer arrives
//    later through the callback, on the user-interface thread, inside platform::guarded.
//
// Texts are UTF-8 bytes shown as plain text (a name or a refusal from a server that holds
// markup is shown as written, never rendered), a word with a "/" in it never broken at the
// slash (platform/text_box.h); file names are QStrings.
//
// Tests install a DialogScript: while one is installed no box is shown; every question is
// recorded and answered from the script's queue of answers. Under the offscreen platform,
// where nobody could answer, a modal question without a script is answered "cancel" at once
// (and written to stderr) instead of waiting for ever; non-modal boxes are shown as usual.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

class QInputDialog;
class QWidget;

namespace platform {

enum class DialogKind { Message, Warning, Error, YesNo, Input, OpenFile, SaveFile };

// One question put to the user, as a script records it.
struct DialogQuestion {
    DialogKind kind = DialogKind::Message;
    std::string title;  // window title (UTF-8); empty means the application's title
    std::string text;   // the message, or the input box's prompt
    std::string value;  // the input box's initial text
    QString fileName;   // the file boxes' initial file name
    QString filter;     // the file boxes' filter ("JPEG Image File (*.jpg)|*.jpg" or Qt's form)
    bool modal = true;  // asked through a modal call
};

// The user's answer: OK, Yes or a chosen file (accepted), or Cancel, No, closing the box.
struct DialogAnswer {
    bool accepted = false;
    std::string text;   // the typed text (input box)
    QString fileName;   // the chosen file (file boxes)
};

// Answers for the dialogs while it lives (the newest script wins). Answers are taken in order;
// a question for which none is queued is answered "cancel" and counted as unexpected.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& ok();                        // OK / Yes
    DialogScript& yes() { return ok(); }
    DialogScript& no();                        // No / Cancel
    DialogScript& cancel() { return no(); }
    DialogScript& input(std::string text);     // OK with this text in the input box
    DialogScript& file(QString fileName);      // a file chosen in a file box

    const std::vector<DialogQuestion>& asked() const { return m_asked; }
    // Questions that found no queued answer.
    int unexpected() const { return m_unexpected; }
    // Answers not used yet.
    int pending() const { return static_cast<int>(m_answers.size()); }
    void clear();

    // Used by the dialog functions.
    DialogAnswer answer(const DialogQuestion& question);

private:
    std::deque<DialogAnswer> m_answers;
    std::vector<DialogQuestion> m_asked;
    int m_unexpected = 0;
    DialogScript* m_previous;
};

// While one lives, modal boxes without a script are shown and run on the offscreen platform
// too, as on a screen: for tests that answer them with the keyboard, as a user does.
class ModalBoxesShown {
public:
    ModalBoxesShown();
    ~ModalBoxesShown();
    ModalBoxesShown(const ModalBoxesShown&) = delete;
    ModalBoxesShown& operator=(const ModalBoxesShown&) = delete;
};

// A message box with an OK button, titled with the application's title.
void ShowMessage(const std::string& text, QWidget* parent = nullptr);
// The same with the warning icon: for a failure (a file that cannot be written, a folder that
// is not there).
void ShowWarning(const std::string& text, QWidget* parent = nullptr);
// A confirmation box with Yes and No; true for Yes.
bool MessageDlgYesNo(const std::string& text, QWidget* parent = nullptr, const std::string& title = {});
// An input box: true and the typed text in value for OK; false (value unchanged) for Cancel.
bool InputQuery(const std::string& title, const std::string& prompt, std::string& value,
                QWidget* parent = nullptr);
// The input box InputQuery shows: at least as wide as its title needs in the window system's
// title bar (InputBoxTitleRoom pixels for the frame's icon and buttons beside the text) and as
// its prompt needs. The caller runs it.
constexpr int InputBoxTitleRoom = 140;
std::unique_ptr<QInputDialog> MakeInputBox(const std::string& title, const std::string& prompt,
                                           const std::string& value, QWidget* parent = nullptr);
// An input box that returns the typed text, or the initial text when cancelled.
std::string InputBox(const std::string& title, const std::string& prompt, const std::string& initial,
                     QWidget* parent = nullptr);
// File boxes: true and the chosen file in fileName; false (fileName unchanged) when cancelled.
// The filter may be written as the platform's "Text|*.ext|Text|*.ext" pairs or in Qt's form.
bool OpenFileBox(const std::string& title, const QString& filter, QString& fileName,
                 QWidget* parent = nullptr);
bool SaveFileBox(const std::string& title, const QString& filter, QString& fileName,
                 QWidget* parent = nullptr);

// Non-modal message box; returns at once.
void ShowMessageLater(const std::string& text, QWidget* parent = nullptr);
// The same with the warning icon.
void ShowWarningLater(const std::string& text, QWidget* parent = nullptr);
// The same; closed() runs once the box is closed (with OK or otherwise). When context is given
// and is destroyed first, it is not called.
void ShowMessageThen(const std::string& text, std::function<void()> closed, QWidget* context = nullptr);
// Non-modal Yes/No question; answered(true) for Yes, answered(false) for No or closing. When
// context is given and is destroyed first, the callback is not called.
void AskYesNo(const std::string& text, std::function<void(bool yes)> answered,
              QWidget* context = nullptr, const std::string& title = {});

// The platform's error box: a non-modal box with a stop icon and the message. At most
// MaxErrorBoxes are open at once; further errors go to stderr until one is closed.
constexpr int MaxErrorBoxes = 8;
void ShowErrorBox(const std::string& message);
int OpenErrorBoxes();
// Makes ShowErrorBox the reporter of platform::guarded (platform/exception.h).
void InstallErrorBoxReporter();

// The platform's "Text|*.a;*.b|Text|*.c" filter pairs in Qt's "Text (*.a *.b);;Text (*.c)"
// form. A filter without "|" is returned as it is.
QString QtFilter(const QString& filter);

} // namespace platform
