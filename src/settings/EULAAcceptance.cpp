#include "settings/EULAAcceptance.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace EULAAcceptance {
namespace {

QString recordPath(const std::optional<QString>& folder)
{
    const QString base = folder.value_or(QDir::homePath() + "/.kavo");
    return base + "/.eula_acceptance.json";
}

void writeRecord(const QString& path, const QString& version)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject record{{"version", version},
                             {"accepted_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    file.commit();
}

} // namespace

std::optional<QString> acceptedVersion(const std::optional<QString>& folder)
{
    const QString path = recordPath(folder);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString version = QJsonDocument::fromJson(file.readAll()).object().value("version").toString().trimmed();
        if (!version.isEmpty())
            return version;
    }
    const QString stored = UserDefaults::standard().stringValue(kDefaultsKey).trimmed();
    if (!stored.isEmpty()) {
        writeRecord(path, stored);
        return stored;
    }
    return std::nullopt;
}

} // namespace EULAAcceptance
