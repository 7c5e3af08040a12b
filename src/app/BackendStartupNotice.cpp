#include "app/BackendStartupNotice.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

BackendStartupNotice::BackendStartupNotice(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
    if (backend)
        observeEndpointConnection(backend, this, [this] { onConnectionChanged(); });
    onConnectionChanged();
}

namespace {

// A name the backend kept a file under, beside the file in ~/.kavo; empty when none is given.
QString keptName(const QJsonValue& value)
{
    const QString name = value.toString();
    return name.contains(u'/') ? QString() : name;
}

QString databaseText(const QJsonObject& health)
{
    const QString setAside = keptName(health.value(QStringLiteral("database_set_aside_as")));
    if (setAside.isEmpty())
        return {};
    return BackendStartupNotice::tr(
               "Kavo could not read its database, so it started a new one. The old file was kept as ~/.kavo/%1.")
        .arg(setAside);
}

QString preferencesText(const QJsonObject& health)
{
    const QJsonValue damaged = health.value(QStringLiteral("preferences_damaged"));
    if (!damaged.isObject())
        return {};
    const QJsonObject damage = damaged.toObject();
    const bool partlyRead = damage.value(QStringLiteral("partly_read")).toBool();
    QString text = partlyRead ? BackendStartupNotice::tr("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, "
                                                         "was damaged. What could be read of it is in use.")
                              : BackendStartupNotice::tr("The file that keeps Kavo's settings, ~/.kavo/app_prefs.json, "
                                                         "was damaged and none of it could be read, so Kavo uses its "
                                                         "default settings.");
    const QString kept = keptName(damage.value(QStringLiteral("kept_aside_as")));
    if (!kept.isEmpty())
        text += u' ' + BackendStartupNotice::tr("The file as it was is kept as ~/.kavo/%1.").arg(kept);
    return text;
}

} // namespace

QString BackendStartupNotice::noticeText(const QJsonObject& health)
{
    QStringList paragraphs;
    for (const QString& paragraph : {databaseText(health), preferencesText(health)})
        if (!paragraph.isEmpty())
            paragraphs << paragraph;
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString BackendStartupNotice::noticeTitle(const QJsonObject& health)
{
    const bool database = !databaseText(health).isEmpty();
    const bool preferences = !preferencesText(health).isEmpty();
    if (database && preferences)
        return tr("Some files could not all be read");
    if (preferences)
        return tr("Settings could not all be read");
    return tr("Kavo started with a new database");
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
    const QJsonObject reply = health ? health->toObject() : QJsonObject();
    const QString text = noticeText(reply);
    if (!text.isEmpty() && present)
        present(noticeTitle(reply), text);
    emit checked();
}
