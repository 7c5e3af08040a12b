#include "app/SourceTree.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/PluginLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include "platform/UserDefaults.h"

#ifdef KAVO_TESTS_REACH_DESIGN
#include "design/ApplicationWideFilters.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
QMap<QString, TestRegistry::Factory>& registry()
{
    static QMap<QString, TestRegistry::Factory> classes;
    return classes;
}

QMap<QString, QSize>& x11Classes()
{
    static QMap<QString, QSize> classes;
    return classes;
}

QStringList& ownProcessClasses()
{
    static QStringList classes;
    return classes;
}
} // namespace

bool TestRegistry::add(const char* className, Factory factory)
{
    registry().insert(QString::fromLatin1(className), std::move(factory));
    return true;
}

bool TestRegistry::addX11(const char* className, Factory factory, QSize screen)
{
    x11Classes().insert(QString::fromLatin1(className), screen);
    return add(className, std::move(factory));
}

bool TestRegistry::addOwnProcess(const char* className, Factory factory)
{
    ownProcessClasses() << QString::fromLatin1(className);
    return add(className, std::move(factory));
}

bool TestRegistry::needsOwnProcess(const QString& className)
{
    return ownProcessClasses().contains(className);
}

bool TestRegistry::needsX11(const QString& className)
{
    return x11Classes().contains(className);
}

QSize TestRegistry::x11ScreenSize(const QString& className)
{
    return x11Classes().value(className);
}

namespace {
void startAfresh(std::vector<std::unique_ptr<TestEnvironment>>& environments)
{
    environments.push_back(std::make_unique<TestEnvironment>());
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key : defaults.keys())
        defaults.remove(key);
    defaults.sync();
}

// Keep-alive connections to a class's servers are closed while those servers still run.
// Otherwise the servers went first, with their class, and Qt's HTTP thread could crash reading
// their closed connections while the application-wide session was destroyed at exit.
void closeKeptConnections()
{
    for (QNetworkAccessManager* session : QCoreApplication::instance()->findChildren<QNetworkAccessManager*>())
        session->clearConnectionCache();
}

// A class's last focus move may still be settling for a screen reader as it ends: the next class
// starts once it has, not with its own first reports held back.
void settleFocusReports()
{
    for (int turn = 0; AccessibleFocusHold::isHeld() && turn < 500; ++turn)
        QTest::qWait(10);
}

// The private X server's screen: KAVO_TEST_SCREEN ("1280x720") overrides the class's own, so one
// class can run once per screen size.
QSize privateScreenSize(const QString& className)
{
    const QList<QByteArray> parts = qgetenv("KAVO_TEST_SCREEN").split('x');
    if (parts.size() == 2) {
        bool wide = false;
        bool high = false;
        const QSize wanted(parts[0].toInt(&wide), parts[1].toInt(&high));
        if (wide && high && wanted.width() > 0 && wanted.height() > 0)
            return wanted;
    }
    return TestRegistry::x11ScreenSize(className);
}

} // namespace

// Usage: <binary> [ClassName... [QtTest options...]]. Without a class name every class runs
// (a class that needs X11 or its own session bus then runs in a process of its own).
int main(int argc, char* argv[])
{
    TestEnvironment environment; // fresh HOME and XDG folders before anything reads them
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::unique_ptr<XvfbDisplay> xvfb;
    if (TestRegistry::needsX11(first)) {
        xvfb = std::make_unique<XvfbDisplay>();
        QString error;
        if (!xvfb->start(&error, privateScreenSize(first))) {
            std::fprintf(stderr, "%s needs an X server: %s\n", qPrintable(first), qPrintable(error));
            return 1;
        }
        qputenv("DISPLAY", xvfb->name().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    } else {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kavo"));
    // The plug-ins this build made (text and speech recognition, sound and video) load as the app
    // loads them.
    PluginLibrary::setSearchFolders({buildTreePath()});
#ifdef KAVO_TESTS_REACH_DESIGN
    // Every window a test opens runs under the filters the application installs as it starts.
    ApplicationWideFilters::install();
#endif

    QStringList args = app.arguments();
    const QString program = args.takeFirst();
    QStringList selected;
    while (!args.isEmpty() && registry().contains(args.first()))
        selected << args.takeFirst();
    if (selected.isEmpty()) {
        if (!args.isEmpty() && !args.first().startsWith('-')) {
            std::fprintf(stderr, "unknown test class: %s\n", qPrintable(args.first()));
            return 2;
        }
        selected = registry().keys();
    }

    int failures = 0;
    // Kept to the end: stores opened by one class keep pointing into its folders.
    std::vector<std::unique_ptr<TestEnvironment>> classEnvironments;
    for (const QString& name : selected) {
        if ((!xvfb && TestRegistry::needsX11(name)) || (selected.size() > 1 && TestRegistry::needsOwnProcess(name))) {
            failures += QProcess::execute(program, QStringList{name} + args) == 0 ? 0 : 1;
            continue;
        }
        // Each class starts as in a process of its own: a fresh home, and no settings left behind.
        if (selected.size() > 1)
            startAfresh(classEnvironments);
        std::unique_ptr<QObject> test = registry().value(name)();
        failures += QTest::qExec(test.get(), QStringList{program} + args);
        closeKeptConnections();
        settleFocusReports();
    }
    return failures == 0 ? 0 : 1;
}
