#include "platform/widgets/emoji_highlighter.h"

#include <QTextCharFormat>

#include "platform/emoji.h"

namespace platform {

EmojiHighlighter::EmojiHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    setObjectName(QStringLiteral("EmojiHighlighter"));
}

void EmojiHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat emoji;
    emoji.setFontFamilies({QString::fromLatin1(ColourEmojiFamily)});
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype n = EmojiSequenceLength(text, at);
        if (n == 0) {
            at += text.at(at).isHighSurrogate() ? 2 : 1;
            continue;
        }
        setFormat(int(at), int(n), emoji);
        at += n;
    }
}

} // namespace platform
