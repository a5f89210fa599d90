#include "conversations/format/rich_text_markup.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "conversations/format/font_markup.h"
#include "platform/text.h"

namespace conversations {

namespace {

platform::TColor toTColor(const QColor& color)
{
    return static_cast<platform::TColor>(color.red()) | static_cast<platform::TColor>(color.green()) << 8 |
           static_cast<platform::TColor>(color.blue()) << 16;
}

struct CharFont {
    std::string face;
    int size = 0;
    platform::TColor color = 0;
};

CharFont fontOf(const QTextCharFormat& format, const QFont& documentFont, platform::TColor defaultColor)
{
    const QFont font = format.font().resolve(documentFont);
    CharFont result;
    result.face = platform::ToUtf8(font.family());
    const qreal points = font.pointSizeF();
    result.size = points > 0 ? qRound(points) : 0;
    const QBrush brush = format.foreground();
    result.color = brush.style() == Qt::NoBrush ? defaultColor : toTColor(brush.color());
    return result;
}

// A run of the box's text as markup text: "<" and ">" as entities, line separators (Shift+Enter)
// as line breaks.
std::string escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            result += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            result += QLatin1String("&gt;");
        else if (c == QChar(QChar::LineSeparator))
            result += QLatin1String("\r\n");
        else
            result += c;
    }
    return platform::ToUtf8(result);
}

} // namespace

bool RichTextToMarkup(QTextDocument& box, std::string& markup, platform::TColor defaultColor)
{
    markup.clear();
    const QString text = box.toPlainText();
    if (text.isEmpty() || text == QLatin1String(" ") || text.front() == QLatin1Char('\n') ||
        text.front() == QChar(QChar::LineSeparator))
        return false;

    // The first line is not empty (refused above), so a line break always follows text whose
    // font it takes.
    MarkupWriter writer;
    CharFont last;
    for (QTextBlock block = box.begin(); block.isValid(); block = block.next()) {
        if (block != box.begin())
            writer.append("\r\n", last.face, last.size, last.color);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const CharFont font = fontOf(fragment.charFormat(), box.defaultFont(), defaultColor);
            // A fragment is a run of one format: it is written as one piece, so its cost is that
            // of its text however long it is.
            const std::string piece = escaped(fragment.text());
            if (!piece.empty())
                writer.append(piece, font.face, font.size, font.color);
            last = font;
        }
    }
    markup = writer.markup();
    box.clear();
    return true;
}

} // namespace conversations
