#include "support/TestEnvironment.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QMap>
#include <QTest>

#include <cstdio>

namespace {
QMap<QString, TestRegistry::Factory>& registry()
{
    static QMap<QString, TestRegistry::Factory> classes;
    return classes;
}
} // namespace

bool TestRegistry::add(const char* className, Factory factory)
{
    registry().insert(QString::fromLatin1(className), std::move(factory));
    return true;
}

// Usage: <binary> [ClassName [QtTest options...]]. Without a class name every class runs.
int main(int argc, char* argv[])
{
    TestEnvironment environment; // fresh HOME and XDG folders before anything reads them
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kavo"));

    QStringList args = app.arguments();
    const QString program = args.takeFirst();
    QStringList selected;
    if (!args.isEmpty() && registry().contains(args.first()))
        selected << args.takeFirst();
    else if (!args.isEmpty() && !args.first().startsWith('-')) {
        std::fprintf(stderr, "unknown test class: %s\n", qPrintable(args.first()));
        return 2;
    } else
        selected = registry().keys();

    int failures = 0;
    for (const QString& name : selected) {
        std::unique_ptr<QObject> test = registry().value(name)();
        failures += QTest::qExec(test.get(), QStringList{program} + args);
    }
    return failures == 0 ? 0 : 1;
}
