#include "settings/PendingSkillsModel.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QUuid>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::milliseconds kDecisionTimeout{30000};
const QString kPendingSkillsPath = QStringLiteral("evolution/pending_skills");
const QString kReplaceAnswer = QStringLiteral("replace");

// A decision on the pending updates: sent only while the backend has an address, never waiting
// for it.
PaneRequest decisionRequest()
{
    PaneRequest request{"POST", kPendingSkillsPath};
    request.timeout = kDecisionTimeout;
    request.waitsForBackend = false;
    return request;
}

} // namespace

PendingSkillsModel::PendingSkillsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    const PaneAction::BackendSource backend = [this] { return m_viewModel ? m_viewModel->backend() : nullptr; };
    // One decision at a time: the detail's buttons are disabled while either runs.
    m_decision = new PaneAction({}, backend, this);
    m_rejectAll = new PaneAction({}, backend, this);
}

QString PendingSkillsModel::proposalID(const QJsonObject& record)
{
    const QJsonValue id = record.value(QLatin1String("id"));
    if (id.isString())
        return id.toString();
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString PendingSkillsModel::stringValue(const QJsonObject& record, const QString& key)
{
    return stringMember(record, key);
}

bool PendingSkillsModel::isStale(const QJsonObject& record)
{
    return boolMember(record, QStringLiteral("stale"), false);
}

std::optional<QString> PendingSkillsModel::outcomeSourceLabel(const QJsonValue& metrics)
{
    const QString source = stringMember(metrics.toObject(), QStringLiteral("outcome_source"));
    if (source == QLatin1String("kanban"))
        return QStringLiteral("From a board task");
    if (source == QLatin1String("task_plan"))
        return QStringLiteral("From an in-thread plan");
    if (source == QLatin1String("research"))
        return QStringLiteral("From research");
    if (source == QLatin1String("mixed") || source == QLatin1String("unknown"))
        return QStringLiteral("From recent task outcomes");
    return std::nullopt;
}

QString PendingSkillsModel::scorePercent(double fraction)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", fraction * 100.0);
    return QString::fromLatin1(buffer);
}

void PendingSkillsModel::loadProposals()
{
    m_loadTask.start([this](CancelToken token) { return loadBody(token); });
}

void PendingSkillsModel::cancelLoad()
{
    m_loadTask.cancel();
}

QCoro::Task<> PendingSkillsModel::loadBody(CancelToken token)
{
    m_state.isLoading = true;
    update();
    std::optional<QJsonValue> reply;
    if (m_viewModel)
        reply = co_await token.task(m_viewModel->requestJSON(token, kPendingSkillsPath));
    if (reply && reply->isObject()) {
        QList<QJsonObject> proposals;
        const QJsonValue list = reply->toObject().value(QLatin1String("proposals"));
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject()) {
                proposals.clear();
                break;
            }
            proposals.append(element.toObject());
        }
        m_state.proposals = proposals;
        m_state.errorMessage.reset();
    } else {
        m_state.errorMessage = QStringLiteral("Failed to load proposals.");
    }
    m_state.isLoading = false;
    update();
    emit proposalsLoaded();
}

void PendingSkillsModel::openProposal(const QJsonObject& record)
{
    // The id travels as one checked path segment, whatever the list held.
    const QString path = kPendingSkillsPath + u'/' + pathIDOrInvalid(proposalID(record));
    m_openTask.start([this, path](CancelToken token) -> QCoro::Task<> {
        if (!m_viewModel)
            co_return;
        const std::optional<QJsonValue> reply = co_await token.task(m_viewModel->requestJSON(token, path));
        if (!reply || !reply->isObject()) {
            emit proposalOpenEnded(false);
            co_return;
        }
        m_state.selectedProposal = reply->toObject();
        m_state.showDetail = true;
        m_state.isAccepting = false;
        m_state.isRejecting = false;
        m_state.resultMessage.reset();
        update();
        emit proposalOpenEnded(true);
    });
}

