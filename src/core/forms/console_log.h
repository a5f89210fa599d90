#pragma once
// Lines appended to a console: the debug window's protocol log and the IRC page's console.
// Whatever arrives, a console stays bounded: it keeps at most ConsoleMaxLines lines and
// ConsoleMaxChars characters (the oldest lines go first), and shows at most
// ConsoleMaxLineChars characters of one line (a server can send a line of a megabyte).

#include <string>

#include <QTextCharFormat>
#include <QTextCursor>

#include "platform/canvas.h"

class QTextDocument;
class QWidget;

namespace core {

inline constexpr int ConsoleMaxLines = 20000;
inline constexpr int ConsoleMaxChars = 4 * 1024 * 1024;
inline constexpr int ConsoleMaxLineChars = 4096;

// The console's plain style: normal weight, no italics or underline, the text colour.
QTextCharFormat ConsolePlainFormat(const QWidget& edit);
// The plain style in color, with each style whose flag is set.
QTextCharFormat ConsoleFormat(const QWidget& edit, platform::TColor color, bool bold, bool italic, bool underline);

// Removes the oldest lines until the document holds no more than maxLines lines and
// ConsoleMaxChars characters (the last line always stays), as one cut that lays out no line.
// (A document's own maximum block count lays out each line it removes.)
void TrimConsole(QTextDocument& doc, int maxLines);

// One edit that appends lines at the end of a console's document; when it ends, the oldest
// lines go until the document holds no more than maxLines lines and ConsoleMaxChars
// characters. The view lays out what is in view once, after the edit.
class ConsoleAppend {
public:
    ConsoleAppend(QTextDocument& doc, int maxLines);
    ~ConsoleAppend();
    ConsoleAppend(const ConsoleAppend&) = delete;
    ConsoleAppend& operator=(const ConsoleAppend&) = delete;

    // Appends text, shown as it is, as a new line in format.
    void line(const QString& text, const QTextCharFormat& format);

private:
    QTextDocument& m_doc;
    const int m_maxLines;
    QTextCursor m_cursor;
};

// Appends text (UTF-8) as a new line of the console's document in format; line breaks inside
// it (CR LF, LF or CR) start new lines. A line longer than ConsoleMaxLineChars shows its start
// and how many characters were left out. Then the oldest lines go until the bounds hold again.
void AppendConsoleLine(QTextDocument& console, const std::string& text, const QTextCharFormat& format);

} // namespace core
