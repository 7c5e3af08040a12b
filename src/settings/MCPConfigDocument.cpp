#include "settings/MCPConfigDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

QString MCPConfigDocument::defaultConfigText()
{
    return QStringLiteral("{\n  \"mcpServers\": {}\n}");
}

std::optional<QJsonObject> MCPConfigDocument::parseConfigDocument(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject MCPConfigDocument::configServers(const QJsonObject& document)
{
    return document.value(QLatin1String("mcpServers")).toObject();
}

QString MCPConfigDocument::uniqueServerID(const QString& wanted, const QJsonObject& servers)
{
    if (!servers.contains(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        const QString candidate = wanted + u'_' + QString::number(n);
        if (!servers.contains(candidate))
            return candidate;
    }
}

std::optional<QString> MCPConfigDocument::serializeConfigDocument(const QJsonValue& document)
{
    QByteArray bytes;
    if (document.isObject())
        bytes = QJsonDocument(document.toObject()).toJson(QJsonDocument::Indented);
    else if (document.isArray())
        bytes = QJsonDocument(document.toArray()).toJson(QJsonDocument::Indented);
    else
        return std::nullopt;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QJsonObject MCPConfigDocument::addingServerEntry(QJsonObject document, const QString& wanted, const QJsonObject& entry)
{
    QJsonObject servers = configServers(document);
    servers.insert(uniqueServerID(wanted, servers), entry);
    document.insert(QStringLiteral("mcpServers"), servers);
    return document;
}

QJsonValue MCPConfigDocument::replacingPlaceholders(const QJsonValue& value, const QList<QPair<QString, QString>>& pairs)
{
    const auto replaced = [&pairs](QString text) {
        for (const auto& [placeholder, replacement] : pairs)
            text.replace(placeholder, replacement);
        return text;
    };
    if (value.isString())
        return replaced(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(replacingPlaceholders(element, pairs));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object.insert(replaced(it.key()), replacingPlaceholders(it.value(), pairs));
        return object;
    }
    return value;
}

QList<QPair<QString, QString>> MCPPresetFields::placeholderValues() const
{
    return {{QStringLiteral("{{SERVER_ID}}"), serverID},
            {QStringLiteral("{{URL}}"), url},
            {QStringLiteral("{{TOKEN}}"), token},
            {QStringLiteral("{{PACKAGE_NAME}}"), packageName},
            {QStringLiteral("{{MODULE_NAME}}"), moduleName}};
}

QJsonObject MCPWizardFields::buildWizardServerEntry() const
{
    QJsonObject entry;
    if (transport == QLatin1String("http")) {
        entry.insert(QStringLiteral("url"), url);
        entry.insert(QStringLiteral("enabled"), true);
        const QString trimmedToken = token.trimmed();
        if (!trimmedToken.isEmpty())
            entry.insert(QStringLiteral("headers"), QJsonObject{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + trimmedToken}});
    } else {
        entry.insert(QStringLiteral("command"), command);
        QJsonArray argList;
        for (const QString& piece : args.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            argList.append(piece);
        entry.insert(QStringLiteral("args"), argList);
        entry.insert(QStringLiteral("enabled"), true);
        const QString trimmedCwd = cwd.trimmed();
        if (!trimmedCwd.isEmpty())
            entry.insert(QStringLiteral("cwd"), trimmedCwd);
    }
    QJsonArray allowed;
    for (const QString& piece : toolAllowlist.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            allowed.append(name);
    }
    if (!allowed.isEmpty())
        entry.insert(QStringLiteral("tool_allowlist"), allowed);
    return entry;
}

std::optional<QJsonObject> MCPWizardFields::wizardDraftConfig(const QString& configText) const
{
    std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(configText);
    const QString id = trimmedServerID();
    if (!document || id.isEmpty())
        return std::nullopt;
    QJsonObject servers = MCPConfigDocument::configServers(*document);
    servers.insert(id, buildWizardServerEntry());
    document->insert(QStringLiteral("mcpServers"), servers);
    return document;
}

std::optional<QJsonObject> MCPWizardFields::wizardCheckBody(const QString& configText) const
{
    const std::optional<QJsonObject> draft = wizardDraftConfig(configText);
    if (!draft)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("config"), *draft}, {QStringLiteral("server_ids"), QJsonArray{trimmedServerID()}}};
}

QString MCPWizardFields::wizardPreviewJSON() const
{
    const QString key = trimmedServerID().isEmpty() ? QStringLiteral("server_id") : serverID;
    const QJsonObject document{{QStringLiteral("mcpServers"), QJsonObject{{key, buildWizardServerEntry()}}}};
    return MCPConfigDocument::serializeConfigDocument(document).value_or(QStringLiteral("{}"));
}
