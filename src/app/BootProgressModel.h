#pragma once

#include "app/BackendState.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Follows start-up from launch until the main window is usable: one overall progress that never
// goes back, a status and a detail line for the user, the phase, a failure message, and whether
// the boot window should be on screen. Other code reports events to it; views read it.
// GUI thread only.
class BootProgressModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusDetailChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    enum class Phase { startingBackend, loadingPreferences, warmingModel, loadingConversations, ready, failed };
    Q_ENUM(Phase)

    using Now = std::function<QDateTime()>;
    // Sleeps for the given nanoseconds; awaits through the token so that a cancel ends it.
    using Sleep = std::function<QCoro::Task<>(CancelToken token, quint64 nanoseconds)>;

    struct Weights
    {
        double backend;
        double preferences;
        double model;
        double conversations;
    };
    static Weights weights(bool mlxEnabled);

    static constexpr double showDelay = 0.25;
    static constexpr double minimumVisible = 0.6;
    static constexpr quint64 creepTickNanoseconds = 200'000'000;
    static constexpr double creepStep = 0.012;
    static constexpr double creepCeiling = 0.85;

    // Empty `now` and `sleep` mean the current date and a timer sleep. With `autoShow` the
    // delayed show is scheduled at once.
    explicit BootProgressModel(Now now = {}, Sleep sleep = {}, bool autoShow = true, QObject* parent = nullptr);
    ~BootProgressModel() override;

    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    QString statusDetail() const { return m_statusDetail; }
    Phase phase() const { return m_phase; }
    std::optional<QString> failureMessage() const { return m_failureMessage; }
    bool isVisible() const { return m_isVisible; }

    bool hasFinished() const { return m_hasFinished; }
    bool mlxEnabled() const { return m_mlxEnabled; }
    bool creepAllowed() const { return m_creepAllowed; }
    void setCreepAllowed(bool allowed);
    double backendFraction() const { return m_backendFraction; }
    double prefsFraction() const { return m_prefsFraction; }
    double modelFraction() const { return m_modelFraction; }
    double conversationsFraction() const { return m_conversationsFraction; }
    std::optional<QDateTime> shownAt() const { return m_shownAt; }
    bool hasCreepTask() const { return m_hasCreepTask; }
    bool hasPendingShow() const { return m_showDelayTask.isRunning(); }
    bool hasPendingHide() const { return m_hideTask.isRunning(); }

    // The system's reduce-motion setting, asked when the creep would start; the desktop's by default.
    void setReduceMotionProvider(std::function<bool()> provider) { m_reduceMotion = std::move(provider); }

    void scheduleShow();
    void showNow();
    void advanceProgress(double value);
    void recomputeProgress();
    void backendStateChanged(const BackendState& state, const QString& setupPhase);
    void backendProgress(const QString& text, double fraction);
    void preferencesApplying();
    void preferencesLoaded(bool mlxEnabled);
    void setMLXEnabled(bool enabled);
    void modelStatusChanged(bool serverRunning, const std::optional<QString>& status,
                            const std::optional<QString>& message, std::optional<double> downloadProgress);
    void modelReady(bool announce);
    void conversationsProgress();
    void conversationsLoaded();
    void finish();
    void fail(const QString& message);
    void reset();
    void startCreep();
    // The launch view's continue action after a failure.
    void continueAfterFailure();

    // The detail line for a model server message.
    static QString modelDetailText(const QString& message);

signals:
    void progressChanged();
    void statusTextChanged();
    void statusDetailChanged();
    void phaseChanged();
    void failureMessageChanged();
    void isVisibleChanged();
    // Emitted once, by finish.
    void finished();

private:
    void setProgress(double value);
    void setStatusText(const QString& text);
    void setStatusDetail(const QString& text);
    void setPhase(Phase phase);
    void setFailureMessage(const std::optional<QString>& message);
    void setVisible(bool visible);
    void cancelCreep();
    bool guardedByFinishOrFailure() const { return m_hasFinished || m_phase == Phase::failed; }
    double weightedSum(const Weights& w) const;
    QCoro::Task<> sleepSeconds(CancelToken token, double seconds);

    double m_progress = 0;
    QString m_statusText;
    QString m_statusDetail;
    Phase m_phase = Phase::startingBackend;
    std::optional<QString> m_failureMessage;
    bool m_isVisible = false;

    bool m_hasFinished = false;
    bool m_mlxEnabled = true;
    bool m_creepAllowed = true;
    double m_backendFraction = 0;
    double m_prefsFraction = 0;
    double m_modelFraction = 0;
    double m_conversationsFraction = 0;
    std::optional<QDateTime> m_shownAt;
    bool m_hasCreepTask = false;

    Now m_now;
    Sleep m_sleep;
    std::function<bool()> m_reduceMotion;

    // Last, so the tasks are cancelled before the rest of the model goes.
    OwnedTask m_showDelayTask;
    OwnedTask m_hideTask;
    OwnedTask m_creepTask;
};
