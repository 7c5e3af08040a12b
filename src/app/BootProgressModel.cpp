#include "app/BootProgressModel.h"

#include "platform/ReduceMotion.h"

#include <cmath>

namespace {

const QString kStartingText = QStringLiteral("Starting Kavo…");
const QString kLargerModels = QStringLiteral("Larger models take a little longer.");
const QString kDownloadingWeights = QStringLiteral("Downloading model weights…");
const QString kTroubleStarting = QStringLiteral("Having trouble starting the model…");
const QString kConversationsText = QStringLiteral("Getting your conversations ready…");
const QString kLoadingModelText = QStringLiteral("Loading the model…");
const QString kModelReadyText = QStringLiteral("Model ready");

// Clamps to 0...1; NaN becomes 0.
double clampUnit(double value)
{
    if (std::isnan(value) || value < 0)
        return 0;
    return value > 1 ? 1 : value;
}

quint64 nanoseconds(double seconds)
{
    return seconds <= 0 ? 0 : quint64(seconds * 1'000'000'000.0);
}

// A cancelled sleep returns early without an error: every quick start cancels the show delay.
QCoro::Task<> timerSleep(CancelToken token, quint64 ns)
{
    co_await token.sleepEndingOnCancel(std::chrono::milliseconds(ns / 1'000'000));
}

} // namespace

BootProgressModel::Weights BootProgressModel::weights(bool mlxEnabled)
{
    if (mlxEnabled)
        return {0.25, 0.10, 0.45, 0.20};
    return {5.0 / 11.0, 2.0 / 11.0, 0.0, 4.0 / 11.0};
}

BootProgressModel::BootProgressModel(Now now, Sleep sleep, bool autoShow, QObject* parent)
    : QObject(parent)
    , m_statusText(kStartingText)
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_sleep(sleep ? std::move(sleep) : Sleep(timerSleep))
    , m_reduceMotion([] { return ReduceMotion::isEnabled(); })
{
    if (autoShow)
        scheduleShow();
}

BootProgressModel::~BootProgressModel()
{
    m_showDelayTask.cancel();
    m_hideTask.cancel();
    m_creepTask.cancel();
}

// MARK: published setters

void BootProgressModel::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

void BootProgressModel::setStatusText(const QString& text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void BootProgressModel::setStatusDetail(const QString& text)
{
    if (m_statusDetail == text)
        return;
    m_statusDetail = text;
    emit statusDetailChanged();
}

void BootProgressModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void BootProgressModel::setFailureMessage(const std::optional<QString>& message)
{
    if (m_failureMessage == message)
        return;
    m_failureMessage = message;
    emit failureMessageChanged();
}

void BootProgressModel::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
}

void BootProgressModel::setCreepAllowed(bool allowed)
{
    m_creepAllowed = allowed;
    if (!allowed)
        cancelCreep();
}

void BootProgressModel::cancelCreep()
{
    m_creepTask.cancel();
    m_hasCreepTask = false;
}

QCoro::Task<> BootProgressModel::sleepSeconds(CancelToken token, double seconds)
{
    return m_sleep(std::move(token), nanoseconds(seconds));
}

// MARK: showing

void BootProgressModel::scheduleShow()
{
    m_showDelayTask.start([this](CancelToken token) -> QCoro::Task<> {
        // Not through token.task, which throws once cancelled: the sleep takes the token and
        // ends early itself, and a cancelled delay shows nothing.
        QCoro::Task<> delay = sleepSeconds(token, showDelay);
        co_await std::move(delay);
        if (!token.isCancelled())
            showNow();
    });
}

void BootProgressModel::showNow()
{
    if (m_hasFinished || m_isVisible)
        return;
    m_shownAt = m_now();
    setVisible(true);
}

// MARK: progress

void BootProgressModel::advanceProgress(double value)
{
    const double clamped = clampUnit(value);
    if (clamped > m_progress)
        setProgress(clamped);
}

double BootProgressModel::weightedSum(const Weights& w) const
{
    return m_backendFraction * w.backend + m_prefsFraction * w.preferences + m_modelFraction * w.model
        + m_conversationsFraction * w.conversations;
}

void BootProgressModel::recomputeProgress()
{
    advanceProgress(weightedSum(weights(m_mlxEnabled)));
}

// MARK: events

void BootProgressModel::backendStateChanged(const BackendState& state, const QString& setupPhase)
{
    if (m_hasFinished)
        return;
    const QString text = setupPhase.isEmpty() ? kStartingText : setupPhase;
    switch (state.kind()) {
    case BackendState::Kind::Idle:
        backendProgress(text, 0.05);
        break;
    case BackendState::Kind::Starting:
        backendProgress(text, 0.35);
        break;
    case BackendState::Kind::Ready:
        preferencesApplying();
        break;
    case BackendState::Kind::Failed:
        fail(state.failureMessage());
        break;
    }
}

void BootProgressModel::backendProgress(const QString& text, double fraction)
{
    if (guardedByFinishOrFailure())
        return;
    setPhase(Phase::startingBackend);
    m_backendFraction = std::max(m_backendFraction, clampUnit(fraction));
    const QString trimmed = text.trimmed();
    setStatusText(trimmed.isEmpty() ? kStartingText : trimmed);
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("install")) || lower.contains(QLatin1String("bootstrap")))
        setStatusDetail(QStringLiteral("First run can take a few minutes."));
    else if (lower.contains(QLatin1String("restart")))
        setStatusDetail(QStringLiteral("Almost there…"));
    else
        setStatusDetail(QString());
    recomputeProgress();
}

