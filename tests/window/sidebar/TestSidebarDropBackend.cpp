#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/sidebar/SidebarDragMimeData.h"
#include "window/sidebar/SidebarDragPayload.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarDropTasks.h"

#include "SidebarStateFixture.h"

#include <QJsonObject>
#include <QTest>

#include <list>
#include <memory>

using namespace std::chrono_literals;

// Drops that refile conversations and store the orders, against the real stand-in.
class TestSidebarDropBackend : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    ConversationService m_service;
    std::list<OwnedTask> m_stores;

    BackendConnection connection() const { return *connectionNow(m_endpoint.get()); }

    QString newConversation()
    {
        const auto created = awaitTask<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return m_service.createConversation(t, connection()); }, 10000);
        if (!created || !created->ok())
            qFatal("createConversation failed");
        return created->value->threadID;
    }

    QString newFolder(const QString& name)
    {
        const auto created = awaitTask<ConversationServiceResult<ConversationFolder>>(
            [&](CancelToken t) { return m_service.createFolder(t, connection(), name); }, 10000);
        if (!created || !created->ok())
            qFatal("createFolder failed");
        return created->value->id;
    }

    void file(const QString& threadID, const QString& folderID)
    {
        const auto failure = awaitTask<ConversationServiceFailure>(
            [&](CancelToken t) {
                return m_service.organizeConversation(t, connection(), threadID, folderID, std::nullopt, std::nullopt);
            },
            10000);
        QVERIFY(failure && !*failure);
    }

    // The stored record, read back through an organize call that changes nothing.
    QJsonObject stored(const QString& threadID)
    {
        const BackendEndpointRef target = m_endpoint.get();
        const auto reply = awaitTask<BackendReply>(
            [&](CancelToken t) {
                return requestBackendData(t, target, sharedLoopbackSession(),
                                          QStringLiteral("conversations/%1/organize").arg(threadID), "PATCH", {},
                                          QJsonObject{}, 5000ms);
            },
            10000);
        if (!reply)
            return {};
        return reply->jsonObject();
    }

    QStringList storedFolderOrder()
    {
        const auto folders = awaitTask<ConversationServiceResult<QList<ConversationFolder>>>(
            [&](CancelToken t) { return m_service.fetchFolders(t, connection()); }, 10000);
        QStringList ids;
        if (folders && folders->ok()) {
            for (const ConversationFolder& folder : *folders->value)
                ids << folder.id;
        }
        return ids;
    }

    // Storing closures as the main window builds them: the folder ids of the sidebar order and
    // every thread id of the list, through the service.
    void connectStoring(SidebarStateFixture& state)
    {
        state.baseURL = m_backend->baseUrl();
        state.authToken = m_backend->token();
        state.storeFolderOrder = [this, &state]() -> QCoro::Task<> {
            const QStringList ids = state.folderDisplayOrder.value_or(QStringList{});
            CancelToken token;
            QCoro::Task<ConversationServiceFailure> storing = m_service.reorderFolders(token, connection(), ids);
            co_await std::move(storing);
        };
        state.storeConversationOrder = [this, &state] {
            QStringList ids;
            for (const Conversation& conversation : std::as_const(state.conversations))
                ids << conversation.threadID;
            m_stores.emplace_back().start([this, ids](CancelToken token) -> QCoro::Task<> {
                QCoro::Task<bool> storing = m_service.reorderConversations(token, connection(), ids);
                co_await token.task(std::move(storing));
            });
        };
        state.organizeOnBackend = [this](QString threadID, std::optional<QString> folderID) -> QCoro::Task<> {
            CancelToken token;
            QCoro::Task<ConversationServiceFailure> organizing =
                m_service.organizeConversation(token, connection(), threadID, folderID, std::nullopt, std::nullopt);
            co_await std::move(organizing);
        };
    }

    static void waitForDropTasks() { QTRY_COMPARE_WITH_TIMEOUT(SidebarDropTasks::shared().runningCount(), 0, 10000); }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_stores.clear();
        m_endpoint.reset();
        m_backend.reset();
    }

    void reorderStoresBothOrders()
    {
        const QString f1 = newFolder(QStringLiteral("One")), f2 = newFolder(QStringLiteral("Two"));
        const QString a = newConversation(), b = newConversation(), c = newConversation(), x = newConversation();
        file(x, f1);
        SidebarStateFixture state;
        connectStoring(state);
        state.sidebarOrder = {f1, a, b, f2, c};
        state.folders = SidebarStateFixture::foldersFrom({f1, f2});
        state.conversations = SidebarStateFixture::conversationsFrom({a, x + "@" + f1, b, c});

        SidebarDragMimeData folderDrag(SidebarDragPayload::folderText(f2));
        QVERIFY(handleSidebarRowDrop(&folderDrag, SidebarDisplayRow::makeFolder(state.folders.first()),
                                     state.environment()));
        waitForDropTasks();
        QTRY_COMPARE(storedFolderOrder(), (QStringList{f2, f1}));

        SidebarDragMimeData threadDrag(SidebarDragPayload::threadText(c));
        QVERIFY(handleSidebarRowDrop(&threadDrag, SidebarDisplayRow::makeConversation(state.conversations.first()),
                                     state.environment()));
        waitForDropTasks();
        QCOMPARE(state.sidebarOrder, (QStringList{f2, f1, c, a, b}));
        QCOMPARE(SidebarStateFixture::entriesOf(state.conversations), (QStringList{c, x + "@" + f1, a, b}));
        // Every thread id of the list, in list order.
        QTRY_COMPARE(stored(b).value("sort_order").toInt(-1), 3);
        QCOMPARE(stored(c).value("sort_order").toInt(-1), 0);
        QCOMPARE(stored(x).value("sort_order").toInt(-1), 1);
    }

    void dropsRefileOnTheBackend()
    {
        const QString f1 = newFolder(QStringLiteral("Work"));
        const QString a = newConversation(), b = newConversation(), x = newConversation(), y = newConversation();
        file(x, f1);
        file(y, f1);
        SidebarStateFixture state;
        connectStoring(state);
        state.sidebarOrder = {f1, a, b};
        state.folders = SidebarStateFixture::foldersFrom({f1});
        state.conversations = SidebarStateFixture::conversationsFrom({a, x + "@" + f1, b, y + "@" + f1});

        // A top-level conversation onto a folder: filed there by the main window's organize.
        SidebarDragMimeData intoFolder(SidebarDragPayload::threadText(a));
        QVERIFY(handleSidebarRowDrop(&intoFolder, SidebarDisplayRow::makeFolder(state.folders.first()),
                                     state.environment()));
        waitForDropTasks();
        QCOMPARE(state.organized, QStringList{a + ">" + f1});
        QCOMPARE(stored(a).value("folder_id").toString(), f1);

        // A filed conversation onto a top-level one: unfiled on the backend, then placed above it.
        SidebarDragMimeData outOfFolder(SidebarDragPayload::threadText(x));
        QVERIFY(handleSidebarRowDrop(&outOfFolder, SidebarDisplayRow::makeConversation(state.conversations.at(2)),
                                     state.environment()));
        waitForDropTasks();
        QVERIFY(!stored(x).contains("folder_id"));
        QCOMPARE(state.sidebarOrder, (QStringList{f1, a, x, b}));
        QVERIFY(!state.conversations.at(1).folderID);
        // Neither order is stored by this move.
        QCOMPARE(state.conversationOrderStores, 0);

        // A filed conversation onto the empty area: first entry of the sidebar.
        SidebarDragMimeData toTop(SidebarDragPayload::threadText(y));
        QVERIFY(handleSidebarContainerDrop(&toTop, state.environment()));
        waitForDropTasks();
        QVERIFY(!stored(y).contains("folder_id"));
        QCOMPARE(state.sidebarOrder.first(), y);
        QVERIFY(!state.conversations.at(3).folderID);
        QVERIFY(state.actionErrors.isEmpty());
    }

    void failedUnfilingChangesNothing()
    {
        SidebarStateFixture state;
        connectStoring(state);
        state.sidebarOrder = {QStringLiteral("F"), QStringLiteral("A")};
        state.folders = SidebarStateFixture::foldersFrom({QStringLiteral("F")});
        state.conversations = SidebarStateFixture::conversationsFrom({QStringLiteral("A"), QStringLiteral("gone@F")});

        SidebarDragMimeData drag(SidebarDragPayload::threadText(QStringLiteral("gone")));
        QVERIFY(handleSidebarRowDrop(&drag, SidebarDisplayRow::makeConversation(state.conversations.first()),
                                     state.environment()));
        waitForDropTasks();
        QCOMPARE(state.actionErrors, QStringList{"Conversation not found"});
        QCOMPARE(state.sidebarOrder, (QStringList{"F", "A"}));
        QCOMPARE(SidebarStateFixture::entriesOf(state.conversations), (QStringList{"A", "gone@F"}));

        SidebarDragMimeData toTop(SidebarDragPayload::threadText(QStringLiteral("gone")));
        QVERIFY(handleSidebarContainerDrop(&toTop, state.environment()));
        waitForDropTasks();
        QCOMPARE(state.actionErrors.size(), 2);
        QCOMPARE(state.sidebarOrder, (QStringList{"F", "A"}));
    }
};

KAVO_TEST(TestSidebarDropBackend)
#include "TestSidebarDropBackend.moc"
