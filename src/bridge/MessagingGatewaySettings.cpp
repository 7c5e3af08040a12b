#include "bridge/MessagingGatewaySettings.h"

#include <QJsonArray>
#include <QJsonValue>

#include <optional>

namespace {

QString messagingTrimBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// A list member joined with ", ": strings as they are, other values by their text form.
std::optional<QString> messagingJoinedList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList parts;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString())
            parts.append(item.toString());
        else if (item.isDouble())
            parts.append(QString::number(item.toDouble(), 'g', 17));
        else if (item.isBool())
            parts.append(item.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            parts.append(QString());
    }
    return parts.join(QStringLiteral(", "));
}

int messagingInt(const QJsonObject& object, const char* key, int fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
        return fallback;
    return int(value.toDouble());
}

bool messagingBool(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toBool(false);
}

QString messagingString(const QJsonObject& object, const char* key, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

void MessagingGatewaySettings::load(const QJsonObject& section)
{
    gatewayEnabled = messagingBool(section, "enabled");
    rateLimitSeconds = messagingInt(section, "rate_limit_seconds", 5);
    const QJsonObject discord = section.value(QLatin1String("discord")).toObject();
    discordEnabled = messagingBool(discord, "enabled");
    discordToken = messagingString(discord, "token", QString());
    if (const std::optional<QString> channels = messagingJoinedList(discord.value(QLatin1String("channels"))))
        discordChannels = *channels;
    discordPrefix = messagingString(discord, "prefix", QStringLiteral("!"));
    discordMentionRequired = messagingBool(discord, "mention_required");
    const QJsonObject imessage = section.value(QLatin1String("imessage")).toObject();
    imessageEnabled = messagingBool(imessage, "enabled");
    imessageSelfHandles = messagingJoinedList(imessage.value(QLatin1String("self_handles"))).value_or(QString());
    imessagePrefix = messagingString(imessage, "prefix", QStringLiteral("Kavo "));
    imessageReplyMarker = messagingString(imessage, "reply_marker", QStringLiteral("🤖"));
    imessagePollSeconds = messagingInt(imessage, "poll_seconds", 3);
}

QJsonObject MessagingGatewaySettings::section(const std::optional<QString>& tokenToSend) const
{
    QJsonObject discord{{QStringLiteral("enabled"), discordEnabled},
                        {QStringLiteral("channels"), QJsonArray::fromStringList(commaList(discordChannels))},
                        {QStringLiteral("prefix"), discordPrefix},
                        {QStringLiteral("mention_required"), discordMentionRequired}};
    if (tokenToSend) {
        if (tokenToSend->isEmpty())
            discord.insert(QStringLiteral("token_clear"), true);
        else
            discord.insert(QStringLiteral("token"), *tokenToSend);
    }
    const QJsonObject imessage{{QStringLiteral("enabled"), imessageEnabled},
                               {QStringLiteral("self_handles"), QJsonArray::fromStringList(commaList(imessageSelfHandles))},
                               {QStringLiteral("prefix"), imessagePrefix},
                               {QStringLiteral("reply_marker"), imessageReplyMarker},
                               {QStringLiteral("poll_seconds"), imessagePollSeconds},
                               {QStringLiteral("max_messages_per_poll"), 5}};
    return QJsonObject{{QStringLiteral("enabled"), gatewayEnabled},
                       {QStringLiteral("rate_limit_seconds"), rateLimitSeconds},
                       {QStringLiteral("discord"), discord},
                       {QStringLiteral("imessage"), imessage}};
}

QString MessagingGatewaySettings::promptExample() const
{
    const QString prefix = imessagePrefix.trimmed();
    return (prefix.isEmpty() ? QStringLiteral("Kavo") : prefix) + QStringLiteral(" what’s on my calendar?");
}

QStringList MessagingGatewaySettings::commaList(const QString& text)
{
    QStringList items;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = messagingTrimBlanks(piece);
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

QString MessagingGatewaySettings::accessCheckMessage(const QJsonObject& reply, const QString& currentHandles,
                                                     const QString& prefix, QString* fillIn)
{
    const QJsonValue ok = reply.value(QLatin1String("ok"));
    if (!ok.isBool() || !ok.toBool()) {
        if (reply.value(QLatin1String("error")).isString())
            return reply.value(QLatin1String("error")).toString();
        if (reply.value(QLatin1String("message")).isString())
            return reply.value(QLatin1String("message")).toString();
        return QStringLiteral("Access check failed.");
    }
    const QJsonValue matched = reply.value(QLatin1String("matched_last_7_days"));
    const qint64 count = matched.isDouble() && matched.toDouble() == double(qint64(matched.toDouble())) ? qint64(matched.toDouble()) : 0;
    const QString text = reply.value(QLatin1String("message")).isString()
                             ? reply.value(QLatin1String("message")).toString()
                             : QStringLiteral("Messages access OK. %1 Note-to-Self message(s) in the last 7 days would have matched your prefix.").arg(count);
    QStringList candidates;
    const QJsonValue listed = reply.value(QLatin1String("candidates"));
    if (listed.isArray()) {
        for (const QJsonValue& item : listed.toArray()) {
            if (!item.isString()) {
                candidates.clear();
                break;
            }
            candidates.append(item.toString());
        }
    }
    if (!messagingTrimBlanks(currentHandles).isEmpty() || candidates.isEmpty())
        return text;
    if (fillIn)
        *fillIn = candidates.join(QStringLiteral(", "));
    QStringList lines{QStringLiteral("Filled in your Messages accounts:"), QString()};
    for (const QString& candidate : candidates)
        lines.append(QStringLiteral("  • ") + candidate);
    lines.append(QString());
    lines.append(QStringLiteral("Turn on the toggle above, then text yourself “") + prefix + QStringLiteral("hello”."));
    return lines.join(u'\n');
}

QString MessagingGatewaySettings::discordTestMessage(const QJsonObject& reply)
{
    const QJsonValue ok = reply.value(QLatin1String("ok"));
    if (ok.isBool() && ok.toBool())
        return QStringLiteral("Connection successful.");
    if (reply.value(QLatin1String("error")).isString())
        return reply.value(QLatin1String("error")).toString();
    return QStringLiteral("Unknown error.");
}
