#include "chat/engine/BackgroundAgentLogModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

BackgroundAgentLogModel::BackgroundAgentLogModel(BackendEndpoint* backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
{
}

BackgroundAgentLogModel::BackgroundAgentLogModel(PythonBackend* backend, QObject* parent)
    : BackgroundAgentLogModel(static_cast<BackendEndpoint*>(backend ? endpointOf(backend) : nullptr), parent)
{
}

BackgroundAgentLogModel::~BackgroundAgentLogModel() = default;

void BackgroundAgentLogModel::load()
{
    m_loadTask.start([this](CancelToken token) -> QCoro::Task<> { co_await token.task(loadOnce(token)); });
}

QCoro::Task<> BackgroundAgentLogModel::loadOnce(CancelToken token)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL) {
        m_errorMessage = QStringLiteral("Backend not available");
        m_isLoading = false;
        emit changed();
        emit loadFinished();
        co_return;
    }
    m_isLoading = true;
    m_errorMessage.reset();
    m_truncatedNote.clear();
    emit changed();

    const QUrl url = appendingPathSegments(*baseURL, QStringLiteral("background-agent/log"));
    // Built before the await: g++ 12 destroys braced temporaries of an await expression twice.
    const BackendConnection connection{backend, *baseURL};
    BackendRequest request = makeBackendRequest(connection, url);
    request.timeout = kRequestTimeout;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    const Outcome outcome = outcomeFromReply(reply);
    apply(outcome);
}

BackgroundAgentLogModel::Outcome BackgroundAgentLogModel::outcomeFromReply(const BackendReply& reply)
{
    Outcome outcome;
    if (!reply.data) {
        if (reply.timedOut)
            outcome.errorMessage = QStringLiteral("The request timed out.");
        else if (reply.error && !reply.error->isEmpty())
            outcome.errorMessage = *reply.error;
        else
            outcome.errorMessage = QStringLiteral("Could not connect to the server.");
        return outcome;
    }
    // The body is read whatever the status: the backend explains its failures in it.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        outcome.errorMessage = parseError.errorString();
        return outcome;
    }
    if (!document.isObject()) {
        outcome.errorMessage = QStringLiteral("Invalid response");
        return outcome;
    }
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString()) {
        outcome.errorMessage = error.toString();
        return outcome;
    }
    outcome.logContent = object.value(QStringLiteral("content")).toString();
    if (object.value(QStringLiteral("truncated")) == QJsonValue(true))
        outcome.truncatedNote = QStringLiteral("Showing last ~100 KB of log");
    return outcome;
}

void BackgroundAgentLogModel::apply(const Outcome& outcome)
{
    m_errorMessage = outcome.errorMessage;
    if (outcome.logContent)
        m_logContent = *outcome.logContent;
    m_truncatedNote = outcome.truncatedNote;
    m_isLoading = false;
    emit changed();
    emit loadFinished();
}

BackendEndpoint* BackgroundAgentLogModel::backend() const
{
    return m_backend;
}
