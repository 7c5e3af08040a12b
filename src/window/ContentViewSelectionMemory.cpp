#include "window/ContentView.h"

#include "platform/UserDefaults.h"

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
