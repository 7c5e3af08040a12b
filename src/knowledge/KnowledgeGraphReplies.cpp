#include "knowledge/KnowledgeGraphReplies.h"

#include "knowledge/KnowledgeJsonValues.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

bool knowledgeResponseOK(const QJsonObject& reply)
{
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    if (ok.isBool())
        return ok.toBool();
    if (ok.isDouble())
        return ok.toDouble() != 0;
    return false;
}

QString knowledgeResponseNote(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return QString();
    const QJsonValue note = document.object().value(QStringLiteral("note"));
    return note.isString() ? note.toString().trimmed() : QString();
}

QString knowledgeGraphRefreshSummary(const QJsonObject& reply, const QString& fallback)
{
    if (!knowledgeResponseOK(reply))
        return fallback;
    const auto count = [&reply](const char* key) {
        return knowledgeJSONInt(reply.value(QLatin1String(key))).value_or(0);
    };
    const qint64 embedded = count("embedded");
    QString summary = QStringLiteral("Indexed %1 excerpt%2 · %3 active")
                          .arg(embedded)
                          .arg(embedded == 1 ? QString() : QStringLiteral("s"))
                          .arg(count("edges_active"));
    if (const qint64 suggested = count("edges_suggested"); suggested > 0)
        summary += QStringLiteral(" · %1 to review").arg(suggested);
    if (const std::optional<qint64> sequence = knowledgeJSONInt(reply.value(QStringLiteral("edges_sequence")));
        sequence && *sequence > 0)
        summary += QStringLiteral(" · %1 sequence").arg(*sequence);
    if (reply.value(QStringLiteral("cap_hit")) == QJsonValue(true))
        summary += QStringLiteral(" · pair scan capped");
    return summary;
}

std::optional<KnowledgePageNodeId> parsePageNodeId(const QString& nodeID)
{
    const QStringList parts = nodeID.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 5 || parts.at(0) != u"knowledge" || parts.at(2) != u"page")
        return std::nullopt;
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(parts.at(4)).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 page = parts.at(4).toLongLong(&ok);
    if (!ok || page <= 0)
        return std::nullopt;
    KnowledgePageNodeId parsed{parts.at(1).trimmed().toLower(), parts.at(3).trimmed(), page};
    if (parsed.folderSlug.isEmpty() || parsed.documentID.isEmpty())
        return std::nullopt;
    return parsed;
}
