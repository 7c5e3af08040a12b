#pragma once

#include <QJsonObject>
#include <QString>

// The backend's operational download settings ("preferences/downloads" → "operational"): where
// downloads go, video quality and subtitles, the Results project saves fall back to, and the
// language of automatic summaries.
struct OperationalPrefs
{
    QString downloadsDirOverride;
    QString videoQuality = QStringLiteral("best");
    QString subtitles = QStringLiteral("off");
    QString defaultResultsProjectId;
    QString summaryLanguage;

    bool operator==(const OperationalPrefs&) const = default;

    // Lenient: texts are trimmed, anything but a string reads as empty, and the two choices fall
    // back to "best" and "off" unless they match exactly.
    static OperationalPrefs fromJson(const QJsonObject& object);
    // All five keys, the free texts trimmed.
    QJsonObject patchBody() const;
};
