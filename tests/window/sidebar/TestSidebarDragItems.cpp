#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/ExportAuthSession.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AppClock.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/ConversationExportFiles.h"
#include "window/ConversationService.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDragMimeData.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// A dragged conversation offers its Markdown file: made only when a receiver reads the file,
// after the owner check, from the real stand-in; failures give no data and log the error.
class TestSidebarDragItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_owner;

    Conversation seededConversation(const QString& userText)
    {
        const ConversationService service;
        const BackendConnection connection = *connectionNow(m_endpoint.get());
        const auto created = awaitTask<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return service.createConversation(t, connection); }, 10000);
        if (!created || !created->ok())
            qFatal("createConversation failed");
        const QJsonObject body{{"thread_id", created->value->threadID},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", userText}},
                                                       QJsonObject{{"role", "assistant"}, {"content", "Done."}}}}};
        const BackendEndpointRef target = m_endpoint.get();
        const auto seeded = awaitTask<BackendReply>(
            [&](CancelToken t) {
                return requestBackendData(t, target, sharedLoopbackSession(), QStringLiteral("test/chat/seed"), "POST",
                                          {}, body, 5000ms);
            },
            10000);
        if (!seeded || !seeded->isOK())
            qFatal("seeding failed");
        return *created->value;
    }

    static QString readFile(const QUrl& url)
    {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<unreadable>");
        return QString::fromUtf8(file.readAll());
    }

    static SidebarDragMimeData* own(QMimeData* data) { return qobject_cast<SidebarDragMimeData*>(data); }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void init()
    {
        m_owner = std::make_shared<ScriptedOwnerAuthenticator>();
        DeviceOwnerAuthenticator::setCurrent(m_owner);
        ExportAuthSession::shared().invalidate();
    }

    void cleanup()
    {
        DeviceOwnerAuthenticator::setCurrent(nullptr);
        ConversationExportFiles::shared().releaseAll();
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void receiverGetsTheMarkdownFile()
    {
        const Conversation conversation = seededConversation(QStringLiteral("Plan the trip"));
        m_owner->answers = {true};
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, m_endpoint.get()));
        QCOMPARE(item->text(), QStringLiteral("kavo-thread:") + conversation.threadID);
        QVERIFY(m_owner->reasons.isEmpty());

        const QList<QUrl> urls = item->urls();
        QCOMPARE(urls.size(), 1);
        QCOMPARE(m_owner->reasons, QStringList{"Export conversation as Markdown"});
        QCOMPARE(urls.first().fileName(), QStringLiteral("Plan the trip.md"));
        QCOMPARE(readFile(urls.first()),
                 QStringLiteral("# Plan the trip\n\n## User\n\nPlan the trip\n\n## Assistant\n\nDone.\n\n"));
        // Asked again during the same drag: the same file, no second prompt.
        QCOMPARE(item->data(QStringLiteral("text/uri-list")).trimmed(), urls.first().toEncoded());
        QCOMPARE(m_owner->reasons.size(), 1);

        // A second drag within the grace period: no prompt, a file of its own.
        std::unique_ptr<QMimeData> again(SidebarDragItems::conversationDragItem(conversation, m_endpoint.get()));
        const QList<QUrl> second = again->urls();
        QCOMPARE(second.size(), 1);
        QCOMPARE(m_owner->reasons.size(), 1);
        QVERIFY(QFileInfo(second.first().toLocalFile()).absolutePath()
                != QFileInfo(urls.first().toLocalFile()).absolutePath());
    }

    void refusedOwnerCheckContactsNobody()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });
        StaticBackendEndpoint silent(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort())),
                                     QStringLiteral("t"));
        Conversation conversation;
        conversation.threadID = QStringLiteral("t1");
        m_owner->answers = {false};
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, &silent));
        QTest::ignoreMessage(QtWarningMsg, "com.kavo.export error -2: Authorization was required and not provided.");
        QVERIFY(item->urls().isEmpty());
        QCOMPARE(own(item.get())->fileResult()->error, ConversationFileExportError::authorizationRequired());
        QTest::qWait(50);
        QCOMPARE(connections, 0);
        // The refusal holds for the rest of the drag: no second prompt.
        QVERIFY(item->data(QStringLiteral("text/uri-list")).isEmpty());
        QCOMPARE(m_owner->reasons.size(), 1);
    }

    void failuresGiveNoData_data()
    {
        QTest::addColumn<bool>("backendReady");
        QTest::addColumn<QString>("threadID");
        QTest::newRow("backend not ready at drag start") << false << QStringLiteral("t1");
        QTest::newRow("unknown conversation (404)") << true << QStringLiteral("unknown");
        QTest::newRow("unsafe id") << true << QStringLiteral("../x");
    }

    void failuresGiveNoData()
    {
        QFETCH(bool, backendReady);
        QFETCH(QString, threadID);
        StaticBackendEndpoint idle;
        Conversation conversation;
        conversation.threadID = threadID;
        m_owner->answers = {true};
        const BackendEndpoint* backend = m_endpoint.get();
        if (!backendReady)
            backend = &idle;
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, backend));
        QTest::ignoreMessage(QtWarningMsg, "com.kavo.export error -1: Failed to export conversation.");
        QVERIFY(item->urls().isEmpty());
        // The owner is asked first, also when there is nothing to export.
        QCOMPARE(m_owner->reasons.size(), 1);
        QCOMPARE(own(item.get())->fileResult()->error, ConversationFileExportError::exportFailed());
    }

    // A backend restart after the drag began does not change where the export goes.
    void capturesTheConnectionAtDragStart()
    {
        const Conversation conversation = seededConversation(QStringLiteral("Captured"));
        StaticBackendEndpoint changing(m_backend->baseUrl(), m_backend->token());
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, &changing));
        changing.setIdle();
        m_owner->answers = {true};
        QCOMPARE(item->urls().size(), 1);
        QCOMPARE(item->urls().first().fileName(), QStringLiteral("Captured.md"));
    }

    void boundedWait()
    {
        Conversation conversation;
        conversation.threadID = QStringLiteral("t1");
        m_owner->hold = true;
        std::unique_ptr<QMimeData> item(SidebarDragItems::conversationDragItem(conversation, m_endpoint.get()));
        ManualClock clock;
        own(item.get())->setFileWaitLimit(200ms);
        own(item.get())->setClock(clock);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("com.kavo.export error -1"));
        // The clock is stepped from inside the wait: up to just short of the limit, then onto it.
        QObject stepper;
        QTimer::singleShot(0, &stepper, [&clock, &stepper] {
            clock.advance(199);
            QTimer::singleShot(0, &stepper, [&clock] { clock.advance(1); });
        });
        QVERIFY(item->urls().isEmpty());
        QVERIFY2(clock.nowMs() == 200, "the wait is bounded by its limit, not by the held export");
        m_owner->hold = false;
        QTest::qWait(50);
    }
};

KAVO_TEST(TestSidebarDragItems)
#include "TestSidebarDragItems.moc"
