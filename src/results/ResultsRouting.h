#pragma once

#include "window/MainWorkspaceMode.h"

#include <QString>

#include <optional>

// Rules the main window applies to display requests of the agent: which conversation is in
// focus, which workspace routing may switch to, and how deliverable titles are shown.

// "kavo_results_auto_switch_mode_v1": "always" (also when absent or unknown), "chatOnly", "never".
enum class ResultsAutoSwitchMode { always, chatOnly, never };
ResultsAutoSwitchMode resultsAutoSwitchMode();

// The effective workspace read from the stored settings; voice reads as chat while it is parked.
MainWorkspaceMode effectiveWorkspaceModeFromDefaults();

// False for an unusable trimmed id; else equality with the first usable of the selected tab's
// thread and the main chat's thread; else membership among the usable bound and selected threads.
bool isResultsThreadInFocus(const QString& threadID, const QString& boundThreadID, const QString& selectedTabThreadID,
                            const QString& mainChatThreadID, const QString& selectedThreadID);
// Equality with the selected tab's thread when usable, else with the main chat's thread when usable.
bool isMainChatThread(const QString& threadID, const QString& selectedTabThreadID, const QString& mainChatThreadID);

// Line breaks joined with spaces, runs of white space collapsed, trimmed and cut to `maxLength`
// characters; nothing when empty.
std::optional<QString> resultsSingleLineTitle(const QString& text, int maxLength);
