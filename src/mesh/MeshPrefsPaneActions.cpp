#include "mesh/MeshPrefsPane.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "mesh/MeshHTTP.h"
#include "platform/JsonMembers.h"

#include "app/ModalDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonValue>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>

QCoro::Task<std::optional<BackendReply>> MeshPrefsPane::sendChange(CancelToken token, QString path, QByteArray method,
                                                                   std::optional<QJsonObject> body)
{
    const std::optional<BackendConnection> ready =
        co_await token.task(m_viewModel->waitForBackendReady(token, nullptr, kBackendReadyLimitSeconds));
    if (!ready)
        co_return std::nullopt;
    const BackendRequest request = MeshHTTP::request(*ready, path, method, body, MeshHTTP::kSettingsChangeTimeout);
    QPointer<QNetworkAccessManager> session = m_viewModel->localSession();
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    co_return reply;
}

void MeshPrefsPane::saveRapportSettings(std::optional<bool> memoryEnabled, std::optional<bool> digestInMainChat,
                                        std::optional<QString> digestStyle)
{
    QJsonObject changes;
    if (memoryEnabled) {
        m_state.meshRapportMemoryEnabled = *memoryEnabled;
        changes.insert(QStringLiteral("mesh_rapport_memory_enabled"), *memoryEnabled);
    }
    if (digestInMainChat) {
        m_state.meshRapportDigestInMainChat = *digestInMainChat;
        changes.insert(QStringLiteral("mesh_rapport_digest_in_main_chat"), *digestInMainChat);
    }
    if (digestStyle) {
        m_state.meshRapportDigestStyle = *digestStyle;
        changes.insert(QStringLiteral("mesh_rapport_digest_style"), *digestStyle);
    }
    startAction([this, changes](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendReply> reply =
            co_await token.task(sendChange(token, QStringLiteral("mesh/relationships/settings"), "PUT", changes));
        if (reply && reply->isOK())
            m_state.meshRapportStatusMessage = tr("Mesh rapport settings saved.");
        else
            m_state.meshRapportStatusMessage = tr("Could not save mesh rapport settings.");
        co_await token.task(performReload(token));
        emit actionFinished();
    });
}

void MeshPrefsPane::confirmThen(const QString& question, const QString& detail, const QString& actionText,
                                std::function<void()> action)
{
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Mesh"));
    setPlainMessageBoxTexts(box, question, detail);
    QPushButton* confirm = box->addButton(actionText, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    makeDialogModalOver(box, window());
    connect(box, &QMessageBox::finished, this, [box, confirm, action = std::move(action)] {
        if (box->clickedButton() == confirm)
            action();
    });
    box->open();
}

void MeshPrefsPane::clearRapportMemory()
{
    startAction([this](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendReply> reply =
            co_await token.task(sendChange(token, QStringLiteral("mesh/relationships"), "DELETE", std::nullopt));
        if (reply && reply->isOK())
            m_state.meshRapportStatusMessage = tr("Cleared mesh relationship memory.");
        else
            m_state.meshRapportStatusMessage = tr("Could not clear mesh relationship memory.");
        co_await token.task(performReload(token));
        emit actionFinished();
    });
}

void MeshPrefsPane::saveHandoffCritic(bool enabled)
{
    // Saved even when it shows that value already, as each call ends in a reload.
    if (m_preferences->value(m_critic) == QJsonValue(enabled))
        m_preferences->saveShown(m_critic);
    else
        m_preferences->set(m_critic, enabled);
}

QString MeshPrefsPane::connectStatusText(const BackendReply& reply, const QString& address, int port)
{
    const MeshHTTP::ConnectResult result = MeshHTTP::judgeSettingsConnect(reply);
    switch (result.outcome) {
    case MeshHTTP::ConnectOutcome::Connected:
        return tr("Connected to %1:%2.").arg(address).arg(port);
    case MeshHTTP::ConnectOutcome::NeedsApproval:
        return tr("Connection request sent. Approve it on the other machine under Pending Requests.");
    case MeshHTTP::ConnectOutcome::Failed:
        break;
    }
    if (!reply.status)
        return reply.error.value_or(QString()).isEmpty() ? tr("Connection failed.") : *reply.error;
    return result.failureText.value_or(tr("Connection failed."));
}

void MeshPrefsPane::connectToPeer(const QJsonObject& entry)
{
    const QString address = stringMember(entry, QStringLiteral("address")).trimmed();
    const qint64 port = MeshHTTP::integerMember(entry, QStringLiteral("port")).value_or(0);
    if (!m_viewModel || !m_viewModel->backend() || address.isEmpty() || port <= 0 || port > 65535)
        return;
    BackendEndpointRef backend = m_viewModel->backend();
    startAction([this, backend, address, port](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendRequest> request = MeshHTTP::directRequest(
            backend, QStringLiteral("mesh/connect"), "POST", MeshHTTP::connectBody(address, int(port)));
        if (!request)
            co_return;
        QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, *request));
        m_state.connectStatusMessage = connectStatusText(reply, address, int(port));
        co_await token.task(performReload(token));
        emit actionFinished();
    });
}

void MeshPrefsPane::respondToPendingRequest(const QJsonObject& entry, const QString& answer)
{
    const QJsonValue id = entry.value(QStringLiteral("request_id"));
    if (!id.isString())
        return;
    const QString path = MeshHTTP::pathWithID(QStringLiteral("mesh/peers/pending/"), id.toString());
    const QJsonObject body{{QStringLiteral("action"), answer}};
    startAction([this, path, body](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendReply> reply = co_await token.task(sendChange(token, path, "POST", body));
        if (reply && reply->isOK())
            co_await token.task(performReload(token));
        emit actionFinished();
    });
}

