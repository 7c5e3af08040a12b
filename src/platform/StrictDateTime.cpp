#include "platform/StrictDateTime.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

std::optional<QDateTime> parseStrictDateTime(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    trimmed.replace(QLatin1Char('Z'), QStringLiteral("+00:00"));
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?([+-])(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    int millis = 0;
    if (match.hasCaptured(7) && !match.captured(7).isEmpty())
        millis = static_cast<int>(QStringLiteral("0.%1").arg(match.captured(7)).toDouble() * 1000.0);
    const QTime time(hour, minute, second, millis);
    const int zoneHours = match.captured(9).toInt();
    const int zoneMinutes = match.captured(10).toInt();
    if (!date.isValid() || !time.isValid() || zoneHours > 23 || zoneMinutes > 59)
        return std::nullopt;
    int offset = zoneHours * 3600 + zoneMinutes * 60;
    if (match.captured(8) == QLatin1String("-"))
        offset = -offset;
    const QDateTime result(date, time, QTimeZone(offset));
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}
