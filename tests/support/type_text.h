#pragma once
// Typing text of any script into a widget through key events, as a keyboard (or an input
// method) delivers it: one key press and release per character, with the character as the
// event's text. QTest::keyClicks only knows keys of ASCII characters.

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        const QChar c = text.at(i);
        // The key of an ASCII character as a keyboard reports it; any other character has the
        // key of its upper-case code, or none outside the basic plane.
        Qt::Key key = Qt::Key_unknown;
        if (!pair)
            key = c.unicode() < 0x80 && QChar(c).isLetter() ? Qt::Key(c.toUpper().unicode())
                : c.unicode() < 0x80                          ? Qt::Key(c.unicode())
                                                              : Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, character, Qt::NoModifier);
        if (pair)
            ++i;
    }
}

} // namespace testsupport
