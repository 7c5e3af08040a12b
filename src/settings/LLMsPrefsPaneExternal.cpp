// The Models pane's external API beside its address: the API key, the model and the connection
// check, which runs the backend's own path of a chat turn.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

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
    const QString trimmed = model.trimmed();
    if (trimmed == externalModel || !m_viewModel)
        return;
    externalModel = trimmed;
    // The window asks the backend for the model to name: it is told once the choice has landed.
    newTask().start([this, trimmed](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, QJsonObject{{QStringLiteral("external_model"), trimmed}});
        co_await token.task(std::move(saving));
        postActiveModelChanged();
    });
    emit changed();
}

void LLMsPrefsPaneModel::checkExternalConnectionInTask()
{
    if (externalCheckBusy)
        return;
    runTask([this](CancelToken token) { return checkExternalConnection(token); });
}

QCoro::Task<> LLMsPrefsPaneModel::checkExternalConnection(CancelToken token)
{
    externalCheckBusy = true;
    emit changed();
    QJsonObject body{{QStringLiteral("base_url"), normalizeEngineBaseURL(backendURLField)}};
    if (!externalModel.isEmpty())
        body.insert(QStringLiteral("model"), externalModel);
    QCoro::Task<BackendReply> checking =
        sendDirect(token, QStringLiteral("preferences/external/check"), "POST", body, kExternalCheckTimeout);
    const BackendReply reply = co_await token.task(std::move(checking));
    const QJsonObject result = reply.data ? jsonObjectOf(*reply.data).value_or(QJsonObject()) : QJsonObject();
    const QJsonValue ok = result.value(QStringLiteral("ok"));
    const QJsonValue message = result.value(QStringLiteral("message"));
    externalCheckOK = ok.isBool() && ok.toBool();
    if (message.isString())
        externalCheckMessage = message.toString();
    else if (reply.timedOut)
        externalCheckMessage = tr("The check timed out.");
    else
        externalCheckMessage = reply.error.value_or(tr("Could not reach the backend."));
    QStringList models;
    for (const QJsonValue& entry : result.value(QStringLiteral("models")).toArray()) {
        if (entry.isString())
            models.append(entry.toString());
    }
    if (!models.isEmpty())
        externalModels = models;
    externalCheckBusy = false;
    // A check that answered with a model the user had not chosen yet makes it the chosen one.
    const QJsonValue used = result.value(QStringLiteral("model"));
    if (externalCheckOK && externalModel.isEmpty() && used.isString())
        chooseExternalModel(used.toString());
    emit changed();
    emit externalCheckEnded();
}
