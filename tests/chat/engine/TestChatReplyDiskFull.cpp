#include "app/PendingWrites.h"
#include "app/PythonBackend.h"
#include "app/PythonBackendEndpoint.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "support/BackendCrashes.h"
#include "support/FullStore.h"
#include "support/LiveChat.h"
#include "support/ScriptedModelServer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

// A reply that streams whole while the store has no room for it, against the real stand-in: the
// chat keeps what it showed, marked interrupted, through a load while the disk is still full, and
// the restarted backend stores it once it has room.
class TestChatReplyDiskFull : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void aReplyTheStoreHadNoRoomForIsKeptAsInterrupted()
    {
        // Longer than a database page, so storing it needs room the full store does not have.
        const QString story = QString(QStringLiteral("Words that keep coming slowly. ")).repeated(200);
        const QString threadID = QStringLiteral("disk-full-reply");
        ScriptedModelServer server;
        QString error;
        const QJsonObject turn{{"match", ""}, {"reply", story}, {"piece_size", 600}, {"piece_delay", 0.1}};
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        PythonBackend backend;
        QVERIFY(startRestartingBackend(backend));
        QVERIFY(answerWith(backend, server));

        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, *PythonBackendEndpoint::of(&backend), threadID));
        QVERIFY(LiveChat::sendAndWait(model, QStringLiteral("Tell me a long story"), [&] {
            return QTest::qWaitFor([&] {
                return model.sendButtonState() == QLatin1String("stop") && LiveChat::lastAgent(model)
                       && !LiveChat::lastAgent(model)->text.isEmpty();
            }, 20000);
        }));
        // The question is stored; the disk fills while the reply streams.
        QVERIFY(setStoreFull(backend, true));
        QTRY_COMPARE_WITH_TIMEOUT(model.sendError(), std::optional<QString>(kFullStoreText), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(model.sendButtonState(), QStringLiteral("send"), 10000);
        QVERIFY(model.interruptedStripVisible());
        QCOMPARE(LiveChat::lastAgent(model)->text, story);
        QCOMPARE(storedRowShapes(storedChatRows(backend, threadID)), QStringList{"user:"});

        // Loaded again while the disk is still full: the hand-over is refused, the reply stays.
        const int refused = fullStoreAnswers(backend);
        QVERIFY(LiveChat::attach(model, *PythonBackendEndpoint::of(&backend), threadID));
        QTRY_VERIFY_WITH_TIMEOUT(fullStoreAnswers(backend) > refused, 10000);
        QCOMPARE(storedRowShapes(storedChatRows(backend, threadID)), QStringList{"user:"});
        QCOMPARE(LiveChat::lastAgent(model)->text, story);
        // Held only by the chat: a quit now says it would lose it.
        QCOMPARE(PendingWrites::shared().wouldLose(), QStringList{QStringLiteral("a reply that was cut off")});

        // Room again: a waiting quit's next try hands it over, and then nothing would be lost.
        QVERIFY(setStoreFull(backend, false));
        PendingWrites::shared().retryFailed();
        QTRY_VERIFY_WITH_TIMEOUT(PendingWrites::shared().wouldLose().isEmpty(), 20000);
        QCOMPARE(storedRowShapes(storedChatRows(backend, threadID)), (QStringList{"user:", "assistant:interrupted"}));

        // The backend restarted: what the chat showed is stored once.
        model.disconnect();
        backend.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!backend.state().isReady(), 10000);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        QVERIFY(LiveChat::attach(model, *PythonBackendEndpoint::of(&backend), threadID));
        QTRY_COMPARE_WITH_TIMEOUT(storedRowShapes(storedChatRows(backend, threadID)), (QStringList{"user:", "assistant:interrupted"}), 20000);
        const QJsonArray rows = storedChatRows(backend, threadID);
        QCOMPARE(rows.first()[QStringLiteral("content")].toString(), QStringLiteral("Tell me a long story"));
        QCOMPARE(rows.last()[QStringLiteral("content")].toString(), story);
        QCOMPARE(LiveChat::lastAgent(model)->text, story);
        QTRY_VERIFY_WITH_TIMEOUT(model.interruptedStripVisible(), 10000);
        model.disconnect();
        backend.stop();
    }
};

KAVO_TEST(TestChatReplyDiskFull)
#include "TestChatReplyDiskFull.moc"
