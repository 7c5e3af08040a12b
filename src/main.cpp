#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/QuitPath.h"
#include "platform/SingleInstance.h"
#include "window/KavoApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QTimer>

namespace {

// Requests for the running instance: text to send and URLs to open.
QStringList forwardedRequests(const QCommandLineParser& parser)
{
    QStringList requests;
    if (parser.isSet("send-text"))
        requests << QStringLiteral("send-text") << parser.value("send-text");
    for (const QString& argument : parser.positionalArguments())
        requests << QStringLiteral("url") << argument;
    return requests;
}

void handleRequests(KavoApp& kavo, const QStringList& requests)
{
    QList<QUrl> urls;
    for (qsizetype i = 0; i + 1 < requests.size(); i += 2) {
        const QString& kind = requests[i];
        const QString& value = requests[i + 1];
        if (kind == QLatin1String("send-text"))
            kavo.appDelegate()->sendTextToKavo(value);
        else if (kind == QLatin1String("url"))
            urls << QUrl(value, QUrl::StrictMode);
    }
    if (!urls.isEmpty())
        kavo.appDelegate()->openURLs(urls);
}

} // namespace

int main(int argc, char* argv[])
{
    // Debug lines (the backend's standard error among them) only when asked for.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*.debug=false"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavo"));
    QApplication::setOrganizationName(QStringLiteral("Kavo"));
    QApplication::setApplicationVersion(QStringLiteral(KAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kavo"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("send-text"), QStringLiteral("Send text to Kavo."), QStringLiteral("text")});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("A kavo:// or kavo-app:// URL to open."));
    parser.process(app);

    SingleInstance instance;
    if (!instance.claim(forwardedRequests(parser)))
        return 0; // the running instance took the request

    KavoApp kavo;
    QObject::connect(&instance, &SingleInstance::messageReceived, &kavo,
                     [&kavo](const QStringList& requests) { handleRequests(kavo, requests); });

    auto* window = qobject_cast<QMainWindow*>(kavo.showMainWindow());
    if (window) {
        QMenu* menu = window->menuBar()->addMenu(QObject::tr("&Kavo"));
        menu->addAction(QObject::tr("Settings…"), QKeySequence::Preferences, &kavo, [&kavo] { kavo.showSettingsWindow(); });
        menu->addSeparator();
        menu->addAction(QObject::tr("Quit"), QKeySequence::Quit, &kavo,
                        [&kavo] { kavo.quitPath()->requestQuit(QStringLiteral("Quit command")); });
        QMenu* help = window->menuBar()->addMenu(QObject::tr("&Help"));
        help->addAction(QObject::tr("Keyboard Shortcuts"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash), &kavo, [&kavo] {
            if (kavo.appState()->onShowShortcutCheatSheet)
                kavo.appState()->onShowShortcutCheatSheet();
        });
    }
    QTimer::singleShot(0, &kavo, [&kavo, requests = forwardedRequests(parser)] {
        kavo.appDelegate()->applicationDidFinishLaunching();
        handleRequests(kavo, requests);
    });
    return app.exec();
}