QCoro::Task<> MeshPrefsPane::performProposalAction(CancelToken token, QString path, QByteArray method,
                                                   std::optional<QJsonObject> body, QString successText,
                                                   QString failureFormat, bool exporting)
{
    const std::optional<BackendReply> reply = co_await token.task(sendChange(token, path, method, body));
    int status = -1;
    if (reply && reply->status)
        status = *reply->status;
    if (status != 200) {
        m_state.proposalStatusMessage = failureFormat.arg(status);
    } else if (!exporting) {
        m_state.proposalStatusMessage = successText;
    } else {
        QString target;
        if (chooseExportPath)
            target = chooseExportPath();
        if (!target.isEmpty()) {
            // Written whole or not at all: a failed write never leaves half a file behind.
            QSaveFile file(target);
            const QByteArray data = reply->data.value_or(QByteArray());
            if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
                m_state.proposalStatusMessage = tr("Exported to %1.").arg(QFileInfo(target).fileName());
            else
                m_state.proposalStatusMessage = tr("Export failed: %1").arg(file.errorString());
        }
    }
    if (!exporting)
        co_await token.task(performReload(token));
    else
        render();
    emit actionFinished();
}

void MeshPrefsPane::dismissProposal(const QString& proposalID)
{
    const QJsonObject body{{QStringLiteral("proposal_id"), proposalID}};
    startAction([this, body](CancelToken token) {
        return performProposalAction(token, QStringLiteral("mesh/proposals/dismiss"), "POST", body,
                                     tr("Proposal dismissed."),
                                     tr("Could not dismiss proposal (status %1)."), false);
    });
}

void MeshPrefsPane::promoteProposal(const QString& proposalID)
{
    const QJsonObject body{{QStringLiteral("proposal_id"), proposalID}};
    startAction([this, body](CancelToken token) {
        return performProposalAction(token, QStringLiteral("mesh/proposals/promote"), "POST", body,
                                     tr("Promoted to a drive. Open Drives to continue."),
                                     tr("Could not promote proposal (status %1)."), false);
    });
}

void MeshPrefsPane::clearAllProposals()
{
    startAction([this](CancelToken token) {
        return performProposalAction(token, QStringLiteral("mesh/proposals"), "DELETE", std::nullopt,
                                     tr("All proposals cleared."),
                                     tr("Could not clear proposals (status %1)."), false);
    });
}

void MeshPrefsPane::exportProposals()
{
    startAction([this](CancelToken token) {
        return performProposalAction(token, QStringLiteral("mesh/proposals/export"), "GET", std::nullopt, QString(),
                                     tr("Could not export proposals (status %1)."), true);
    });
}

QCoro::Task<> MeshPrefsPane::performPeerPost(CancelToken token, QString path, QJsonObject body)
{
    const std::optional<BackendReply> reply = co_await token.task(sendChange(token, path, "POST", body));
    if (reply && reply->isOK())
        co_await token.task(performReload(token));
    emit actionFinished();
}

void MeshPrefsPane::removePeer(const QJsonObject& row)
{
    const QJsonValue fingerprint = row.value(QStringLiteral("fingerprint"));
    if (!fingerprint.isString())
        return;
    const QString path = MeshHTTP::pathWithID(QStringLiteral("/mesh/peers/"), fingerprint.toString());
    startAction([this, path](CancelToken token) -> QCoro::Task<> {
        co_await token.task(m_viewModel->requestJSON(token, path, {}, "DELETE"));
        co_await token.task(performReload(token));
        emit actionFinished();
    });
}

void MeshPrefsPane::saveNickname(const QString& fingerprint, bool clearIntroHint)
{
    QJsonObject body{{QStringLiteral("nickname"), m_state.nicknameDrafts.value(fingerprint)}};
    if (clearIntroHint)
        body.insert(QStringLiteral("clear_intro_hint"), true);
    const QString path = MeshHTTP::pathWithID(QStringLiteral("mesh/peers/"), fingerprint, QStringLiteral("/nickname"));
    startAction([this, path, body](CancelToken token) { return performPeerPost(token, path, body); });
}

void MeshPrefsPane::setTrustedForTasks(const QString& fingerprint, bool trusted)
{
    if (fingerprint.isEmpty())
        return;
    const QString path = MeshHTTP::pathWithID(QStringLiteral("mesh/peers/"), fingerprint, QStringLiteral("/task_trust"));
    const QJsonObject body{{QStringLiteral("trusted_for_tasks"), trusted}};
    startAction([this, path, body](CancelToken token) { return performPeerPost(token, path, body); });
}

void MeshPrefsPane::setPeerMuted(const QString& fingerprint, bool muted)
{
    if (fingerprint.isEmpty())
        return;
    const QString path = muted ? QStringLiteral("mesh/peers/mute") : QStringLiteral("mesh/peers/unmute");
    const QJsonObject body{{QStringLiteral("fingerprint"), fingerprint}};
    startAction([this, path, body](CancelToken token) { return performPeerPost(token, path, body); });
}

void MeshPrefsPane::setRapportPaused(const QString& fingerprint, bool paused)
{
    if (fingerprint.isEmpty())
        return;
    const QJsonObject body{{QStringLiteral("fingerprint"), fingerprint}, {QStringLiteral("muted"), paused}};
    startAction([this, body](CancelToken token) {
        return performPeerPost(token, QStringLiteral("mesh/relationships/rapport_mute"), body);
    });
}
