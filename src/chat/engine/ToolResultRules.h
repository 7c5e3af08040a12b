#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a tool's result in the stream asks of the results tools' readers, which live with the
// views above the engine: the results tool behind an unnamed JSON output, and a results call's
// failure text. The application object installs them; unset, a result keeps the tool name and
// success the backend sent.
struct ToolResultRules
{
    std::function<std::optional<QString>(const QStringList& texts)> inferResultsToolName;
    std::function<std::optional<QString>(const QString& rawText)> resultsFailureText;

    static ToolResultRules& installed();
};
