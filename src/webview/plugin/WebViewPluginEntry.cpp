#include "webview/LiveViewWebView.h"
#include "webview/ResultsWebPageView.h"
#include "window/WebViewPlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QtGlobal>

namespace {

// The engine ends the process when its helper program or its resources are missing: they are
// looked for before anything of it starts, where the engine itself looks.
bool webEngineFilesPresent()
{
    const QString process = qEnvironmentVariableIsSet("QTWEBENGINE_PROCESS_PATH")
                                ? qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH")
                                : QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                                      .filePath(QStringLiteral("QtWebEngineProcess"));
    const QString resources = qEnvironmentVariableIsSet("QTWEBENGINE_RESOURCES_PATH")
                                  ? qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH")
                                  : QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(QStringLiteral("resources"));
    return QFileInfo(process).isExecutable()
           && QFileInfo(QDir(resources).filePath(QStringLiteral("qtwebengine_resources.pak"))).isFile();
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoWebViewPluginFactories(WebViewPluginFactories* factories)
{
    if (!webEngineFilesPresent()) {
        factories->failure = WebViewPlugin::notInstalledText();
        return;
    }
    ResultsWebPageView::registerPreviewScheme();
    factories->liveView = LiveViewWebView::factory();
    factories->results = ResultsWebPageView::factory();
}
