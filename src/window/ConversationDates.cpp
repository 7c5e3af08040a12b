#include "window/ConversationDates.h"

#include <QDate>
#include <QRegularExpressionMatch>
#include <QStringList>
#include <QTime>

#include <cstdlib>

const QRegularExpression& legacyDateTitlePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Z][a-z]{2}\.\s\d{1,2},\s\d{4}\s\d{1,2}:\d{2}(am|pm)$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isLegacyDateTitle(const QString& title)
{
    return legacyDateTitlePattern().match(title.trimmed()).hasMatch();
}

static const QRegularExpression& conversationInternetDatePattern()
{
    // Full date, "T", full time, an optional fraction and a required zone designator.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    return pattern;
}

static const QRegularExpression& conversationLocalDatePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$)"));
    return pattern;
}

static std::optional<QDateTime> conversationInternetDate(const QString& text)
{
    const QRegularExpressionMatch m = conversationInternetDatePattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7))
        msec = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QTimeZone zone = offsetSeconds == 0 ? QTimeZone::utc() : QTimeZone(offsetSeconds);
    if (!zone.isValid())
        return std::nullopt;
    const QDateTime result(date, time, zone);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

static std::optional<QDateTime> conversationLocalDate(const QString& text, const QTimeZone& localZone)
{
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch m = conversationLocalDatePattern().match(pieces.first());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, localZone);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> parseConversationDate(const QString& text, const QTimeZone& localZone)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (std::optional<QDateTime> date = conversationInternetDate(trimmed))
        return date;
    return conversationLocalDate(trimmed, localZone);
}

// The locale's long date pattern reduced to abbreviated month, day and (optionally) year.
static QString conversationMonthDayFormat(const QLocale& locale, bool withYear)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral(R"(d{3,4}[,\s]*)"));
    format.remove(weekday);
    static const QRegularExpression longMonth(QStringLiteral("M{3,4}"));
    format.replace(longMonth, QStringLiteral("MMM"));
    static const QRegularExpression paddedDay(QStringLiteral("(?<!d)dd(?!d)"));
    format.replace(paddedDay, QStringLiteral("d"));
    if (!withYear) {
        // The year with its separator and any literal that belongs to it ("de", "г.", 年).
        static const QRegularExpression year(QStringLiteral(R"((?:[,\s]*'[^']*')?[,\s]*y+(?:\s*'[^']*'\.?)?[.年년]?)"));
        format.remove(year);
    }
    return format.trimmed();
}

QString relativeConversationDateLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                                      const QLocale& locale)
{
    if (std::llabs(date.msecsTo(now)) < 60 * 1000)
        return QStringLiteral("Just now");
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    const QDate today = now.toTimeZone(zone).date();
    const qint64 days = day.daysTo(today);
    if (days < 0)
        return QStringLiteral("Today");
    if (days == 0)
        return locale.toString(local.time(), QLocale::ShortFormat);
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return QStringLiteral("%1 days ago").arg(days);
    if (days <= 13)
        return QStringLiteral("1 week ago");
    if (days <= 29)
        return QStringLiteral("%1 weeks ago").arg(days / 7);
    return locale.toString(day, conversationMonthDayFormat(locale, day.year() != today.year()));
}
