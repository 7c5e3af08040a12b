#include "results/ResultsRouting.h"

#include "chat/engine/ChatEventPayload.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QRegularExpression>

namespace {

const char* const kResultsAutoSwitchModeKey = "kavo_results_auto_switch_mode_v1";
const char* const kResultsWorkspaceModeKey = "kavo_main_workspace_mode_v1";
const char* const kResultsVoiceModeKey = "voice_conversation_mode_enabled";
// The hands-free workspace is parked: a stored "voice" reads as chat.
constexpr bool kResultsVoiceWorkspaceStashed = true;

QString usableResultsThread(const QString& threadID)
{
    const QString trimmed = threadID.trimmed();
    return isValidResourceID(trimmed) ? trimmed : QString();
}

} // namespace

ResultsAutoSwitchMode resultsAutoSwitchMode()
{
    const QString raw = UserDefaults::standard().stringValue(QString::fromLatin1(kResultsAutoSwitchModeKey));
    if (raw == QLatin1String("chatOnly"))
        return ResultsAutoSwitchMode::chatOnly;
    if (raw == QLatin1String("never"))
        return ResultsAutoSwitchMode::never;
    return ResultsAutoSwitchMode::always;
}

MainWorkspaceMode effectiveWorkspaceModeFromDefaults()
{
    UserDefaults& defaults = UserDefaults::standard();
    const std::optional<MainWorkspaceMode> stored = MainWorkspaceModes::fromRawValue(
        defaults.stringValue(QString::fromLatin1(kResultsWorkspaceModeKey), QStringLiteral("chat")));
    const MainWorkspaceMode mode = stored.value_or(MainWorkspaceMode::Chat);
    if (mode != MainWorkspaceMode::Voice)
        return mode;
    const bool voiceAllowed =
        defaults.boolValue(QString::fromLatin1(kResultsVoiceModeKey), false) && !kResultsVoiceWorkspaceStashed;
    return voiceAllowed ? MainWorkspaceMode::Voice : MainWorkspaceMode::Chat;
}

bool isResultsThreadInFocus(const QString& threadID, const QString& boundThreadID, const QString& selectedTabThreadID,
                            const QString& mainChatThreadID, const QString& selectedThreadID)
{
    const QString thread = usableResultsThread(threadID);
    if (thread.isEmpty())
        return false;
    const QString tab = usableResultsThread(selectedTabThreadID);
    if (!tab.isEmpty())
        return thread == tab;
    const QString chat = usableResultsThread(mainChatThreadID);
    if (!chat.isEmpty())
        return thread == chat;
    const QString bound = usableResultsThread(boundThreadID);
    const QString selected = usableResultsThread(selectedThreadID);
    return (!bound.isEmpty() && thread == bound) || (!selected.isEmpty() && thread == selected);
}

bool isMainChatThread(const QString& threadID, const QString& selectedTabThreadID, const QString& mainChatThreadID)
{
    const QString thread = usableResultsThread(threadID);
    if (thread.isEmpty())
        return false;
    const QString tab = usableResultsThread(selectedTabThreadID);
    if (!tab.isEmpty())
        return thread == tab;
    const QString chat = usableResultsThread(mainChatThreadID);
    return !chat.isEmpty() && thread == chat;
}

std::optional<QString> resultsSingleLineTitle(const QString& text, int maxLength)
{
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"));
    QString line = text;
    line.replace(whitespaceRun, QStringLiteral(" "));
    line = line.trimmed();
    if (maxLength >= 0 && GraphemeText::countUpTo(line, maxLength + 1) > maxLength)
        line = GraphemeText::left(line, maxLength).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}
