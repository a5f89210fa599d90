#include "core/forms/console_log.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "platform/text.h"
#include "platform/colors.h"

namespace core {

namespace {

// Each line of the text, cut to what a console shows of one line.
QString shownText(const std::string& text)
{
    QString s = platform::FromUtf8(text);
    // Most lines are one short line.
    if (s.size() <= ConsoleMaxLineChars && !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')))
        return s;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.size() <= ConsoleMaxLineChars)
            continue;
        // Counted in characters: a character outside the basic plane (an emoji) is two UTF-16
        // units and is never cut in half.
        qsizetype at = 0;
        qsizetype kept = 0;
        while (at < line.size() && kept < ConsoleMaxLineChars) {
            at += line.at(at).isHighSurrogate() && at + 1 < line.size() && line.at(at + 1).isLowSurrogate() ? 2 : 1;
            ++kept;
        }
        qsizetype more = 0;
        for (qsizetype i = at; i < line.size(); ++i)
            more += line.at(i).isLowSurrogate() && i > at && line.at(i - 1).isHighSurrogate() ? 0 : 1;
        if (more == 0)
            continue;
        line.truncate(at);
        line += QStringLiteral(" [... %1 more characters]").arg(more);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TrimConsole(QTextDocument& doc, int maxLines)
{
    int lines = doc.blockCount();
    int chars = doc.characterCount();
    QTextBlock keep = doc.begin();
    while (lines > 1 && (lines > maxLines || chars > ConsoleMaxChars)) {
        chars -= keep.length();
        --lines;
        keep = keep.next();
    }
    if (keep == doc.begin())
        return;
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

QTextCharFormat ConsolePlainFormat(const QWidget& edit)
{
    QTextCharFormat f;
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setForeground(edit.palette().color(QPalette::Text));
    return f;
}

QTextCharFormat ConsoleFormat(const QWidget& edit, platform::TColor color, bool bold, bool italic, bool underline)
{
    QTextCharFormat f = ConsolePlainFormat(edit);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setForeground(platform::ToQColor(color));
    return f;
}

ConsoleAppend::ConsoleAppend(QTextDocument& doc, int maxLines) : m_doc(doc), m_maxLines(maxLines), m_cursor(&doc)
{
    // A console's lines are never undone: an undo history would keep every line ever added
    // and every line trimmed, without bound.
    if (m_doc.isUndoRedoEnabled())
        m_doc.setUndoRedoEnabled(false);
    // One edit, and the cursor placed rather than moved: a cursor that moves, or is placed
    // outside an edit, lays out the line it is on, and a console line can be long.
    m_cursor.beginEditBlock();
    m_cursor.setPosition(m_doc.characterCount() - 1);
}

ConsoleAppend::~ConsoleAppend()
{
    TrimConsole(m_doc, m_maxLines);
    m_cursor.endEditBlock();
}

void ConsoleAppend::line(const QString& text, const QTextCharFormat& format)
{
    if (!m_doc.isEmpty())
        m_cursor.insertBlock(QTextBlockFormat(), format);
    m_cursor.insertText(text, format);
}

void AppendConsoleLine(QTextDocument& console, const std::string& text, const QTextCharFormat& format)
{
    ConsoleAppend(console, ConsoleMaxLines).line(shownText(text), format);
}

} // namespace core