void BootProgressModel::preferencesApplying()
{
    if (guardedByFinishOrFailure())
        return;
    m_backendFraction = 1;
    setPhase(Phase::loadingPreferences);
    setStatusText(QStringLiteral("Applying your theme and settings…"));
    setStatusDetail(QString());
    recomputeProgress();
}

void BootProgressModel::preferencesLoaded(bool mlxEnabled)
{
    if (guardedByFinishOrFailure())
        return;
    m_prefsFraction = 1;
    setMLXEnabled(mlxEnabled);
    if (mlxEnabled) {
        setPhase(Phase::warmingModel);
        setStatusText(kLoadingModelText);
        setStatusDetail(kLargerModels);
        startCreep();
    } else {
        m_modelFraction = 1;
        setPhase(Phase::loadingConversations);
        setStatusText(kConversationsText);
        setStatusDetail(QString());
        cancelCreep();
    }
    recomputeProgress();
}

void BootProgressModel::setMLXEnabled(bool enabled)
{
    if (m_hasFinished)
        return;
    m_mlxEnabled = enabled;
    if (!enabled) {
        m_modelFraction = 1;
        cancelCreep();
    }
    recomputeProgress();
}

QString BootProgressModel::modelDetailText(const QString& message)
{
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("load")) || lower.contains(QLatin1String("warm")))
        return kLargerModels;
    if (lower.contains(QLatin1String("download")))
        return kDownloadingWeights;
    if (lower.contains(QLatin1String("fail")) || lower.contains(QLatin1String("error")))
        return kTroubleStarting;
    QString cleaned = message;
    cleaned.remove(QStringLiteral("MLX"), Qt::CaseSensitive);
    cleaned.remove(QStringLiteral("mlx"), Qt::CaseSensitive);
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? kLargerModels : cleaned;
}

void BootProgressModel::modelStatusChanged(bool serverRunning, const std::optional<QString>& status,
                                           const std::optional<QString>& message, std::optional<double> downloadProgress)
{
    if (guardedByFinishOrFailure())
        return;
    if (!m_mlxEnabled) {
        m_modelFraction = 1;
        recomputeProgress();
        return;
    }
    if (serverRunning) {
        cancelCreep();
        m_modelFraction = 1;
        setStatusText(kModelReadyText);
        setStatusDetail(QString());
        recomputeProgress();
        return;
    }
    setPhase(Phase::warmingModel);
    if (downloadProgress) {
        cancelCreep();
        const double clamped = clampUnit(*downloadProgress);
        m_modelFraction = std::max(m_modelFraction, clamped);
        setStatusText(QStringLiteral("Downloading the model…"));
        const long percent = std::lround(clamped * 100.0); // half away from zero
        setStatusDetail(QString::number(percent) + QStringLiteral("% — larger models take a little longer."));
        recomputeProgress();
        return;
    }
    startCreep();
    setStatusText(kLoadingModelText);
    const QString word = status.value_or(QString()).toLower();
    if (word == QLatin1String("starting")) {
        setStatusDetail(QStringLiteral("Starting the model server…"));
        m_modelFraction = std::max(m_modelFraction, 0.15);
    } else if (word == QLatin1String("warming") || word == QLatin1String("preloading")) {
        setStatusDetail(kLargerModels);
        m_modelFraction = std::max(m_modelFraction, 0.35);
    } else if (word == QLatin1String("downloading")) {
        setStatusDetail(kDownloadingWeights);
        m_modelFraction = std::max(m_modelFraction, 0.25);
    } else if (word == QLatin1String("failed")) {
        cancelCreep();
        const QString trimmed = message.value_or(QString()).trimmed();
        setStatusDetail(trimmed.isEmpty() ? kTroubleStarting : trimmed);
    } else {
        const bool hasMessage = message && !message->isEmpty();
        setStatusDetail(hasMessage ? modelDetailText(*message) : kLargerModels);
    }
    recomputeProgress();
}

