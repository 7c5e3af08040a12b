#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "dashboard/PluginSettingsForm.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class BackendEndpoint;
class QWidget;

// "preferences/plugins/<slug>/<action>", the slug checked as one path segment.
QString agentPluginRoute(const QString& slug, const QString& action);

// A request of the plug-in panes and sheets: it waits for the backend, then up to 20 s for the
// reply.
PaneRequest pluginPaneRequest(const QByteArray& method, const QString& path,
                              std::optional<QJsonObject> body = std::nullopt);

// What a plug-in request that got no reply and no transport error (never sent) says.
enum class PluginRequestUnsent {
    // The fallback with status 0.
    WithStatus,
    // That the backend was not ready.
    NotReady,
};

// The text of a failed plug-in request: a failed exchange's backendFailureText, else the reply's
// "error", else `fallbackWithStatus` with the reply's status (0 without one).
QString pluginRequestFailureText(const BackendReply& reply, const QString& fallbackWithStatus,
                                 PluginRequestUnsent unsent = PluginRequestUnsent::WithStatus);

// A plug-in's settings form whose saves go to `route` (none: refused, the plug-in's name being
// invalid) on `backend`, read when a save starts and never waited for; `onSaved` follows an
// accepted save.
PluginSettingsForm* pluginSettingsForm(std::optional<QString> route, BackendEndpointRef backend,
                                       PluginSettingsForm::SavedAction onSaved, QWidget* parent);
