#pragma once

#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

class AppState;
class BackendEndpoint;

// The tool-adapter training run, followed for the whole application in the state hub: start,
// status polling, cancel, resume after a restart and the end alert. All on the GUI thread.

// Starts a run; nothing on success, else the text to show.
QCoro::Task<std::optional<QString>> startToolAdapterTraining(CancelToken token, AppState* state,
                                                             BackendEndpoint* backend, bool applyWhenFinished,
                                                             bool overwrite, QString modelPath, int iters);
// Asks the backend to cancel, then ends the run when the status says it stopped.
void cancelToolAdapterTraining(AppState* state, BackendEndpoint* backend);
// Takes up a run the backend reports running (after a restart, say) when none is shown.
QCoro::Task<> resumeToolAdapterTrainingIfRunning(AppState* state, BackendEndpoint* backend);
// The status object of a 200 reply, else nothing.
QCoro::Task<std::optional<QJsonObject>> fetchToolAdapterTrainingStatus(CancelToken token, BackendEndpoint* backend);
void beginToolAdapterPolling(AppState* state, BackendEndpoint* backend, const QString& adapterName, int iters);
void applyToolAdapterTrainingStatus(AppState* state, const QJsonObject& status);
// Ends the run once: hides the overlay, publishes the alert and, for "complete", the notification.
void finishToolAdapterTraining(AppState* state, const QJsonObject& status, const QString& phase);

// The pause between status reads (tests shorten it).
void setToolAdapterPollInterval(std::chrono::milliseconds interval);
