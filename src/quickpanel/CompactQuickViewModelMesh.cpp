#include "quickpanel/CompactQuickViewModel.h"

#include "app/BackendURL.h"
#include "chat/composer/ComposerSendPaths.h"
#include "mesh/MeshHTTP.h"
#include "platform/JsonMembers.h"
#include "quickpanel/QuickPanelMesh.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <variant>

namespace {

constexpr std::chrono::milliseconds kMeshPeersTimeout{30000};
constexpr std::chrono::milliseconds kMeshPrepareTimeout{600000};
constexpr std::chrono::milliseconds kMeshCommitTimeout{120000};
constexpr std::chrono::milliseconds kMeshCancelTimeout{30000};

// Runs the outbound cancel on its own, apart from the panel and the cancelled send, so it
// completes even when both are gone. It deletes itself when done.
class QuickMeshOutboundCancel : public QObject
{
public:
    explicit QuickMeshOutboundCancel(BackendRequest request)
        : QObject(QCoreApplication::instance())
        , m_session(makeLoopbackSession(this))
    {
        m_task.start([this, request](CancelToken token) -> QCoro::Task<> {
            QPointer<QNetworkAccessManager> session = m_session;
            co_await token.task(sendBackendRequest(token, session, request));
            deleteLater();
        });
    }

private:
    QNetworkAccessManager* m_session;
    OwnedTask m_task;
};

BackendRequest quickMeshJSONRequest(const BackendConnection& connection, const QString& path, const QJsonObject& body,
                                    std::chrono::milliseconds timeout)
{
    return MeshHTTP::request(connection, path, "POST", body, timeout);
}

} // namespace

void CompactQuickViewModel::cancelOutboundMeshTransfer(const BackendConnection& connection, const QString& sessionID,
                                                       const QString& transferID)
{
    const QJsonObject body{{QStringLiteral("session_id"), sessionID},
                           {QStringLiteral("transfer_id"), transferID},
                           {QStringLiteral("notify_peer"), false}};
    new QuickMeshOutboundCancel(
        quickMeshJSONRequest(connection, QStringLiteral("mesh/file_transfers/outbound/cancel"), body, kMeshCancelTimeout));
}

QCoro::Task<> CompactQuickViewModel::performMeshSend(CancelToken token, QString text, QList<QUrl> attachments,
                                                     BackendConnection connection)
{
    BackendRequest peersRequest =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("mesh/peers")));
    peersRequest.timeout = kMeshPeersTimeout;
    const BackendReply peers = co_await token.task(callBackend(token, peersRequest));
    if (peers.status && !peers.isSuccess()) {
        // The peers could not be asked: that is the failure to report, not a missing peer.
        setConnectionStatus(QuickPanelMesh::meshErrorText(peers.jsonObject(), *peers.status));
        co_return;
    }
    if (!peers.status) {
        setConnectionStatus(QStringLiteral("Mesh send failed."));
        co_return;
    }
    const QList<QuickPanelMeshSession> sessions = QuickPanelMesh::sessionsFromReply(peers.data.value_or(QByteArray()));
    const QuickPanelMesh::PeerChoice choice = QuickPanelMesh::pickMeshPeer(sessions, text);
    if (const QString* message = std::get_if<QString>(&choice)) {
        setConnectionStatus(*message);
        co_return;
    }
    const QuickPanelMeshSession session = std::get<QuickPanelMeshSession>(choice);

    QJsonArray paths;
    for (const QUrl& url : std::as_const(attachments))
        paths.append(url.toLocalFile());
    const QJsonObject prepareBody{{QStringLiteral("session_id"), session.sessionId},
                                  {QStringLiteral("receiver_fingerprint"), session.peerFingerprint},
                                  {QStringLiteral("paths"), paths},
                                  {QStringLiteral("client_source"), QStringLiteral("quick_panel")}};
    const BackendRequest prepareRequest =
        quickMeshJSONRequest(connection, QStringLiteral("mesh/file_transfers/prepare"), prepareBody, kMeshPrepareTimeout);
    const BackendReply prepared = co_await token.task(callBackend(token, prepareRequest));
    if (!prepared.status) {
        setConnectionStatus(QStringLiteral("Mesh send failed."));
        co_return;
    }
    const QJsonObject preparedObject = prepared.jsonObject();
    if (*prepared.status != 200 || preparedObject.value(QStringLiteral("ok")) != QJsonValue(true)) {
        setConnectionStatus(QuickPanelMesh::meshErrorText(preparedObject, *prepared.status));
        co_return;
    }
    const QString transferID = stringMember(preparedObject, QStringLiteral("transfer_id"));
    if (transferID.isEmpty()) {
        setConnectionStatus(QStringLiteral("Mesh send failed (no transfer id)."));
        co_return;
    }
    if (token.isCancelled()) {
        cancelOutboundMeshTransfer(connection, session.sessionId, transferID);
        co_return;
    }
    const QJsonObject commitBody{{QStringLiteral("transfer_id"), transferID}, {QStringLiteral("session_id"), session.sessionId}};
    const BackendRequest commitRequest =
        quickMeshJSONRequest(connection, QStringLiteral("mesh/file_transfers/commit"), commitBody, kMeshCommitTimeout);
    // A cancelled commit still withdraws the prepared transfer.
    const BackendConnection cancelConnection = connection;
    const QString cancelSession = session.sessionId;
    const QPointer<CompactQuickViewModel> self = this;
    const CancelToken::HookId hook = token.onCancel([self, cancelConnection, cancelSession, transferID] {
        if (self)
            self->cancelOutboundMeshTransfer(cancelConnection, cancelSession, transferID);
    });
    const BackendReply committed = co_await token.task(callBackend(token, commitRequest));
    token.removeHook(hook);
    if (!committed.status) {
        setConnectionStatus(QStringLiteral("Mesh send failed."));
        cancelOutboundMeshTransfer(connection, session.sessionId, transferID);
        co_return;
    }
    const QJsonObject committedObject = committed.jsonObject();
    if (*committed.status == 200 && committedObject.value(QStringLiteral("ok")) == QJsonValue(true)) {
        m_connectionStatus = QuickPanelMesh::sentText;
        m_text = ComposerSendPaths::composerTextAfterSent(text, m_text);
        for (const QUrl& sent : std::as_const(attachments))
            m_attachmentURLs.removeOne(sent);
        touch();
        co_return;
    }
    setConnectionStatus(QuickPanelMesh::meshErrorText(committedObject, *committed.status));
    cancelOutboundMeshTransfer(connection, session.sessionId, transferID);
}
