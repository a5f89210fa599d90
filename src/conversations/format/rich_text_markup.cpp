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

std::string escaped(const QString& character)
{
    if (character == QLatin1String("<"))
        return "&lt;";
    if (character == QLatin1String(">"))
        return "&gt;";
    if (character == QChar(QChar::LineSeparator))
        return "\r\n";
    return platform::ToUtf8(character);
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
            const QString fragmentText = fragment.text();
            for (qsizetype i = 0; i < fragmentText.size(); ++i) {
                // A character outside the basic plane (an emoji) is one character of its own.
                const qsizetype length = fragmentText.at(i).isHighSurrogate() && i + 1 < fragmentText.size() ? 2 : 1;
                writer.append(escaped(fragmentText.mid(i, length)), font.face, font.size, font.color);
                i += length - 1;
            }
            last = font;
        }
    }
    markup = writer.markup();
    box.clear();
    return true;
}

} // namespace conversations
