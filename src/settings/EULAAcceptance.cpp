#include "settings/EULAAcceptance.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace EULAAcceptance {

QString acceptanceFileURL(const std::optional<QString>& folder)
{
    const QString base = folder.value_or(QDir::homePath() + "/.kavo");
    return base + "/.eula_acceptance.json";
}

void recordAcceptance(const QString& version, const std::optional<QString>& folder)
{
    const QString path = acceptanceFileURL(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject record{{"version", version},
                             {"accepted_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    file.commit();
}

std::optional<QString> acceptedVersion(const std::optional<QString>& folder)
{
    QFile file(acceptanceFileURL(folder));
    if (file.open(QIODevice::ReadOnly)) {
        const QString version = QJsonDocument::fromJson(file.readAll()).object().value("version").toString().trimmed();
        if (!version.isEmpty())
            return version;
    }
    const QString stored = UserDefaults::standard().stringValue(kDefaultsKey).trimmed();
    if (!stored.isEmpty()) {
        recordAcceptance(stored, folder);
        return stored;
    }
    return std::nullopt;
}

} // namespace EULAAcceptance

bool EULAAcceptance::isCurrentVersionAccepted(const std::optional<QString>& folder)
{
    return acceptedVersion(folder) == QLatin1String(currentVersion);
}
