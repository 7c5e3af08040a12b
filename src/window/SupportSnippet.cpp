#include "window/SupportSnippet.h"

#include "app/PythonBackend.h"
#include "trust/DiagnosticsReport.h"

#include <QCoreApplication>
#include <QStringList>

SupportSnippetInputs SupportSnippetInputs::current(const PythonBackend* backend)
{
    SupportSnippetInputs inputs;
    if (!QCoreApplication::applicationVersion().isEmpty())
        inputs.appVersion = QCoreApplication::applicationVersion();
    inputs.now = QDateTime::currentDateTimeUtc();
    if (!backend)
        return inputs;
    inputs.backendState = backend->state();
    inputs.authToken = backend->authToken();
    inputs.backendErrorOutput = backend->lastStderr();
    return inputs;
}

QString supportSnippet(const SupportSnippetInputs& inputs)
{
    const std::optional<QString> build;
    if (!inputs.backendState)
        return diagnosticsReport(inputs.appVersion, build, QStringLiteral("idle"), inputs.activeModelName,
                                 inputs.recentItems, inputs.now);
    const BackendState& state = *inputs.backendState;
    const QStringList secrets{inputs.authToken};
    if (state.isFailed())
        return backendFailureDiagnosticsReport(inputs.appVersion, build, state.failureMessage(), inputs.backendErrorOutput,
                                               inputs.now, secrets);
    QString stateText = QStringLiteral("idle");
    if (state.isStarting())
        stateText = QStringLiteral("starting");
    else if (state.isReady())
        stateText = QStringLiteral("ready");
    return diagnosticsReport(inputs.appVersion, build, stateText, inputs.activeModelName, inputs.recentItems, inputs.now,
                             secrets);
}
