#include "app/VideoPlatformName.h"

QString videoPlatformDisplayName(const std::optional<QString>& platform)
{
    const QString word = platform.value_or(QString()).toLower();
    if (word == QLatin1String("youtube"))
        return QStringLiteral("YouTube");
    if (word == QLatin1String("vimeo"))
        return QStringLiteral("Vimeo");
    if (word == QLatin1String("twitch"))
        return QStringLiteral("Twitch");
    if (word == QLatin1String("kick"))
        return QStringLiteral("Kick");
    if (word == QLatin1String("rumble"))
        return QStringLiteral("Rumble");
    return QStringLiteral("the Web");
}
