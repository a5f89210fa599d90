/*
 * LeftCharacters walks the text by characters, counting a surrogate pair as one and a lone
 * surrogate as one unit; LimitCharacters raises the edit's UTF-16 maximum to twice the bound and
 * trims each changed text with LeftCharacters.
 */
#include "platform/widgets/character_limit.h"

#include <algorithm>

#include <QLineEdit>

namespace platform {

QString LeftCharacters(const QString& text, int maxChars)
{
    qsizetype at = 0;
    // at counts UTF-16 units, kept counts characters. Example: "a😀b" with maxChars 2 keeps "a😀",
    // at = 3.
    for (int kept = 0; at < text.size() && kept < maxChars; ++kept)
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
    return at < text.size() ? text.left(at) : text;
}

void LimitCharacters(QLineEdit* edit, int maxChars)
{
    // Twice the bound lets maxChars surrogate pairs fit; 32767 is the largest maximum QLineEdit
    // takes.
    edit->setMaxLength(int(std::min<long long>(2LL * maxChars, 32767)));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, maxChars](const QString& text) {
        // A text of at most maxChars units has at most maxChars characters, so the walk is
        // skipped.
        if (text.size() <= maxChars)
            return;
        const QString cut = LeftCharacters(text, maxChars);
        if (cut.size() == text.size())
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(cut);
        // setText puts the cursor at the end; the old position is kept when it still fits. setText
        // emits textChanged again, and that pass finds the text within the bound.
        edit->setCursorPosition(std::min<int>(cursor, int(cut.size())));
    });
}

} // namespace platform
