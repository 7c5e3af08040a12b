#include "window/KavoCommandLine.h"

#include "window/LaunchRequests.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLatin1String>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// The options Qt 6's application objects and the X11 platform take out of argv, with one dash or
// two; each name in the first list takes the next argument as its value.
constexpr const char* kQtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowtitle",
    "-qwindowicon", "-geometry", "-title", "-icon", "-session", "-style", "-stylesheet", "-qmljsdebugger",
    "-display", "-name",
};
constexpr const char* kQtFlags[] = {
    "-reverse", "-testability", "-widgetcount", "-qdevel", "-qdebug", "-nograb", "-dograb", "-sync",
};
constexpr const char* kQtOptionsJoined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

bool isOneOf(const QByteArray& option, const auto& names)
{
    for (const char* name : names) {
        if (option == name)
            return true;
    }
    return false;
}

bool startsWithOneOf(const QByteArray& option, const auto& prefixes)
{
    for (const char* prefix : prefixes) {
        if (option.startsWith(prefix))
            return true;
    }
    return false;
}

// The generic Qt options a QApplication adds to "--help-all", in Qt's own words: the help is
// answered before there is one.
void addQtHelpOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("qmljsdebugger"),
                      QStringLiteral("Activates the QML/JS debugger with a specified port. The value must be of format "
                                     "port:1234[,block]. \"block\" makes the application wait for a connection."),
                      QStringLiteral("value")});
    parser.addOption({QStringLiteral("platform"),
                      QStringLiteral("QPA plugin. See QGuiApplication documentation for available options for each plugin."),
                      QStringLiteral("platformName[:options]")});
    parser.addOption({QStringLiteral("platformpluginpath"), QStringLiteral("Path to the platform plugins."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("platformtheme"), QStringLiteral("Platform theme."), QStringLiteral("theme")});
    parser.addOption({QStringLiteral("plugin"),
                      QStringLiteral("Additional plugins to load, can be specified multiple times."),
                      QStringLiteral("plugin")});
    parser.addOption({QStringLiteral("qwindowgeometry"),
                      QStringLiteral("Window geometry for the main window, using the X11-syntax, like 100x100+50+50."),
                      QStringLiteral("geometry")});
    parser.addOption({QStringLiteral("qwindowicon"), QStringLiteral("Default window icon."), QStringLiteral("icon")});
    parser.addOption({QStringLiteral("qwindowtitle"), QStringLiteral("Title of the first window."),
                      QStringLiteral("title")});
    parser.addOption({QStringLiteral("reverse"),
                      QStringLiteral("Sets the application's layout direction to Qt::RightToLeft (debugging helper).")});
    parser.addOption({QStringLiteral("session"), QStringLiteral("Restores the application from an earlier session."),
                      QStringLiteral("session")});
}

} // namespace

void KavoCommandLine::addOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    LaunchRequests::addOptions(parser);
}

QStringList KavoCommandLine::withoutQtOptions(const QStringList& arguments)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(u'-')) {
            left << argument;
            continue;
        }
        QByteArray option = argument.toLocal8Bit();
        if (option.startsWith("--"))
            option.remove(0, 1);
        if (isOneOf(option, kQtOptionsWithValue))
            ++i;
        else if (!isOneOf(option, kQtFlags) && !startsWithOneOf(option, kQtOptionsJoined))
            left << argument;
    }
    return left;
}

void KavoCommandLine::answerWithoutDisplay(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addOptions(parser);
    const bool parsed = parser.parse(withoutQtOptions(arguments));
    const bool helpAll = parsed && parser.isSet(QStringLiteral("help-all"));
    const bool help = parsed && parser.isSet(QStringLiteral("help"));
    const bool version = parsed && parser.isSet(QStringLiteral("version"));
    if (parsed && !helpAll && !help && !version)
        return;
    const QCoreApplication commandLine(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(parser.errorText()));
        std::exit(EXIT_FAILURE);
    }
    if (version)
        parser.showVersion();
    if (helpAll) {
        QCommandLineParser withQt;
        addOptions(withQt);
        addQtHelpOptions(withQt);
        withQt.showHelp();
    }
    parser.showHelp();
}
