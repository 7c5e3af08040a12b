#pragma once

#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockUIState.h"
#include "platform/AppClock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The host as keys and comparisons use it: trimmed, lower case, one leading "www." dropped.
QString normalizedUnlockHost(const QString& host);

// The one application-wide record of web-unlock hand-offs: a state per conversation and site,
// the offers still waiting for the user, and a watchdog that ends a wait that never resolves.
// GUI thread only; nothing is persisted.
class WebUnlockStateStore : public QObject
{
    Q_OBJECT
public:
    // The fields of one "web_unlock_status" event of a chat stream.
    struct StatusEvent
    {
        QString threadID;
        QString host;
        QString status; // lower case
        int failureCount = 0;
        std::optional<QString> url;
        std::optional<QString> kind;

        // Nothing when the event lacks a thread id, host or state.
        static std::optional<StatusEvent> fromPayload(const QJsonObject& event);
    };

    struct PendingOffer
    {
        QString key;
        QString threadID;
        WebUnlockOffer offer;
    };

    static constexpr std::chrono::milliseconds kWatchdogInterval{960'000};

    explicit WebUnlockStateStore(QObject* parent = nullptr);
    ~WebUnlockStateStore() override;

    static WebUnlockStateStore& shared();

    // "<thread>|<host>", the host alone without a thread, or empty without a host.
    static QString stateKey(const QString& threadID, const QString& host);

    QHash<QString, WebUnlockUIState> states() const { return m_states; }
    QMap<QString, WebUnlockOffer> pendingOffers() const { return m_pendingOffers; }
    bool hasWatchdog(const QString& key) const { return m_watchdogs.contains(key); }

    WebUnlockUIState state(const QString& host, const QString& threadID) const;
    void setState(const WebUnlockUIState& state, const QString& host, const QString& threadID);
    void enqueueOffer(const WebUnlockOffer& offer, const QString& threadID);
    void clearPendingOffer(const QString& host, const QString& threadID);
    void cancelWatchdog(const QString& key);

    // One "web_unlock_status" event; `status` as the caller lower-cased it.
    void applyStatusEvent(const QString& host, const QString& status, int failureCount, const std::optional<QString>& url,
                          const std::optional<QString>& kind, const QString& threadID);
    // Reads a "web_unlock_status" event of a chat stream and applies it; the fields it read,
    // nothing when the event lacks a thread id, host or state.
    std::optional<StatusEvent> applyStatusEventPayload(const QJsonObject& event);

    QList<WebUnlockOffer> pendingOffersForThread(const QString& threadID) const;
    QList<PendingOffer> allPendingOffers() const;

    // Tests shorten the watchdog and step the clock that counts it.
    void setWatchdogInterval(std::chrono::milliseconds interval) { m_watchdogInterval = interval; }
    void setClock(AppClock& clock) { m_clock = &clock; }

signals:
    void statesChanged();
    void pendingOffersChanged();

private:
    void startWatchdog(const QString& key);

    QHash<QString, WebUnlockUIState> m_states;
    QMap<QString, WebUnlockOffer> m_pendingOffers;
    std::chrono::milliseconds m_watchdogInterval = kWatchdogInterval;
    AppClock* m_clock = &AppClock::system();
    // Each watchdog's wake-up is bound to its own child object: deleting it cancels the wake-up.
    QHash<QString, QObject*> m_watchdogs;
};
