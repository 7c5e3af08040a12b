#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/UserDefaults.h"
#include "results/ResultsSession.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/ReadyBootstrap.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationSidebar.h"
#include "window/ConversationTabCommands.h"
#include "window/MainWorkspaces.h"
#include "window/VoiceWorkspace.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace BackendTestSupport;

// The workspace in front, its right panes, the workspace loaders, the command hub's actions and
// its wiring. The ready cases run the real stand-in backend.
class TestContentViewModes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void init()
    {
        ContentViewStandin::resetWindowState();
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_content.reset();
        if (m_backend)
            m_backend->stop();
        m_backend.reset();
        m_appState.reset();
    }

    void storedModeReads_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("voiceEnabled");
        QTest::addColumn<int>("mode");
        QTest::newRow("knowledge") << "knowledge" << false << int(MainWorkspaceMode::Knowledge);
        QTest::newRow("capitalised") << "Knowledge" << false << int(MainWorkspaceMode::Chat);
        QTest::newRow("spaces") << " vault" << false << int(MainWorkspaceMode::Chat);
        QTest::newRow("results") << "results" << false << int(MainWorkspaceMode::Results);
        // The voice workspace is parked: a stored "voice" reads as chat even with its mode on.
        QTest::newRow("voice, parked") << "voice" << true << int(MainWorkspaceMode::Chat);
        QTest::newRow("voice while its mode is off") << "voice" << false << int(MainWorkspaceMode::Chat);
        QTest::newRow("unknown") << "mail" << false << int(MainWorkspaceMode::Chat);
    }

    void storedModeReads()
    {
        QFETCH(QString, stored);
        QFETCH(bool, voiceEnabled);
        QFETCH(int, mode);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), stored);
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), voiceEnabled);
        makeContent();
        QCOMPARE(int(m_content->workspaces()->mode()), mode);
        QCOMPARE(m_content->sidebar()->modeRail()->workspaceMode(), m_content->workspaces()->mode());
        QCOMPARE(m_appState->workspaceModeIsKnowledge, mode == int(MainWorkspaceMode::Knowledge));
    }

    void voiceRequestWhileItsModeIsOffOrParkedChangesNothing_data()
    {
        QTest::addColumn<bool>("voiceEnabled");
        QTest::newRow("mode off") << false;
        QTest::newRow("mode on, workspace parked") << true;
    }
    void voiceRequestWhileItsModeIsOffOrParkedChangesNothing()
    {
        QFETCH(bool, voiceEnabled);
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), voiceEnabled);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), QStringLiteral("vault"));
        makeContent();
        m_content->workspaces()->setMode(MainWorkspaceMode::Voice);
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey)),
                 QStringLiteral("vault"));
        QVERIFY(m_appState->workspaceModeIsVault);
    }

    void leavingAWorkspaceLetsGoOfItsChat()
    {
        makeContent();
        m_content->workspaces()->setMode(MainWorkspaceMode::Results);
        QVERIFY(m_content->workspaces()->resultsSession()->isResultsWorkspaceForeground);
        m_appState->vaultEditorFocused = true;
        m_content->workspaces()->setMode(MainWorkspaceMode::Chat);
        QVERIFY(m_content->workspaces()->resultsChatViewModel()->isDisconnected());
        QVERIFY(!m_content->workspaces()->vaultChatViewModel()->isDisconnected());
        QVERIFY(!m_content->chatViewModel()->isDisconnected());
        QVERIFY(!m_appState->vaultEditorFocused);
        QVERIFY(!m_content->workspaces()->resultsSession()->isResultsWorkspaceForeground);
        // The stored value, whoever writes it, moves the flags and the rail.
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), QStringLiteral("knowledge"));
        QVERIFY(m_content->workspaces()->knowledgeWorkspaceSession()->isKnowledgeWorkspaceForeground());
        QVERIFY(m_content->workspaces()->knowledgeLibraryViewModel()->isWorkspaceForeground());
        QCOMPARE(m_content->sidebar()->modeRail()->workspaceMode(), MainWorkspaceMode::Knowledge);
        m_content->workspaces()->setMode(MainWorkspaceMode::Vault);
        QVERIFY(m_content->workspaces()->knowledgeChatViewModel()->isDisconnected());
        QVERIFY(!m_content->workspaces()->knowledgeLibraryViewModel()->isWorkspaceForeground());
    }

    void knowledgeModeShowsTheLibraryInTheSidebar()
    {
        makeContent();
        m_content->workspaces()->setMode(MainWorkspaceMode::Knowledge);
        QVERIFY(qobject_cast<KnowledgeCorpusNavigatorColumn*>(m_content->sidebar()->column()->shownWidget()));
        // Built once: coming back shows the same column.
        QWidget* column = m_content->sidebar()->column()->shownWidget();
        m_content->workspaces()->setMode(MainWorkspaceMode::Chat);
        m_content->workspaces()->setMode(MainWorkspaceMode::Knowledge);
        QCOMPARE(m_content->sidebar()->column()->shownWidget(), column);
    }

    void rightPaneSelections()
    {
        makeContent();
        QCOMPARE(m_content->workspaces()->knowledgeRightPaneSelection(), KnowledgeRightPane::chat);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::knowledgeRightPaneKey), QStringLiteral("related"));
        QCOMPARE(m_content->workspaces()->knowledgeRightPaneSelection(), KnowledgeRightPane::related);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::resultsRightPaneKey), QStringLiteral("related"));
        QCOMPARE(m_content->workspaces()->resultsRightPaneSelection(), ResultsRightPane::chat);
        m_content->workspaces()->setVaultRightPaneSelection(VaultRightPane::activity);
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(MainWorkspaces::vaultRightPaneKey)),
                 QStringLiteral("activity"));
        m_content->workspaces()->showVaultChatPane();
        QCOMPARE(m_content->workspaces()->vaultRightPaneSelection(), VaultRightPane::chat);
        QVERIFY(UserDefaults::standard().boolValue(QString::fromLatin1(MainWorkspaces::vaultRightPaneVisibleKey), false));
    }

    void hubActionsOnTabsVaultAndKnowledge()
    {
        makeContent();
        m_content->tabCommands()->closeCurrentTab(); // no tabs: nothing
        QCOMPARE(m_content->branches()->branchToClose(), std::optional<QString>());
        m_content->workspaces()->toggleVaultFind();
        const std::optional<QUuid> first = m_content->workspaces()->vaultWorkspaceSession()->vaultFindPresentToken();
        AppCommands::invoke(m_appState->commands()->onToggleVaultFind);
        QVERIFY(first);
        QVERIFY(m_content->workspaces()->vaultWorkspaceSession()->vaultFindPresentToken() != first);
        KnowledgeLibraryViewModel* library = m_content->workspaces()->knowledgeLibraryViewModel();
        library->setNewFolderName(QStringLiteral("typed before"));
        AppCommands::invoke(m_appState->commands()->onKnowledgeNewFolder);
        QCOMPARE(library->newFolderName(), QString());
        QVERIFY(library->showNewFolderAlert());
        library->setSelectedSlug(QStringLiteral("papers"));
        AppCommands::invoke(m_appState->commands()->onKnowledgeAddDocuments);
        QVERIFY(library->showAddSheet());
        QCOMPARE(library->addTargetKey(), QStringLiteral("papers"));
        QVERIFY(!library->addUseURL());
        AppCommands::invoke(m_appState->commands()->onKnowledgeAddFromWeb);
        QVERIFY(library->addUseURL());
        QCOMPARE(library->addTargetKey(), QStringLiteral("__new_folder__"));
        // The memory pane toggles only while the memory turn inspector is on.
        AppCommands::invoke(m_appState->commands()->onToggleMemoryInspectorPane);
        QCOMPARE(m_content->frame()->rightPane(), RightPane::activity);
        AppCommands::invoke(m_appState->commands()->onSelectWorkspaceMode, MainWorkspaceMode::Results);
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Results);
    }

    void memoryInspectorHooks()
    {
        makeContent();
        m_content->frame()->setRightPane(RightPane::memory);
        m_content->workspaces()->checkMemoryPane(); // the memory turn inspector is off
        QCOMPARE(m_content->frame()->rightPane(), RightPane::activity);
        m_content->frame()->setRightPane(RightPane::terminal);
        m_content->workspaces()->checkMemoryPane();
        QCOMPARE(m_content->frame()->rightPane(), RightPane::terminal);

        // Vault notes of the last turn go back on the newest agent reply, unless it has its own.
        const VaultInjectedNote note{QStringLiteral("n1"), QStringLiteral("p1"), QStringLiteral("Trip")};
        m_content->workspaces()->memoryInspectorViewModel()->setLastVaultInjectedNotes({note});
        ChatMessage question(QStringLiteral("Where to?"), true, BubbleType::user);
        ChatMessage reply(QStringLiteral("Lisbon."), false, BubbleType::agent);
        m_content->chatViewModel()->setMessages({question, reply});
        m_content->workspaces()->restoreVaultInjectedNotes();
        QCOMPARE(m_content->chatViewModel()->messages().last().vaultInjectedNotes, QList<VaultInjectedNote>{note});
        QVERIFY(m_content->chatViewModel()->messages().first().vaultInjectedNotes.isEmpty());

        // No conversation on screen: the atlas highlights nothing; an explicit highlight wins.
        m_content->workspaces()->seedMemoryAtlasHighlights();
        QVERIFY(m_appState->memoryAtlasHighlightPaths().isEmpty());
        QVERIFY(!m_appState->memoryAtlasPendingSelection());
        MemoryTurnSummary summary;
        summary.writes = {QJsonObject{{QStringLiteral("path"), QStringLiteral("memory/shards/b.md")}},
                          QJsonObject{{QStringLiteral("path"), QStringLiteral("MEMORY.md")}},
                          QJsonObject{{QStringLiteral("path"), QStringLiteral("memory/shards/b.md")}}};
        QCOMPARE(summary.referencedMemoryPaths(), (QStringList{"memory/shards/b.md", "MEMORY.md"}));
        QCOMPARE(memoryAtlasTagForPath(QStringLiteral("memory/shards/b.md")), std::optional<QString>("shard:b"));
    }

    void wiringTwiceRunsEachActionOnce()
    {
        makeContent();
        m_content->installStateHubActions();
        m_content->installStateHubActions();
        QSignalSpy modes(m_content->workspaces(), &MainWorkspaces::modeChanged);
        AppCommands::invoke(m_appState->commands()->onSelectWorkspaceMode, MainWorkspaceMode::Vault);
        // One switch: the stored value's observer and the switch itself each say so once.
        QCOMPARE(modes.count(), 2);
    }

    void openRequestWhileKnowledgeIsInFrontAndTheBackendStarts()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), QStringLiteral("knowledge"));
        makeContent();
        m_content->workspaces()->handleKnowledgeOpenRequest(QVariantMap{{"corpus", "papers"}, {"source", "doc-1"}, {"page", 3}});
        QVERIFY(!m_content->workspaces()->knowledgeWorkspaceSession()->hasPendingHandoff());
        QCOMPARE(m_content->workspaces()->knowledgeLoaderRuns(), 0);
        QCOMPARE(m_content->workspaces()->knowledgeLibraryViewModel()->pendingOpenSourceID(), std::optional<QString>("doc-1"));
        QCOMPARE(m_content->workspaces()->knowledgeLibraryViewModel()->pendingOpenPage(), std::optional<qint64>(3));
        // Without a dictionary nothing is pending and nothing runs.
        m_content->workspaces()->handleKnowledgeOpenRequest(std::nullopt);
        QCOMPARE(m_content->workspaces()->knowledgeLoaderRuns(), 0);
    }

    void readyBackendLoadsTheWorkspaceInFront()
    {
        startBackend();
        makeContent();
        QTRY_VERIFY_WITH_TIMEOUT(m_content->readyBootstrap()->didRun(), 15000);
        // Chat in front and ready: an open request switches and one loader run takes it.
        m_content->workspaces()->handleKnowledgeOpenRequest(QVariantMap{{"slug", "papers"}, {"corpus_label", "Papers"}});
        QCOMPARE(m_content->workspaces()->mode(), MainWorkspaceMode::Knowledge);
        QCOMPARE(m_content->workspaces()->knowledgeLoaderRuns(), 1);
        QTRY_VERIFY(!m_content->workspaces()->knowledgeWorkspaceSession()->hasPendingHandoff());
        // Knowledge to knowledge with nothing pending: no further run.
        m_content->workspaces()->setMode(MainWorkspaceMode::Knowledge);
        QCOMPARE(m_content->workspaces()->knowledgeLoaderRuns(), 1);
        m_content->workspaces()->setMode(MainWorkspaceMode::Vault);
        QVERIFY(!m_content->workspaces()->knowledgeLibraryViewModel()->isWorkspaceForeground());
        m_content->workspaces()->setMode(MainWorkspaceMode::Results);
        QVERIFY(m_content->workspaces()->resultsSession()->catalog().error().isEmpty());
        QVERIFY(m_content->workspaces()->resultsSession()->catalog().loadCount() >= 2); // the bootstrap's and the switch's
    }

    void closeAndRenameActOnTheSelectedTab()
    {
        startBackend();
        const QString root = ContentViewStandin::fetch(*m_backend, "POST", QStringLiteral("conversations/new"), {}).object().value("thread_id").toString();
        ContentViewStandin::fetch(*m_backend, "POST", QStringLiteral("test/chat/seed"),
                      QJsonObject{{"thread_id", root},
                                  {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan a trip"}},
                                                          QJsonObject{{"role", "assistant"}, {"content", "Where to?"}}}}});
        const QString branch = ContentViewStandin::fetch(*m_backend, "POST", QStringLiteral("conversations/branch"),
                                             QJsonObject{{"parent_thread_id", root}, {"branch_at_message_index", 1}}).object()
                                   .value("thread_id")
                                   .toString();
        QVERIFY(!branch.isEmpty());
        ContentViewStandin::fetch(*m_backend, "POST", QStringLiteral("set_thread"), QJsonObject{{"thread_id", root}});
        makeContent();
        QTRY_COMPARE_WITH_TIMEOUT(m_content->tabs()->threadIDs(), (QStringList{root, branch}), 15000);
        QSignalSpy dialogs(m_content->dialogs(), &WindowDialogs::dialogPresented);
        m_content->tabs()->selectTab(0);
        AppCommands::invoke(m_appState->commands()->onCloseTab);
        QCOMPARE(m_content->branches()->branchToClose(), std::optional<QString>());
        m_content->tabs()->selectTab(1);
        AppCommands::invoke(m_appState->commands()->onCloseTab);
        QCOMPARE(m_content->branches()->branchToClose(), std::optional<QString>(branch));
        AppCommands::invoke(m_appState->commands()->onRenameTab);
        QVERIFY(!dialogs.isEmpty());
        QCOMPARE(dialogs.last().first().value<QWidget*>()->objectName(), QStringLiteral("renameTabSheet"));
        QTRY_COMPARE(m_content->workspaces()->resultsSession()->boundThreadID(), branch);
    }

private:
    void startBackend()
    {
        m_backend->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_backend->state().isReady(), 20000);
    }

    void makeContent()
    {
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
};

KAVO_TEST(TestContentViewModes)
#include "TestContentViewModes.moc"
