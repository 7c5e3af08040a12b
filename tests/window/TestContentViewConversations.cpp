#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PendingWrites.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "design/KavoLayout.h"
#include "platform/UserDefaults.h"
#include "platform/AccessibleFocusHold.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/ConversationIDs.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/ReadyBootstrap.h"
#include "window/WindowDialogs.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationNameSheets.h"
#include "window/ConversationSidebar.h"
#include "window/InlineStatusLine.h"
#include "window/PostReadyStartup.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

using namespace BackendTestSupport;

namespace {

QString contentViewTestNewConversation(const PythonBackend& backend)
{
    return ContentViewStandin::fetch(backend, "POST", "conversations/new").object().value("thread_id").toString();
}

} // namespace

// The main window's conversation list, selection and tabs, with the real supervisor running the
// stand-in backend.
class TestContentViewConversations : public QObject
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
        ContentViewStandin::startReadyBackend(m_backend);
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        m_appState = std::make_unique<AppState>();
    }

    void cleanup()
    {
        m_content.reset();
        m_backend->stop();
        m_backend.reset();
    }

    void startupLoadsTheListSelectsTheCurrentThreadAndFinishesTheBoot()
    {
        const QString older = contentViewTestNewConversation(*m_backend);
        const QString newer = contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "POST", "set_thread", QJsonObject({{"thread_id", older}}));
        showContent();
        QVERIFY(m_content->readyBootstrap()->didRun());
        QCOMPARE(threadIDsOf(m_content->listModel()->conversations()).mid(0, 2), (QStringList{newer, older}));
        QCOMPARE(m_appState->conversations, m_content->listModel()->conversations());
        // The backend's current thread wins over the first listed one.
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, older);
        QCOMPARE(m_content->selection()->selectedConversationIDs(), QSet<QString>{older});
        QCOMPARE(m_content->tabs()->threadIDs(), QStringList{older});
        QCOMPARE(m_appState->selectedThreadID, older);
        QCOMPARE(UserDefaults::standard().stringValue(ConversationSelection::lastSelectedThreadKey), older);
        QVERIFY(m_boot->hasFinished());
        QVERIFY(m_appState->isLaunchComplete);
        QTRY_COMPARE(m_content->chatViewModel()->currentThreadID(), older);
    }

    // The list load selects the last conversation, which loads its branches: that load is
    // waited for, not dropped and sent again.
    void startupLoadsTheBranchesOfTheSelectedConversationOnce()
    {
        const QString root = contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "POST", "test/chat/seed",
                                  QJsonObject({{"thread_id", root},
                                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}},
                                                                       QJsonObject{{"role", "assistant"}, {"content", "yo"}}}}}));
        const QString branch = ContentViewStandin::fetch(*m_backend, "POST", "conversations/branch",
                                                         QJsonObject({{"parent_thread_id", root}, {"branch_at_message_index", 1}}))
                                   .object().value("thread_id").toString();
        QVERIFY(!branch.isEmpty());
        ContentViewStandin::fetch(*m_backend, "POST", "set_thread", QJsonObject({{"thread_id", root}}));
        QStringList branchReads; // "done" or "aborted", one per branch list reply
        QObject context;
        QObject::connect(sharedLoopbackSession(), &QNetworkAccessManager::finished, &context,
                         [&branchReads](QNetworkReply* reply) {
                             if (reply->url().path().endsWith(QStringLiteral("/branches")))
                                 branchReads.append(reply->error() == QNetworkReply::OperationCanceledError
                                                        ? QStringLiteral("aborted")
                                                        : QStringLiteral("done"));
                         });
        showContent();
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, root);
        QTRY_COMPARE(m_content->tabs()->threadIDs(), (QStringList{root, branch}));
        QCOMPARE(branchReads, QStringList{QStringLiteral("done")});
    }

    void aPinnedConversationLeadsTheColumnOfTheNextWindow()
    {
        const QString older = contentViewTestNewConversation(*m_backend);
        const QString newer = contentViewTestNewConversation(*m_backend);
        showContent();
        auto before = [this](const QString& first, const QString& second) {
            const QStringList& order = m_content->listModel()->folderLayout().sidebarOrder;
            return order.indexOf(first) >= 0 && order.indexOf(first) < order.indexOf(second);
        };
        QTRY_VERIFY_WITH_TIMEOUT(before(newer, older), 10000);

        bool pinned = false;
        auto pin = [&]() -> QCoro::Task<> {
            co_await m_content->listActions()->togglePinned(*m_content->tabs()->findConversation(older));
            pinned = true;
        };
        QCoro::Task<> pinning = pin();
        QTRY_VERIFY_WITH_TIMEOUT(pinned, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_content->tabs()->findConversation(older)->pinned == std::optional(true), 10000);
        // Pinning moves no row of the open window's column; the next window starts from the
        // backend's order, pinned conversations first.
        QVERIFY(before(newer, older));
        m_content.reset();
        showContent();
        QTRY_VERIFY_WITH_TIMEOUT(before(older, newer), 10000);
    }

    void anEmptyReplyNeverWipesAShownList()
    {
        contentViewTestNewConversation(*m_backend);
        showContent();
        const QList<Conversation> shown = m_content->listModel()->conversations();
        QVERIFY(!shown.isEmpty());
        const QStringList tabs = m_content->tabs()->threadIDs();
        ContentViewStandin::fetch(*m_backend, "POST", "test/conversations/empty_replies", QJsonObject({{"count", 1}}));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("keeping current list and re-fetching"));
        QCoro::waitFor(m_content->reloadConversations());
        QCOMPARE(m_content->listModel()->conversations(), shown);
        QCOMPARE(m_content->tabs()->threadIDs(), tabs);
        QCOMPARE(m_content->listLoader()->emptyRetryCount(), 1);
        // The retry two seconds later gets the list again and resets the count.
        const QString added = contentViewTestNewConversation(*m_backend);
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(m_content->listModel()->conversations()).contains(added), 5000);
        QCOMPARE(m_content->listLoader()->emptyRetryCount(), 0);
    }

    void anEmptyFirstReplyIsAppliedAndRetried()
    {
        contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "POST", "test/conversations/empty_replies", QJsonObject({{"count", 1}}));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("applying empty list and re-fetching"));
        showContent();
        QVERIFY(!m_content->listLoader()->loadedOnce());
        QVERIFY(!m_content->selection()->selectedConversation());
        QVERIFY(m_content->tabs()->threadIDs().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_content->listLoader()->loadedOnce(), 5000);
        QTRY_VERIFY(m_content->selection()->selectedConversation().has_value());
    }

    void selectingAConversationOpensItsBranchesAsTabs()
    {
        const QString plain = contentViewTestNewConversation(*m_backend);
        const QString root = contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "POST", "test/chat/seed",
                             QJsonObject({{"thread_id", root},
                                                  {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}},
                                                                          QJsonObject{{"role", "assistant"}, {"content", "yo"}}}}}));
        const QString branchA = ContentViewStandin::fetch(*m_backend, "POST", "conversations/branch",
                                                     QJsonObject({{"parent_thread_id", root},
                                                                          {"branch_at_message_index", 1}}))
                                    .object().value("thread_id").toString();
        QVERIFY(!branchA.isEmpty());
        UserDefaults::standard().setValue(ConversationSelection::lastSelectedThreadKey, plain);
        showContent();
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, plain);
        QCOMPARE(m_content->tabs()->threadIDs(), QStringList{plain});

        // A click on the row of the conversation with a branch.
        const Conversation target = findListed(root);
        m_content->sidebar()->conversationList()->actions().onConversationTap(target, Qt::NoModifier);
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, root);
        QCOMPARE(m_content->tabs()->threadIDs().value(0), root);
        QTRY_COMPARE(m_content->tabs()->threadIDs(), (QStringList{root, branchA}));
        QVERIFY(m_content->tabs()->branchMetadata().contains(branchA));
        QCOMPARE(m_content->tabs()->selectedIndex(), 0);
        QVERIFY(m_appState->canCycleConversationTabs());
        // The backend was told the current thread.
        QTRY_COMPARE(m_content->chatViewModel()->currentThreadID(), root);
        m_content->tabs()->selectTab(1);
        QCOMPARE(m_content->currentTabThreadID(), branchA);
        QTRY_COMPARE(m_content->chatViewModel()->currentThreadID(), branchA);
        // A reload keeps the tabs and the selected tab.
        QCoro::waitFor(m_content->reloadConversations());
        QCOMPARE(m_content->tabs()->threadIDs(), (QStringList{root, branchA}));
        QCOMPARE(m_content->tabs()->selectedIndex(), 1);
        // A Ctrl-click adds to the selection.
        m_content->sidebar()->conversationList()->actions().onConversationTap(findListed(plain), Qt::ControlModifier);
        QCOMPARE(m_content->selection()->selectedConversationIDs(), (QSet<QString>{root, plain}));
    }

    void foldersAndTheSidebarOrderSurviveReloads()
    {
        const QString a = contentViewTestNewConversation(*m_backend);
        const QString b = contentViewTestNewConversation(*m_backend);
        const QString folderID = ContentViewStandin::fetch(*m_backend, "POST", "conversations/folders",
                                                      QJsonObject({{"name", "Work"}}))
                                     .object().value("id").toString();
        showContent();
        const int firstRoot = int(m_content->listModel()->folderLayout().sidebarOrder.indexOf(b));
        QCOMPARE(m_content->listModel()->folderLayout().sidebarOrder.value(0), folderID);
        QVERIFY(m_content->sidebarState()->expandedFolderIDs().contains(folderID));
        QVERIFY(m_content->listModel()->folderLayout().sidebarOrder.indexOf(a) > firstRoot);

        // A drop of b on the folder row files it there.
        const ConversationFolder folder = m_content->listModel()->folderLayout().folders.value(0);
        std::unique_ptr<QMimeData> drag(SidebarDragItems::conversationDragItem(
            findListed(b), endpointOf(m_backend.get())));
        QVERIFY(handleSidebarRowDrop(drag.get(), SidebarDisplayRow::makeFolder(folder), m_content->listActions()->makeDropEnvironment()));
        QTRY_COMPARE(findListed(b).folderID, std::optional<QString>(folderID));
        QVERIFY(!m_content->listModel()->folderLayout().sidebarOrder.contains(b));

        // The user's order is kept: the root conversation a stays below the folder, and a new
        // folder made elsewhere joins at the top, open.
        const QString other = ContentViewStandin::fetch(*m_backend, "POST", "conversations/folders",
                                                   QJsonObject({{"name", "Later"}}))
                                  .object().value("id").toString();
        QCoro::waitFor(m_content->reloadConversations());
        QCOMPARE(m_content->listModel()->folderLayout().sidebarOrder.mid(0, 2), (QStringList{other, folderID}));
        QCOMPARE(m_content->listModel()->folderLayout().folderDisplayOrder, (QStringList{other, folderID}));
        QVERIFY(m_content->sidebarState()->expandedFolderIDs().contains(other));
        QVERIFY(m_content->listModel()->folderLayout().sidebarOrder.contains(a));

        // A folder deleted on the backend leaves the column and the open set.
        ContentViewStandin::fetch(*m_backend, "DELETE", "conversations/folders/" + other);
        QCoro::waitFor(m_content->reloadConversations());
        QVERIFY(!m_content->listModel()->folderLayout().sidebarOrder.contains(other));
        QVERIFY(!m_content->sidebarState()->expandedFolderIDs().contains(other));
    }

    void aNewConversationJoinsTheTopAndIsSelected()
    {
        contentViewTestNewConversation(*m_backend);
        const QString folderID = ContentViewStandin::fetch(*m_backend, "POST", "conversations/folders",
                                                      QJsonObject({{"name", "Inbox"}}))
                                     .object().value("id").toString();
        QVERIFY(!folderID.isEmpty());
        showContent();
        QStringList heard;
        {
            AccessibilityEar ear;
            QCoro::waitFor(m_content->createConversation());
            // Told once the keys have settled.
            QTRY_VERIFY(!AccessibleFocusHold::isHeld());
            for (const AccessibilityEar::Heard& said : ear.announcements())
                heard << said.name;
        }
        const Conversation created = m_content->listModel()->conversations().value(0);
        // The keys stay in the composer: the new conversation is heard by its title.
        QVERIFY2(heard.contains(created.title), qPrintable(heard.join(QStringLiteral(" | "))));
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, created.threadID);
        const int firstRoot = int(m_content->listModel()->folderLayout().folderDisplayOrder.size());
        QCOMPARE(m_content->listModel()->folderLayout().sidebarOrder.value(firstRoot), created.threadID);
        QVERIFY(m_content->listModel()->folderLayout().folderDisplayOrder.contains(folderID));
        QCOMPARE(m_content->tabs()->threadIDs(), QStringList{created.threadID});
        QCOMPARE(m_appState->conversations.value(0).threadID, created.threadID);

        // A handed-over conversation is placed the same way; Services text becomes a draft.
        m_appState->chatViewModel = m_content->chatViewModel();
        const quint64 tick = m_content->chatViewModel()->pendingDraftTick();
        QCoro::waitFor(AppCommands::invokeAsync(m_appState->commands()->onCreateConversation));
        m_appState->commands()->onServiceSendText(QStringLiteral("from elsewhere"));
        QTRY_COMPARE(m_content->chatViewModel()->pendingDraftTick(), tick + 1);
        QCOMPARE(m_content->chatViewModel()->pendingDraftText(), QStringLiteral("from elsewhere"));
        QTRY_VERIFY(m_content->listModel()->conversations().size() >= 4);
        QCOMPARE(m_content->selection()->selectedConversation()->threadID, m_content->listModel()->conversations().value(0).threadID);
    }

    void trashAndRestoreFromTheList()
    {
        const QString keep = contentViewTestNewConversation(*m_backend);
        const QString doomed = contentViewTestNewConversation(*m_backend);
        showContent();
        const SidebarListActions& actions = m_content->sidebar()->conversationList()->actions();
        actions.onMoveToTrash({doomed});
        QCOMPARE(m_content->trash()->conversationsToDelete(), QSet<QString>{doomed}); // asks first
        m_content->trash()->confirmMoveToTrash();
        QVERIFY2(!threadIDsOf(m_content->listModel()->conversations()).contains(doomed), "the row leaves at once");
        QTRY_VERIFY(threadIDsOf(m_content->listModel()->trashed()).contains(doomed));
        QVERIFY(threadIDsOf(m_content->listModel()->conversations()).contains(keep));
        QVERIFY(!m_content->selection()->selectedConversationIDs().contains(doomed));
        // The move is optimistic too: let the backend take it before restoring.
        QTRY_VERIFY(!threadIDsOf(*Conversation::listFromJson(
                        ContentViewStandin::fetch(*m_backend, "GET", "conversations").array())).contains(doomed));

        actions.onRestoreFromTrash(doomed);
        QTRY_VERIFY(threadIDsOf(m_content->listModel()->conversations()).contains(doomed));
        QTRY_VERIFY(!threadIDsOf(m_content->listModel()->trashed()).contains(doomed));

        // The restore is optimistic: wait for the backend's answer before the next move.
        QTRY_VERIFY(threadIDsOf(*Conversation::listFromJson(
                        ContentViewStandin::fetch(*m_backend, "GET", "conversations").array())).contains(doomed));
        // Erasing from the trash removes it everywhere.
        actions.onMoveToTrash({doomed});
        m_content->trash()->confirmMoveToTrash();
        QTRY_VERIFY(threadIDsOf(m_content->listModel()->trashed()).contains(doomed));
        actions.onEraseFromTrash(doomed);
        QTRY_VERIFY(!threadIDsOf(m_content->listModel()->trashed()).contains(doomed));
        QVERIFY(!threadIDsOf(m_content->listModel()->conversations()).contains(doomed));
    }

    void aRefusedRenameKeepsTheTitle()
    {
        const QString id = contentViewTestNewConversation(*m_backend);
        showContent();
        const QString before = findListed(id).title;
        // A conversation erased elsewhere cannot be renamed.
        const QString gone = contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "DELETE", "conversations/" + gone);
        m_content->sidebarState()->setRenameText(QStringLiteral("Never"));
        m_content->sidebar()->conversationList()->actions().onRenameSubmit(gone);
        // The error shows once as a warn status and the stored text is reset.
        QTRY_VERIFY(m_content->frame()->statusLine()->status().has_value());
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Could not rename the conversation."));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::warn);
        QCOMPARE(m_content->dialogs()->conversationActionError(), std::nullopt);
        QCOMPARE(findListed(id).title, before);
        // Refused, it is nothing a quit waits for.
        QVERIFY(!PendingWrites::shared().wouldLose().contains(ConversationNameSheets::newTitleText(QStringLiteral("Never"))));
        m_content->sidebarState()->setRenameText(QStringLiteral("  Plans  "));
        m_content->sidebar()->conversationList()->actions().onRenameSubmit(id);
        QTRY_COMPARE(findListed(id).title, QStringLiteral("Plans"));
    }

    // A title typed into a row's field, and then on its way to the backend, is what a quit waits
    // for and names, until the backend has it.
    void aNewTitleIsUnsavedUntilTheBackendHasIt()
    {
        const QString id = contentViewTestNewConversation(*m_backend);
        showContent();
        SidebarConversationListView* view = m_content->sidebar()->conversationList();
        view->startInlineRename(findListed(id));
        SidebarRenameField* field = view->list()->renameField();
        QTRY_VERIFY(field->isVisible());
        const QString typed = QStringLiteral("Steuer 2026 Ü");
        const QString unsaved = ConversationNameSheets::newTitleText(typed);
        QCOMPARE(unsaved, QStringLiteral("the new title “Steuer 2026 Ü”"));
        // Opened with the title as it is, the field holds nothing to keep.
        QCOMPARE(PendingWrites::shared().wouldLose().count(unsaved), 0);
        QTest::keyClicks(field, typed);
        QCOMPARE(PendingWrites::shared().wouldLose().count(unsaved), 1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(PendingWrites::shared().wouldLose().count(unsaved), 1);
        QTRY_COMPARE(findListed(id).title, typed);
        QCOMPARE(PendingWrites::shared().wouldLose().count(unsaved), 0);
    }

    void aRenameIsHeardOnTheRowTheKeysAreOn()
    {
        const QString id = contentViewTestNewConversation(*m_backend);
        showContent();
        auto* list = m_content->findChild<SidebarConversationListCanvas*>();
        QVERIFY(list);
        QTRY_VERIFY(list->indexOfItemKey(id) >= 0);
        list->setFocus(Qt::TabFocusReason);
        list->setFocusedItem(list->indexOfItemKey(id));
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list)->focusChild();
        QVERIFY(row);
        const QAccessible::Id rowID = QAccessible::uniqueId(row);
        // The rename's field has given the keys back to the row before the new title lands.
        AccessibilityEar ear;
        m_content->sidebarState()->setRenameText(QStringLiteral("Chain care"));
        m_content->sidebar()->conversationList()->actions().onRenameSubmit(id);
        QTRY_COMPARE(findListed(id).title, QStringLiteral("Chain care"));
        QTRY_VERIFY(std::any_of(ear.heard().cbegin(), ear.heard().cend(), [rowID](const AccessibilityEar::Heard& heard) {
            return heard.element == rowID && heard.type == QAccessible::NameChanged && heard.name == u"Chain care";
        }));
    }

    void theListFollowsChangeEventsAndABackendRestart()
    {
        contentViewTestNewConversation(*m_backend);
        showContent();
        // A change made elsewhere arrives on the window's event stream and reloads the list.
        const QString elsewhere = contentViewTestNewConversation(*m_backend);
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(m_content->listModel()->conversations()).contains(elsewhere), 5000);

        // A crashed backend is restarted: the bootstrap runs again in full.
        QSignalSpy startups(m_content->postReadyStartup(), &PostReadyStartup::finished);
        ::kill(pid_t(m_backend->processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!m_content->readyBootstrap()->didRun(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_backend->state().isReady(), 20000);
        QVERIFY(m_content->readyBootstrap()->didRun());
        QTRY_VERIFY_WITH_TIMEOUT(startups.count() == 1, 15000);
        const QString afterRestart = contentViewTestNewConversation(*m_backend);
        QTRY_VERIFY_WITH_TIMEOUT(threadIDsOf(m_content->listModel()->conversations()).contains(afterRestart), 8000);
    }

    void rendersTheMainWindowWithTheSidebar_data() { addAppearanceAndLayoutRows(); }

    void rendersTheMainWindowWithTheSidebar()
    {
        QFETCH(int, layout);
        RowAppearance appearance;
        UserDefaults::standard().setValue("kavo_layout_v1", KavoLayout(layout) == KavoLayout::Modern ? "modern" : "classic");
        contentViewTestNewConversation(*m_backend);
        const QString folderID = ContentViewStandin::fetch(*m_backend, "POST", "conversations/folders",
                                                      QJsonObject({{"name", QString("Research ") + QTest::currentDataTag()}}))
                                     .object().value("id").toString();
        const QString filed = contentViewTestNewConversation(*m_backend);
        ContentViewStandin::fetch(*m_backend, "PATCH", "conversations/" + filed + "/organize",
                             QJsonObject({{"folder_id", folderID}}));
        showContent();
        m_content->resize(1100, 700);
        const QImage shot = m_content->grab().toImage();
        QVERIFY(!shot.isNull());
        const QString name = QStringLiteral("content-view-%1-%2").arg(appearance.suffix(),
                                                                      KavoLayout(layout) == KavoLayout::Modern ? "modern" : "classic");
        QVERIFY(shot.save(shotPath(name)));
        QVERIFY(m_content->sidebar()->conversationList()->isVisible());
    }

private:
    void showContent()
    {
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, m_boot.get());
        QSignalSpy finished(m_content->postReadyStartup(), &PostReadyStartup::finished);
        m_content->resize(1000, 650);
        m_content->show();
        QVERIFY(finished.wait(15000));
    }

    Conversation findListed(const QString& threadID) const
    {
        for (const Conversation& conversation : m_content->listModel()->conversations()) {
            if (conversation.threadID == threadID)
                return conversation;
        }
        return Conversation();
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<BootProgressModel> m_boot;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ContentView> m_content;
};

KAVO_TEST(TestContentViewConversations)
#include "TestContentViewConversations.moc"
