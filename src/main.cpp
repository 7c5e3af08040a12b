#include "app/AppDelegate.h"
#include "platform/SingleInstance.h"
#include "window/KavoApp.h"
#include "window/LaunchRequests.h"
#include "window/WebViewPlugin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QMainWindow>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

void addKavoOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    LaunchRequests::addOptions(parser);
}

// "--version" and "--help" answer before the GUI exists, so they work without a display (a
// build machine, a terminal over SSH, the manual page's generator). Anything else, including
// "--help-all" with the GUI's own options, goes on to the GUI's parse.
void answerWithoutDisplay(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addKavoOptions(parser);
    parser.parse(arguments);
    const bool version = parser.isSet(QStringLiteral("version"));
    if (!version && !parser.isSet(QStringLiteral("help")))
        return;
    const QCoreApplication commandLine(argc, argv);
    if (version)
        parser.showVersion();
    parser.showHelp();
}

} // namespace

int main(int argc, char* argv[])
{
    // Debug lines (the backend's standard error among them) only when asked for.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*.debug=false"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVO_VERSION));
    answerWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("kavo"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    addKavoOptions(parser);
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

    kavo.installMenuCommands(qobject_cast<QMainWindow*>(kavo.showMainWindow()));
    QTimer::singleShot(0, &kavo, [&kavo, requests = LaunchRequests::fromCommandLine(parser)] {
        kavo.appDelegate()->applicationDidFinishLaunching();
        LaunchRequests::deliver(kavo, requests);
    });
    return app.exec();
}
