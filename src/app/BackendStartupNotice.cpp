#include "app/BackendStartupNotice.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

#include <QJsonObject>
#include <QJsonValue>

BackendStartupNotice::BackendStartupNotice(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
    if (backend)
        observeEndpointConnection(backend, this, [this] { onConnectionChanged(); });
    onConnectionChanged();
}

QString BackendStartupNotice::noticeText(const QJsonObject& health)
{
    const QJsonValue setAside = health.value(QStringLiteral("database_set_aside_as"));
    if (!setAside.isString() || setAside.toString().isEmpty())
        return {};
    return tr("Kavo could not read its database, so it started a new one. The old file was kept as ~/.kavo/%1.")
        .arg(setAside.toString());
}

void BackendStartupNotice::onConnectionChanged()
{
    if (!m_backend || !endpointState(m_backend).isReady())
        return;
    const QString token = endpointAuthToken(m_backend);
    if (token.isEmpty() || token == m_checkedToken)
        return;
    m_checkedToken = token;
    m_task.start([this](CancelToken cancel) { return check(cancel); });
}

QCoro::Task<> BackendStartupNotice::check(CancelToken token)
{
    const QString path = QStringLiteral("health");
    const std::optional<QJsonValue> health =
        co_await token.task(requestBackendJSON(token, m_backend, sharedLoopbackSession(), path));
    const QString text = health ? noticeText(health->toObject()) : QString();
    if (!text.isEmpty() && present)
        present(tr("Kavo started with a new database"), text);
    emit checked();
}
