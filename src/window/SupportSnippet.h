#pragma once

#include "activity/ActivityItem.h"
#include "app/BackendState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class PythonBackend;

// What "Copy support snippet" reports: the backend as it is now (nothing without one), the
// model the toolbar names and the recent activity.
struct SupportSnippetInputs
{
    std::optional<QString> appVersion;
    std::optional<BackendState> backendState;
    // Never quoted in the report, whatever line holds it.
    QString authToken;
    QString backendErrorOutput;
    QString activeModelName;
    QList<ActivityItem> recentItems;
    QDateTime now;

    // The application's version and the backend's state, token and error output now.
    static SupportSnippetInputs current(const PythonBackend* backend);
};

// The diagnostics report, or the failure report of a backend that failed to start.
QString supportSnippet(const SupportSnippetInputs& inputs);
