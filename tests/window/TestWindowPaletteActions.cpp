#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/MainChatInfluence.h"
#include "window/VoiceWorkspace.h"
#include "window/WindowPaletteActions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {

// Commands that write what they were asked into `calls`.
WindowPaletteCommands recordingPaletteCommands(QStringList& calls)
{
    WindowPaletteCommands commands;
    commands.newConversation = [&calls] { calls << QStringLiteral("new"); };
    commands.duplicateTab = [&calls] { calls << QStringLiteral("duplicate"); };
    commands.searchAll = [&calls] { calls << QStringLiteral("search"); };
    commands.togglePane = [&calls](RightPane pane) { calls << QStringLiteral("pane:") + RightPaneStorage::rawValue(pane); };
    commands.openKnowledge = [&calls] { calls << QStringLiteral("knowledge"); };
    commands.setWorkspaceMode = [&calls](MainWorkspaceMode mode) {
        calls << QStringLiteral("mode:") + MainWorkspaceModes::rawValue(mode);
    };
    commands.copySupportSnippet = [&calls] { calls << QStringLiteral("snippet"); };
    commands.showShortcuts = [&calls] { calls << QStringLiteral("shortcuts"); };
    return commands;
}

void runPaletteAction(const QList<PaletteAction>& actions, const QString& id)
{
    for (const PaletteAction& action : actions) {
        if (action.id == id)
            action.run();
    }
}

} // namespace

// What each of the main window's palette actions asks of the window, and that nothing is asked
// once the window is gone.
class TestWindowPaletteActions : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), true);
        UserDefaults::standard().setValue(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), true);
    }

    void eachActionRunsItsCommand_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("call");
        QTest::newRow("new") << "new-conversation" << "new";
        QTest::newRow("duplicate") << "duplicate-tab" << "duplicate";
        QTest::newRow("search") << "search-all" << "search";
        QTest::newRow("activity") << "toggle-activity" << "pane:" + RightPaneStorage::rawValue(RightPane::activity);
        QTest::newRow("memory") << "toggle-memory-inspector" << "pane:" + RightPaneStorage::rawValue(RightPane::memory);
        QTest::newRow("knowledge") << "open-knowledge" << "knowledge";
        QTest::newRow("vault") << "toggle-vault" << "mode:" + MainWorkspaceModes::rawValue(MainWorkspaceMode::Vault);
        QTest::newRow("chat") << "open-chat" << "mode:" + MainWorkspaceModes::rawValue(MainWorkspaceMode::Chat);
        QTest::newRow("terminal") << "toggle-terminal" << "pane:" + RightPaneStorage::rawValue(RightPane::terminal);
        QTest::newRow("live view") << "toggle-live-view" << "pane:" + RightPaneStorage::rawValue(RightPane::liveView);
        QTest::newRow("dashboard") << "toggle-plugin-dashboard"
                                   << "pane:" + RightPaneStorage::rawValue(RightPane::pluginDashboard);
        QTest::newRow("mesh") << "toggle-mesh" << "pane:" + RightPaneStorage::rawValue(RightPane::mesh);
        QTest::newRow("diagnostics") << "copy-diagnostics" << "snippet";
        QTest::newRow("shortcuts") << "shortcut-cheat-sheet" << "shortcuts";
    }

    void eachActionRunsItsCommand()
    {
        QFETCH(QString, id);
        QFETCH(QString, call);
        QStringList calls;
        QObject owner;
        const QList<PaletteAction> actions = windowPaletteActions(recordingPaletteCommands(calls), true, &owner);
        runPaletteAction(actions, id);
        QCOMPARE(calls, QStringList{call});
    }

    void theMemoryToggleWaitsForItsSwitch()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), false);
        QStringList calls;
        QObject owner;
        runPaletteAction(windowPaletteActions(recordingPaletteCommands(calls), true, &owner),
                         QStringLiteral("toggle-memory-inspector"));
        QVERIFY(calls.isEmpty());
    }

    // The voice workspace is parked: no voice row even with voice conversation mode on; a window
    // with the workspace in place offers it.
    void theVoiceRowWaitsForTheVoiceWorkspace()
    {
        QStringList calls;
        QObject owner;
        QStringList ids;
        for (const PaletteAction& action : windowPaletteActions(recordingPaletteCommands(calls), true, &owner))
            ids << action.id;
        QVERIFY(!ids.contains(QStringLiteral("open-voice")));
        VoiceWorkspace::setStashedForTesting(false);
        runPaletteAction(windowPaletteActions(recordingPaletteCommands(calls), true, &owner), QStringLiteral("open-voice"));
        VoiceWorkspace::setStashedForTesting(std::nullopt);
        QCOMPARE(calls, QStringList{"mode:" + MainWorkspaceModes::rawValue(MainWorkspaceMode::Voice)});
    }

    void nothingRunsOnceTheWindowIsGone()
    {
        QStringList calls;
        auto owner = std::make_unique<QObject>();
        const QList<PaletteAction> actions = windowPaletteActions(recordingPaletteCommands(calls), true, owner.get());
        QCOMPARE(actions.size(), 15);
        owner.reset();
        for (const PaletteAction& action : actions) {
            if (action.id != QLatin1String("open-preferences")) // the settings need no window
                action.run();
        }
        QVERIFY(calls.isEmpty());
    }
};

KAVO_TEST(TestWindowPaletteActions)
#include "TestWindowPaletteActions.moc"
