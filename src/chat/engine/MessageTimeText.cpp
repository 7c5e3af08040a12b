#include "chat/engine/MessageTimeText.h"

#include <QTime>

#include <array>

namespace {

QTime clockTimeOf(const QString& stamp)
{
    static const std::array<QString, 4> formats{QStringLiteral("h:mm AP"), QStringLiteral("h:mmAP"),
                                                QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    for (const QString& format : formats) {
        const QTime time = QTime::fromString(stamp, format);
        if (time.isValid())
            return time;
    }
    const QDateTime moment = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.toLocalTime().time();
    return {};
}

} // namespace

QString shortTimeFormatWithoutSeconds(const QLocale& locale)
{
    // The seconds and the separator before them, outside quoted text; read by hand, as the
    // sidebar's first dates are drawn at start.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString result;
    result.reserve(format.size());
    bool quoted = false;
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar c = format.at(at);
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u's') {
            result += c;
            continue;
        }
        if (result.endsWith(u':') || result.endsWith(u'.'))
            result.chop(1);
        while (at + 1 < format.size() && format.at(at + 1) == u's')
            ++at;
    }
    return result.trimmed();
}

QString messageTimeStamp(const QDateTime& time)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

QString shownMessageTime(const QString& stamp, const QLocale& locale)
{
    const QString trimmed = stamp.trimmed();
    const QTime time = clockTimeOf(trimmed);
    if (!time.isValid())
        return stamp;
    return locale.toString(time, shortTimeFormatWithoutSeconds(locale));
}
