#include "text/RelativeDatePhrase.h"

#include <QByteArray>
#include <QLocale>

#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <memory>

QString relativeDatePhrase(qint64 secondsFromNow)
{
    const qint64 magnitude = secondsFromNow < 0 ? -secondsFromNow : secondsFromNow;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = double(magnitude);
    if (magnitude >= 365 * 86400) {
        unit = UDAT_REL_UNIT_YEAR;
        amount = std::round(double(magnitude) / (365.0 * 86400.0));
    } else if (magnitude >= 30 * 86400) {
        unit = UDAT_REL_UNIT_MONTH;
        amount = std::round(double(magnitude) / (30.0 * 86400.0));
    } else if (magnitude >= 7 * 86400) {
        unit = UDAT_REL_UNIT_WEEK;
        amount = std::round(double(magnitude) / (7.0 * 86400.0));
    } else if (magnitude >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        amount = std::round(double(magnitude) / 86400.0);
    } else if (magnitude >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = std::round(double(magnitude) / 3600.0);
    } else if (magnitude >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = std::round(double(magnitude) / 60.0);
    }
    const double offset = secondsFromNow < 0 ? -amount : amount;
    // Opening a formatter loads locale data (about a millisecond); a list of dated rows asks
    // many times in a row, so each thread keeps the one for the current language.
    struct CachedFormatter
    {
        QByteArray locale;
        std::unique_ptr<URelativeDateTimeFormatter, decltype(&ureldatefmt_close)> formatter{nullptr, &ureldatefmt_close};
    };
    thread_local CachedFormatter cached;
    const QByteArray locale = QLocale().name().toUtf8();
    if (!cached.formatter || cached.locale != locale) {
        UErrorCode openStatus = U_ZERO_ERROR;
        cached.formatter.reset(
            ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &openStatus));
        if (U_FAILURE(openStatus))
            cached.formatter.reset();
        cached.locale = locale;
    }
    if (!cached.formatter)
        return {};
    URelativeDateTimeFormatter* formatter = cached.formatter.get();
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const int32_t length = ureldatefmt_format(formatter, offset, unit, buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0)
        return {};
    return QString(reinterpret_cast<const QChar*>(buffer), std::min<int32_t>(length, 128));
}
