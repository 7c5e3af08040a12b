#include "knowledge/KnowledgeRequestFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace {

QString knowledgeDetailElementText(const QJsonValue& element)
{
    if (element.isString())
        return element.toString();
    if (element.isObject())
        return QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact));
    if (element.isArray())
        return QString::fromUtf8(QJsonDocument(element.toArray()).toJson(QJsonDocument::Compact));
    if (element.isBool())
        return element.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (element.isDouble())
        return QString::number(element.toDouble());
    return QStringLiteral("null");
}

} // namespace

QString backendErrorMessage(const QByteArray& body, int status)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QString error = object.value(QStringLiteral("error")).toString();
        if (!error.isEmpty())
            return error;
        const QJsonValue detail = object.value(QStringLiteral("detail"));
        if (detail.isString() && !detail.toString().isEmpty())
            return detail.toString();
        if (detail.isArray()) {
            QStringList parts;
            for (const QJsonValue& element : detail.toArray())
                parts.append(knowledgeDetailElementText(element));
            if (!parts.isEmpty())
                return parts.join(QStringLiteral("; "));
        }
    }
    return QStringLiteral("Request failed (%1)").arg(status);
}

KnowledgeFailureSurface knowledgeFailureSurface(const QString& path)
{
    if (path.contains(u"knowledge/graph/passage"))
        return KnowledgeFailureSurface::none;
    if (path.contains(u"knowledge/graph/subgraph"))
        return KnowledgeFailureSurface::graphStatusLine;
    if (path.contains(u"knowledge/graph/"))
        return KnowledgeFailureSurface::none;
    return KnowledgeFailureSurface::statusLine;
}

QString knowledgeReadFailureText(const QString& path, int status, const QByteArray& body)
{
    const bool subgraph = path.contains(u"knowledge/graph/subgraph");
    if (status == 429) {
        if (path.contains(u"knowledge/ask"))
            return QStringLiteral("Ask rate limited — wait a minute and try again.");
        if (path.contains(u"knowledge/connections"))
            return QStringLiteral("Connections rate limited — wait a minute and try again.");
        if (subgraph)
            return QStringLiteral("Graph rate limited — wait a minute and try again.");
        return backendErrorMessage(body, status);
    }
    if (subgraph)
        return QStringLiteral("Could not load graph.");
    return backendErrorMessage(body, status);
}
