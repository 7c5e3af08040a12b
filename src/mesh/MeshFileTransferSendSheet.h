#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <utility>

class BackendEndpoint;
class QComboBox;
class QLabel;
class QMessageBox;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The sheet that sends files to a connected peer: lists the live sessions, takes picked files and
// asks the backend to offer them over the chosen session; without a session it offers to
// reconnect to the trusted peers.
class MeshFileTransferSendSheet : public QDialog
{
    Q_OBJECT
public:
    explicit MeshFileTransferSendSheet(BackendEndpoint* backend, QWidget* parent = nullptr);

    // "nickname · host · fingerprint…" of a session.
    static QString sessionLabel(const QJsonObject& session);
    // "nickname · host" of a known peer.
    static QString peerLabel(const QJsonObject& peer);
    // The address and port to reconnect to a known peer, from its own record or else from a
    // discovered entry with the same fingerprint.
    static std::optional<std::pair<QString, int>> reconnectEndpoint(const QJsonObject& peer,
                                                                    const QList<QJsonObject>& discovered);

    void loadPeers();
    void handlePickedFiles(const QList<QUrl>& urls);
    void reconnect(const QString& address, int port);
    void sendFiles();

    const QList<QJsonObject>& sessions() const { return m_sessions; }
    const QList<QJsonObject>& knownPeers() const { return m_knownPeers; }
    const QList<QJsonObject>& discoveredPeers() const { return m_discoveredPeers; }
    int selectedSessionIndex() const { return m_selectedSessionIndex; }
    void setSelectedSessionIndex(int index);
    const QList<QUrl>& pickedURLs() const { return m_pickedURLs; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();
    bool isWorking() const { return m_isWorking; }
    bool isReconnecting() const { return m_isReconnecting; }
    QPushButton* sendButton() const { return m_sendButton; }

signals:
    // A load, send or reconnect ended (for tests and the presenter).
    void peersLoaded();
    void sendFinished(bool sent);
    void reconnectFinished();
    void errorMessageChanged();

private:
    QCoro::Task<> performLoad(CancelToken token);
    QCoro::Task<> performReconnect(CancelToken token, QString address, int port);
    QCoro::Task<> performSend(CancelToken token);
    void showError(const QString& message);
    void rebuild();
    QWidget* buildSessionBox(QWidget* parent);
    QWidget* buildFilesBox(QWidget* parent);
    QWidget* buildTransferBox(QWidget* parent);
    void pickFiles();

    BackendEndpointRef m_backend;
    QNetworkAccessManager* m_session;
    QList<QJsonObject> m_sessions;
    int m_selectedSessionIndex = 0;
    QList<QUrl> m_pickedURLs;
    QHash<QUrl, qint64> m_pickedByteCounts;
    std::optional<QString> m_errorMessage;
    bool m_isWorking = false;
    bool m_isReconnecting = false;
    QList<QJsonObject> m_knownPeers;
    QList<QJsonObject> m_discoveredPeers;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_workingBar = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPointer<QMessageBox> m_alert;
    OwnedTask m_loadTask;
    OwnedTask m_reconnectTask;
    OwnedTask m_sendTask;
};
