#include "settings/EmailWatchRule.h"

#include "platform/JsonMembers.h"
#include "settings/EmailPrefsAccount.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

std::optional<EmailWatchRule> EmailWatchRule::fromJson(const QJsonObject& object)
{
    const QString id = stringMember(object, QStringLiteral("id"));
    if (id.isEmpty())
        return std::nullopt;
    return EmailWatchRule{id, stringMember(object, QStringLiteral("sender_contains")),
                          stringMember(object, QStringLiteral("subject_contains")),
                          stringMember(object, QStringLiteral("label"))};
}

QString EmailWatchRule::summary() const
{
    if (!label.isEmpty())
        return label;
    QStringList parts;
    if (!senderContains.isEmpty())
        parts << EmailAccountRules::paneText("from \u201c") + senderContains + QStringLiteral("\u201d");
    if (!subjectContains.isEmpty())
        parts << EmailAccountRules::paneText("subject \u201c") + subjectContains + QStringLiteral("\u201d");
    return parts.join(QStringLiteral(" \u00b7 "));
}

EmailWatchConfig decodeEmailWatchConfig(const QJsonObject& section)
{
    EmailWatchConfig config;
    const QJsonValue enabled = section.value(QStringLiteral("enabled"));
    if (enabled.isBool())
        config.enabled = enabled.toBool();
    else if (const std::optional<qint64> number = requiredInt64Member(section, QStringLiteral("enabled")))
        config.enabled = *number != 0;
    config.maxPerCycle = EmailAccountRules::truncatedInteger(section.value(QStringLiteral("max_per_cycle")), config.maxPerCycle);

    const QJsonValue rules = section.value(QStringLiteral("rules"));
    if (rules.isArray()) {
        const QJsonArray items = rules.toArray();
        bool allObjects = true;
        for (const QJsonValue& item : items)
            allObjects = allObjects && item.isObject();
        if (allObjects)
            for (const QJsonValue& item : items)
                if (std::optional<EmailWatchRule> rule = EmailWatchRule::fromJson(item.toObject()))
                    config.rules.append(*rule);
    }
    return config;
}
