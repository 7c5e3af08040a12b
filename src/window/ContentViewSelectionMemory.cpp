#include "window/ContentView.h"
#include "window/MainWindowSplitRepresentable.h"

#include "platform/UserDefaults.h"
#include "window/ContentViewListRules.h"

std::optional<Conversation> ContentView::resolveInitialSelection(const QList<Conversation>& conversations,
                                                                 const std::optional<QString>& requestedThreadID)
{
    std::optional<QString> requested;
    if (requestedThreadID) {
        const QString trimmed = requestedThreadID->trimmed();
        if (!trimmed.isEmpty())
            requested = trimmed;
    }
    // The stored id is taken as written.
    const QString stored = UserDefaults::standard().stringValue(QString::fromLatin1(lastSelectedThreadKey));
    return ::resolveInitialSelection(conversations, requested, stored);
}

void ContentView::migrateMemoryInspectorDefaultOff()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString marker = QString::fromLatin1(memoryInspectorDefaultOffKey);
    if (defaults.boolValue(marker))
        return;
    defaults.setValue(marker, true);
    const QString setting = QString::fromLatin1(showMemoryTurnInspectorKey);
    if (!defaults.contains(setting))
        defaults.setValue(setting, false);
}

void ContentView::clearMainSplitAutosaveFrames()
{
    MainWindowSplitRepresentable::clearStoredSubviewFrames(QLatin1String(mainSplitAutosaveName));
}
