#include "chat/engine/ResultsRouting.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestResultsRouting : public QObject
{
    Q_OBJECT
private slots:
    void singleLineTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("line break") << QStringLiteral("Q3\nplan") << 120 << QStringLiteral("Q3 plan");
        QTest::newRow("blank") << QStringLiteral(" \n\u2028 ") << 120 << QString();
        QTest::newRow("121 cut") << QString(121, u'x') << 120 << QString(120, u'x');
        QTest::newRow("tab removed") << QStringLiteral("a\tb") << 120 << QStringLiteral("ab");
        QTest::newRow("runs kept") << QStringLiteral("a  b") << 120 << QStringLiteral("a  b");
    }
    void singleLineTitles()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(resultsSingleLineTitle(text, limit).value_or(QString()), expected);
    }

    void toastTexts()
    {
        QCOMPARE(resultsToastTitle(QString(61, u'a'), 60), QString(59, u'a') + QStringLiteral("\u2026"));
        QCOMPARE(resultsToastTitle(QString(60, u'a'), 60), QString(60, u'a'));
        QCOMPARE(resultsToastTitle(QString(), 60), QStringLiteral("Untitled result"));
        QCOMPARE(resultsBackgroundToastMessage(QStringLiteral("Deck"), 0), QStringLiteral("New result: Deck"));
        QCOMPARE(resultsBackgroundToastMessage(QStringLiteral("Deck"), 1), QStringLiteral("New result: Deck"));
        QCOMPARE(resultsBackgroundToastMessage(QStringLiteral("Deck"), 3), QStringLiteral("3 new results"));
        QCOMPARE(resultsBackgroundToastActionTitle(true, 2), QStringLiteral("Show results"));
        QCOMPARE(resultsBackgroundToastActionTitle(true, 1), QStringLiteral("Open result"));
        QCOMPARE(resultsBackgroundToastActionTitle(false, 1), QStringLiteral("View in Results"));
        QCOMPARE(resultsBackgroundToastActionAccessibilityLabel(false, 5), QStringLiteral("Show new results in catalog"));
        QCOMPARE(resultsBackgroundToastActionAccessibilityLabel(true, 1), QStringLiteral("Open latest result"));
        QCOMPARE(resultsBackgroundToastActionAccessibilityLabel(false, 1), QStringLiteral("Open result in Results workspace"));
    }

    void focusChecks()
    {
        const QString longID = QString(129, u'a');
        QVERIFY(!isFocusedResultsThread(QStringLiteral("-a"), QStringLiteral("-a"), QString(), QString(), QString()));
        QVERIFY(!isFocusedResultsThread(longID, longID, QString(), QString(), longID));
        QVERIFY(isFocusedResultsThread(QStringLiteral(" t1 "), QStringLiteral("x"), QStringLiteral("t1"), QStringLiteral("t2"), QString()));
        QVERIFY(!isFocusedResultsThread(QStringLiteral("t2"), QStringLiteral("t2"), QStringLiteral("t1"), QString(), QStringLiteral("t2")));
        QVERIFY(isFocusedResultsThread(QStringLiteral("t3"), QStringLiteral("t9"), QString(), QString(), QStringLiteral("t3")));
        QVERIFY(isFocusedResultsThread(QStringLiteral("t9"), QStringLiteral("t9"), QStringLiteral("-bad"), QString(), QString()));
        QVERIFY(!isFocusedThread(QStringLiteral("t1"), QString(), QStringLiteral("-x")));
        QVERIFY(isFocusedThread(QStringLiteral("t1"), QString(), QStringLiteral(" t1")));
    }

    void storedModes()
    {
        UserDefaults& defaults = UserDefaults::standard();
        QCOMPARE(storedResultsAutoSwitchMode(defaults), ResultsAutoSwitchMode::always);
        defaults.setValue(QStringLiteral("kavo_results_auto_switch_mode_v1"), QStringLiteral("sometimes"));
        QCOMPARE(storedResultsAutoSwitchMode(defaults), ResultsAutoSwitchMode::always);
        defaults.setValue(QStringLiteral("kavo_results_auto_switch_mode_v1"), QStringLiteral("chatOnly"));
        QCOMPARE(storedResultsAutoSwitchMode(defaults), ResultsAutoSwitchMode::chatOnly);

        defaults.setValue(QStringLiteral("kavo_main_workspace_mode_v1"), QStringLiteral("voice"));
        QCOMPARE(storedMainWorkspaceMode(defaults, true, false), MainWorkspaceMode::Voice);
        QCOMPARE(storedMainWorkspaceMode(defaults, true, true), MainWorkspaceMode::Chat);
        QCOMPARE(storedMainWorkspaceMode(defaults, std::nullopt, false), MainWorkspaceMode::Chat);
        defaults.setValue(QStringLiteral("voice_conversation_mode_enabled"), true);
        QCOMPARE(storedMainWorkspaceMode(defaults, std::nullopt, false), MainWorkspaceMode::Voice);
        defaults.setValue(QStringLiteral("kavo_main_workspace_mode_v1"), QStringLiteral("results"));
        QCOMPARE(storedMainWorkspaceMode(defaults, std::nullopt, true), MainWorkspaceMode::Results);
        defaults.setValue(QStringLiteral("kavo_main_workspace_mode_v1"), QStringLiteral("gallery"));
        QCOMPARE(storedMainWorkspaceMode(defaults, std::nullopt, true), MainWorkspaceMode::Chat);
    }
};

KAVO_TEST(TestResultsRouting)
#include "TestResultsRouting.moc"
