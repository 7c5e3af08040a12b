#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/WindowPaneWidths.h"

#include <QTest>

// The main window's remembered widths: which key each workspace's inspector stores under, and
// the chat inspector's width taken again from its stored value.
class TestWindowPaneWidths : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void eachWorkspaceStoresItsOwnInspectorWidth_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("key");
        QTest::newRow("chat") << "chat" << "kavo_inspector_width";
        QTest::newRow("voice uses the chat inspector") << "voice" << "kavo_inspector_width";
        QTest::newRow("knowledge") << "knowledge" << "kavo_knowledge_inspector_width_v1";
        QTest::newRow("results") << "results" << "kavo_results_inspector_width_v1";
        QTest::newRow("vault") << "vault" << "kavo_vault_inspector_width_v1";
    }

    void eachWorkspaceStoresItsOwnInspectorWidth()
    {
        QFETCH(QString, mode);
        QFETCH(QString, key);
        const std::optional<MainWorkspaceMode> workspace = MainWorkspaceModes::fromRawValue(mode);
        QVERIFY(workspace);
        WindowPaneWidths widths;
        widths.load();
        widths.saveInspectorWidth(*workspace, 611);
        QCOMPARE(widths.inspectorWidth(*workspace), 611.0);
        QCOMPARE(UserDefaults::standard().doubleValue(key), 611.0);
        const QStringList stored = UserDefaults::standard().keys();
        QCOMPARE(stored, QStringList{key});
        // A fresh set reads it back through the key's clamp.
        WindowPaneWidths again;
        again.load();
        QCOMPARE(again.inspectorWidth(*workspace), 611.0);
    }

    void theChatInspectorTakesItsStoredWidthAgain_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("below 300 keeps the width") << 299.0 << 420.0;
        QTest::newRow("300") << 300.0 << 300.0;
        QTest::newRow("above 1200 caps") << 1500.0 << 1200.0;
    }

    void theChatInspectorTakesItsStoredWidthAgain()
    {
        QFETCH(double, stored);
        QFETCH(double, expected);
        WindowPaneWidths widths;
        widths.load();
        UserDefaults::standard().setValue(QLatin1String(WindowPaneWidths::inspectorWidthKey), stored);
        widths.reloadChatInspectorWidth();
        QCOMPARE(widths.rightPaneWidth(), expected);
    }

    void balancingStoresTheChatInspectorWidth()
    {
        WindowPaneWidths widths;
        widths.load();
        widths.balanceChatInspector(1400);
        QCOMPARE(widths.rightPaneWidth(), 573.0);
        QCOMPARE(UserDefaults::standard().doubleValue(QLatin1String(WindowPaneWidths::inspectorWidthKey)), 573.0);
        widths.saveSidebarColumnWidth(300);
        QCOMPARE(widths.sidebarColumnWidth(), 300.0);
        QCOMPARE(UserDefaults::standard().doubleValue(QLatin1String(WindowPaneWidths::sidebarColumnWidthKey)), 300.0);
    }
};

KAVO_TEST(TestWindowPaneWidths)
#include "TestWindowPaneWidths.moc"
