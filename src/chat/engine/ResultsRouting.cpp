#include "chat/engine/ResultsRouting.h"

#include "chat/engine/ChatEventPayload.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"
#include "text/TranscriptText.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const char* const kResultsAutoSwitchModeKey = "kavo_results_auto_switch_mode_v1";
const char* const kResultsWorkspaceModeKey = "kavo_main_workspace_mode_v1";
const char* const kResultsVoiceModeKey = "voice_conversation_mode_enabled";
constexpr int kResultsToastTitleLimit = 60;

QString usableResultsThread(const QString& threadID)
{
    const QString trimmed = threadID.trimmed();
    return isValidResourceID(trimmed) ? trimmed : QString();
}

QString resultsToastText(const char* text, const char* comment)
{
    return QCoreApplication::translate("Results", text, comment);
}

} // namespace

std::optional<ResultsAutoSwitchMode> resultsAutoSwitchModeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("always"))
        return ResultsAutoSwitchMode::always;
    if (raw == QLatin1String("chatOnly"))
        return ResultsAutoSwitchMode::chatOnly;
    if (raw == QLatin1String("never"))
        return ResultsAutoSwitchMode::never;
    return std::nullopt;
}

ResultsAutoSwitchMode storedResultsAutoSwitchMode(const UserDefaults& defaults)
{
    const QString raw = defaults.stringValue(QString::fromLatin1(kResultsAutoSwitchModeKey), QStringLiteral("always"));
    return resultsAutoSwitchModeFromRawValue(raw).value_or(ResultsAutoSwitchMode::always);
}

MainWorkspaceMode storedMainWorkspaceMode(const UserDefaults& defaults, std::optional<bool> voiceFlag, bool voiceStashed)
{
    const std::optional<MainWorkspaceMode> stored = MainWorkspaceModes::fromRawValue(
        defaults.stringValue(QString::fromLatin1(kResultsWorkspaceModeKey), QStringLiteral("chat")));
    const MainWorkspaceMode mode = stored.value_or(MainWorkspaceMode::Chat);
    if (mode != MainWorkspaceMode::Voice)
        return mode;
    const bool voiceOn = voiceFlag.value_or(defaults.boolValue(QString::fromLatin1(kResultsVoiceModeKey), false));
    return (voiceOn && !voiceStashed) ? MainWorkspaceMode::Voice : MainWorkspaceMode::Chat;
}

ResultsAutoSwitchMode resultsAutoSwitchMode()
{
    return storedResultsAutoSwitchMode(UserDefaults::standard());
}

MainWorkspaceMode effectiveWorkspaceModeFromDefaults()
{
    return storedMainWorkspaceMode(UserDefaults::standard(), std::nullopt, MainWorkspaceModes::voiceStashed);
}

bool isFocusedResultsThread(const QString& eventThreadID, const QString& boundThreadID, const QString& tabThreadID,
                            const QString& chatThreadID, const QString& selectedThreadID)
{
    const QString thread = usableResultsThread(eventThreadID);
    if (thread.isEmpty())
        return false;
    const QString tab = usableResultsThread(tabThreadID);
    if (!tab.isEmpty())
        return thread == tab;
    const QString chat = usableResultsThread(chatThreadID);
    if (!chat.isEmpty())
        return thread == chat;
    const QString bound = usableResultsThread(boundThreadID);
    const QString selected = usableResultsThread(selectedThreadID);
    return (!bound.isEmpty() && thread == bound) || (!selected.isEmpty() && thread == selected);
}

bool isFocusedThread(const QString& eventThreadID, const QString& tabThreadID, const QString& chatThreadID)
{
    const QString thread = usableResultsThread(eventThreadID);
    if (thread.isEmpty())
        return false;
    const QString tab = usableResultsThread(tabThreadID);
    if (!tab.isEmpty())
        return thread == tab;
    const QString chat = usableResultsThread(chatThreadID);
    return !chat.isEmpty() && thread == chat;
}

std::optional<QString> resultsSingleLineTitle(const QString& text, int maxLength)
{
    QString line = splitTranscriptLines(text).join(u' ');
    line.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    if (GraphemeText::countUpTo(line, maxLength + 1) > maxLength)
        line = GraphemeText::left(line, maxLength);
    return line;
}

QString resultsToastTitle(const QString& title, int maxLength)
{
    const QString line = splitTranscriptLines(title).join(u' ').trimmed();
    if (line.isEmpty())
        return resultsToastText("Untitled result", "Results background toast fallback title");
    if (GraphemeText::countUpTo(line, maxLength + 1) <= maxLength)
        return line;
    return GraphemeText::left(line, std::max(0, maxLength - 1)) + QStringLiteral("\u2026");
}

QString resultsBackgroundToastMessage(const QString& title, int count)
{
    if (count >= 2)
        return resultsToastText("%1 new results", "Results background toast when multiple commits coalesce").arg(count);
    return resultsToastText("New result: %1", "Results background toast for a single foreign-thread commit")
        .arg(resultsToastTitle(title, kResultsToastTitleLimit));
}

QString resultsBackgroundToastActionTitle(bool inResultsWorkspace, int count)
{
    if (count >= 2)
        return resultsToastText("Show results", "Results background toast action when multiple commits coalesced");
    if (inResultsWorkspace)
        return resultsToastText("Open result", "Results background toast action while already in Results workspace");
    return resultsToastText("View in Results", "Results background toast action from Chat/Vault/Voice");
}

QString resultsBackgroundToastActionAccessibilityLabel(bool inResultsWorkspace, int count)
{
    if (count >= 2)
        return resultsToastText("Show new results in catalog", "VO: coalesced Results background toast action");
    if (inResultsWorkspace)
        return resultsToastText("Open latest result", "VO: Results background toast action in Results workspace");
    return resultsToastText("Open result in Results workspace", "VO: Results background toast action from other workspace");
}
