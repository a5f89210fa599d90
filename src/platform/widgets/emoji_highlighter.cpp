#include "platform/widgets/emoji_highlighter.h"

#include <QFontDatabase>
#include <QTextCharFormat>

#include "platform/emoji.h"

namespace platform {

EmojiHighlighter::EmojiHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    setObjectName(QStringLiteral("EmojiHighlighter"));
}

void EmojiHighlighter::highlightBlock(const QString& text)
{
    // The colour font alone (no fallback to another font for any character of the sequence,
    // the variation selector included, so the sequence stays one run); without it, the edit's
    // fonts as they are.
    static const bool installed = QFontDatabase::hasFamily(QString::fromLatin1(ColourEmojiFamily));
    if (!installed)
        return;
    QTextCharFormat emoji;
    emoji.setFontFamilies({QString::fromLatin1(ColourEmojiFamily)});
    emoji.setFontStyleStrategy(QFont::NoFontMerging);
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
