/*
 * Checks that LeftCharacters cuts text by characters, keeping each surrogate pair whole. It also
 * checks that LimitCharacters bounds a QLineEdit so that typing, pasting and setText never leave
 * more than the limit. Every result must still encode as valid UTF-8.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "platform/text.h"
#include "platform/widgets/character_limit.h"
#include "support/type_text.h"

using platform::LeftCharacters;
using platform::LimitCharacters;

namespace {

// Concatenates times copies of the UTF-8 text; a times of zero or less gives an empty QString.
QString repeat(const char* utf8, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += QString::fromUtf8(utf8);
    return out;
}

} // namespace

TEST(CharacterLimit, LeftCountsCharactersNotUnits)
{
    struct Case {
        const char* name;
        QString text;
        int chars;
        QString left;
    };
    // Each case gives the text, a character limit and the expected prefix; a character stored as a
    // surrogate pair counts once, and a lone surrogate also counts as one.
    const Case cases[] = {
        {"ascii", QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {"shorter", QStringLiteral("ab"), 3, QStringLiteral("ab")},
        {"emoji whole", repeat("\xf0\x9f\x98\x80", 5), 3, repeat("\xf0\x9f\x98\x80", 3)},
        {"mixed", QString::fromUtf8("a\xf0\x9f\x98\x80\xd0\x96\xe4\xbd\xa0"), 3, QString::fromUtf8("a\xf0\x9f\x98\x80\xd0\x96")},
        {"zero", QStringLiteral("abc"), 0, QString()},
        // Hostile: a lone surrogate counts as one character of its own.
        {"lone high surrogate", QString(QChar(0xD83D)) + QStringLiteral("xy"), 2, QString(QChar(0xD83D)) + QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeftCharacters(c.text, c.chars), c.left) << c.name;
}

TEST(CharacterLimit, TypedPastedAndSetTextStopAtTheBound)
{
    QLineEdit edit;
    // A limit of five characters applies to every case, since the same edit is reused.
    LimitCharacters(&edit, 5);
    edit.show();
    struct Case {
        const char* name;
        std::function<void()> enter;
        QString shown;
    };
    const Case cases[] = {
        {"typed emoji", [&] { testsupport::typeText(&edit, repeat("\xf0\x9f\x98\x80", 7)); }, repeat("\xf0\x9f\x98\x80", 5)},
        {"typed cyrillic", [&] { testsupport::typeText(&edit, repeat("\xd0\x96", 9)); }, repeat("\xd0\x96", 5)},
        {"pasted mixed", [&] {
             QApplication::clipboard()->setText(QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"));
             QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
         }, QString::fromUtf8("\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80\xd9\x85\xd8\xb1")},
        // Hostile: a huge paste is cut to the bound.
        {"pasted flood", [&] {
             // A hundred thousand copies on the clipboard still leave only five characters.
             QApplication::clipboard()->setText(repeat("\xf0\x9f\x98\x80", 100000));
             QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
         }, repeat("\xf0\x9f\x98\x80", 5)},
        {"set text", [&] { edit.setText(repeat("\xce\xa9", 6)); }, repeat("\xce\xa9", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case keeps one case's text from counting toward the next case's
        // bound.
        edit.clear();
        c.enter();
        EXPECT_EQ(edit.text(), c.shown);
        // The cut must never leave text that fails to encode as valid UTF-8.
        EXPECT_TRUE(platform::IsValidUtf8(platform::ToUtf8(edit.text())));
    }
}
