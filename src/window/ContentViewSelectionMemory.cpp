#include "window/ContentView.h"
#include "window/MainWindowSplitRepresentable.h"

void ContentView::clearMainSplitAutosaveFrames()
{
    MainWindowSplitRepresentable::clearStoredSubviewFrames(QLatin1String(mainSplitAutosaveName));
}
