// The Models pane's external API beside its address: the API key, the model and the connection
// check, which runs the backend's own path of a chat turn.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/PreferencesViewModel.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

// The check lists the models and waits for one token; a slow first token takes its time.
constexpr auto kExternalCheckTimeout = 90s;

} // namespace

void LLMsPrefsPaneModel::submitExternalAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || !m_viewModel)
        return;
    // The mirror keeps only the "set" flag; the key itself goes to the backend once.
    m_viewModel->savePreferences(QJsonObject{{QStringLiteral("backend_api_key"), trimmed},
                                             {QStringLiteral("backend_api_key_set"), true}});
    externalAPIKeySet = true;
    emit changed();
}

void LLMsPrefsPaneModel::clearExternalAPIKey()
{
    if (!m_viewModel)
        return;
    m_viewModel->savePreferences(QJsonObject{{QStringLiteral("backend_api_key_clear"), true},
                                             {QStringLiteral("backend_api_key_set"), false}});
    externalAPIKeySet = false;
    emit changed();
}

void LLMsPrefsPaneModel::chooseExternalModel(const QString& model)
{
    m_preferences.set(QStringLiteral("external_model"), model.trimmed());
}

void LLMsPrefsPaneModel::checkExternalConnectionInTask()
{
    m_externalCheck.run([this](CancelToken token) { return checkExternalConnection(token); });
}

QCoro::Task<PaneActionEnd> LLMsPrefsPaneModel::checkExternalConnection(CancelToken token)
{
    QJsonObject body{{QStringLiteral("base_url"), normalizeEngineBaseURL(backendURLField)}};
    if (!externalModel.isEmpty())
        body.insert(QStringLiteral("model"), externalModel);
    const PaneRequest request{
        .path = QStringLiteral("preferences/external/check"), .body = body, .timeout = kExternalCheckTimeout, .waitsForBackend = false};
    QCoro::Task<BackendReply> checking = m_externalCheck.send(token, request);
    const BackendReply reply = co_await token.task(std::move(checking));
    const QJsonObject result = reply.jsonObject();
    const QJsonValue ok = result.value(QStringLiteral("ok"));
    const QJsonValue message = result.value(QStringLiteral("message"));
    externalCheckOK = ok.isBool() && ok.toBool();
    QStringList models;
    for (const QJsonValue& entry : result.value(QStringLiteral("models")).toArray()) {
        if (entry.isString())
            models.append(entry.toString());
    }
    if (!models.isEmpty())
        externalModels = models;
    // A check that answered with a model the user had not chosen yet makes it the chosen one.
    const QJsonValue used = result.value(QStringLiteral("model"));
    if (externalCheckOK && externalModel.isEmpty() && used.isString())
        chooseExternalModel(used.toString());
    if (message.isString())
        co_return PaneActionEnd::result(message.toString());
    co_return PaneActionEnd::result(backendFailureText(reply));
}
