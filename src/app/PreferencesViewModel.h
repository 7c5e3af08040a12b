#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>

#include <deque>
#include <optional>
#include <utility>

class BackendEndpoint;
class PythonBackend;
class QNetworkAccessManager;

// The application's mirror of the backend's preferences ("preferences" on the backend), with the
// request operations every feature uses to wait for the backend and to send its requests.
// Lives on the GUI thread.
class PreferencesViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject prefs READ prefs NOTIFY prefsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(quint64 preferencesLoadToken READ preferencesLoadToken NOTIFY preferencesLoadTokenChanged)
public:
    // Outcome of loading the watchlist or the feeds.
    struct LoadResult
    {
        QList<QJsonObject> items;
        std::optional<QString> error;
    };
    // Outcome of adding or removing a watch target or feed.
    struct ChangeResult
    {
        bool ok = false;
        QString message;
    };

    explicit PreferencesViewModel(QObject* parent = nullptr);
    ~PreferencesViewModel() override;

    QJsonObject prefs() const { return m_prefs; }
    bool isLoading() const { return m_isLoading; }
    quint64 preferencesLoadToken() const { return m_preferencesLoadToken; }

    BackendEndpoint* backend() const;
    void setBackend(BackendEndpoint* backend);
    void setBackend(PythonBackend* backend);
    QNetworkAccessManager* localSession() const { return m_localSession; }

    // Loads the whole dictionary. A newer load supersedes an older one, and only a 2xx reply
    // holding an object replaces `prefs`. Ends with loadFinished().
    void loadPreferences(BackendEndpoint* backend);
    void loadPreferences(PythonBackend* backend);

    // Stores the keys locally at once and sends them; a refusal is only logged. Locally, a
    // "_config_" section merges key by key into the one held (one level deep, as the backend
    // merges it), and secrets (PreferenceSecrets) are sent but never kept.
    void savePreferences(const QJsonObject& changes);
    // Stores the keys locally, sends them and answers whether the backend accepted them; on
    // failure the keys get their old values back (unless something changed them meanwhile).
    // ownerConfirmed: the owner just gave their password for these changes, so they carry the
    // owner's proof (OwnerProof).
    QCoro::Task<bool> saveAndWait(CancelToken token, QJsonObject changes, bool ownerConfirmed = false);
    // A save is queued or on its way.
    bool hasPendingSaves() const;

    QJsonObject preferenceValue(const QString& key) const;
    std::optional<QJsonValue> preferenceRawValue(const QString& key) const;
    bool preferenceBool(const QString& key, bool fallback) const;
    QString preferenceString(const QString& key, const QString& fallback) const;
    qint64 preferenceInt(const QString& key, qint64 fallback) const;
    double preferenceDouble(const QString& key, double fallback) const;

    // The backend's current base URL and token, or nothing without a base URL.
    std::optional<std::pair<QUrl, QString>> backendConnection() const;

    // Request convention; `backend` null means this store's backend.
    QCoro::Task<std::optional<BackendConnection>> waitForBackendReady(CancelToken token, BackendEndpoint* backend,
                                                                      double limitSeconds = kBackendReadyLimitSeconds);
    QCoro::Task<std::optional<QJsonValue>> requestJSON(CancelToken token, const QString& path,
                                                       const QMap<QString, QString>& query = {},
                                                       const QByteArray& method = "GET");
    QCoro::Task<bool> postExpectingOK(CancelToken token, const QString& path,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<BackendReply> requestData(CancelToken token, const QString& path, const QByteArray& method,
                                          const QMap<QString, QString>& query, const std::optional<QJsonObject>& body,
                                          std::chrono::milliseconds timeout);

    // The watchlist of web pages and the feed subscriptions.
    QCoro::Task<LoadResult> loadWatchlist(CancelToken token);
    QCoro::Task<ChangeResult> addWatchTarget(CancelToken token, const QString& url, const QString& label);
    QCoro::Task<ChangeResult> removeWatchTarget(CancelToken token, const QString& id);
    QCoro::Task<LoadResult> loadFeeds(CancelToken token);
    QCoro::Task<ChangeResult> addFeed(CancelToken token, const QString& url, const QString& label);
    QCoro::Task<ChangeResult> removeFeed(CancelToken token, const QString& id);

signals:
    void prefsChanged();
    void isLoadingChanged();
    void preferencesLoadTokenChanged();
    void backendChanged();
    void loadFinished();
    // A save that someone waits for has ended (internal to saveAndWait).
    void saveCompleted(quint64 saveID, bool accepted);

private:
    using Snapshot = QHash<QString, std::optional<QJsonValue>>;
    struct PendingSave
    {
        quint64 id = 0;
        QJsonObject changes;
        QJsonObject applied; // what the changed keys held in the mirror once this save was applied
        Snapshot snapshot;
        bool waited = false;
        bool ownerConfirmed = false;
    };

    void setPrefs(const QJsonObject& prefs);
    void setIsLoading(bool loading);
    QJsonObject applyLocally(const QJsonObject& changes);
    Snapshot snapshotOf(const QJsonObject& changes) const;
    void restorePreferences(const PendingSave& save);
    quint64 enqueueSave(QJsonObject changes, QJsonObject applied, Snapshot snapshot, bool waited,
                        bool ownerConfirmed = false);
    void drainSaves();

    QJsonObject m_prefs;
    bool m_isLoading = true;
    quint64 m_preferencesLoadToken = 0;
    BackendEndpointRef m_backend;
    QNetworkAccessManager* m_localSession = nullptr;

    // Saves go out one after another, so the backend sees them in the order they were made.
    std::deque<PendingSave> m_pendingSaves;
    quint64 m_nextSaveID = 1;
    QHash<quint64, bool> m_saveOutcomes;

    OwnedTask m_saveTask;
    OwnedTask m_loadTask;
};
