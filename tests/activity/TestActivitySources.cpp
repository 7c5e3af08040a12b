#include "activity/ActivitySources.h"
#include "design/SymbolIcon.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestActivitySources : public QObject
{
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("subagent");
        QTest::newRow("agent") << "agent" << "agent" << "brain.head.profile" << false;
        QTest::newRow("subagent") << "subagent" << "subagent" << "person.2.gobackward" << true;
        QTest::newRow("Kanban-Worker") << "Kanban-Worker" << "kanban worker" << "person.2.gobackward" << true;
        QTest::newRow("background_task") << "background_task" << "background" << "moon.stars" << false;
        QTest::newRow("Background") << "Background" << "Background" << "moon.stars" << false;
        QTest::newRow("task_plan") << "task_plan" << "task plan" << "list.bullet.rectangle" << false;
        QTest::newRow("kAnBaN") << "kAnBaN" << "Kanban" << "rectangle.split.3x1" << false;
        QTest::newRow("kanban_coordinator") << "kanban_coordinator" << "coordinator" << "person.2.badge.gearshape" << false;
        QTest::newRow("cron") << "cron" << "cron" << "clock.arrow.circlepath" << false;
        QTest::newRow("curiosity") << "curiosity" << "curiosity" << "sparkles" << false;
        QTest::newRow("drives") << "drives" << "drives" << "externaldrive" << false;
        QTest::newRow("proactive") << "proactive" << "proactive" << "bell.badge" << false;
        QTest::newRow("mlx") << "MLX" << "mlx" << "cpu" << false;
        QTest::newRow("utility_model") << "utility_model" << "utility" << "wrench.adjustable" << false;
        QTest::newRow("plugin") << "plugin" << "plugin" << "puzzlepiece.extension" << false;
        QTest::newRow("live_view") << "live_view" << "live" << "dot.radiowaves.left.and.right" << false;
        QTest::newRow("Foo_Bar") << "Foo_Bar" << "Foo_Bar" << "circle.dotted" << false;
        QTest::newRow("subagent_researcher") << "subagent_researcher" << "subagent_researcher" << "circle.dotted" << true;
        QTest::newRow("SUBAGENT_X") << "SUBAGENT_X" << "SUBAGENT_X" << "circle.dotted" << true;
        QTest::newRow("subagentx") << "subagentx" << "subagentx" << "circle.dotted" << false;
        QTest::newRow("empty") << "" << "" << "circle.dotted" << false;
    }
    void table()
    {
        QFETCH(QString, source);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(bool, subagent);
        QCOMPARE(sourceLabel(source), label);
        QCOMPARE(sourceSymbol(source), symbol);
        QCOMPARE(isSubagentSource(source), subagent);
        QVERIFY2(SymbolIcon::hasBundledSymbol(symbol), qPrintable(symbol));
    }
};

KAVO_TEST(TestActivitySources)
#include "TestActivitySources.moc"
