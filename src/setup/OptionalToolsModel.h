#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <list>

class BackendEndpoint;
class SetupAlertPresenter;

// One optional tool of the advanced path and how far its setup got.
struct OptionalToolStep
{
    enum class Status { failed, pending, running, done, skipped };

    QString id;
    QString title;
    QString subtitle;
    QString sizeNote;
    QString skipWarning;
    Status status = Status::pending;
    QString failureMessage; // with Status::failed

    bool operator==(const OptionalToolStep&) const = default;
};

// The four tools, in screen order, all pending.
QList<OptionalToolStep> optionalToolCatalog();

// The state of the optional tools screen, kept apart from its widgets: the selection, the rows
// followed while installing, the banner and the backend's setup runner requests ("setup/run",
// "setup/status", "setup/skip_step", "setup/retry_step"). Its poll ends with the model.
class OptionalToolsModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase { selecting, installing };

    OptionalToolsModel(BackendEndpoint* backend, SetupAlertPresenter* alerts, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    const QSet<QString>& selected() const { return m_selected; }
    const QList<OptionalToolStep>& steps() const { return m_steps; }
    bool allDone() const { return m_allDone; }
    QString installBanner() const { return m_installBanner; }
    bool isPolling() const { return m_pollTask.isRunning(); }

    // The main button's label for the current state.
    QString primaryButtonTitle() const;

    void toggle(const QString& id);
    void pressPrimary();
    void skipAll();
    void startInstall();
    // "Skip" on a running or failed row: asks first, then skips.
    void confirmSkip(const QString& id);
    void skipStep(const QString& id);
    void retryStep(const QString& id);

    // Applies one status reply ("step", "error", "progress").
    void applyStatus(const QString& step, const QString& error, const QStringList& progress);

    void setPollIntervalForTesting(std::chrono::milliseconds interval) { m_pollInterval = interval; }

signals:
    void changed();
    // The screen is done; the shell moves on.
    void continueRequested();

private:
    QCoro::Task<> runSetup(CancelToken token, QStringList steps);
    QCoro::Task<> pollStatus(CancelToken token);
    QCoro::Task<> postRetryStep(CancelToken token, QString id);
    void restartPolling();
    void leave();
    void setRow(const QString& id, OptionalToolStep::Status status, const QString& message = {});
    OptionalToolStep* row(const QString& id);

    BackendEndpointRef m_backend;
    QPointer<SetupAlertPresenter> m_alerts;
    Phase m_phase = Phase::selecting;
    QSet<QString> m_selected;
    QList<OptionalToolStep> m_steps;
    bool m_allDone = false;
    QString m_installBanner;
    std::chrono::milliseconds m_pollInterval{1500};

    std::list<OwnedTask> m_requests; // run, skip and retry requests, not cancelled by the user
    OwnedTask m_confirmTask;
    OwnedTask m_autoContinue;
    OwnedTask m_pollTask;
};
