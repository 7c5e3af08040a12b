#include "activity/ActivityViewModel.h"
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "activity/ProactiveInboxView.h"
#include "app/AppCommands.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/DisplayWindowItem.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/approvals/DocumentChangeRow.h"
#include "chat/approvals/KavoConsentPendingKey.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ImageViewerWindowController.h"
#include "design/ImageViewerWindowContent.h"
#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"
#include "design/TopControlButtons.h"
#include "kanban/KanbanViewModel.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "memory/MemoryInspectorViewModel.h"
#include "mesh/MeshFileTransferCoordinator.h"
#include "mesh/MeshFileTransferPresenter.h"
#include "mesh/MeshFileTransferSendSheet.h"
#include "platform/AppClock.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "quickpanel/HandoffActivities.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultEditorColumn.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentView.h"
#include "window/MainToolbarBinding.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/ReadyBootstrap.h"
#include "window/WindowLifecycle.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationNameSheets.h"
#include "window/ImageViewerPresenter.h"
#include "window/InboxActions.h"
#include "window/InlineStatusLine.h"
#include "window/ResultsRouter.h"
#include "window/StateHubPresentations.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/WindowServices.h"
#include "window/ConversationRequestQueue.h"
#include "window/MainWorkspaceColumn.h"
#include "window/MissionControlOverlay.h"
#include "window/RootView.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace BackendTestSupport;

namespace {

QJsonObject wiringCapture(const PythonBackend& backend, const QString& id)
{
    const ContentViewStandin::Reply reply = ContentViewStandin::fetchReply(backend, "GET", QStringLiteral("captures"));
    for (const QJsonValue& row : reply.document.object().value(QStringLiteral("captures")).toArray())
        if (row.toObject().value(QStringLiteral("id")).toString() == id)
            return row.toObject();
    return {};
}

// The main window as the application shows it, over the running stand-in.
struct WiringWindow : ContentViewStandin::MainWindow
{
    explicit WiringWindow(PythonBackend* backend)
        : MainWindow(backend, {1280, 820})
    {
    }
};

} // namespace

