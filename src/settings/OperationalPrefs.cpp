#include "settings/OperationalPrefs.h"

#include "platform/JsonMembers.h"

namespace {

QString operationalTrimmedText(const QJsonObject& object, const char* key)
{
    return stringMember(object, QLatin1String(key)).trimmed();
}

QString operationalChoice(const QJsonObject& object, const char* key, const QString& first, const QString& second)
{
    const QString text = operationalTrimmedText(object, key);
    return text == second ? second : first;
}

} // namespace

OperationalPrefs OperationalPrefs::fromJson(const QJsonObject& object)
{
    OperationalPrefs prefs;
    prefs.downloadsDirOverride = operationalTrimmedText(object, "downloads_dir_override");
    prefs.videoQuality = operationalChoice(object, "video_quality", QStringLiteral("best"), QStringLiteral("mp4"));
    prefs.subtitles = operationalChoice(object, "subtitles", QStringLiteral("off"), QStringLiteral("on"));
    prefs.defaultResultsProjectId = operationalTrimmedText(object, "default_results_project_id");
    prefs.summaryLanguage = operationalTrimmedText(object, "summary_language");
    return prefs;
}

QJsonObject OperationalPrefs::patchBody() const
{
    return QJsonObject{
        {QStringLiteral("downloads_dir_override"), downloadsDirOverride.trimmed()},
        {QStringLiteral("video_quality"), videoQuality},
        {QStringLiteral("subtitles"), subtitles},
        {QStringLiteral("default_results_project_id"), defaultResultsProjectId.trimmed()},
        {QStringLiteral("summary_language"), summaryLanguage.trimmed()},
    };
}
