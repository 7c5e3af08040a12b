#include "window/ConversationDates.h"

#include "chat/engine/MessageTimeText.h"

#include <QDate>
#include <QRegularExpression>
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

// Ordinary titles fail this shape check, so a start with only them never builds the pattern.
static bool mayBeLegacyDateTitle(QStringView title)
{
    const auto isUpper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    const auto isLower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    return title.size() >= 19 && isUpper(title[0]) && isLower(title[1]) && isLower(title[2]) && title[3] == u'.'
           && (title.endsWith(u"am") || title.endsWith(u"pm"));
}

bool isLegacyDateTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return mayBeLegacyDateTitle(trimmed) && legacyDateTitlePattern().match(trimmed).hasMatch();
}

namespace {

struct ConversationDateFields
{
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;

    QTime time(int msec = 0) const { return QTime(hour, minute, second, msec); }
};

// Reads fixed-width ASCII fields ("2025-03-04T10:20:30") from the front of a text.
class DateFieldReader
{
public:
    explicit DateFieldReader(QStringView text) : m_text(text) {}

    std::optional<int> digits(qsizetype count)
    {
        if (m_at + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = m_text[m_at + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_at += count;
        return value;
    }

    bool skip(char16_t expected)
    {
        if (m_at >= m_text.size() || m_text[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    // "yyyy-MM-ddTHH:mm:ss"
    std::optional<ConversationDateFields> dateAndTime()
    {
        const std::optional<int> year = digits(4);
        if (!year || !skip(u'-'))
            return std::nullopt;
        const std::optional<int> month = digits(2);
        if (!month || !skip(u'-'))
            return std::nullopt;
        const std::optional<int> day = digits(2);
        if (!day || !skip(u'T'))
            return std::nullopt;
        const std::optional<int> hour = digits(2);
        if (!hour || !skip(u':'))
            return std::nullopt;
        const std::optional<int> minute = digits(2);
        if (!minute || !skip(u':'))
            return std::nullopt;
        const std::optional<int> second = digits(2);
        if (!second)
            return std::nullopt;
        return ConversationDateFields{QDate(*year, *month, *day), *hour, *minute, *second};
    }

    // The milliseconds of a fraction's digits, which must be one or more.
    std::optional<int> fractionMilliseconds()
    {
        int milliseconds = 0;
        qsizetype count = 0;
        while (m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            if (count < 3)
                milliseconds = milliseconds * 10 + (m_text[m_at].unicode() - u'0');
            ++count;
            ++m_at;
        }
        if (count == 0)
            return std::nullopt;
        for (qsizetype padded = count; padded < 3; ++padded)
            milliseconds *= 10;
        return milliseconds;
    }

    bool atEnd() const { return m_at == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

// Full date, "T", full time, an optional fraction and a required zone designator.
static std::optional<QDateTime> conversationInternetDate(const QString& text)
{
    DateFieldReader reader(text);
    const std::optional<ConversationDateFields> fields = reader.dateAndTime();
    if (!fields)
        return std::nullopt;
    int msec = 0;
    if (reader.skip(u'.')) {
        const std::optional<int> fraction = reader.fractionMilliseconds();
        if (!fraction)
            return std::nullopt;
        msec = *fraction;
    }
    int offsetSeconds = 0;
    if (!reader.skip(u'Z')) {
        const bool behind = reader.skip(u'-');
        if (!behind && !reader.skip(u'+'))
            return std::nullopt;
        const std::optional<int> hours = reader.digits(2);
        if (!hours || !reader.skip(u':'))
            return std::nullopt;
        const std::optional<int> minutes = reader.digits(2);
        if (!minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        offsetSeconds = (*hours * 3600 + *minutes * 60) * (behind ? -1 : 1);
    }
    if (!reader.atEnd())
        return std::nullopt;
    const QDate date = fields->date;
    const QTime time = fields->time(msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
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
    DateFieldReader reader(pieces.first());
    const std::optional<ConversationDateFields> fields = reader.dateAndTime();
    if (!fields || !reader.atEnd())
        return std::nullopt;
    const QDate date = fields->date;
    const QTime time = fields->time();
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
        return locale.toString(local.time(), shortTimeFormatWithoutSeconds(locale));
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