// The main window's wiring against the real stand-in: the inbox panel and its operations, the
// graph buttons, Mission Control, the memory atlas sheet, notifications, tab selection, the
// thinking and modal hooks, timed banners and the ordered trash requests.
class TestContentViewWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        ContentViewStandin::finishClass();
    }

    void init()
    {
        BootWindowController::shared().resetForTesting();
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("classic"));
        UserDefaults::standard().remove(QString::fromLatin1(MainWorkspaces::workspaceModeKey));
        ContentViewStandin::fetchReply(*m_backend, "DELETE", QStringLiteral("test/slow"));
    }

    void inboxOperationsReachTheStandin()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const QString id = seedCapture(QStringLiteral("Book the train to Lyon"));
        QVERIFY(!id.isEmpty());
        content->inboxActions()->setShowInboxPopover(true); // opening the panel reloads the inbox
        QTRY_VERIFY_WITH_TIMEOUT(inboxHas(content, id), 10000);
        const ProactiveInboxItem item = inboxItem(content, id);

        // A new project with the note files it there.
        content->inboxActions()->createInboxProject(QStringLiteral("Travel"), item);
        QTRY_COMPARE_WITH_TIMEOUT(wiringCapture(*m_backend, id).value("status").toString(), QStringLiteral("filed"), 10000);
        QVERIFY(!wiringCapture(*m_backend, id).value("project_id").toString().isEmpty());

        QList<bool> answers;
        content->inboxActions()->archiveInboxItem(item, [&](bool confirmed) { answers << confirmed; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
        QCOMPARE(answers.last(), true);
        QCOMPARE(wiringCapture(*m_backend, id).value("status").toString(), QStringLiteral("archived"));
        content->inboxActions()->unarchiveInboxItem(item, [&](bool confirmed) { answers << confirmed; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 10000);
        QCOMPARE(answers.last(), true);
        QCOMPARE(wiringCapture(*m_backend, id).value("status").toString(), QStringLiteral("inbox"));

        content->inboxActions()->deleteNote(item);
        QTRY_VERIFY_WITH_TIMEOUT(wiringCapture(*m_backend, id).isEmpty(), 10000);
        content->inboxActions()->restoreNote(item);
        QTRY_VERIFY_WITH_TIMEOUT(!wiringCapture(*m_backend, id).isEmpty(), 10000);
        QTRY_VERIFY(content->frame()->statusLine()->status());
        QVERIFY(content->frame()->statusLine()->status()->message.startsWith(QStringLiteral("Note restored")));

        // Not a capture: un-archive answers false at once and sends nothing.
        ProactiveInboxItem card = item;
        card.itemType = QStringLiteral("action_card");
        content->inboxActions()->unarchiveInboxItem(card, [&](bool confirmed) { answers << confirmed; });
        QCOMPARE(answers.size(), 3);
        QCOMPARE(answers.last(), false);
        // An id the model does not know is not filed, and the panel still gets its answer.
        ProactiveInboxItem unknown = item;
        unknown.id = QStringLiteral("no-such-note");
        CaptureProject project;
        project.id = QStringLiteral("p");
        content->inboxActions()->fileInboxItem(unknown, project, [&](bool confirmed) { answers << confirmed; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 10000);
        QCOMPARE(answers.last(), false);
        QCOMPARE(content->frame()->statusLine()->status()->message, QStringLiteral("Could not file the note."));
    }

    void vaultFolderOperationsReachTheStandin()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const ContentViewStandin::Reply created =
            ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("capture_projects"), QJsonObject{{"name", "Recipes"}});
        const QString projectID = created.document.object().value("project").toObject().value("id").toString();
        QVERIFY(!projectID.isEmpty());
        bool done = false;
        runWindowTask(content->vaultBridge()->createVaultFolder(projectID, QString(), QStringLiteral("Soups")), done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        const QJsonObject projects = ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("capture_projects")).document.object();
        bool found = false;
        for (const QJsonValue& project : projects.value("projects").toArray())
            if (project.toObject().value("id").toString() == projectID)
                found = project.toObject()
                            .value("metadata")
                            .toObject()
                            .value("vault_folder_paths")
                            .toArray()
                            .contains(QJsonValue("Soups"));
        QVERIFY(found);
        QVERIFY(!content->frame()->statusLine()->status() || content->frame()->statusLine()->status()->message != QStringLiteral("Could not create the folder."));
    }

    void inboxPopoverFollowsTheWindowFlag_data()
    {
        addAppearanceAndLayoutRows();
    }

    void inboxPopoverFollowsTheWindowFlag()
    {
        QFETCH(int, layout);
        RowAppearance look;
        UserDefaults::standard().setValue(KavoLayoutStorage::key,
                                          layout == int(KavoLayout::Modern) ? QStringLiteral("modern") : QStringLiteral("classic"));
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const QString id = seedCapture(QStringLiteral("Water the ferns"));
        loadInbox(content);
        QTRY_VERIFY_WITH_TIMEOUT(inboxHas(content, id), 10000);
        TopControlButtons* controls = content->frame()->toolbar()->currentTopControls();
        QVERIFY(controls);
        QCOMPARE(controls == content->frame()->toolbar()->topControlButtons(), layout == int(KavoLayout::Modern));

        content->inboxActions()->setShowInboxPopover(true);
        QVERIFY(controls->inboxPopoverShown());
        QPointer<ProactiveInboxView> panel = controls->findChild<ProactiveInboxView*>(QStringLiteral("proactiveInboxView"));
        QVERIFY(panel);
        QVERIFY(panelShowsCard(panel, id));
        QPointer<QWidget> popover = panel->window();
        QVERIFY(popover != content->window());
        // Laid out at once for the picture: a popup may close on the next turn without a focused window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        popover->grab().save(shotPath(QStringLiteral("wiring-inbox-popover-%1-%2")
                                          .arg(look.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic")));

        // The row's popover closing clears the window's flag; the flag reopens and closes it.
        if (popover)
            popover->close();
        QTRY_VERIFY(!content->inboxActions()->showInboxPopover());
        content->inboxActions()->setShowInboxPopover(true);
        QVERIFY(controls->inboxPopoverShown());
        content->inboxActions()->setShowInboxPopover(false);
        QVERIFY(!controls->inboxPopoverShown());
    }

    void dismissFromThePanelRemovesTheCard()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const QString id = seedCapture(QStringLiteral("Return the library books"));
        loadInbox(content);
        content->inboxActions()->setShowInboxPopover(true);
        auto* panel = content->frame()->toolbar()->currentTopControls()->findChild<ProactiveInboxView*>(QStringLiteral("proactiveInboxView"));
        QVERIFY(panel);
        // A polling load that started before the seed can land after ours: load again until it shows.
        QWidget* card = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            if ((card = panelCard(panel, id)))
                return true;
            if (!inboxHas(content, id))
                loadInbox(content);
            return false;
        }, 10000));
        auto* dismiss = card->findChild<QAbstractButton*>(QStringLiteral("InboxDismiss"));
        QVERIFY(dismiss);
        dismiss->click();
        // A capture's dismissal deletes it on the backend, and it leaves the inbox.
        QTRY_VERIFY_WITH_TIMEOUT(wiringCapture(*m_backend, id).isEmpty(), 10000);
        QTRY_VERIFY(!inboxHas(content, id));
    }

    void removalAnimationFollowsMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<MotionAnimation>("expected");
        const MotionAnimation spring = MotionAnimation::spring(0.34, 1.0);
        const MotionAnimation fade = MotionAnimation::linear(0.08);
        QTest::newRow("standard") << false << "standard" << spring;
        QTest::newRow("vivid") << false << "vivid" << spring;
        QTest::newRow("unknown counts as not calm") << false << "jumpy" << spring;
        QTest::newRow("calm") << false << "calm" << fade;
        QTest::newRow("reduce motion") << true << "standard" << fade;
    }

    void removalAnimationFollowsMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(MotionAnimation, expected);
        QCOMPARE(InboxActions::inboxRemovalAnimation(reduceMotion, preference), expected);
    }

    void removedCardFadesOut()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("calm"));
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const QString id = seedCapture(QStringLiteral("Renew the passport"));
        loadInbox(content);
        content->inboxActions()->setShowInboxPopover(true);
        QPointer<ProactiveInboxView> panel =
            content->frame()->toolbar()->currentTopControls()->findChild<ProactiveInboxView*>(QStringLiteral("proactiveInboxView"));
        // The panel follows the model's lists, which the opening reload may still replace.
        QTRY_VERIFY_WITH_TIMEOUT(panel && panelShowsCard(panel, id) && panelCard(panel, id)->isVisible(), 10000);
        content->inboxActions()->removeInboxItem(inboxItem(content, id));
        QVERIFY(!inboxHas(content, id));
        QPointer<QWidget> ghost = panel->findChild<QWidget*>(QStringLiteral("InboxCardRemoval"));
        QVERIFY(ghost);
        QTRY_VERIFY_WITH_TIMEOUT(ghost.isNull(), 10000); // the calm fade is 0.08 s
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference"));
    }

    void graphButtonsFollowTheSelection()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);

        content->workspaces()->setMode(MainWorkspaceMode::Vault);
        QToolButton* graph = content->frame()->toolbar()->topControlButtons()->controlNamed(QStringLiteral("paneGraph"));
        QVERIFY(graph);
        QVERIFY(!graph->isEnabled());
        content->frame()->toolbar()->openVaultGraph(); // no note: nothing
        QVERIFY(!content->workspaces()->vaultWorkspaceSession()->pendingPresentVaultGraphNoteID());
        content->workspaces()->vaultWorkspaceSession()->setSelectedNoteID(QStringLiteral("note-7"));
        graph = content->frame()->toolbar()->topControlButtons()->controlNamed(QStringLiteral("paneGraph"));
        QVERIFY(graph->isEnabled());
        graph->click();
        // The editor column takes the request at once: it keeps the note selected and shows its graph.
        QVERIFY(!content->workspaces()->vaultWorkspaceSession()->pendingPresentVaultGraphNoteID());
        QCOMPARE(content->workspaces()->vaultWorkspaceSession()->selectedNoteID(), std::optional<QString>("note-7"));
        auto* editor = content->findChild<VaultEditorColumn*>();
        QVERIFY(editor && editor->showVaultGraphSheet());
        editor->setShowVaultGraphSheet(false);

        content->workspaces()->setMode(MainWorkspaceMode::Knowledge);
        graph = content->frame()->toolbar()->topControlButtons()->controlNamed(QStringLiteral("paneGraph"));
        QVERIFY(graph && !graph->isEnabled());
        content->workspaces()->knowledgeLibraryViewModel()->setSelectedSlug(QStringLiteral("papers"));
        graph = content->frame()->toolbar()->topControlButtons()->controlNamed(QStringLiteral("paneGraph"));
        QVERIFY(graph->isEnabled());
        graph->click();
        QVERIFY(content->workspaces()->knowledgeLibraryViewModel()->pendingGraphExplorerPresentation());
        content->workspaces()->setMode(MainWorkspaceMode::Chat);
    }

    // The knowledge workspace hears of the documents a pending approval would change.
    void pendingDocumentChangesReachTheKnowledgeWorkspace()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        content->workspaces()->setMode(MainWorkspaceMode::Knowledge);
        QVERIFY(content->findChild<QWidget*>(QStringLiteral("knowledgeLibraryWorkspaceView")));
        QVERIFY(content->shellPoller()->pendingDocumentChanges().isEmpty());
        // What the window offers the library each time a request shows (the stand-in's own polls
        // may clear an injected request again at any time).
        QHash<QString, QList<DocumentChangeRow>> offered;
        connect(content->shellPoller(), &ShellConfirmPoller::pendingShellConfirmChanged, content, [content, &offered] {
            if (const std::optional<PendingShellConfirm> pending = content->shellPoller()->pendingShellConfirm())
                offered.insert(pending->id, content->shellPoller()->pendingDocumentChanges());
        });
        const QJsonObject documents{{"summary", "Rewrite two notes"},
                                    {"documents", QJsonArray{QJsonObject{{"name", "Plan.md"}, {"staged_path", "~/.kavo/staged/plan.md"}},
                                                             QJsonObject{{"name", "Budget.md"}, {"edit_count", 2}}}}};
        content->shellPoller()->readPendingReply({{"request_id", "doc-1"}, {"type", "shell"}, {"kind", "document_change"},
                                                  {"command", "apply"}, {"details", documents}});
        QTRY_VERIFY(offered.contains(QStringLiteral("doc-1")));
        QCOMPARE(offered.value(QStringLiteral("doc-1")).size(), 2);
        QCOMPARE(offered.value(QStringLiteral("doc-1")).at(0).name, QStringLiteral("Plan.md"));
        QCOMPARE(offered.value(QStringLiteral("doc-1")).at(1).editCount, 2);
        // A plain shell command carries no document changes, whatever its details hold.
        content->shellPoller()->readPendingReply({{"request_id", "doc-2"}, {"type", "shell"}, {"command", "ls"},
                                                  {"details", documents}});
        QTRY_VERIFY(offered.contains(QStringLiteral("doc-2")));
        QVERIFY(offered.value(QStringLiteral("doc-2")).isEmpty());
        content->workspaces()->setMode(MainWorkspaceMode::Chat);
    }

    void missionControlFollowsThePresentedFlag_data()
    {
        addAppearanceRows();
    }

    void missionControlFollowsThePresentedFlag()
    {
        RowAppearance look;
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QVERIFY(!content->presentations()->missionControlOverlay());
        window.appState.setMissionControlPresented(true);
        QPointer<MissionControlOverlay> overlay = content->presentations()->missionControlOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->geometry(), content->rect());
        QVERIFY(window.appState.isModalPresented);
        content->resize(content->width() - 40, content->height());
        QTRY_COMPARE(overlay->geometry(), content->rect());
        QTest::qWait(400);
        content->grab().save(shotPath(QStringLiteral("wiring-mission-control-%1").arg(look.suffix())));

        overlay->dismiss(); // fades, then writes false through its binding
        QTRY_VERIFY_WITH_TIMEOUT(!window.appState.missionControlPresented(), 10000);
        QTRY_VERIFY(overlay.isNull());
        QVERIFY(!content->presentations()->missionControlOverlay());
        QVERIFY(!window.appState.isModalPresented);
    }

    // Closed with Escape from inside it, Mission Control hands the keys back to the composer.
    void missionControlGivesTheComposerBackTheKeys()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QVERIFY(QTest::qWaitForWindowActive(content->window()));
        window.appState.setMissionControlPresented(true);
        QPointer<MissionControlOverlay> overlay = content->presentations()->missionControlOverlay();
        QVERIFY(overlay);
        auto* back = overlay->findChild<QPushButton*>(QStringLiteral("MissionControlBack"));
        QVERIFY(back);
        // The window's start may still hand its first focus out; the button takes it after that.
        QTRY_VERIFY_WITH_TIMEOUT((back->setFocus(Qt::TabFocusReason), back->hasFocus()), 10000);
        QTest::keyClick(back, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), 3000);
        QTRY_VERIFY(content->chatView()->inputBar()->isAncestorOf(QApplication::focusWidget()));
    }

    void memoryAtlasNotificationOpensTheSheet()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        Notifications::post(KavoIntentNotification::openMemoryAtlas, {{"slug", "people"}});
        QVERIFY(window.appState.memoryAtlasPresented());
        QCOMPARE(window.appState.memoryAtlasPendingSelection(), std::optional<QString>("people"));
        QPointer<QDialog> sheet = content->presentations()->memoryAtlasSheet();
        QVERIFY(sheet);
        auto* title = sheet->findChild<QLabel*>(QStringLiteral("memoryAtlasTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Memory Atlas"));
        sheet->reject();
        QTRY_VERIFY(!window.appState.memoryAtlasPresented());
        // The flag alone opens and closes it, too.
        window.appState.setMemoryAtlasPresented(true);
        QTRY_VERIFY(content->presentations()->memoryAtlasSheet());
        window.appState.setMemoryAtlasPresented(false);
        QTRY_VERIFY(!content->presentations()->memoryAtlasSheet());
    }

    void meshTransfersPollWhileShownAndTheSendSheetFollowsRequests()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        MeshFileTransferCoordinator* coordinator = content->windowServices()->meshFileTransferCoordinator();
        // The body may be hidden behind another page after the boot; shown, it polls.
        content->lifecycle()->handleBodyAppear();
        QVERIFY(coordinator->isPolling());

        Notifications::post(KavoNotification::openMeshFileSend);
        QVERIFY(coordinator->showSendSheet());
        QPointer<MeshFileTransferSendSheet> sheet = content->windowServices()->meshFileTransferPresenter()->sendSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        sheet->reject();
        QTRY_VERIFY(!sheet);
        QVERIFY(!coordinator->showSendSheet());

        // A hidden window stops the poll; shown again, it polls again.
        content->lifecycle()->handleBodyDisappear();
        QVERIFY(!coordinator->isPolling());
        content->lifecycle()->handleBodyAppear();
        QVERIFY(coordinator->isPolling());
    }

    void notificationsReachTheWindow()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);

        Notifications::post(KavoIntentNotification::quickCaptureFromIntent,
                            {{"body", "Call the plumber"}});
        QTRY_VERIFY_WITH_TIMEOUT(hasCaptureFromShortcuts(QStringLiteral("Call the plumber")), 10000);

        Notifications::post(KavoNotification::openKnowledgeLibrary);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Knowledge);
        content->workspaces()->setMode(MainWorkspaceMode::Chat);

        // Three reload requests in one throttle window: one batch, with the last row given.
        QList<std::optional<QJsonObject>> rows;
        content->workspaces()->captureOperations().upsertCaptureFromCreateRow = [&](const QJsonObject& row) {
            rows << row;
            return true;
        };
        Notifications::post(KavoNotification::vaultWorkspaceShouldReload,
                            {{"kavo.vaultCapture", QVariantMap{{"id", "c-1"}}}});
        Notifications::post(KavoNotification::vaultWorkspaceShouldReload,
                            {{"kavo.vaultCapture", QVariantMap{{"id", "c-2"}}}});
        Notifications::post(KavoNotification::vaultWorkspaceShouldReload);
        QTRY_COMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->value("id").toString(), QStringLiteral("c-2"));
        QTest::qWait(150);
        QCOMPARE(rows.size(), 1);
    }

    void selectionPublishesHandoffAndTabsTellTheBackend()
    {
        HandoffActivities::reset();
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        // The stream's reloads are held (as while a move to the Trash runs), so none of those the
        // new rows ask for lands between the steps below.
        content->trash()->setTrashInFlight(true);
        const auto releaseReloads = qScopeGuard([content] { content->trash()->setTrashInFlight(false); });
        const QString first = newConversation();
        const QString second = newConversation();
        content->listLoader()->restart();
        QTRY_VERIFY_WITH_TIMEOUT(content->tabs()->findConversation(first) && content->tabs()->findConversation(second)
                                     && !content->listLoader()->isLoading(),
                                 10000);
        content->selection()->setSelectedConversation(content->tabs()->findConversation(first));
        QTRY_COMPARE_WITH_TIMEOUT(ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("conversations")).currentThread,
                                  first.toUtf8(), 5000);
        const auto activity = HandoffActivities::current(HandoffActivities::threadType);
        QVERIFY(activity);
        QCOMPARE(activity->userInfo.value("thread_id").toString(), first);

        // Another thread becomes current on the backend; selecting the tab again names this one.
        ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("set_thread"), QJsonObject{{"thread_id", second}});
        QTRY_COMPARE(ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("conversations")).currentThread, second.toUtf8());
        content->tabs()->selectTab(0);
        QTRY_COMPARE_WITH_TIMEOUT(ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("conversations")).currentThread,
                                  first.toUtf8(), 5000);
        QCOMPARE(content->selection()->selectedConversation()->threadID, first);
        content->tabs()->selectTab(3); // out of range: nothing
        QCOMPARE(content->tabs()->selectedIndex(), 0);
    }

    void inlineConfirmationSetsTheConsentFlag()
    {
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("modern"));
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QVERIFY(!kavoConsentPending(content->frame()->mainColumn()));
        ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("test/approvals/raise"),
                    QJsonObject{{"type", "shell"}, {"command", "ls ~/Downloads"}, {"description", "List the downloads"}});
        // The poller finds it; the modern layout shows it inline, and the chat steps back.
        QTRY_VERIFY_WITH_TIMEOUT(content->frame()->inlineShellConfirm().has_value(), 10000);
        QTRY_VERIFY(kavoConsentPending(content->frame()->mainColumn()));
        QVERIFY(content->frame()->mainWindowLayoutState().consentPending);
        content->shellPoller()->respond(QStringLiteral("deny"));
        QTRY_VERIFY_WITH_TIMEOUT(!kavoConsentPending(content->frame()->mainColumn()), 10000);
    }

    void thinkingChangesResetTheInspector()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QSignalSpy influence(content->workspaces()->memoryInspectorViewModel(), &MemoryInspectorViewModel::influenceChanged);
        content->chatViewModel()->setIsThinking(true);
        QVERIFY(influence.count() >= 1); // cleared when the turn starts
        const int before = influence.count();
        content->chatViewModel()->setIsThinking(false);
        QCOMPARE(influence.count(), before); // the end re-binds Results, leaving the inspector alone
    }

    void kanbanHooksAreInstalledAtBootstrap()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        KanbanViewModel* kanban = window.root.kanbanViewModel();
        QVERIFY(kanban->onKanbanLifecycleBatch);
        QVERIFY(window.appState.commands()->onOpenKanbanForConversation);
        const QString thread = newConversation();
        content->listLoader()->restart();
        QTRY_VERIFY_WITH_TIMEOUT(content->tabs()->findConversation(thread), 10000);
        content->selection()->setSelectedConversation(content->tabs()->findConversation(thread));
        QTRY_COMPARE_WITH_TIMEOUT(content->chatViewModel()->currentThreadID(), thread, 10000);
        // A coordinator run of the shown thread highlights its batch on the board.
        content->chatViewModel()->threadActivity()->setCoordinatorBatchID(QStringLiteral("batch-9"));
        content->chatViewModel()->threadActivity()->setCoordinatorMode(true);
        QTRY_COMPARE(kanban->highlightCoordinatorBatchID(), QStringLiteral("batch-9"));
        content->chatViewModel()->threadActivity()->setCoordinatorMode(false);
        QTRY_COMPARE(kanban->highlightCoordinatorBatchID(), QString());
        // The state hub's action opens the board for the conversation.
        window.appState.commands()->onOpenKanbanForConversation(thread, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(window.appState.kanbanPresented(), 10000);
        QVERIFY(window.appState.isModalPresented);
        window.appState.setKanbanPresented(false);
    }

    void modalSheetsSetTheModalFlag()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QVERIFY(!window.appState.isModalPresented);
        content->dialogs()->showAboutCommand();
        QVERIFY(window.appState.isModalPresented);
        content->dialogs()->presentedDialog()->close();
        QTRY_VERIFY(!window.appState.isModalPresented);
        content->nameSheets()->presentCreateFolderSheet();
        QVERIFY(window.appState.isModalPresented);
        content->dialogs()->presentedDialog()->close();
        QTRY_VERIFY(!window.appState.isModalPresented);
        // A confirmation is not one of the modal sheets.
        const QString thread = newConversation();
        content->listLoader()->restart();
        QTRY_VERIFY_WITH_TIMEOUT(content->tabs()->findConversation(thread), 10000);
        content->trash()->setConversationsToDelete({thread});
        QVERIFY(content->dialogs()->presentedDialog());
        QVERIFY(!window.appState.isModalPresented);
        content->trash()->cancelMoveToTrash();
    }

    void timedBannersAndOnboardingEnd()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        ResultsRouter& router = *content->resultsRouter();
        router.setBackgroundResultsDismissDelay(std::chrono::milliseconds(150));
        DisplayWindowItem item;
        router.showBackgroundResultsBanner(item, QStringLiteral("t-1"));
        QVERIFY(router.backgroundResultsBanner());
        QTRY_VERIFY_WITH_TIMEOUT(!router.backgroundResultsBanner(), 10000);
        // A banner dismissed by hand never lets its old timer clear the next one early.
        ManualClock clock;
        router.setBackgroundResultsTimerClock(clock);
        const auto restoreClock = qScopeGuard([&router] { router.setBackgroundResultsTimerClock(AppClock::system()); });
        router.setBackgroundResultsDismissDelay(std::chrono::milliseconds(3000));
        router.showBackgroundResultsBanner(item, QStringLiteral("t-1"));
        clock.advance(2000);
        router.dismissBackgroundResultsBanner();
        router.showBackgroundResultsBanner(item, QStringLiteral("t-2"));
        clock.advance(1500); // past the first banner's end
        QVERIFY(router.backgroundResultsBanner());
        clock.advance(1499);
        QVERIFY(router.backgroundResultsBanner());
        clock.advance(1);
        QVERIFY(!router.backgroundResultsBanner());

        content->dialogs()->setShowOnboarding(true);
        QVERIFY(window.appState.isOnboardingActive);
        content->dialogs()->setShowOnboarding(false);
        QVERIFY(!window.appState.isOnboardingActive);
        QVERIFY(!window.appState.isModalPresented);
    }

    void restoreRightAfterTrashWaitsForIt()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        const QString thread = newConversation();
        content->listLoader()->restart();
        QTRY_VERIFY_WITH_TIMEOUT(content->tabs()->findConversation(thread), 10000);
        // The backend answers the move slowly; the restore is asked for at once.
        ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("test/slow"),
                    QJsonObject{{"method", "POST"}, {"path", "conversations/*/trash"}, {"seconds", 0.8}, {"times", 1}});
        content->launchThreadTask([content, thread](CancelToken) { return content->trash()->moveConversationsToTrash({thread}); });
        QTRY_COMPARE(content->trash()->requestQueue()->pendingCount(thread), 1);
        content->launchThreadTask([content, thread](CancelToken) { return content->trash()->restoreFromTrash(thread); });
        QTRY_COMPARE_WITH_TIMEOUT(content->trash()->requestQueue()->pendingCount(thread), 0, 10000);
        // The backend saw the move first, then the restore: the conversation is back.
        bool listed = false;
        for (const QJsonValue& row : ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("conversations")).document.array())
            listed = listed || row.toObject().value("thread_id").toString() == thread;
        QVERIFY(listed);
        QTRY_VERIFY_WITH_TIMEOUT(content->tabs()->findConversation(thread) && !content->listModel()->trashed().contains(*content->tabs()->findConversation(thread)), 10000);
    }

    void imageViewerFollowsTheShownImage()
    {
        WiringWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        QImage red(8, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");

        content->frame()->imageViewer()->setContent(ImageViewerContent::fromData(png));
        QPointer<ImageViewerWindowController> first = ImageViewerWindowController::current();
        QVERIFY(first);
        QCOMPARE(first->hostingView()->image().size(), QSize(8, 6));
        QCOMPARE(first->window()->windowTitle(), QStringLiteral("Image Preview"));

        // A new image replaces the viewer; the record names the new one.
        const QString path = QDir::tempPath() + QStringLiteral("/kavo-wiring-image.png");
        QVERIFY(red.save(path));
        content->frame()->imageViewer()->setContent(ImageViewerContent::fromURL(QUrl::fromLocalFile(path)));
        QTRY_VERIFY(first.isNull());
        ImageViewerWindowController* second = ImageViewerWindowController::current();
        QVERIFY(second);
        QVERIFY(content->frame()->imageViewer()->content());
        QVERIFY(content->frame()->imageViewer()->content()->isURL());

        // Clearing the record leaves the viewer open; closing it clears the record.
        content->frame()->imageViewer()->setContent(std::nullopt);
        QVERIFY(ImageViewerWindowController::current());
        content->frame()->imageViewer()->setContent(ImageViewerContent::fromData(QByteArray("not an image")));
        ImageViewerWindowController* third = ImageViewerWindowController::current();
        QCOMPARE(third->hostingView()->loadError(), std::optional<QString>("Invalid image data"));
        third->window()->close();
        QVERIFY(!content->frame()->imageViewer()->content());
        QVERIFY(!ImageViewerWindowController::current());
        QFile::remove(path);
    }

    void requestQueueKeepsEachConversationsOrder()
    {
        ConversationRequestQueue queue;
        const quint64 a1 = queue.enqueue("a");
        const quint64 a2 = queue.enqueue("a");
        const quint64 a3 = queue.enqueue("a");
        const quint64 b1 = queue.enqueue("b");
        QStringList order;
        auto run = [&](QString thread, quint64 ticket, QString name) -> QCoro::Task<> {
            CancelToken token;
            co_await queue.waitForTurn(token, thread, ticket);
            order << name;
        };
        QCoro::Task<> second = run("a", a2, "a2");
        QCoro::Task<> third = run("a", a3, "a3");
        QCoro::Task<> other = run("b", b1, "b1");
        QCOMPARE(order, QStringList{"b1"}); // another conversation never waits
        queue.finish("a", a3);              // given up before its turn: skipped later
        QCOMPARE(queue.pendingCount("a"), 2);
        queue.finish("a", a1);
        QTRY_COMPARE(order, (QStringList{"b1", "a2"}));
        queue.finish("a", a2);
        QCOMPARE(queue.pendingCount("a"), 0);
        queue.finish("b", b1);
        QCOMPARE(queue.pendingCount("b"), 0);
        QTRY_COMPARE(order, (QStringList{"b1", "a2", "a3"}));
    }

private:
    ContentView* ready(WiringWindow& window)
    {
        ContentView* content = window.content();
        if (!content)
            return nullptr;
        const bool booted = QTest::qWaitFor(
            [content] { return content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce(); }, 15000);
        return booted ? content : nullptr;
    }

    QString seedCapture(const QString& base)
    {
        // Each note unique, so the stand-in never refuses one as a duplicate.
        const QString text = base + QStringLiteral(" #") + QString::number(++m_seeded);
        const ContentViewStandin::Reply reply = ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("captures"),
                                              QJsonObject{{"text", text}, {"title", text}, {"source", "vault"},
                                                          {"thread_id", ""}});
        return reply.document.object().value("capture").toObject().value("id").toString();
    }

    QString newConversation()
    {
        return ContentViewStandin::fetchReply(*m_backend, "POST", QStringLiteral("conversations/new")).document.object().value("thread_id").toString();
    }

    bool hasCaptureFromShortcuts(const QString& text)
    {
        for (const QJsonValue& row : ContentViewStandin::fetchReply(*m_backend, "GET", QStringLiteral("captures")).document.object().value("captures").toArray()) {
            const QJsonObject capture = row.toObject();
            if (capture.value("text").toString() == text && capture.value("source").toString() == QLatin1String("shortcuts"))
                return true;
        }
        return false;
    }

    void loadInbox(ContentView* content)
    {
        CancelToken token;
        bool done = false;
        runWindowTask(content->activityViewModel()->loadInbox(token, *m_backend->baseURL(), m_backend->authToken()), done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    }

    static bool inboxHas(ContentView* content, const QString& id)
    {
        for (const ProactiveInboxItem& item : content->activityViewModel()->inboxItems())
            if (item.id == id)
                return true;
        return false;
    }

    static ProactiveInboxItem inboxItem(ContentView* content, const QString& id)
    {
        for (const ProactiveInboxItem& item : content->activityViewModel()->inboxItems())
            if (item.id == id)
                return item;
        return {};
    }

    static QWidget* panelCard(ProactiveInboxView* panel, const QString& id)
    {
        for (QWidget* card : panel->findChildren<QWidget*>(QStringLiteral("InboxCard")))
            if (card->property("itemID").toString() == id)
                return card;
        return nullptr;
    }

    static bool panelShowsCard(ProactiveInboxView* panel, const QString& id) { return panel && panelCard(panel, id); }

    static void runWindowTask(QCoro::Task<> task, bool& done)
    {
        [](QCoro::Task<> running, bool& flag) -> QCoro::Task<> {
            co_await std::move(running);
            flag = true;
        }(std::move(task), done);
    }

    std::unique_ptr<PythonBackend> m_backend;
    int m_seeded = 0;
};

KAVO_TEST(TestContentViewWiring)
#include "TestContentViewWiring.moc"
