#include "chat/engine/WebUnlockStateStore.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

QString normalizedUnlockHost(const QString& host)
{
    QString normal = host.trimmed().toLower();
    if (normal.startsWith(QLatin1String("www.")))
        normal = normal.mid(4);
    return normal;
}

WebUnlockStateStore::WebUnlockStateStore(QObject* parent) : QObject(parent) {}

WebUnlockStateStore::~WebUnlockStateStore()
{
    // Cancel before the maps go, so no watchdog wakes into a half-destroyed store.
    const auto watchdogs = std::move(m_watchdogs);
    qDeleteAll(watchdogs);
}

WebUnlockStateStore& WebUnlockStateStore::shared()
{
    static QPointer<WebUnlockStateStore> store;
    if (!store)
        store = new WebUnlockStateStore(QCoreApplication::instance());
    return *store;
}

QString WebUnlockStateStore::stateKey(const QString& threadID, const QString& host)
{
    const QString normalHost = normalizedUnlockHost(host);
    if (normalHost.isEmpty())
        return {};
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return normalHost;
    return thread + u'|' + normalHost;
}

WebUnlockUIState WebUnlockStateStore::state(const QString& host, const QString& threadID) const
{
    const QString key = stateKey(threadID, host);
    if (key.isEmpty())
        return WebUnlockUIState::idle();
    return m_states.value(key, WebUnlockUIState::idle());
}

void WebUnlockStateStore::setState(const WebUnlockUIState& state, const QString& host, const QString& threadID)
{
    const QString key = stateKey(threadID, host);
    if (key.isEmpty())
        return;
    const auto existing = m_states.constFind(key);
    if (existing != m_states.constEnd() && *existing == state) {
        // Nothing to publish, but a repeated wait starts its full time again.
        if (state.isWait())
            startWatchdog(key);
        return;
    }
    m_states.insert(key, state);
    cancelWatchdog(key);
    if (state.isWait())
        startWatchdog(key);
    emit statesChanged();
}

void WebUnlockStateStore::enqueueOffer(const WebUnlockOffer& offer, const QString& threadID)
{
    const QString key = stateKey(threadID, offer.host);
    if (key.isEmpty())
        return;
    m_pendingOffers.insert(key, offer);
    emit pendingOffersChanged();
}

void WebUnlockStateStore::clearPendingOffer(const QString& host, const QString& threadID)
{
    const QString key = stateKey(threadID, host);
    if (key.isEmpty())
        return;
    if (m_pendingOffers.remove(key) > 0)
        emit pendingOffersChanged();
}

void WebUnlockStateStore::cancelWatchdog(const QString& key)
{
    delete m_watchdogs.take(key);
}

void WebUnlockStateStore::startWatchdog(const QString& key)
{
    cancelWatchdog(key);
    auto* watchdog = new QObject(this);
    m_watchdogs.insert(key, watchdog);
    m_clock->schedule(m_watchdogInterval.count(), watchdog, [this, key, watchdog] {
        // Its own entry goes first, so a handler of the change may start a new one.
        m_watchdogs.remove(key);
        watchdog->deleteLater();
        if (m_states.value(key, WebUnlockUIState::idle()).isWait()) {
            m_states.insert(key, WebUnlockUIState::timeout(1));
            emit statesChanged();
        }
    });
}

void WebUnlockStateStore::applyStatusEvent(const QString& host, const QString& status, int failureCount,
                                           const std::optional<QString>& url, const std::optional<QString>& kind,
                                           const QString& threadID)
{
    const QString normalHost = normalizedUnlockHost(host);
    if (normalHost.isEmpty())
        return;
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return;

    if (status == QLatin1String("waiting")) {
        setState(WebUnlockUIState::waiting(), normalHost, thread);
    } else if (status == QLatin1String("unlocked")) {
        setState(WebUnlockUIState::unlocked(), normalHost, thread);
        clearPendingOffer(normalHost, thread);
    } else if (status == QLatin1String("challenge")) {
        if (!state(normalHost, thread).isWait())
            setState(WebUnlockUIState::idle(), normalHost, thread);
        if (url) {
            const std::optional<WebUnlockOffer> offer =
                WebUnlockOffer::normalized(normalHost, *url, kind.value_or(QStringLiteral("generic")));
            if (offer)
                enqueueOffer(*offer, thread);
        }
    } else if (status == QLatin1String("failed") || status == QLatin1String("timeout")) {
        const int count = failureCount >= 2 ? failureCount : 1;
        const WebUnlockUIState next =
            status == QLatin1String("failed") ? WebUnlockUIState::failed(count) : WebUnlockUIState::timeout(count);
        setState(next, normalHost, thread);
        if (failureCount >= 2)
            clearPendingOffer(normalHost, thread);
    }
}

std::optional<WebUnlockStateStore::StatusEvent> WebUnlockStateStore::StatusEvent::fromPayload(const QJsonObject& event)
{
    const QJsonValue threadValue = event.value(QStringLiteral("thread_id"));
    if (!threadValue.isString())
        return std::nullopt;
    StatusEvent parsed;
    parsed.threadID = threadValue.toString().trimmed();
    parsed.host = event.value(QStringLiteral("host")).toString().trimmed();
    parsed.status = event.value(QStringLiteral("state")).toString().trimmed().toLower();
    if (parsed.threadID.isEmpty() || parsed.host.isEmpty() || parsed.status.isEmpty())
        return std::nullopt;

    const QJsonValue countValue = event.value(QStringLiteral("failure_count"));
    if (countValue.isDouble()) {
        parsed.failureCount = int(countValue.toDouble());
    } else if (countValue.isString()) {
        bool ok = false;
        const int count = countValue.toString().trimmed().toInt(&ok);
        parsed.failureCount = ok ? count : 0;
    }
    const auto optionalText = [&event](const char* key) -> std::optional<QString> {
        const QString text = event.value(QLatin1String(key)).toString().trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };
    parsed.url = optionalText("url");
    parsed.kind = optionalText("kind");
    return parsed;
}

std::optional<WebUnlockStateStore::StatusEvent> WebUnlockStateStore::applyStatusEventPayload(const QJsonObject& event)
{
    std::optional<StatusEvent> parsed = StatusEvent::fromPayload(event);
    if (parsed)
        applyStatusEvent(parsed->host, parsed->status, parsed->failureCount, parsed->url, parsed->kind, parsed->threadID);
    return parsed;
}

QList<WebUnlockOffer> WebUnlockStateStore::pendingOffersForThread(const QString& threadID) const
{
    const QString thread = threadID.trimmed();
    if (thread.isEmpty())
        return {};
    const QString prefix = thread + u'|';
    QList<WebUnlockOffer> offers;
    for (auto it = m_pendingOffers.constBegin(); it != m_pendingOffers.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            offers << it.value();
    }
    std::sort(offers.begin(), offers.end(), [](const WebUnlockOffer& a, const WebUnlockOffer& b) { return a.host < b.host; });
    return offers;
}

QList<WebUnlockStateStore::PendingOffer> WebUnlockStateStore::allPendingOffers() const
{
    QList<PendingOffer> offers;
    for (auto it = m_pendingOffers.constBegin(); it != m_pendingOffers.constEnd(); ++it) {
        const qsizetype bar = it.key().indexOf(u'|');
        if (bar <= 0)
            continue;
        offers << PendingOffer{it.key(), it.key().left(bar), it.value()};
    }
    std::stable_sort(offers.begin(), offers.end(),
                     [](const PendingOffer& a, const PendingOffer& b) { return a.offer.host < b.offer.host; });
    return offers;
}
