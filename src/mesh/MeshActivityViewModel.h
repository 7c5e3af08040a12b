#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// Keeps the mesh activity log current while it is on screen: the last 200 audit rows and the
// pending connection requests, polled at once and then 8 seconds after each poll. Announces each
// connection request once per run of the loop. GUI thread only.
class MeshActivityViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{8000};

    explicit MeshActivityViewModel(QObject* parent = nullptr);

    const QList<QJsonObject>& rows() const { return m_rows; }
    const QList<QJsonObject>& pending() const { return m_pending; }
    const QString& lastError() const { return m_lastError; }
    bool isPolling() const { return m_pollTask.isRunning(); }

    void startPolling(BackendEndpoint* backend);
    void stopPolling();
    // One poll (the view's "Refresh").
    void refresh(BackendEndpoint* backend);
    // Empties the backend's audit log, then polls when that worked (the view's "Clear").
    void clearLog(BackendEndpoint* backend);

    QCoro::Task<> performRefresh(CancelToken token, BackendEndpointRef backend);
    QCoro::Task<> performClear(CancelToken token, BackendEndpointRef backend);

    // The text that stands for a row in comparisons and in row ids ("body" left out).
    static QString meshAuditRowSignature(const QJsonObject& row);
    static bool sameAuditRows(const QList<QJsonObject>& a, const QList<QJsonObject>& b);
    static std::optional<QList<QJsonObject>> jsonDictionaryList(const QByteArray& body, const QString& key);

    // How a connection request is announced; set once by the application (tests replace it).
    static std::function<void(const QString& requestID, const QString& hostName, const QString& fingerprint,
                              BackendEndpoint* backend)>&
    connectionRequestNotifier();

signals:
    void rowsChanged();
    void pendingChanged();
    void lastErrorChanged();
    // A poll ended (whether or not it changed anything).
    void refreshed();

private:
    void announce(const QList<QJsonObject>& pending, BackendEndpoint* backend);
    void setLastError(const QString& text);

    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_pending;
    QString m_lastError;
    QSet<QString> m_seenPendingIDs;
    QNetworkAccessManager* m_session;
    OwnedTask m_actionTask;
    OwnedTask m_clearTask;
    OwnedTask m_pollTask;
};
