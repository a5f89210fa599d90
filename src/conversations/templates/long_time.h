#pragma once
// Times of day as conversations show them: the locale's long time format (its hour form,
// minutes, seconds and AM/PM part), without a time zone.

#include <string>

#include <QLocale>
#include <QTime>

namespace conversations {

// The long time format of a locale with any time-zone field left out ("HH:mm:ss" in the C
// locale, "h:mm:ss AP" in American English).
QString LongTimeFormat(const QLocale& locale);

// A time of day in that format, as UTF-8 text.
std::string LongTimeString(const QTime& time, const QLocale& locale = QLocale::system());

} // namespace conversations
