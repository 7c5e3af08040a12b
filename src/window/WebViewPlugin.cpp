#include "window/WebViewPlugin.h"

#include "platform/Log.h"
#include "platform/PluginLibrary.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcWebViewPlugin, "WebViewPlugin")

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

struct WebViewPluginState
{
    bool attempted = false;
    QString failure;
    WebViewPluginFactories factories;
    std::optional<QStringList> testFolders;
    std::optional<bool> testRunsAsRoot;
};

WebViewPluginState& webViewPluginState()
{
    static WebViewPluginState state;
    return state;
}

QOpenGLContext* webViewShareContext = nullptr;

void deleteWebViewShareContext()
{
    if (qt_gl_global_share_context() == webViewShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete webViewShareContext;
    webViewShareContext = nullptr;
}

// The engine shares its textures with the window through one global context, which it would
// make itself when linked into the program. Made here just before the engine loads, so that a
// run that never shows a web page makes no GL context at all. (Qt::AA_ShareOpenGLContexts is
// not set: set after start it only earns a warning, and set before it makes a context at once.)
void prepareWebViewShareContext()
{
    if (qt_gl_global_share_context())
        return;
    webViewShareContext = new QOpenGLContext;
    webViewShareContext->setFormat(QSurfaceFormat::defaultFormat());
    webViewShareContext->create();
    qAddPostRoutine(deleteWebViewShareContext);
    qt_gl_set_global_share_context(webViewShareContext);
}

QString loadWebViewPlugin(WebViewPluginFactories& factories, const QStringList& folders, bool runsAsRoot)
{
    if (const std::optional<QString> blocker =
            WebViewPlugin::startBlocker(runsAsRoot, QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments())) {
        qCDebug(lcWebViewPlugin, "The web engine is not started: running as root with its sandbox on");
        return *blocker;
    }
    const QString path = PluginLibrary::find(QStringLiteral("kavowebview.so"), folders);
    if (path.isEmpty()) {
        qCDebug(lcWebViewPlugin, "No web view plug-in in %s", qUtf8Printable(folders.join(QStringLiteral(", "))));
        return WebViewPlugin::notInstalledText();
    }
    prepareWebViewShareContext();
    QString problem;
    const auto entry = reinterpret_cast<WebViewPluginEntry>(PluginLibrary::loadEntry(path, webViewPluginEntryName, &problem));
    if (!entry) {
        qCWarning(lcWebViewPlugin, "The web view plug-in did not load: %s", qUtf8Printable(problem));
        return WebViewPlugin::notInstalledText();
    }
    entry(&factories);
    return factories.failure;
}

} // namespace

void WebViewPlugin::installOnDemand()
{
    LiveViewWebContent::setFactory([](const LiveViewWebContent::Setup& setup, QWidget* parent) -> LiveViewWebContent* {
        if (!load().isEmpty())
            return nullptr;
        const LiveViewWebContent::Factory& factory = webViewPluginState().factories.liveView;
        return factory ? factory(setup, parent) : nullptr;
    });
    ResultsWebContent::setFactory([](const ResultsWebContent::Setup& setup, QWidget* parent) -> ResultsWebContent* {
        if (!load().isEmpty())
            return nullptr;
        const ResultsWebContent::Factory& factory = webViewPluginState().factories.results;
        return factory ? factory(setup, parent) : nullptr;
    });
}

QString WebViewPlugin::load()
{
    WebViewPluginState& state = webViewPluginState();
    if (!state.attempted) {
        state.attempted = true;
        const bool runsAsRoot = state.testRunsAsRoot.value_or(getuid() == 0 || geteuid() == 0);
        state.failure = loadWebViewPlugin(state.factories, searchFolders(), runsAsRoot);
        if (!state.failure.isEmpty())
            state.factories = {};
        LiveViewWebContent::setUnavailableText(state.failure);
        ResultsWebContent::setUnavailableText(state.failure);
    }
    return state.failure;
}

QStringList WebViewPlugin::searchFolders()
{
    const WebViewPluginState& state = webViewPluginState();
    if (state.testFolders)
        return *state.testFolders;
    return PluginLibrary::searchFolders();
}

void WebViewPlugin::setSearchFoldersForTesting(const QStringList& folders)
{
    webViewPluginState().testFolders = folders;
}

void WebViewPlugin::setRunsAsRootForTesting(bool runsAsRoot)
{
    webViewPluginState().testRunsAsRoot = runsAsRoot;
}

void WebViewPlugin::resetForTesting()
{
    webViewPluginState() = {};
    LiveViewWebContent::setFactory({});
    ResultsWebContent::setFactory({});
    LiveViewWebContent::setUnavailableText({});
    ResultsWebContent::setUnavailableText({});
}

std::optional<QString> WebViewPlugin::startBlocker(bool runsAsRoot, const QProcessEnvironment& environment,
                                                   const QStringList& arguments)
{
    if (!runsAsRoot || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return std::nullopt;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    if (environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ', Qt::SkipEmptyParts).contains(noSandbox))
        return std::nullopt;
    // The engine reads its own switches after "--webEngineArgs".
    const qsizetype engineArgs = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    if (engineArgs >= 0 && arguments.mid(engineArgs + 1).contains(noSandbox))
        return std::nullopt;
    return cannotStartAsRootText();
}

QString WebViewPlugin::notInstalledText()
{
    return QCoreApplication::translate("WebViewPlugin", "The web engine is not installed.");
}

QString WebViewPlugin::cannotStartAsRootText()
{
    return QCoreApplication::translate(
        "WebViewPlugin", "The web engine cannot start: Kavo is running as root, where the engine's sandbox does not work.");
}
