#include "settings/PendingSkillsModel.h"

#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QUuid>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::milliseconds kDecisionTimeout{30000};
const QString kPendingSkillsPath = QStringLiteral("evolution/pending_skills");

} // namespace

PendingSkillsModel::PendingSkillsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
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

QCoro::Task<BackendReply> PendingSkillsModel::postDecision(CancelToken token, std::optional<QString> id, QString action)
{
    BackendEndpoint* endpoint = m_viewModel ? m_viewModel->backend() : nullptr;
    const std::optional<BackendConnection> connection = connectionNow(endpoint);
    if (!connection)
        co_return BackendReply{};
    std::optional<QUrl> url;
    if (id)
        url = backendURLForID(kPendingSkillsPath, *id, connection->baseURL);
    else
        url = backendURL(kPendingSkillsPath, connection->baseURL);
    if (!url)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(*connection, appendingPathSegment(*url, action), "POST");
    request.timeout = kDecisionTimeout;
    BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    co_return reply;
}

void PendingSkillsModel::rejectAll()
{
    m_rejectAllTask.start([this](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> noID;
        const QString action = QStringLiteral("reject_all");
        const BackendReply reply = co_await token.task(postDecision(token, noID, action));
        if (!reply.sent)
            co_return;
        co_await token.task(loadBody(token));
    });
}

void PendingSkillsModel::accept()
{
    if (!m_state.selectedProposal)
        return;
    const QString id = stringValue(*m_state.selectedProposal, QStringLiteral("id"));
    m_decisionTask.start([this, id](CancelToken token) -> QCoro::Task<> {
        m_state.isAccepting = true;
        update();
        const QString action = QStringLiteral("accept");
        const std::optional<QString> target = id;
        const BackendReply reply = co_await token.task(postDecision(token, target, action));
        if (!reply.sent) {
            m_state.isAccepting = false;
            update();
            co_return;
        }
        const std::optional<QJsonObject> map = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (!reply.status) {
            m_state.resultMessage = QStringLiteral("Error: ") + reply.error.value_or(QStringLiteral("The request failed."));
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
        m_state.isAccepting = false;
        update();
        emit decisionEnded();
    });
}

void PendingSkillsModel::reject()
{
    if (!m_state.selectedProposal)
        return;
    const QString id = stringValue(*m_state.selectedProposal, QStringLiteral("id"));
    const QString name = stringValue(*m_state.selectedProposal, QStringLiteral("skill_name"));
    m_decisionTask.start([this, id, name](CancelToken token) -> QCoro::Task<> {
        m_state.isRejecting = true;
        update();
        const QString action = QStringLiteral("reject");
        const std::optional<QString> target = id;
        const BackendReply reply = co_await token.task(postDecision(token, target, action));
        if (!reply.sent) {
            m_state.isRejecting = false;
            update();
            co_return;
        }
        if (reply.isSuccess()) {
            m_state.lastDecision = QStringLiteral("Rejected the update to ") + name + QStringLiteral(".");
            afterDecision();
        } else {
            // A refused or failed reject leaves the proposal pending; the user is told so.
            QString reason = reply.error.value_or(QStringLiteral("Unknown error"));
            if (const std::optional<QJsonObject> map = jsonObjectOf(reply.data.value_or(QByteArray())))
                reason = stringMember(*map, QStringLiteral("error"), reason);
            m_state.resultMessage = QStringLiteral("Error: could not reject: ") + reason;
        }
        m_state.isRejecting = false;
        update();
        emit decisionEnded();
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
