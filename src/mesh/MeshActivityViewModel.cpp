#include "mesh/MeshActivityViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "mesh/MeshHTTP.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <QStringList>

KAVO_LOGGING_CATEGORY(lcMeshActivity, "MeshActivity")

namespace {

QString meshAuditValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

} // namespace

MeshActivityViewModel::MeshActivityViewModel(QObject* parent)
    : QObject(parent)
    , m_session(sharedLoopbackSession())
{
}

std::function<void(const QString&, const QString&, const QString&, BackendEndpoint*)>&
MeshActivityViewModel::connectionRequestNotifier()
{
    static std::function<void(const QString&, const QString&, const QString&, BackendEndpoint*)> notifier;
    return notifier;
}

QString MeshActivityViewModel::meshAuditRowSignature(const QJsonObject& row)
{
    QString signature;
    for (const char* key : {"ts", "type", "dir", "peer_name", "peer", "summary"})
        signature += meshAuditValueText(row.value(QLatin1String(key)));
    signature += u'|';
    signature += meshAuditValueText(row.value(QLatin1String("conversation_id")));
    return signature;
}

bool MeshActivityViewModel::sameAuditRows(const QList<QJsonObject>& a, const QList<QJsonObject>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (meshAuditRowSignature(a.at(i)) != meshAuditRowSignature(b.at(i)))
            return false;
    }
    return true;
}

std::optional<QList<QJsonObject>> MeshActivityViewModel::jsonDictionaryList(const QByteArray& body, const QString& key)
{
    return MeshHTTP::recordList(body, key);
}

void MeshActivityViewModel::startPolling(BackendEndpoint* backend)
{
    stopPolling();
    BackendEndpointRef target = backend;
    m_pollTask.start([this, target](CancelToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            co_await token.task(performRefresh(token, target));
            co_await token.sleep(pollInterval);
        }
    });
}

void MeshActivityViewModel::stopPolling()
{
    m_pollTask.cancel();
    m_seenPendingIDs.clear();
}

void MeshActivityViewModel::refresh(BackendEndpoint* backend)
{
    BackendEndpointRef target = backend;
    m_actionTask.start([this, target](CancelToken token) { return performRefresh(token, target); });
}

void MeshActivityViewModel::clearLog(BackendEndpoint* backend)
{
    BackendEndpointRef target = backend;
    m_clearTask.start([this, target](CancelToken token) { return performClear(token, target); });
}

QCoro::Task<> MeshActivityViewModel::performRefresh(CancelToken token, BackendEndpointRef backend)
{
    const QueryItems limit{{QStringLiteral("limit"), QStringLiteral("200")}};
    const std::optional<BackendRequest> auditRequest =
        MeshHTTP::directRequest(backend, QStringLiteral("mesh/audit"), "GET", std::nullopt, MeshHTTP::kDefaultTimeout, limit);
    if (!auditRequest)
        co_return;
    QStringList failures;
    const BackendReply audit = co_await token.task(sendBackendRequest(token, m_session, *auditRequest));
    if (MeshHTTP::isAny2xx(audit)) {
        const std::optional<QList<QJsonObject>> rows = jsonDictionaryList(audit.data.value_or(QByteArray()), QStringLiteral("rows"));
        if (!rows) {
            qCDebug(lcMeshActivity) << "mesh/audit GET: could not parse rows payload";
        } else if (!sameAuditRows(*rows, m_rows)) {
            m_rows = *rows;
            emit rowsChanged();
        }
    } else if (audit.status) {
        qCCritical(lcMeshActivity).nospace() << "mesh/audit GET HTTP " << *audit.status;
        failures.append(QStringLiteral("Mesh audit unavailable (HTTP %1).").arg(*audit.status));
    } else {
        qCCritical(lcMeshActivity).noquote() << "mesh/audit GET failed:" << audit.error.value_or(QString());
        failures.append(QStringLiteral("Mesh audit fetch failed."));
    }

    const std::optional<BackendRequest> pendingRequest =
        MeshHTTP::directRequest(backend, QStringLiteral("mesh/peers/pending"));
    if (pendingRequest) {
        const BackendReply pending = co_await token.task(sendBackendRequest(token, m_session, *pendingRequest));
        if (MeshHTTP::isAny2xx(pending)) {
            const std::optional<QList<QJsonObject>> list =
                jsonDictionaryList(pending.data.value_or(QByteArray()), QStringLiteral("pending"));
            if (!list) {
                qCDebug(lcMeshActivity) << "mesh/peers/pending GET: could not parse pending payload";
            } else {
                m_pending = *list;
                emit pendingChanged();
                announce(m_pending, backend);
            }
        } else if (pending.status) {
            qCCritical(lcMeshActivity).nospace() << "mesh/peers/pending GET HTTP " << *pending.status;
            failures.append(QStringLiteral("Mesh pending peers unavailable (HTTP %1).").arg(*pending.status));
        } else {
            qCCritical(lcMeshActivity).noquote() << "mesh/peers/pending GET failed:" << pending.error.value_or(QString());
            failures.append(QStringLiteral("Mesh pending fetch failed."));
        }
    } else {
        failures.append(QStringLiteral("Mesh pending fetch failed."));
    }
    setLastError(failures.join(u' '));
    emit refreshed();
}

void MeshActivityViewModel::announce(const QList<QJsonObject>& pending, BackendEndpoint* backend)
{
    for (const QJsonObject& request : pending) {
        const QJsonValue idValue = request.value(QStringLiteral("request_id"));
        if (!idValue.isString())
            continue;
        const QString id = idValue.toString();
        if (m_seenPendingIDs.contains(id))
            continue;
        m_seenPendingIDs.insert(id);
        const QJsonValue host = request.value(QStringLiteral("hostname"));
        const QString hostName = host.isString() ? host.toString() : QStringLiteral("Unknown host");
        const QJsonValue fingerprint = request.value(QStringLiteral("fingerprint"));
        if (const auto& notify = connectionRequestNotifier())
            notify(id, hostName, fingerprint.isString() ? fingerprint.toString() : QString(), backend);
    }
}

void MeshActivityViewModel::setLastError(const QString& text)
{
    if (m_lastError == text)
        return;
    m_lastError = text;
    emit lastErrorChanged();
}

QCoro::Task<> MeshActivityViewModel::performClear(CancelToken token, BackendEndpointRef backend)
{
    const std::optional<BackendRequest> request = MeshHTTP::directRequest(backend, QStringLiteral("mesh/audit"), "DELETE");
    if (!request)
        co_return;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, *request));
    if (MeshHTTP::isAny2xx(reply)) {
        co_await token.task(performRefresh(token, backend));
        co_return;
    }
    if (reply.status)
        qCCritical(lcMeshActivity).nospace() << "mesh/audit DELETE HTTP " << *reply.status;
    else
        qCCritical(lcMeshActivity).noquote() << "mesh/audit DELETE failed:" << reply.error.value_or(QString());
}
