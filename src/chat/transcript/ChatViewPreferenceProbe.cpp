#include "chat/transcript/ChatViewPreferenceProbe.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"

#include <QCoreApplication>
#include <QJsonDocument>

ChatViewPreferenceProbe::Preferences ChatViewPreferenceProbe::Preferences::fromJson(const QJsonObject& object)
{
    Preferences preferences;
    preferences.inferenceEngine = stringMember(object, QStringLiteral("inference_engine"));
    const QJsonValue enabled = object.value(QStringLiteral("mlx_enabled"));
    preferences.mlxEnabled = enabled.isBool() && enabled.toBool();
    preferences.mlxModel = stringMember(object, QStringLiteral("mlx_model"));
    preferences.backendBaseURL = stringMember(object, QStringLiteral("backend_base_url"));
    preferences.exoBackendBaseURL = stringMember(object, QStringLiteral("exo_backend_base_url"));
    const QJsonValue complete = object.value(QStringLiteral("llm_setup_complete"));
    if (complete.isBool())
        preferences.llmSetupComplete = complete.toBool();
    return preferences;
}

ChatViewPreferenceProbe::ChatViewPreferenceProbe(BackendEndpoint* backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
{
}

QString ChatViewPreferenceProbe::exoBlockedReasonText()
{
    //: Exo vision blocked tooltip
    return QCoreApplication::translate("ChatView", "Image attachments are unavailable with Exo unless image models are enabled in Exo.");
}

bool ChatViewPreferenceProbe::llmConfiguredFor(const Preferences& p, bool installCheckAnswer)
{
    if (p.isExo()) {
        const QString cluster = p.exoBackendBaseURL.isEmpty() ? p.backendBaseURL : p.exoBackendBaseURL;
        return p.llmSetupComplete == true || !cluster.isEmpty();
    }
    if (p.mlxEnabled)
        return !p.mlxModel.isEmpty() && installCheckAnswer;
    return p.llmSetupComplete == true || !p.backendBaseURL.isEmpty();
}

bool ChatViewPreferenceProbe::installCheckAnswer(const BackendReply& reply)
{
    // An HTTP error is as unusable as no reply: its body is never read as the answer.
    if (!reply.isSuccess() || !reply.data)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    if (!document.isObject())
        return true;
    const QJsonValue installed = document.object().value(QStringLiteral("venv_installed"));
    return installed.isBool() && installed.toBool();
}

void ChatViewPreferenceProbe::probeLLMConfiguration()
{
    m_task.start([this](CancelToken token) { return probeLLMConfigurationTask(token); });
}

QCoro::Task<BackendReply> ChatViewPreferenceProbe::get(CancelToken token, BackendEndpointRef backend, QString path,
                                                       std::chrono::milliseconds timeout)
{
    // The address of this moment: the probe neither waits for the backend nor starts it.
    BackendReply none;
    const std::optional<QUrl> base = baseURLOf(backend);
    if (!backend || !base)
        co_return none;
    const std::optional<QUrl> url = backendURL(path, base);
    if (!url)
        co_return none;
    BackendConnection connection;
    connection.backend = backend;
    connection.baseURL = *base;
    BackendRequest request = makeBackendRequest(connection, *url);
    request.timeout = timeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    BackendReply reply = co_await token.task(std::move(sending));
    co_return reply;
}

QCoro::Task<> ChatViewPreferenceProbe::probeLLMConfigurationTask(CancelToken token)
{
    if (!baseURLOf(m_backend))
        co_return;
    QCoro::Task<BackendReply> readPreferences = get(token, m_backend, QStringLiteral("preferences"), m_timeout);
    const BackendReply reply = co_await token.task(std::move(readPreferences));
    // No reply, or an error reply: never taken for a description of the user's setup.
    if (!reply.isSuccess() || !reply.data) {
        setLlmConfigured(true);
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    if (!document.isObject()) {
        setLlmConfigured(true);
        co_return;
    }
    const Preferences preferences = Preferences::fromJson(document.object());
    if (preferences.isExo())
        setExoReason(exoBlockedReasonText());
    else
        setExoReason(std::nullopt);

    bool installed = false;
    if (preferences.needsInstallCheck()) {
        if (baseURLOf(m_backend)) {
            QCoro::Task<BackendReply> check = get(token, m_backend, QStringLiteral("preferences/mlx/status"), m_timeout);
            const BackendReply status = co_await token.task(std::move(check));
            installed = installCheckAnswer(status);
        }
    }
    setLlmConfigured(llmConfiguredFor(preferences, installed));
}

void ChatViewPreferenceProbe::setLlmConfigured(std::optional<bool> value)
{
    if (m_llmConfigured == value)
        return;
    m_llmConfigured = value;
    emit llmConfiguredChanged();
}

void ChatViewPreferenceProbe::setExoReason(const std::optional<QString>& value)
{
    if (m_exoReason == value)
        return;
    m_exoReason = value;
    emit exoImageAttachmentsBlockedReasonChanged();
}
