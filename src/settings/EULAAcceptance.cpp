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
#include <QXmlStreamReader>

namespace {

// The string value of `key` in the top-level dictionary of an XML property list; nothing when
// the key is missing or holds anything but a string.
std::optional<QString> plistStringValue(QIODevice& device, const QString& key)
{
    QXmlStreamReader xml(&device);
    int dictDepth = 0;
    bool nextIsWanted = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("dict")) {
                ++dictDepth;
                nextIsWanted = false;
                continue;
            }
            if (dictDepth != 1)
                continue;
            if (name == QLatin1String("key")) {
                nextIsWanted = xml.readElementText() == key;
                continue;
            }
            if (nextIsWanted)
                return name == QLatin1String("string") ? std::optional<QString>(xml.readElementText()) : std::nullopt;
            xml.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("dict")) {
            --dictDepth;
        }
    }
    return std::nullopt;
}

} // namespace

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

std::optional<QString> legacyPreferencesVersion()
{
    QFile file(QDir::homePath() + QStringLiteral("/Library/Preferences/com.kavo.app.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return plistStringValue(file, QString::fromLatin1(kDefaultsKey));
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
    if (folder)
        return std::nullopt;
    const std::optional<QString> legacy = legacyPreferencesVersion();
    // Only the current version is carried over; an older one still asks again.
    if (legacy && *legacy == QLatin1String(currentVersion))
        recordAcceptance(*legacy);
    return legacy;
}

} // namespace EULAAcceptance

bool EULAAcceptance::isCurrentVersionAccepted(const std::optional<QString>& folder)
{
    return acceptedVersion(folder) == QLatin1String(currentVersion);
}
