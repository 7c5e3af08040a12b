// The Models pane's Parameters and Memory tabs: stepped sliders that save on every value, the
// delayed reload after a context-window change, automatic sampling, the critics' configuration
// sections and the memory recall settings.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kContextApplyDelay = 500ms;

const QString kContextLengthKey = QStringLiteral("llm_context_length");

// A description's way to its field in the model's parameters.
template<auto member>
auto& llmsParametersField(LLMsPrefsPaneModel& model)
{
    return model.parameters.*member;
}

// The value divided by the step, rounded half away from zero, times the step, within the range.
double llmsSteppedValue(double value, double step, double lower, double upper)
{
    const double stepped = std::round(value / step) * step;
    return std::clamp(stepped, lower, upper);
}

} // namespace

QList<LLMsSliderDescription> LLMsPrefsPaneModel::modelParameterSliders()
{
    using T = LLMsSliderDescription::ValueText;
    using Takes = LLMsSliderDescription::Takes;
    return {
        {tr("Context Window"), &llmsParametersField<&LLMsParametersState::contextLength>, 16384, 1048576, 1024,
         kContextLengthKey, true, T::compactCount,
         tr("How much text the model can consider at once. Higher values use more RAM."), Takes::fromLower, 32768},
        {tr("Temperature"), &llmsParametersField<&LLMsParametersState::temperature>, 0, 2, 0.05,
         QStringLiteral("llm_temperature"), false, T::twoDecimals,
         tr("Controls randomness. Lower values (0.1–0.4) give focused answers; higher values (0.8–1.5) are more "
            "creative."),
         Takes::aboveLowerOrStoredZero, 0.7},
        {tr("Top P"), &llmsParametersField<&LLMsParametersState::topP>, 0, 1, 0.01, QStringLiteral("llm_top_p"), false,
         T::twoDecimals, tr("Narrows word choice to the most likely options. Lower is more predictable."),
         Takes::aboveLower, 0.95},
        {tr("Top K"), &llmsParametersField<&LLMsParametersState::topK>, 0, 200, 1, QStringLiteral("llm_top_k"), true,
         T::wholeNumber, tr("How many candidate words the model considers at each step."), Takes::aboveLower, 20},
        {tr("Repetition Penalty"), &llmsParametersField<&LLMsParametersState::presencePenalty>, -2, 2, 0.05,
         QStringLiteral("llm_presence_penalty"), false, T::twoDecimals,
         tr("Discourages repeating itself. Compressed models often need a higher value."), Takes::anyNumber, 0},
        {tr("Max Output Tokens"), &llmsParametersField<&LLMsParametersState::maxTokens>, 256, 32768, 256,
         QStringLiteral("llm_max_tokens"), true, T::compactCount,
         tr("Maximum length of the model's reply. Longer replies need more time and RAM."), Takes::fromLower, 8192},
    };
}

QList<LLMsSliderDescription> LLMsPrefsPaneModel::researchSliders()
{
    using T = LLMsSliderDescription::ValueText;
    using Takes = LLMsSliderDescription::Takes;
    return {
        {tr("Max Search Rounds"), &llmsParametersField<&LLMsParametersState::researchMaxSearchRounds>, 1, 50, 1,
         QStringLiteral("research_max_search_rounds"), true, T::wholeNumber, QString(), Takes::fromLower, 8},
        {tr("Max Read URLs"), &llmsParametersField<&LLMsParametersState::researchMaxReadURLs>, 1, 100, 1,
         QStringLiteral("research_max_read_urls"), true, T::wholeNumber, QString(), Takes::fromLower, 8},
        {tr("Min Scratch Appends"), &llmsParametersField<&LLMsParametersState::researchMinScratchAppends>, 1, 10, 1,
         QStringLiteral("research_min_scratch_appends"), true, T::wholeNumber, QString(), Takes::fromLower, 2},
        {tr("Min Scratch Size"), &llmsParametersField<&LLMsParametersState::researchMinScratchFileSize>, 200, 20000,
         100, QStringLiteral("research_min_scratch_file_size"), true, T::compactCount, QString(), Takes::fromLower,
         2000},
    };
}

LLMsSliderDescription LLMsPrefsPaneModel::dreamingThresholdSlider()
{
    const auto field = [](LLMsPrefsPaneModel& model) -> double& { return model.memoryRecall.dreamingPromoteThreshold; };
    return {QString(), field, 0.3, 0.9, 0.05, QStringLiteral("dreaming_promote_threshold"), false,
            LLMsSliderDescription::ValueText::twoDecimals, QString(), LLMsSliderDescription::Takes::withinBounds, 0.6};
}

