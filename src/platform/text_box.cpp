#include "platform/text_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include "platform/text.h"

namespace platform {

namespace {

constexpr QChar WordJoiner(0x2060);

bool asciiAlphanumeric(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// A word with a slash, held together: a joiner at every place between two characters where a
// line could break (after punctuation, between two ideographs), never inside a character.
void appendWhole(QStringView word, QString& shown)
{
    const QString text = word.toString();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
        if (from > 0 && !(asciiAlphanumeric(text.at(from - 1)) && asciiAlphanumeric(text.at(from))))
            shown += WordJoiner;
        shown += QStringView(text).mid(from, to - from);
        from = to;
    }
}

} // namespace

QString BoxShownText(std::string_view text)
{
    const QString plain = FromUtf8(text);
    QString shown;
    shown.reserve(plain.size() + plain.size() / 2);
    qsizetype word = 0;
    while (word < plain.size()) {
        qsizetype end = word;
        while (end < plain.size() && !plain.at(end).isSpace())
            ++end;
        const QStringView piece = QStringView(plain).mid(word, end - word);
        if (piece.contains(QLatin1Char('/')))
            appendWhole(piece, shown);
        else
            shown += piece;
        // The blanks up to the next word.
        while (end < plain.size() && plain.at(end).isSpace())
            shown += plain.at(end++);
        word = end;
    }
    return shown;
}

std::string BoxPlainText(const QString& shown)
{
    QString plain = shown;
    plain.remove(WordJoiner);
    return ToUtf8(plain);
}

TextBox::TextBox(Icon icon, const QString& title, std::string_view text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, QString(), buttons, parent)
{
    setTextFormat(Qt::PlainText);
    setMessage(text);
}

void TextBox::setMessage(std::string_view text)
{
    setText(BoxShownText(text));
}

std::string TextBox::message() const
{
    return BoxPlainText(text());
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C copies the message as given (a path in it, say), without the joiners.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(FromUtf8(message()));
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

} // namespace platform
