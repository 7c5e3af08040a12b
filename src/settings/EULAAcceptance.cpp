#include "settings/EULAAcceptance.h"

#include "app/BundledLegalDocuments.h"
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

std::optional<QString> fileVersion(const std::optional<QString>& folder)
{
    QFile file(acceptanceFileURL(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    if (!document.isObject() || !version.isString() || version.toString().isEmpty())
        return std::nullopt;
    return version.toString();
}

std::optional<QString> agreementDocumentText()
{
    return BundledLegalDocuments::contents(BundledLegalDocuments::Document::Eula);
}

std::optional<QString> acceptedVersion(const std::optional<QString>& folder)
{
    if (std::optional<QString> recorded = fileVersion(folder))
        return recorded;
    const UserDefaults& defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(kDefaultsKey);
    if (defaults.contains(key) && defaults.value(key).typeId() == QMetaType::QString) {
        const QString stored = defaults.stringValue(key);
        recordAcceptance(stored, folder);
        return stored;
    }
    // No earlier store exists on this platform: the user defaults above are where an earlier
    // version kept it.
    return std::nullopt;
}

} // namespace EULAAcceptance

bool EULAAcceptance::isCurrentVersionAccepted(const std::optional<QString>& folder)
{
    return acceptedVersion(folder) == QLatin1String(currentVersion);
}
