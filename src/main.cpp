#include "platform/SingleInstance.h"
#include "window/KavoCommandLine.h"
#include "window/KavoApp.h"
#include "window/LaunchRequests.h"
#include "window/WebViewPlugin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QLoggingCategory>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Debug lines (the backend's standard error among them) only when asked for.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*.debug=false"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVO_VERSION));
    // Help, version and option errors answer before the GUI exists, so they need no display.
    KavoCommandLine::answerWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    // The appearance is the first to need the session bus, before the backend's launch; the
    // connection's round trips with the bus are made meanwhile.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
    QApplication::setDesktopFileName(QStringLiteral("kavo"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    KavoCommandLine::addOptions(parser);
    parser.process(app);
    // Every window's icon: the installed theme icon, else the bundled logo it is made from.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavo"), QIcon(QStringLiteral(":/images/KavoLogo.svg"))));

    SingleInstance instance;
    const QStringList forwarded = LaunchRequests::fromCommandLine(parser);
    for (const QString& refused : LaunchRequests::refusedArguments(forwarded))
        std::fprintf(stderr, "%s\n", qPrintable(LaunchRequests::refusalLine(refused)));
    if (!instance.claim(forwarded)) {
        const bool withRequests = !LaunchRequests::accepted(forwarded).isEmpty();
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstance::handOverLine(withRequests)));
        return 0; // the running instance took the request
    }

    // The live view and the Results previews of pages and video embeds show in the web engine,
    // loaded only when one of them is first shown.
    WebViewPlugin::installOnDemand();
    KavoApp kavo;
    QObject::connect(&instance, &SingleInstance::messageReceived, &kavo,
                     [&kavo](const QStringList& requests) { LaunchRequests::handOver(kavo, requests); });

    kavo.openMainWindow([&kavo, requests = LaunchRequests::fromCommandLine(parser)] { LaunchRequests::deliver(kavo, requests); });
    return app.exec();
}
