#include "chat/engine/MessageTimeText.h"

#include <QRegularExpression>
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
    // The seconds and the separator before them.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}"));
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds).trimmed();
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
