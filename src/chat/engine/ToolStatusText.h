#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

// Short lines for people from the raw names and texts of tool calls and status events.
// Shared by the chat engine, the quick panel and the tool views; all pure and reentrant.

// The trimmed, non-empty parts joined with "\n".
QString joinToolTextParts(const QString& first, const QString& second, const QString& third);

// The text without a first line that repeats the title (compared trimmed and ignoring case),
// and without the empty line that followed it.
QString dropRepeatedFirstLine(const QString& text, const std::optional<QString>& title);

// A refused tool call's report rewritten as one first-person sentence; any other text comes
// back unchanged apart from stray policy tags.
QString humanizedToolError(const QString& text);

// Whether a call's result or stored row says the user refused it when asked (read only beside an
// unsuccessful outcome): the call did not run, and did not fail either.
bool toolCallDeclined(const QJsonObject& call);
// The state such a call is read and shown with, wherever it shows: "Declined", and its mark.
QString declinedToolStateText();
QString declinedToolSymbol();

// "search_web" → "Search web…"; "Working…" for a blank name.
QString toolActivityLabel(const QString& name);

// Matches [a-z0-9_]+ with at least one "_".
bool isSnakeCaseToolName(const QString& text);

using StatusVerbDetail = std::pair<QString, QString>;

// (verb, detail) split at the first ": ", or none.
std::optional<StatusVerbDetail> splitStatusVerbDetail(const QString& status);

// As splitStatusVerbDetail, with snake_case tool names turned into labels.
std::optional<StatusVerbDetail> statusVerbAndDetail(const QString& status);

// The status line to show for a status event's text.
QString researchModeStatusText(const QString& status);
