/*
 * Reduces font family names of the form "Family [Foundry]" to the plain family, lists installed
 * families once each ignoring case, and maps a wanted family to the installed spelling, or else to
 * the family Qt actually draws for it.
 */
#include "platform/font_families.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>

namespace platform {

std::string_view PlainFontFamily(std::string_view family)
{
    // "Family [Foundry]": a blank, then the foundry in brackets at the end.
    if (family.size() < 4 || family.back() != ']')
        return family;
    const std::size_t open = family.rfind('[');
    // The bracket must follow a blank. With "Sans  [Foo]", open is 6, and the loop below trims
    // back to end 4, giving "Sans".
    if (open == std::string_view::npos || open < 2 || family[open - 1] != ' ')
        return family;
    std::size_t end = open - 1;
    while (end > 0 && family[end - 1] == ' ')
        --end;
    // A name made only of blanks before the bracket is kept whole.
    return end == 0 ? family : family.substr(0, end);
}

QString PlainFontFamily(const QString& family)
{
    const QByteArray utf8 = family.toUtf8();
    const std::string_view plain = PlainFontFamily(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Returns the caller's string untouched when nothing was cut.
    return plain.size() == std::size_t(utf8.size()) ? family : QString::fromUtf8(plain.data(), qsizetype(plain.size()));
}

QStringList PlainFontFamilies(const QStringList& families)
{
    QStringList plain;
    QSet<QString> seen;
    for (const QString& family : families) {
        const QString name = PlainFontFamily(family);
        // The first spelling seen is kept, and later ones differing only in case are dropped.
        const QString key = name.toCaseFolded();
        if (name.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        plain.append(name);
    }
    return plain;
}

QStringList InstalledFontFamilies()
{
    return PlainFontFamilies(QFontDatabase::families());
}

QString InstalledFontFamily(const QString& family)
{
    const QString wanted = PlainFontFamily(family).toCaseFolded();
    for (const QString& installed : InstalledFontFamilies())
        if (installed.toCaseFolded() == wanted)
            return installed;
    return {};
}

QString DrawnFontFamily(const QString& family)
{
    const QString installed = InstalledFontFamily(family);
    if (!installed.isEmpty())
        return installed;
    QFont font;
    font.setFamily(PlainFontFamily(family));
    // The family Qt substitutes, also stripped of its foundry.
    return PlainFontFamily(QFontInfo(font).family());
}

} // namespace platform