void PendingSkillsModel::rejectAll()
{
    m_rejectAll->run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        PaneRequest request = decisionRequest();
        request.path += QStringLiteral("/reject_all");
        QCoro::Task<BackendReply> sending = m_rejectAll->send(token, std::move(request));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.sent) {
            QCoro::Task<> loading = loadBody(token);
            co_await token.task(std::move(loading));
        }
        co_return PaneActionEnd::quiet();
    });
}

void PendingSkillsModel::decide(const QString& decision, bool State::*inProgress,
                                std::function<void(const BackendReply& reply)> conclude)
{
    if (!m_state.selectedProposal)
        return;
    PaneRequest request = decisionRequest();
    request.id = stringValue(*m_state.selectedProposal, QStringLiteral("id"));
    request.action = decision;
    m_decision->run([this, request, inProgress, conclude](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        m_state.*inProgress = true;
        update();
        QCoro::Task<BackendReply> sending = m_decision->send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.sent)
            conclude(reply);
        m_state.*inProgress = false;
        update();
        if (reply.sent)
            emit decisionEnded();
        co_return PaneActionEnd::quiet();
    });
}

QString PendingSkillsModel::confirmationMessage(const QString& skillName)
{
    return QStringLiteral("This will overwrite ") + skillName
           + QStringLiteral("/SKILL.md with the proposed version. If version history is enabled, you can revert via git.");
}

void PendingSkillsModel::askToAccept()
{
    if (!m_state.selectedProposal)
        return;
    const QString name = stringValue(*m_state.selectedProposal, QStringLiteral("skill_name"));
    m_state.alert.icon = QMessageBox::Warning;
    m_state.alert.show(tr("Replace current workflow file?"), confirmationMessage(name),
                       {PaneAlertButton{tr("Replace"), kReplaceAnswer, QMessageBox::DestructiveRole},
                        PaneAlertButton{QString(), QString(), QMessageBox::RejectRole, QString(), QMessageBox::Cancel}});
    update();
}

void PendingSkillsModel::answerAlert(const QString& answer)
{
    m_state.alert.dismiss();
    update();
    if (answer == kReplaceAnswer)
        accept();
}

void PendingSkillsModel::accept()
{
    decide(QStringLiteral("accept"), &State::isAccepting, [this](const BackendReply& reply) {
        const std::optional<QJsonObject> map = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (!reply.status) {
            m_state.resultMessage = QStringLiteral("Error: ") + backendFailureText(reply);
        } else if (!reply.isSuccess()) {
            QString reason = QStringLiteral("Unknown error");
            if (map && map->value(QLatin1String("error")).isString())
                reason = map->value(QLatin1String("error")).toString();
            m_state.resultMessage = QStringLiteral("Error: ") + reason;
        } else {
            QString note;
            if (map)
                note = stringMember(*map, QStringLiteral("git_error"));
            if (note.isEmpty())
                m_state.resultMessage = QStringLiteral("Workflow updated successfully.");
            else
                m_state.resultMessage = QStringLiteral("Workflow updated. Version history note: ") + note;
            m_state.lastDecision = m_state.resultMessage;
            afterDecision();
        }
    });
}

void PendingSkillsModel::reject()
{
    if (!m_state.selectedProposal)
        return;
    const QString name = stringValue(*m_state.selectedProposal, QStringLiteral("skill_name"));
    decide(QStringLiteral("reject"), &State::isRejecting, [this, name](const BackendReply& reply) {
        if (reply.isSuccess()) {
            m_state.lastDecision = QStringLiteral("Rejected the update to ") + name + QStringLiteral(".");
            afterDecision();
            return;
        }
        // A refused or failed reject leaves the proposal pending; the user is told so.
        QString reason = reply.status ? QStringLiteral("Unknown error") : backendFailureText(reply);
        if (const std::optional<QJsonObject> map = jsonObjectOf(reply.data.value_or(QByteArray())))
            reason = stringMember(*map, QStringLiteral("error"), reason);
        m_state.resultMessage = QStringLiteral("Error: could not reject: ") + reason;
    });
}

void PendingSkillsModel::afterDecision()
{
    m_state.selectedProposal.reset();
    m_state.showDetail = false;
    update();
    m_reloadTask.start([this](CancelToken token) { return loadBody(token); });
}

void PendingSkillsModel::closeDetail()
{
    m_state.showDetail = false;
    update();
}
