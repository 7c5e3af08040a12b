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
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = QLocale().name().toUtf8();
    std::unique_ptr<URelativeDateTimeFormatter, decltype(&ureldatefmt_close)> formatter(
        ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status),
        &ureldatefmt_close);
    if (U_FAILURE(status) || !formatter)
        return {};
    UChar buffer[128];
    const int32_t length = ureldatefmt_format(formatter.get(), offset, unit, buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0)
        return {};
    return QString(reinterpret_cast<const QChar*>(buffer), std::min<int32_t>(length, 128));
}
