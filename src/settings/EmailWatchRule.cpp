#include "settings/EmailWatchRule.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

QString emailWatchText(const char* text)
{
    return QCoreApplication::translate("AccessPrefsPane", text);
}

QString emailWatchStringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A JSON number with an integral value in the 64-bit range.
std::optional<qint64> emailWatchWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number) || !(number >= -9.2e18 && number <= 9.2e18))
        return std::nullopt;
    return qint64(number);
}

} // namespace

std::optional<EmailWatchRule> EmailWatchRule::fromJson(const QJsonObject& object)
{
    const QString id = emailWatchStringMember(object, QStringLiteral("id"));
    if (id.isEmpty())
        return std::nullopt;
    return EmailWatchRule{id, emailWatchStringMember(object, QStringLiteral("sender_contains")),
                          emailWatchStringMember(object, QStringLiteral("subject_contains")),
                          emailWatchStringMember(object, QStringLiteral("label"))};
}

QString EmailWatchRule::summary() const
{
    if (!label.isEmpty())
        return label;
    QStringList parts;
    if (!senderContains.isEmpty())
        parts << emailWatchText("from \u201c") + senderContains + QStringLiteral("\u201d");
    if (!subjectContains.isEmpty())
        parts << emailWatchText("subject \u201c") + subjectContains + QStringLiteral("\u201d");
    return parts.join(QStringLiteral(" \u00b7 "));
}

EmailWatchConfig decodeEmailWatchConfig(const QJsonObject& section)
{
    EmailWatchConfig config;
    const QJsonValue enabled = section.value(QStringLiteral("enabled"));
    if (enabled.isBool())
        config.enabled = enabled.toBool();
    else if (const std::optional<qint64> number = emailWatchWholeNumber(enabled))
        config.enabled = *number != 0;

    const QJsonValue max = section.value(QStringLiteral("max_per_cycle"));
    if (max.isDouble()) {
        const double cut = std::trunc(max.toDouble());
        if (cut >= -9.2e18 && cut <= 9.2e18)
            config.maxPerCycle = qint64(cut);
    }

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
