#pragma once
// The message box every dialog of the program shows: its text as plain text (markup a server
// sent is shown as written), and a word that holds a "/" (a path, an address) kept on one
// line: the box breaks lines at blanks, never at a "/", a "-" or a "." inside such a word. Word
// joiners (U+2060, invisible) hold the word together on screen; the box's text as the program
// knows it, and as Ctrl+C copies it, has none.

#include <string>
#include <string_view>

#include <QMessageBox>
#include <QString>

class QKeyEvent;
class QWidget;

namespace platform {

// The text as a box shows it, and back.
QString BoxShownText(std::string_view text);
std::string BoxPlainText(const QString& shown);

class TextBox final : public QMessageBox {
public:
    TextBox(Icon icon, const QString& title, std::string_view text, StandardButtons buttons, QWidget* parent = nullptr);

    void setMessage(std::string_view text);
    // The text as given (without the joiners).
    std::string message() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace platform
