// The Models pane's tool-calling adapters: the list with the active one, applying one, and the
// training sheet's plan and start.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/AppState.h"
#include "app/PreferencesViewModel.h"
#include "app/ToolAdapterTraining.h"
#include "platform/JsonMembers.h"
#include "settings/LLMsObjectList.h"
#include "setup/MlxReply.h"

#include <QJsonValue>

#include <algorithm>
#include <memory>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kAdapterApplyTimeout = 30s;
constexpr auto kAdapterPlanTimeout = 30s;
constexpr auto kFineTuneStatusTimeout = 20s;

// `iters` of the plan: an integer, else a number truncated toward zero, else 0.
int adapterPlanIterations(const QJsonObject& plan)
{
    const QJsonValue iters = plan.value(QStringLiteral("iters"));
    if (!iters.isDouble() || !std::isfinite(iters.toDouble()))
        return 0;
    return int(std::clamp(std::trunc(iters.toDouble()), -1e9, 1e9));
}

} // namespace

QCoro::Task<> LLMsPrefsPaneModel::applyMLXAdapter(CancelToken token, QString name)
{
    const PaneRequest request{.path = QStringLiteral("fine-tune/apply"),
                              .body = QJsonObject{{QStringLiteral("adapter_name"), name}},
                              .timeout = kAdapterApplyTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> applying = m_operations.send(token, request);
    co_await token.task(std::move(applying));
}

void LLMsPrefsPaneModel::applyMLXAdapterByUser(const QString& name)
{
    runOperation([this, name](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> applying = applyMLXAdapter(token, name);
        co_await token.task(std::move(applying));
        // The active adapter is a preference: read it back rather than trusting the request.
        PreferencesViewModel* store = m_viewModel;
        if (store && store->backend()) {
            // The store's loading flag is raised only for its first load, so wait for this
            // load's end itself (which may come at once when the backend is not ready).
            auto finished = std::make_shared<bool>(false);
            const QMetaObject::Connection watch =
                QObject::connect(store, &PreferencesViewModel::loadFinished, store, [finished] { *finished = true; });
            store->loadPreferences(store->backend());
            if (!*finished)
                co_await token.signal(store, &PreferencesViewModel::loadFinished);
            QObject::disconnect(watch);
        }
        QCoro::Task<> status = refreshMLXStatus(token);
        co_await token.task(std::move(status));
    });
}

void LLMsPrefsPaneModel::openToolAdapterTrainSheetInTask()
{
    m_trainingPlan.run([this](CancelToken token) { return planToolAdapterTraining(token); });
}

QCoro::Task<PaneActionEnd> LLMsPrefsPaneModel::planToolAdapterTraining(CancelToken token)
{
    QJsonObject body;
    if (!models.mlxSelectedModel.trimmed().isEmpty())
        body.insert(QStringLiteral("model_path"), models.mlxSelectedModel.trimmed());
    const PaneRequest request{.path = QStringLiteral("fine-tune/tool-adapter/plan"),
                              .body = body,
                              .timeout = kAdapterPlanTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> asking = m_trainingPlan.send(token, request);
    const BackendReply reply = co_await token.task(std::move(asking));
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    std::optional<QJsonObject> plan;
    if (reply.status == 200)
        plan = object;
    if (!plan) {
        QString message = tr("The backend did not answer. Try again in a moment.");
        if (object) {
            const QString refusal = MlxReply::fromObject(*object).string(QStringLiteral("message")).value_or(QString());
            if (!refusal.isEmpty())
                message = refusal;
        }
        showAlert(tr("Couldn't plan the training run"), message);
        co_return PaneActionEnd::quiet();
    }
    adapters.toolAdapterPlan = *plan;
    adapters.showToolAdapterTrainSheet = true;
    emit changed();
    emit trainSheetRequested();
    co_return PaneActionEnd::quiet();
}

void LLMsPrefsPaneModel::closeToolAdapterTrainSheet()
{
    if (!adapters.showToolAdapterTrainSheet)
        return;
    adapters.showToolAdapterTrainSheet = false;
    emit changed();
}

bool LLMsAdaptersState::canStartToolAdapterTraining() const
{
    const bool exists = toolAdapterPlan.value(QStringLiteral("adapter_exists")).toBool(false);
    const bool complete = toolAdapterPlan.value(QStringLiteral("adapter_complete")).toBool(false);
    return !(exists && !toolAdapterOverwrite && complete);
}

QCoro::Task<> LLMsPrefsPaneModel::submitToolAdapterTraining(CancelToken token)
{
    adapters.toolAdapterStartError.clear();
    emit changed();
    const int iters = adapterPlanIterations(adapters.toolAdapterPlan);
    BackendEndpoint* endpoint = m_viewModel ? m_viewModel->backend() : nullptr;
    QCoro::Task<std::optional<QString>> starting =
        startToolAdapterTraining(token, m_appState, endpoint, adapters.toolAdapterApplyWhenFinished,
                                 adapters.toolAdapterOverwrite, models.mlxSelectedModel, iters);
    const std::optional<QString> refusal = co_await token.task(std::move(starting));
    if (refusal) {
        adapters.toolAdapterStartError = *refusal;
    } else {
        adapters.showToolAdapterTrainSheet = false;
        adapters.fineTuneStatusRunning = true;
    }
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXAdapters(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, QStringLiteral("fine-tune/adapters"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> list = llmsObjectList(reply, QStringLiteral("adapters"));
    if (!list)
        co_return;
    QList<MLXAdapter> adapters;
    for (const QJsonObject& element : *list) {
        const MlxReply adapter = MlxReply::fromObject(element);
        if (const std::optional<QString> name = adapter.string(QStringLiteral("name")))
            adapters.append(MLXAdapter{*name, adapter.string(QStringLiteral("created")).value_or(QString())});
    }
    this->adapters.mlxAdapters = adapters;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshFineTuneStatus(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<BackendReply> asking = m_viewModel->requestData(token, QStringLiteral("fine-tune/status"), "GET", {},
                                                                std::nullopt, kFineTuneStatusTimeout);
    const BackendReply reply = co_await token.task(std::move(asking));
    const std::optional<QJsonObject> body = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (reply.status == 200 && body)
        adapters.fineTuneStatusRunning = MlxReply::fromObject(*body).isTrue(QStringLiteral("running"));
    else if (!m_appState || !m_appState->toolAdapterTrainingOverlay())
        adapters.fineTuneStatusRunning = false;
    emit changed();
}

void LLMsPrefsPaneModel::reloadAfterToolAdapterTraining(const QVariantMap& userInfo)
{
    const QString newName = userInfo.value(QStringLiteral("adapter_name")).toString().trimmed();
    const bool applied = userInfo.value(QStringLiteral("applied")).typeId() == QMetaType::Bool
        && userInfo.value(QStringLiteral("applied")).toBool();
    runOperation([this, newName, applied](CancelToken token) -> QCoro::Task<> {
        isSyncingPrefsToUI = true;
        PreferencesViewModel* store = m_viewModel;
        if (store && store->backend()) {
            store->loadPreferences(store->backend());
            if (store->isLoading())
                co_await token.signal(store, &PreferencesViewModel::loadFinished);
        }
        QCoro::Task<> adapters = refreshMLXAdapters(token);
        co_await token.task(std::move(adapters));
        const QString active =
            m_viewModel ? m_viewModel->preferenceString(QStringLiteral("mlx_active_adapter"), QString()) : QString();
        if (applied && !newName.isEmpty() && newName != active) {
            QCoro::Task<> applying = applyMLXAdapter(token, newName);
            co_await token.task(std::move(applying));
            this->adapters.mlxActiveAdapter = newName;
        } else {
            this->adapters.mlxActiveAdapter = active;
        }
        QCoro::Task<> status = refreshMLXStatus(token);
        co_await token.task(std::move(status));
        QCoro::Task<> fineTune = refreshFineTuneStatus(token);
        co_await token.task(std::move(fineTune));
        this->adapters.toolAdapterPlan = QJsonObject();
        isSyncingPrefsToUI = false;
        emit changed();
    });
}
