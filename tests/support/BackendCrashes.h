#pragma once

#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "app/TestPythonBackendSupport.h"
#include "support/AllowShellCommands.h"
#include "support/ScriptedModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>

#include <optional>

// What tests of a backend killed under a reply share.

// Starts `backend` under a supervisor that restarts it a moment after it dies and soon posts its
// notice of the recovery; whether it became ready.
inline bool startRestartingBackend(PythonBackend& backend)
{
    PythonBackend::Timing timing;
    timing.restartDelayUnit = std::chrono::milliseconds(100);
    timing.recoveryEventDelay = std::chrono::milliseconds(100);
    backend.setTiming(timing);
    backend.start();
    return QTest::qWaitFor([&] { return backend.state().isReady(); }, 20000);
}

// Has the ready `backend` answer with `model`, shell commands allowed; whether it took both.
inline bool answerWith(PythonBackend& backend, const ScriptedModelServer& model)
{
    const QJsonObject prefs{{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                            {"backend_base_url", model.baseUrl()}, {"_config_kanban", QJsonObject{{"enabled", false}}}};
    return BackendTestSupport::request("POST", BackendTestSupport::endpoint(backend, "preferences"), backend.authToken(),
                                       QJsonDocument(prefs).toJson(QJsonDocument::Compact)).status == 200
           && allowShellCommands(*backend.baseURL(), backend.authToken());
}

// The rows the backend at `backend` stores of a conversation, read through its history route.
inline QJsonArray storedChatRows(PythonBackend& backend, const QString& threadID)
{
    auto read = [&](CancelToken token) {
        return requestBackendJSON(token, PythonBackendEndpoint::of(&backend), sharedLoopbackSession(),
                                  QStringLiteral("chat/messages"), {{QStringLiteral("thread_id"), threadID}});
    };
    const std::optional<std::optional<QJsonValue>> reply = awaitTask<std::optional<QJsonValue>>(read, 5000);
    return reply && *reply ? (*reply)->toArray() : QJsonArray();
}

// Each stored row as "role:kind".
inline QStringList storedRowShapes(const QJsonArray& rows)
{
    QStringList shapes;
    for (const QJsonValue& row : rows)
        shapes << row[QStringLiteral("role")].toString() + u':' + row[QStringLiteral("kind")].toString();
    return shapes;
}