QList<LLMsSwitchDescription> LLMsPrefsPaneModel::researchSwitches()
{
    return {
        {{QStringLiteral("research_strict_cycle"), false, tr("Strict research phase hints")},
         &llmsParametersField<&LLMsParametersState::researchStrictCycle>},
        {{QStringLiteral("research_report_quality_gate_enabled"), true, tr("Report quality gate")},
         &llmsParametersField<&LLMsParametersState::researchReportQualityGate>},
        {{QStringLiteral("research_llm_followups"), false, tr("LLM-generated follow-up queries")},
         &llmsParametersField<&LLMsParametersState::researchLLMFollowups>},
    };
}

double LLMsPrefsPaneModel::sliderValueForStored(const LLMsSliderDescription& description, const QJsonValue& stored)
{
    using Takes = LLMsSliderDescription::Takes;
    // Read as the store reads numbers: a Boolean counts as 1 or 0, text not at all.
    std::optional<double> number;
    if (stored.isDouble())
        number = stored.toDouble();
    else if (stored.isBool())
        number = stored.toBool() ? 1.0 : 0.0;
    bool taken = false;
    switch (description.takes) {
    case Takes::fromLower: taken = number && *number >= description.lower; break;
    case Takes::aboveLower: taken = number && *number > description.lower; break;
    case Takes::aboveLowerOrStoredZero:
        taken = (number && *number > description.lower) || (stored.isDouble() && stored.toDouble() == 0)
            || (stored.isString() && stored.toString() == QLatin1String("0"));
        break;
    case Takes::withinBounds: taken = number && *number >= description.lower && *number <= description.upper; break;
    case Takes::anyNumber: taken = number.has_value(); break;
    }
    const double value = taken ? number.value_or(0) : description.fallback;
    return llmsSteppedValue(value, description.step, description.lower, description.upper);
}

double LLMsParametersState::commitSteppedSliderValue(double proposed, double step, double lower, double upper,
                                                    double& state, const std::function<void(double)>& commit)
{
    double result = std::round(proposed / step) * step;
    if (!(result > lower))
        result = lower;
    if (result > upper)
        result = upper;
    if (result != state)
        state = result;
    if (commit)
        commit(result);
    return result;
}

QString LLMsParametersState::compactCount(qint64 n)
{
    if (n < 1024)
        return QString::number(n);
    return QString::number(n / 1024) + u'K';
}

QString LLMsPrefsPaneModel::sliderValueText(const LLMsSliderDescription& description, double value)
{
    switch (description.valueText) {
    case LLMsSliderDescription::ValueText::compactCount:
        return LLMsParametersState::compactCount(qint64(value));
    case LLMsSliderDescription::ValueText::twoDecimals: return llmsFixedDecimals(value, 2);
    case LLMsSliderDescription::ValueText::wholeNumber: return QString::number(qint64(value));
    }
    return {};
}

void LLMsPrefsPaneModel::commitSlider(const LLMsSliderDescription& description, double proposed)
{
    LLMsParametersState::commitSteppedSliderValue(proposed, description.step, description.lower, description.upper,
                                                  description.field(*this), [this, &description](double value) {
                                                      m_preferences.set(description.key, value);
                                                      if (description.key == kContextLengthKey)
                                                          scheduleContextApply();
                                                  });
    emit changed();
}

void LLMsPrefsPaneModel::scheduleContextApply()
{
    if (engineChoice.useExternalBackend)
        return;
    m_contextLengthApplyTask = std::make_unique<OwnedTask>();
    m_contextLengthApplyTask->start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kContextApplyDelay);
        QCoro::Task<> applying = applyContextWindow(token, false);
        co_await token.task(std::move(applying));
    });
}

bool LLMsPrefsPaneModel::hasPendingContextApply() const
{
    return m_contextLengthApplyTask && m_contextLengthApplyTask->isRunning();
}

void LLMsPrefsPaneModel::applyContextWindowInTask()
{
    runOperation([this](CancelToken token) { return applyContextWindow(token, true); });
}

QCoro::Task<> LLMsPrefsPaneModel::applyContextWindow(CancelToken token, bool userInitiated)
{
    const QString path = activeLocalModelPath();
    if (!engineChoice.useExternalBackend && !engineChoice.exoEnabled && localServer.mlxEnabled && !path.isEmpty()) {
        QCoro::Task<> refreshing = refreshMLXStatus(token);
        co_await token.task(std::move(refreshing));
        if (localServer.mlxVenvInstalled) {
            QCoro::Task<> loading =
                loadMLXModel(token, path, tr("Could not reload model with current context"), userInitiated);
            co_await token.task(std::move(loading));
        }
    }
    emit contextApplyEnded();
}

bool LLMsPrefsPaneModel::canApplyContextWindow() const
{
    return localServer.mlxEnabled && !engineChoice.exoEnabled && !engineChoice.useExternalBackend
        && !activeLocalModelPath().isEmpty();
}