void BootProgressModel::modelReady(bool announce)
{
    if (guardedByFinishOrFailure())
        return;
    cancelCreep();
    m_modelFraction = 1;
    if (announce) {
        setStatusText(kModelReadyText);
        setStatusDetail(QString());
    }
    recomputeProgress();
}

void BootProgressModel::conversationsProgress()
{
    if (guardedByFinishOrFailure())
        return;
    m_conversationsFraction = std::max(m_conversationsFraction, 0.2);
    if (m_modelFraction >= 1 || !m_mlxEnabled) {
        setPhase(Phase::loadingConversations);
        setStatusText(kConversationsText);
        setStatusDetail(QString());
    }
    recomputeProgress();
}

void BootProgressModel::conversationsLoaded()
{
    if (guardedByFinishOrFailure())
        return;
    m_conversationsFraction = 1;
    recomputeProgress();
}

// MARK: end of start-up

void BootProgressModel::finish()
{
    if (m_hasFinished)
        return;
    m_hasFinished = true;
    cancelCreep();
    advanceProgress(1);
    setPhase(Phase::ready);
    setFailureMessage(std::nullopt);
    setStatusText(QStringLiteral("Ready"));
    setStatusDetail(QString());
    m_showDelayTask.cancel();
    m_hideTask.cancel();
    emit finished();
    if (!m_isVisible)
        return;
    const QDateTime now = m_now();
    const QDateTime shown = m_shownAt.value_or(now);
    const double remaining = std::max(0.0, minimumVisible - double(shown.msecsTo(now)) / 1000.0);
    if (remaining <= 0) {
        setVisible(false);
        return;
    }
    m_hideTask.start([this, remaining](CancelToken token) -> QCoro::Task<> {
        co_await token.task(sleepSeconds(token, remaining));
        token.throwIfCancelled();
        setVisible(false);
    });
}

void BootProgressModel::fail(const QString& message)
{
    if (m_hasFinished)
        return;
    cancelCreep();
    setPhase(Phase::failed);
    setFailureMessage(message);
    setStatusText(QStringLiteral("Couldn't start Kavo"));
    setStatusDetail(message);
    if (!m_isVisible) {
        m_shownAt = m_now();
        setVisible(true);
    }
}

void BootProgressModel::reset()
{
    if (m_hasFinished)
        return;
    setFailureMessage(std::nullopt);
    setPhase(Phase::startingBackend);
    setStatusText(kStartingText);
    setStatusDetail(QString());
    m_backendFraction = 0;
    m_prefsFraction = 0;
    m_modelFraction = 0;
    m_conversationsFraction = 0;
    recomputeProgress();
}

void BootProgressModel::continueAfterFailure()
{
    setFailureMessage(std::nullopt);
    finish();
}

void BootProgressModel::startCreep()
{
    if (!m_creepAllowed || m_reduceMotion() || m_hasCreepTask || !m_mlxEnabled || m_modelFraction >= creepCeiling)
        return;
    m_hasCreepTask = true;
    m_creepTask.start([this](CancelToken token) -> QCoro::Task<> {
        while (!m_hasFinished) {
            co_await token.task(m_sleep(token, creepTickNanoseconds));
            token.throwIfCancelled();
            if (m_hasFinished || !m_creepAllowed || !m_mlxEnabled || m_modelFraction >= creepCeiling)
                co_return;
            const double next = std::min(m_modelFraction + creepStep, creepCeiling);
            if (next > m_modelFraction) {
                m_modelFraction = next;
                advanceProgress(weightedSum(weights(true)));
            }
        }
    });
}
