#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/WorkspaceInspectorPanes.h"

#include <QTest>

// The knowledge, Results and vault workspaces' inspector panes as stored: each under its own keys,
// what each kind reads as, and the toggle.
class TestWorkspaceInspectorPanes : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void readsTheStoredKind_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored reads as chat") << "vault" << "" << "chat";
        QTest::newRow("activity") << "results" << "activity" << "activity";
        QTest::newRow("knowledge knows related") << "knowledge" << "related" << "related";
        QTest::newRow("the vault does not") << "vault" << "related" << "chat";
        QTest::newRow("other text reads as chat") << "knowledge" << "memory" << "chat";
    }

    void readsTheStoredKind()
    {
        QFETCH(QString, mode);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const MainWorkspaceMode workspace = *MainWorkspaceModes::fromRawValue(mode);
        if (!stored.isEmpty())
            UserDefaults::standard().setValue(QStringLiteral("kavo_%1_right_pane_v1").arg(mode), stored);
        QCOMPARE(WorkspaceInspectorPanes::kind(workspace), expected);
        QVERIFY(WorkspaceInspectorPanes::isVisible(workspace));
    }

    void togglesUnderTheWorkspacesOwnKeys_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("visibleAfterSecond");
        QTest::newRow("the same pane twice hides it") << "knowledge" << "activity" << "activity" << false;
        QTest::newRow("another pane keeps it shown") << "results" << "activity" << "chat" << true;
        QTest::newRow("vault") << "vault" << "chat" << "chat" << false;
    }

    void togglesUnderTheWorkspacesOwnKeys()
    {
        QFETCH(QString, mode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, visibleAfterSecond);
        const MainWorkspaceMode workspace = *MainWorkspaceModes::fromRawValue(mode);
        // Shown at first: the first press of another kind keeps it shown, of its own kind hides it.
        WorkspaceInspectorPanes::toggle(workspace, first);
        QCOMPARE(WorkspaceInspectorPanes::kind(workspace), first);
        QCOMPARE(WorkspaceInspectorPanes::isVisible(workspace), first != QLatin1String("chat"));
        WorkspaceInspectorPanes::setVisible(workspace, true);
        WorkspaceInspectorPanes::toggle(workspace, second);
        QCOMPARE(WorkspaceInspectorPanes::kind(workspace), second);
        QCOMPARE(WorkspaceInspectorPanes::isVisible(workspace), visibleAfterSecond);
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("kavo_%1_right_pane_v1").arg(mode)), second);
        QCOMPARE(UserDefaults::standard().boolValue(QStringLiteral("kavo_%1_right_pane_visible_v1").arg(mode), true),
                 visibleAfterSecond);
        // The other workspaces' panes stay as they were.
        for (const MainWorkspaceMode other : {MainWorkspaceMode::Knowledge, MainWorkspaceMode::Results, MainWorkspaceMode::Vault}) {
            if (other == workspace)
                continue;
            QCOMPARE(WorkspaceInspectorPanes::kind(other), QStringLiteral("chat"));
            QVERIFY(WorkspaceInspectorPanes::isVisible(other));
        }
    }
};

KAVO_TEST(TestWorkspaceInspectorPanes)
#include "TestWorkspaceInspectorPanes.moc"