QString LLMsPrefsPaneModel::activeLocalModelPath() const
{
    const QString selected = models.mlxSelectedModel.trimmed();
    if (!selected.isEmpty() || !m_viewModel)
        return selected;
    return m_viewModel->preferenceString(QStringLiteral("mlx_model"), QString()).trimmed();
}

void LLMsPrefsPaneModel::automaticSamplingChanged(bool isOn)
{
    if (isOn) {
        m_preferences.set(QStringLiteral("llm_sampling_automatic"), true);
        return;
    }
    // The manual sliders start from what the server was using, and are saved with the switch
    // (each slider saves every value it is given).
    QList<std::pair<QString, QJsonValue>> values{{QStringLiteral("llm_sampling_automatic"), false}};
    for (const char* name : {"temperature", "top_p", "top_k", "presence_penalty"}) {
        const QString key = QStringLiteral("llm_") + QLatin1String(name);
        const double shown = m_preferences.value(key).toDouble();
        values.append({key, parameters.resolvedSamplingValues.value(QLatin1String(name), shown)});
    }
    m_preferences.set(values);
}

QString LLMsPrefsPaneModel::resolvedSamplingLine() const
{
    QString sentence;
    if (parameters.resolvedSamplingSource == QLatin1String("recommended"))
        sentence = tr("Using Kavo's tested settings for this model");
    else if (parameters.resolvedSamplingSource == QLatin1String("family"))
        sentence = tr("Using the settings this model's maker recommends");
    else if (parameters.resolvedSamplingSource == QLatin1String("discovered"))
        sentence = tr("Using the settings included with this model");
    else if (parameters.resolvedSamplingSource == QLatin1String("none"))
        sentence = tr("This model doesn't publish recommended settings, so Kavo leaves them to it");
    else
        sentence = tr("Kavo picks settings that match the model you're running");
    if (!parameters.resolvedSamplingText.isEmpty())
        sentence += QStringLiteral(": ") + parameters.resolvedSamplingText;
    return sentence + u'.';
}

// MARK: critics and memory

void LLMsPrefsPaneModel::applyBalancedRecallPreset()
{
    m_preferences.set({{QStringLiteral("memory_retrieval_profile"), QStringLiteral("balanced")},
                       {QStringLiteral("memory_semantic_search_enabled"), true}});
}

QString LLMsPrefsPaneModel::guardRetryBudgetText() const
{
    const qint64 guard = m_viewModel ? m_viewModel->preferenceInt(QStringLiteral("agent_guard_retries_total"), 8) : 8;
    const qint64 continuations =
        m_viewModel ? m_viewModel->preferenceInt(QStringLiteral("task_plan_continuation_retries"), 3) : 3;
    return tr("Guard retry budget (shared across malformed tools, no-op promises, and similar): ")
        + QString::number(guard) + tr(" per run by default. ")
        + tr("Task-plan continuations use an isolated budget (task_plan_guard_retries_total, default 6). ")
        + tr("Task-plan steps can request up to ") + QString::number(continuations)
        + tr(" continuation attempts per run before allowing a final answer.");
}

void LLMsPrefsPaneModel::setSimpleStrictnessByUser(const QString& strictness)
{
    // Picking the entry already shown changes nothing, and leaves the gate as it is.
    if (strictness == memoryRecall.memorySimpleStrictness)
        return;
    m_preferences.set({{QStringLiteral("memory_semantic_strictness"), strictness},
                       {QStringLiteral("memory_consolidation_gated"), false}});
}

void LLMsPrefsPaneModel::askForBalancedRecall()
{
    memoryRecall.balancedRecallConfirm.show(
        tr("Enable Balanced recall?"),
        tr("Enables broader past-chat search and semantic memory search. Does not enable "
           "Dreaming automatically."),
        {PaneAlertButton{tr("Cancel"), QString(), QMessageBox::RejectRole},
         PaneAlertButton{tr("Enable"), QStringLiteral("enable"), QMessageBox::AcceptRole}});
}

void LLMsPrefsPaneModel::answerBalancedRecall(const QString& answer)
{
    memoryRecall.balancedRecallConfirm.dismiss();
    if (answer == QLatin1String("enable"))
        applyBalancedRecallPreset();
}

void LLMsPrefsPaneModel::openMemoryAtlas()
{
    Notifications::post(KavoIntentNotification::openMemoryAtlas);
}

void LLMsPrefsPaneModel::openKnowledgeLibrary()
{
    if (m_appState && m_appState->commands()->onOpenKnowledgeLibrary) {
        m_appState->commands()->onOpenKnowledgeLibrary(std::nullopt);
        return;
    }
    Notifications::post(KavoNotification::openKnowledgeLibrary);
}
