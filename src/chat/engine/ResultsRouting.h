#pragma once

#include "app/MainWorkspaceMode.h"

#include <QString>

#include <optional>

class UserDefaults;

// Rules the main window applies to display requests of the agent: which conversation is in
// focus, which workspace routing may switch to, how deliverable titles and the background
// toast read.

// "kavo_results_auto_switch_mode_v1": "always" (also when absent or unknown), "chatOnly", "never".
enum class ResultsAutoSwitchMode { always, chatOnly, never };
std::optional<ResultsAutoSwitchMode> resultsAutoSwitchModeFromRawValue(const QString& raw);
ResultsAutoSwitchMode storedResultsAutoSwitchMode(const UserDefaults& defaults);

// "kavo_main_workspace_mode_v1" (chat when absent or unknown). A stored voice mode stays voice
// only while voice conversation mode is on (`voiceFlag`, else "voice_conversation_mode_enabled")
// and the voice workspace is not stashed.
MainWorkspaceMode storedMainWorkspaceMode(const UserDefaults& defaults, std::optional<bool> voiceFlag, bool voiceStashed);

// False for an unusable trimmed event id; else equality with the first usable of the tab's and
// the chat's thread; else membership among the usable bound and selected threads.
bool isFocusedResultsThread(const QString& eventThreadID, const QString& boundThreadID, const QString& tabThreadID,
                            const QString& chatThreadID, const QString& selectedThreadID);
// Equality with the tab's thread when usable, else with the chat's thread when usable.
bool isFocusedThread(const QString& eventThreadID, const QString& tabThreadID, const QString& chatThreadID);

// Line breaks become one space each, control characters go, trimmed and cut to `maxLength`
// characters without an ellipsis; nothing when empty.
std::optional<QString> resultsSingleLineTitle(const QString& text, int maxLength);

// One line, "Untitled result" when empty, cut to `maxLength` characters ending in "…".
QString resultsToastTitle(const QString& title, int maxLength);
QString resultsBackgroundToastMessage(const QString& title, int count);
QString resultsBackgroundToastActionTitle(bool inResultsWorkspace, int count);
QString resultsBackgroundToastActionAccessibilityLabel(bool inResultsWorkspace, int count);

// The main window's readings: standard defaults, the voice workspace as the window parks it.
ResultsAutoSwitchMode resultsAutoSwitchMode();
MainWorkspaceMode effectiveWorkspaceModeFromDefaults();
inline bool isResultsThreadInFocus(const QString& threadID, const QString& boundThreadID, const QString& tabThreadID,
                                   const QString& chatThreadID, const QString& selectedThreadID)
{
    return isFocusedResultsThread(threadID, boundThreadID, tabThreadID, chatThreadID, selectedThreadID);
}
inline bool isMainChatThread(const QString& threadID, const QString& tabThreadID, const QString& chatThreadID)
{
    return isFocusedThread(threadID, tabThreadID, chatThreadID);
}
