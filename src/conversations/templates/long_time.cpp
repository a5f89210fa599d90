/*
 * Derives the locale's long time format without its unquoted 't' (time zone) letters and trims the
 * result. LongTimeString formats a time with that format and returns UTF-8.
 */
#include "conversations/templates/long_time.h"

#include "platform/text.h"

namespace conversations {

QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // The quote flag flips before the check, so quote marks are kept and a 't' inside quotes
        // stays literal. Example: "h:mm:ss AP t" becomes "h:mm:ss AP", with the trailing space
        // trimmed.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

std::string LongTimeString(const QTime& time, const QLocale& locale)
{
    return platform::ToUtf8(locale.toString(time, LongTimeFormat(locale)));
}

} // namespace conversations
