#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the tool output model asks of the results rules. A hook that is not set answers "none", so
// the model works without them.
struct ToolOutputServices
{
    // The results tool that produced a JSON output (the first text), if it looks like one.
    std::function<std::optional<QString>(const QStringList& texts)> inferResultsToolName;
    // The failure text of a failed results tool call, from the output's error and hint.
    std::function<std::optional<QString>(const QString& rawText)> resultsFailureText;
    // The chat summary text of a results tool's JSON output.
    std::function<std::optional<QString>(const QString& rawText, const QString& resultsToolName)> resultsSummaryText;
    // Whether a results write's output says it saved nothing new (already held, or unchanged).
    std::function<bool(const QString& rawText, const QString& resultsToolName)> resultsSavedNothing;

    // The hooks of this build; the one place where the areas above are plugged in.
    static const ToolOutputServices& standard();
};
