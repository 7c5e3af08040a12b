#include "activity/ActivityItem.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/RightPane.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "memory/MemoryInspectorViewModel.h"
#include "memory/MemoryTurnSummary.h"
#include "platform/AppClock.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "results/OperationalDownloadPrefs.h"
#include "settings/PluginStreamBridge.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/InlineApprovalCard.h"
#include "window/KavoCommands.h"
#include "window/BackendStatusView.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/ContentViewTabRules.h"
#include "window/ReadyBootstrap.h"
#include "window/RightPaneHost.h"
#include "window/WindowLifecycle.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandinWindow.h"
#include "window/EncryptionNotice.h"
#include "window/PostReadyStartup.h"
#include "window/SidebarEventStream.h"
#include "window/StateHubPresentations.h"
#include "window/WindowServices.h"
#include "window/MLXStartupWatch.h"
#include "window/OnboardingView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace BackendTestSupport;

namespace {

QByteArray lifecycleTestJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The main window's start-up, model server watch, event stream and notices, with the real
// supervisor running the stand-in backend.
class TestContentViewLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        MLXStartupWatch::Timing quick;
        quick.pause = std::chrono::milliseconds(30);
        quick.maxPolls = 5;
        MLXStartupWatch::setTimingForTesting(quick);
    }

    void cleanupTestCase()
    {
        MLXStartupWatch::setTimingForTesting(std::nullopt);
        EncryptionNotice::setEnabled(false);
        ContentViewStandin::finishClass();
    }

    void init()
    {
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
        call("POST", "test/mlx/script", {{"mode", "off"}});
        call("POST", "preferences", {{"mlx_enabled", false}, {"mlx_model", QJsonValue::Null},
                                     {"inference_engine", QJsonValue::Null}, {"use_external_backend", false},
                                     {"external_model", QJsonValue::Null}});
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_content.reset();
        m_backend->stop();
        m_backend.reset();
    }

    // Onboarding still needed: the welcome opens over the window, counts as modal, and Get
    // Started records it with the backend. The toolbar names the model by its last path part.
    void startupOpensOnboardingAndNamesTheModel()
    {
        call("POST", "test/onboarding/reset");
        call("POST", "preferences", {{"mlx_enabled", true}, {"mlx_model", " org/Tiny-Model-4bit "}});
        showContent();
        QVERIFY(m_boot->hasFinished());
        QVERIFY(m_appState->isLaunchComplete);
        QCOMPARE(m_content->postReadyStartup()->activeModelDisplayName(), QStringLiteral("Tiny-Model-4bit"));
        QVERIFY(m_content->dialogs()->showOnboarding());
        QVERIFY(m_appState->isOnboardingActive);
        QVERIFY(m_appState->isModalPresented);
        auto* welcome = m_content->findChild<OnboardingView*>();
        QVERIFY(welcome && welcome->isVisible());

        welcome->getStarted();
        QTRY_VERIFY_WITH_TIMEOUT(!m_content->dialogs()->showOnboarding(), 5000);
        QVERIFY(!m_appState->isOnboardingActive);
        QVERIFY(!m_appState->isModalPresented);
        QCOMPARE(call("GET", "onboarding/status").body.value("needed").toBool(true), false);
    }

    // Switching the engine renames the model in the title at once, without a restart.
    void windowTitleFollowsAnEngineSwitch()
    {
        call("POST", "preferences", {{"mlx_enabled", true}, {"mlx_model", "org/Tiny-Model-4bit"}});
        showContent();
        QMainWindow host;
        m_content->setParent(&host);
        host.show();
        call("POST", "preferences", {{"mlx_enabled", false}, {"inference_engine", "external"},
                                     {"use_external_backend", true}, {"external_model", "qwen2.5:7b"}});
        Notifications::post(KavoNotification::activeModelChanged);
        QTRY_COMPARE_WITH_TIMEOUT(host.windowTitle(), QStringLiteral("Kavo — qwen2.5:7b"), 10000);
        m_content->setParent(nullptr);
    }

    // The start-up fetch of the download settings keeps the chosen folder, and forgets it once unset.
    void startupReadsTheDownloadFolder()
    {
        const QString key = OperationalDownloadPrefs::overrideKey;
        call("POST", "preferences/downloads", {{"downloads_dir_override", "/srv/kavo-downloads/"}});
        showContent();
        QTRY_COMPARE(UserDefaults::standard().stringValue(key), QStringLiteral("/srv/kavo-downloads"));
        m_content.reset();

        call("POST", "preferences/downloads", {{"downloads_dir_override", QJsonValue::Null}});
        showContent();
        QTRY_VERIFY(!UserDefaults::standard().contains(key));
        OperationalDownloadPrefs::applyOperational({{"downloads_dir_override", "relative/dir"}});
        QVERIFY(!UserDefaults::standard().contains(key));
    }

    // The model server comes up while the window boots: the boot waits for it and ends on
    // "Model ready"; one that never comes up is reported as stalled, and a retry after the
    // boot clears the report.
    void startupWaitsForTheModelServer_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("comes up") << QJsonObject{{"mode", "starting"}, {"polls", 2}} << false;
        QTest::newRow("never starts") << QJsonObject{{"mode", "never"}, {"venv_installed", true}} << true;
    }

    void startupWaitsForTheModelServer()
    {
        QFETCH(QJsonObject, script);
        QFETCH(bool, stalled);
        call("POST", "preferences", {{"mlx_enabled", true}, {"mlx_model", "org/model"}});
        call("POST", "test/mlx/script", script);
        showContent();
        QVERIFY(m_boot->hasFinished());
        QCOMPARE(m_boot->modelFraction(), 1.0);
        QTRY_COMPARE(m_appState->mlxServerStalled(), stalled);
        if (!stalled) {
            // The chat view's own preference probe may ask too.
            QVERIFY(call("GET", "test/mlx/script").body.value("polls").toInt() >= 3);
            return;
        }
        // A retry after the boot keeps following the server: one that still never starts is
        // reported again, one that comes up clears the report.
        QVERIFY(m_appState->commands()->onRetryMLXStartup);
        QCoro::Task<> again = m_appState->commands()->onRetryMLXStartup();
        QVERIFY(!m_appState->mlxServerStalled());
        QTRY_VERIFY_WITH_TIMEOUT(again.isReady(), 10000);
        QVERIFY(m_appState->mlxServerStalled());
        call("POST", "test/mlx/script", {{"mode", "starting"}, {"polls", 1}});
        QCoro::Task<> retry = m_appState->commands()->onRetryMLXStartup();
        QTRY_VERIFY_WITH_TIMEOUT(retry.isReady(), 10000);
        QVERIFY(!m_appState->mlxServerStalled());
        QCOMPARE(call("GET", "test/mlx/script").body.value("polls").toInt(), 2);
    }

    // Every list change of a burst on the window's event stream gives one reload; none while a
    // move to the Trash runs. Display requests reach their handler.
    void eventStreamDebouncesListReloads()
    {
        showContent();
        QTRY_VERIFY_WITH_TIMEOUT(call("GET", "test/subscribers/chat:__sidebar__").body.value("count").toInt() >= 1, 10000);
        SidebarEventStream& stream = *m_content->sidebarStream();
        ManualClock clock;
        stream.setClock(clock);
        const auto restoreClock = qScopeGuard([&stream] { stream.setClock(AppClock::system()); });
        QSignalSpy events(&stream, &SidebarEventStream::eventReceived);
        QSignalSpy reloads(&stream, &SidebarEventStream::reloadRequested);
        for (int i = 0; i < 10; ++i)
            call("POST", "test/publish/chat:__sidebar__", {{"type", "conversations_changed"}});
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 10, 10000);
        // However far apart the events came, the reload waits for the last one.
        QCOMPARE(clock.msUntilNext(), std::optional<qint64>(400));
        const quint64 before = m_content->listLoader()->loadsStarted();
        clock.advance(399);
        QCOMPARE(reloads.size(), 0);
        clock.advance(1);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(clock.msUntilNext(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(m_content->listLoader()->loadsStarted() > before, 10000);

        m_content->trash()->setTrashInFlight(true);
        call("POST", "test/publish/chat:__sidebar__", {{"type", "conversations_changed"}});
        call("POST", "test/publish/chat:__sidebar__", {{"type", "display_window"}, {"thread_id", "t-1"}});
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 12, 10000);
        QCOMPARE(events.last().at(0).toString(), QStringLiteral("display_window"));
        clock.advance(400);
        QCOMPARE(reloads.size(), 1);
        m_content->trash()->setTrashInFlight(false);
    }

    // A conversation made elsewhere reaches the list through the stream.
    void eventStreamFollowsTheStore()
    {
        showContent();
        QTRY_VERIFY_WITH_TIMEOUT(call("GET", "test/subscribers/chat:__sidebar__").body.value("count").toInt() >= 1, 10000);
        const QString made = call("POST", "conversations/new").body.value("thread_id").toString();
        QVERIFY(!made.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_content->listModel()->conversations().begin(), m_content->listModel()->conversations().end(),
                                             [&](const Conversation& c) { return c.threadID == made; }),
                                 5000);
    }

    // The encryption notice (when offered at all) comes once per ready period until OK.
    void encryptionNoticeUntilAcknowledged()
    {
        showContent();
        QVERIFY2(!m_content->encryptionNotice()->isShown(), "off while the backend keeps no encrypted store");
        m_content.reset();

        EncryptionNotice::setEnabled(true);
        showContent();
        QVERIFY(m_content->encryptionNotice()->isShown());
        auto* notice = m_content->findChild<QMessageBox*>(QStringLiteral("EncryptionNotice"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->windowTitle(), QStringLiteral("Encryption"));
        QCOMPARE(notice->text(), QString::fromUtf8(EncryptionNotice::message));
        QCOMPARE(notice->buttons().size(), 1);
        notice->buttons().first()->click();
        QTRY_VERIFY(!m_content->encryptionNotice()->isShown());
        QVERIFY(UserDefaults::standard().boolValue(QString::fromLatin1(EncryptionNotice::shownKey), false));
        m_content.reset();

        showContent();
        QVERIFY(!m_content->encryptionNotice()->isShown());
        EncryptionNotice::setEnabled(false);
    }

    // While ready the workspace shows the chat; the snippet names the ready state.
    void supportSnippetNamesTheState()
    {
        call("POST", "preferences", {{"mlx_enabled", true}, {"mlx_model", "org/snippet-model"}});
        showContent();
        QVERIFY(!m_content->lifecycle()->backendStatusView()->isVisible());
        m_content->lifecycle()->copySupportSnippet();
        const QString snippet = QGuiApplication::clipboard()->text();
        QVERIFY(snippet.startsWith(QStringLiteral("Kavo diagnostics report (kavo-diagnostics-v1)\n")));
        QVERIFY(snippet.contains(QStringLiteral("\nBackend: ready\n")));
        QVERIFY(snippet.contains(QStringLiteral("\nActive model: snippet-model\n")));

        m_backend->stop();
        QTRY_VERIFY(m_content->lifecycle()->backendStatusView()->isVisible());
        QVERIFY(!m_content->lifecycle()->backendStatusView()->isShowingFailure());
        QVERIFY(!m_content->readyBootstrap()->didRun());
    }

    // The plug-in stream runs while the window is up; hiding the window stops the window's
    // streams and showing it again restarts them.
    void hiddenWindowStopsAndRestartsServices()
    {
        showContent();
        PluginStreamBridge* plugins = m_content->windowServices()->pluginStreamBridge();
        QTRY_VERIFY_WITH_TIMEOUT(plugins->isConnected(), 10000);
        QVariantMap received;
        const QMetaObject::Connection observer = Notifications::addObserver(
            KavoNotification::pluginStreamEventReceived, this, [&](const Notification& n) { received = n.userInfo; });
        call("POST", "test/publish/plugin_stream", {{"type", "plugin_event"}, {"plugin", "weather"}});
        QTRY_COMPARE(received.value("event").toJsonObject().value("plugin").toString(), QStringLiteral("weather"));
        Notifications::removeObserver(observer);

        m_content->hide();
        QVERIFY(!plugins->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(call("GET", "test/subscribers/chat:__sidebar__").body.value("count").toInt(), 0, 10000);

        m_content->show();
        QTRY_VERIFY_WITH_TIMEOUT(plugins->isConnected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(call("GET", "test/subscribers/chat:__sidebar__").body.value("count").toInt() >= 1, 10000);
    }

    // A tab change restarts the plug-in stream and moves the memory inspector to the new thread,
    // only while the backend is ready and only between two real threads.
    void tabChangesMoveTheInspector()
    {
        PythonBackend idle;
        AppState state;
        BootProgressModel boot({}, {}, false);
        {
            ContentView starting(&idle, &state, nullptr, &boot);
            starting.lifecycle()->handleCurrentTabChange(QStringLiteral("a"), QStringLiteral("b"));
            QVERIFY(starting.workspaces()->memoryInspectorViewModel()->threadID().isEmpty());
            QVERIFY(!starting.windowServices()->pluginStreamBridge()->isRunning());
        }

        showContent();
        MemoryInspectorViewModel* inspector = m_content->workspaces()->memoryInspectorViewModel();
        m_content->windowServices()->pluginStreamBridge()->stop();
        m_content->lifecycle()->handleCurrentTabChange(QString(), QStringLiteral("t-1"));
        QVERIFY(m_content->windowServices()->pluginStreamBridge()->isRunning());
        QVERIFY(inspector->threadID().isEmpty());
        m_content->lifecycle()->handleCurrentTabChange(QStringLiteral("t-1"), QStringLiteral("t-2"));
        QCOMPARE(inspector->threadID(), QStringLiteral("t-2"));

        // Switching the turn inspector off hides the full summaries; headlines stay.
        const QJsonObject turn = QJsonDocument::fromJson(
            "{\"schema_version\":2,\"influence_headline\":\"Used 1 memory\",\"sources\":[{\"kind\":\"tool_search\"}]}").object();
        inspector->ingestMemorySummary(MemoryTurnSummary::parse(turn), QStringLiteral("t-2"), QStringLiteral("t-2"),
                                       QString());
        QVERIFY(inspector->lastSummary().has_value());
        UserDefaults::standard().setValue(QStringLiteral("kavo_show_memory_turn_inspector"), true);
        // Switched on: the selected tab's stored turn, in full.
        QCOMPARE(inspector->threadID(), m_content->currentTabThreadID());
        const std::optional<QString> headline = inspector->lastInfluenceHeadline();
        UserDefaults::standard().setValue(QStringLiteral("kavo_show_memory_turn_inspector"), false);
        QVERIFY(!inspector->lastSummary().has_value());
        QCOMPARE(inspector->lastInfluenceHeadline(), headline);
    }

    // Nothing the window of the modern layout builds at a restart carries a style sheet, but
    // for an inspector pane open beside the chat: the first sheet brings Qt's style-sheet engine
    // into memory.
    void startsWithoutStyleSheets()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        showContent();
        const auto inOpenPane = [](const QWidget* widget) {
            for (const QWidget* up = widget; up; up = up->parentWidget())
                if (qobject_cast<const RightPaneHost*>(up) && up->isVisible())
                    return true;
            return false;
        };
        QStringList styled;
        for (const QWidget* widget : m_content->findChildren<QWidget*>())
            if (!widget->styleSheet().isEmpty() && !inOpenPane(widget))
                styled << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        QCOMPARE(styled, QStringList());
    }

    // The peek's activity pane is built when the panel first slides out, and kept while it comes
    // and goes for the same tab.
    void peekBuildsItsActivityPaneOnFirstShow()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        showContent();
        m_content->frame()->setRightPane(RightPane::none);
        auto* canvas = m_content->findChild<ModernCanvasLayout*>();
        QVERIFY(canvas);
        QTRY_VERIFY_WITH_TIMEOUT(canvas->state().peekAvailable, 10000);
        QWidget* peek = m_content->frame()->auxiliaryPeekColumn();
        QVERIFY(!peek->isVisible());
        QVERIFY(!peek->findChild<RightPaneActivityColumn*>());

        canvas->pointerEnteredEdge();
        QTRY_VERIFY(peek->isVisible());
        QPointer<RightPaneActivityColumn> column = peek->findChild<RightPaneActivityColumn*>();
        QVERIFY(column);
        QVERIFY(column->isVisible());

        canvas->resetPeek();
        QTRY_VERIFY(!peek->isVisible());
        canvas->pointerEnteredEdge();
        QTRY_VERIFY(peek->isVisible());
        QCOMPARE(peek->findChild<RightPaneActivityColumn*>(), column.data());
    }

    void trainingResumesOnReadyAndShowsItsOverlay()
    {
        int resumes = 0;
        AppState* hub = m_appState.get();
        hub->resumeToolAdapterTrainingIfRunning = [&resumes, hub](PythonBackend* backend) -> QCoro::Task<> {
            if (backend && backend->state().isReady()) {
                ++resumes;
                ToolAdapterTrainingOverlayState running;
                running.phase = QStringLiteral("training");
                hub->setToolAdapterTrainingOverlay(running);
            }
            co_return;
        };
        showContent();
        hub->setToolAdapterTrainingOverlay(std::nullopt);
        const int before = resumes;
        m_backend->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend->state().isReady(), 20000);
        m_backend->start();
        QTRY_COMPARE_WITH_TIMEOUT(resumes, before + 1, 20000);
        QWidget* overlay = m_content->presentations()->toolAdapterTrainingOverlay();
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("toolAdapterTrainingPhase"))->text(),
                 QStringLiteral("Training tool-calling adapter…"));
        hub->setToolAdapterTrainingOverlay(std::nullopt);
        QVERIFY(!m_content->presentations()->toolAdapterTrainingOverlay());
        hub->resumeToolAdapterTrainingIfRunning = {};
    }

    void ctrlFIsTheEditMenusFind()
    {
        PythonBackend idle;
        AppState state;
        BootProgressModel boot({}, {}, false);
        QMainWindow window;
        auto* content = new ContentView(&idle, &state, nullptr, &boot);
        window.setCentralWidget(content);
        UserDefaults::standard().setValue(QStringLiteral("kavo_eula_accepted_version_v1"), QStringLiteral("0.9.3"));
        auto* commands = new KavoCommands(&state, new BackgroundAgentManager(&window), nullptr,
                                          new HotkeyManager(HotkeyProfile::dashboard, &window), nullptr, nullptr, &window);
        commands->install(window.menuBar());
        commands->setFocusedAppState(&state);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        content->lifecycle()->handleBodyAppear();
        // One binding for the key: the chat screen's own steps aside for the menu's.
        auto* chatFind = content->chatView()->findChild<QShortcut*>(QStringLiteral("ChatFindShortcut"));
        QVERIFY(chatFind);
        QVERIFY(!chatFind->isEnabled());
        int searches = 0;
        state.commands()->onToggleSearch = [&searches] { ++searches; };
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(searches, 1);
    }

    // What counts as a modal surface for the idle detector, and the command flags with it.
    void modalFlagFollowsSurfaces()
    {
        PythonBackend idle; // never started
        AppState state;
        BootProgressModel boot({}, {}, false);
        ContentView content(&idle, &state, nullptr, &boot);
        content.resize(900, 600);
        content.show();
        QVERIFY(content.lifecycle()->backendStatusView()->isVisible());
        QVERIFY(!content.lifecycle()->backendStatusView()->isShowingFailure());

        QVERIFY(!state.isModalPresented);
        state.setKanbanPresented(true);
        QVERIFY(state.isModalPresented);
        state.setKanbanPresented(false);
        QVERIFY(!state.isModalPresented);

        // A pending shell confirmation counts one turn of the event loop later.
        content.shellPoller()->readPendingReply(QJsonObject{{"request_id", "m1"}, {"type", "shell"}, {"command", "ls"}});
        QTRY_VERIFY(state.isModalPresented);
        QTRY_VERIFY(state.hasPendingShellConfirmation());
        state.commands()->onShellConfirmationChoice(QStringLiteral("deny"));
        QVERIFY(!content.shellPoller()->pendingRequestID());
        QTRY_VERIFY(!state.hasPendingShellConfirmation());

        // An "applescript" request is no plain shell confirmation: menus cannot answer it.
        content.shellPoller()->readPendingReply(
            QJsonObject{{"request_id", "m2"}, {"type", "shell"}, {"kind", "applescript"}, {"command", "tell app"}});
        QTRY_VERIFY(content.shellPoller()->pendingShellConfirm());
        QVERIFY(!state.hasPendingShellConfirmation());
        state.commands()->onShellConfirmationChoice(QStringLiteral("allow_once"));
        QVERIFY(content.shellPoller()->pendingRequestID());
    }

    // In the modern layout a board or Mission Control laid over the chat would hide the inline card:
    // the approval shows as the sheet above the window while either is open, inline again after.
    // The quick panel floats above the whole window: a question asked while it is up stands above it too.
    void approvalShowsAboveACoveringSurface_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::newRow("board") << QStringLiteral("board");
        QTest::newRow("mission control") << QStringLiteral("mission control");
        QTest::newRow("quick panel") << QStringLiteral("quick panel");
    }

    void approvalShowsAboveACoveringSurface()
    {
        QFETCH(QString, surface);
        UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"), QStringLiteral("modern"));
        PythonBackend idle;
        AppState state;
        BootProgressModel boot({}, {}, false);
        ContentView content(&idle, &state, nullptr, &boot);
        content.resize(1100, 700);
        content.show();
        StaticBackendEndpoint panelBackend;
        CompactPanelController quick(&panelBackend, &state);
        const auto cover = [&](bool shown) {
            if (surface == QLatin1String("mission control"))
                state.setMissionControlPresented(shown);
            else if (surface == QLatin1String("board"))
                state.setKanbanPresented(shown);
            else if (shown)
                quick.showPanel();
            else
                quick.hidePanel();
        };
        cover(true);
        content.shellPoller()->readPendingReply(QJsonObject{{"request_id", "c1"}, {"type", "shell"}, {"command", "ls"}});
        QTRY_VERIFY(content.shellPoller()->pendingShellConfirm());
        QTRY_COMPARE(content.lifecycle()->approvalPrompts()->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        QVERIFY(!content.lifecycle()->approvalPrompts()->inlineCard()->isVisible());
        cover(false);
        QTRY_VERIFY(content.lifecycle()->approvalPrompts()->inlineCard()->isVisible());
        QCOMPARE(content.lifecycle()->approvalPrompts()->shownPrompt(), ApprovalPromptPresenter::Prompt::none);
        // Covered again while it waits: the sheet comes back, the request still unanswered.
        cover(true);
        QTRY_COMPARE(content.lifecycle()->approvalPrompts()->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        QCOMPARE(content.shellPoller()->pendingRequestID(), std::optional<QString>(QStringLiteral("c1")));
        UserDefaults::standard().remove(QStringLiteral("kavo_layout_v1"));
    }

    // Asked while the person types in the quick panel, the question takes the keys there and, once
    // answered, gives them back to the panel's field instead of the window under it.
    void anApprovalAskedOverTheQuickPanelGivesItsKeysBack()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"), QStringLiteral("modern"));
        PythonBackend idle;
        AppState state;
        BootProgressModel boot({}, {}, false);
        ContentView content(&idle, &state, nullptr, &boot);
        content.resize(1100, 700);
        content.show();
        QVERIFY(QTest::qWaitForWindowActive(&content));
        StaticBackendEndpoint panelBackend;
        CompactPanelController quick(&panelBackend, &state);
        quick.showPanel();
        QTRY_COMPARE(QApplication::activeWindow(), quick.panel());
        QWidget* field = quick.quickView()->composer();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        content.shellPoller()->readPendingReply(QJsonObject{{"request_id", "c2"}, {"type", "shell"}, {"command", "ls"}});
        ApprovalPromptPresenter* prompts = content.lifecycle()->approvalPrompts();
        QTRY_COMPARE(prompts->shownPrompt(), ApprovalPromptPresenter::Prompt::shellSheet);
        QTRY_COMPARE(QApplication::activeWindow(), prompts->shownDialog());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // refuses
        QTRY_VERIFY(prompts->shownPrompt() != ApprovalPromptPresenter::Prompt::shellSheet);
        // No backend takes the answer here: the alert saying so comes next, also over the panel.
        if (prompts->shownPrompt() == ApprovalPromptPresenter::Prompt::deliveryError) {
            QTRY_COMPARE(QApplication::activeWindow(), prompts->shownDialog());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_COMPARE(prompts->shownPrompt(), ApprovalPromptPresenter::Prompt::none);
        QTRY_COMPARE(QApplication::activeWindow(), quick.panel());
        QCOMPARE(QApplication::focusWidget(), field);
        quick.hidePanel();
        UserDefaults::standard().remove(QStringLiteral("kavo_layout_v1"));
    }

    // The window before the backend is ready, with a shell request pending: the start-up view,
    // and in the modern layout the inline approval card above it.
    void rendersTheStartingWindow_data() { addAppearanceAndLayoutRows(); }

    void rendersTheStartingWindow()
    {
        QFETCH(int, layout);
        RowAppearance look;
        UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"),
                                          layout == int(KavoLayout::Modern) ? QStringLiteral("modern") : QStringLiteral("classic"));
        PythonBackend idle;
        AppState state;
        BootProgressModel boot({}, {}, false);
        ContentView content(&idle, &state, nullptr, &boot);
        content.resize(1100, 700);
        content.show();
        content.shellPoller()->readPendingReply(QJsonObject{{"request_id", "p1"}, {"type", "shell"},
                                                            {"command", "git status"},
                                                            {"description", "Show the working tree status"}});
        QTRY_VERIFY(content.shellPoller()->pendingShellConfirm());
        const bool modern = layout == int(KavoLayout::Modern);
        QTRY_COMPARE(content.lifecycle()->approvalPrompts()->inlineCard()->isVisible(), modern);
        QCOMPARE(content.lifecycle()->approvalPrompts()->shownPrompt() == ApprovalPromptPresenter::Prompt::shellSheet, !modern);
        const QString name = QStringLiteral("content-starting-") + look.suffix()
                             + (modern ? QStringLiteral("-modern") : QStringLiteral("-classic"));
        QVERIFY(content.grab().save(shotPath(name)));
        if (!modern)
            QVERIFY(content.lifecycle()->approvalPrompts()->shownDialog()->grab().save(shotPath(name + QStringLiteral("-sheet"))));
    }

    void parentThreadIDReadsTheMetadata_data()
    {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("first key, trimmed") << QStringList{"parent_thread_id", "  t-1 \n", "root_thread_id", "t-2"} << "t-1";
        QTest::newRow("none in any case") << QStringList{"parent_thread_id", "NoNe", "root_thread", "t-3"} << "t-3";
        QTest::newRow("nil sentinel") << QStringList{"kavo_delegation_parent_thread_id", "<nil>", "root_thread_id", "t-4"}
                                      << "t-4";
        QTest::newRow("capital sentinel is a value") << QStringList{"parent_thread_id", "<NIL>"} << "<NIL>";
        QTest::newRow("only sentinels") << QStringList{"parent_thread_id", " ", "root_thread", "nil"} << "";
        QTest::newRow("other keys ignored") << QStringList{"thread", "t-5"} << "";
    }

    void parentThreadIDReadsTheMetadata()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QString, expected);
        ActivityItem item;
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            item.meta.insert(pairs.at(i), pairs.at(i + 1));
        const std::optional<QString> parent = activityParentThreadID(item);
        QCOMPARE(parent.value_or(QString()), expected);
        QCOMPARE(parent.has_value(), !expected.isEmpty());
    }

private:
    HttpResult call(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        return request(method, endpoint(*m_backend, path), m_backend->authToken(),
                       body.isEmpty() ? QByteArray() : lifecycleTestJson(body));
    }

    void showContent()
    {
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, m_boot.get());
        QSignalSpy finished(m_content->postReadyStartup(), &PostReadyStartup::finished);
        m_content->resize(1000, 650);
        m_content->show();
        QVERIFY(finished.wait(20000));
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<BootProgressModel> m_boot;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
};

KAVO_TEST(TestContentViewLifecycle)
#include "TestContentViewLifecycle.moc"
