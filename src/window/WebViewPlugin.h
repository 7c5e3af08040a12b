#pragma once

#include "results/ResultsWebContent.h"
#include "window/LiveViewWebContent.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// What the web view plug-in hands over when it is loaded.
struct WebViewPluginFactories
{
    LiveViewWebContent::Factory liveView;
    ResultsWebContent::Factory results;
    // Empty when the engine can start; else why it cannot (shown where a web view would be).
    QString failure;
};

// The plug-in's one entry point, looked up by this name.
using WebViewPluginEntry = void (*)(WebViewPluginFactories* factories);
inline constexpr const char* webViewPluginEntryName = "kavoWebViewPluginFactories";

// The web engine is large (with it come Qt Quick, Qml and a GL context): its views live in a
// plug-in that is loaded the first time a web view is asked for, never at start. Where the
// plug-in or the engine's own files are missing, or the engine cannot start here, each web view
// gives way to a message and the application carries on.
class WebViewPlugin
{
public:
    // Makes the live view's and the Results previews' factories load the plug-in on first use.
    static void installOnDemand();

    // Loads the plug-in once; later calls return the first outcome. Empty when loaded, else the
    // user text saying why there is no web view.
    static QString load();

    // Where the plug-in is looked for: PluginLibrary's folders, unless a test chose others.
    static QStringList searchFolders();
    // Tests point the loader elsewhere and say whether it runs as root; resetForTesting()
    // forgets the outcome, the factories and these choices (a loaded plug-in stays loaded).
    static void setSearchFoldersForTesting(const QStringList& folders);
    static void setRunsAsRootForTesting(bool runsAsRoot);
    static void resetForTesting();

    // Why the engine would end the whole process if started now: running as root with its
    // sandbox on (the engine then exits at once). Nothing when it can start.
    static std::optional<QString> startBlocker(bool runsAsRoot, const QProcessEnvironment& environment,
                                               const QStringList& arguments);

    static QString notInstalledText();
    static QString cannotStartAsRootText();
};
