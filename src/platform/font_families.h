#pragma once
// Font families as a user knows them. The font database names a family that more than one
// foundry provides once per foundry, with the foundry in brackets ("C059 [UKWN]", "C059 [urw]");
// a user knows the family by its plain name, which is also what another machine can find. A
// face that is not installed is drawn in another family that the system puts in its place.

#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

namespace platform {

// The family without a foundry tag: "C059 [urw]" -> "C059"; a name without one as it is.
std::string_view PlainFontFamily(std::string_view family);
QString PlainFontFamily(const QString& family);

// Each family once (the first spelling, compared without regard to case) by its plain name,
// in the order given.
QStringList PlainFontFamilies(const QStringList& families);

// The installed families, each once by its plain name.
QStringList InstalledFontFamilies();

// The installed family of that name in its own spelling, compared without regard to case and
// to a foundry tag; empty when none is installed.
QString InstalledFontFamily(const QString& family);

// The family text in `family` is actually drawn in: itself when installed, else the family the
// system substitutes.
QString DrawnFontFamily(const QString& family);

} // namespace platform
