#pragma once
// Colour emoji in a text edit: every emoji sequence of the edit's text is laid out in the
// colour emoji font alone, the rest in the edit's own font. Only the
// look changes: the document's text and formats stay as typed.

#include <QSyntaxHighlighter>

class QTextDocument;

namespace platform {

class EmojiHighlighter final : public QSyntaxHighlighter {
public:
    explicit EmojiHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace platform
