#pragma once

#include <QString>
#include <QStringList>

// The tool name and outcome a tool result is shown with: a results tool revealed by its output
// replaces the reported name, and a results call whose output says it failed is a failure.

// `toolName` when it names a results tool; otherwise the results tool the texts reveal, if any.
QString resolvedQuickToolName(const QString& toolName, const QStringList& texts);

// The reported outcome, turned into a failure for a results tool whose raw output reports one.
bool quickToolEffectiveSuccess(bool reported, const QString& toolName, const QString& rawOutput);
