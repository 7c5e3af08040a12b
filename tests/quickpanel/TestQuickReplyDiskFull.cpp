#include "LiveQuickPanel.h"
#include "QuickPanelAgentTexts.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/BackendCrashes.h"
#include "support/FullStore.h"
#include "support/ScriptedModelServer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

// A quick-panel reply that streams whole while the store has no room for it, against the real
// stand-in: what the panel showed stays on screen, waits while the disk is still full, and is
// stored marked cut off once the restarted backend has room.
class TestQuickReplyDiskFull : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void aReplyTheStoreHadNoRoomForIsKeptAsCutOff()
    {
        // Longer than a database page, so storing it needs room the full store does not have.
        const QString story = QString(QStringLiteral("Lanterns drift over the quay. ")).repeated(200);
        ScriptedModelServer server;
        QString error;
        const QJsonObject turn{{"match", ""}, {"reply", story}, {"piece_size", 600}, {"piece_delay", 0.1}};
        QVERIFY2(server.start(&error, {{"turns", QJsonArray{turn}}}), qPrintable(error));
        PythonBackend backend;
        QVERIFY(startRestartingBackend(backend));
        QVERIFY(answerWith(backend, server));

        LiveQuickPanel panel(backend);
        CompactQuickViewModel& model = panel.model;
        const QString threadID = model.currentQuickThreadID();
        QVERIFY(panel.streamReads(backend));

        model.setText(QStringLiteral("Tell me about the harbour"));
        model.send();
        QVERIFY(QTest::qWaitFor([&] { return model.agentRunActive() && !quickAgentTexts(model).isEmpty(); }, 20000));
        // The question is stored; the disk fills while the reply streams.
        QVERIFY(setStoreFull(backend, true));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), kFullStoreText, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.agentRunActive(), 10000);
        QCOMPARE(quickAgentTexts(model), QStringList{story});
        QCOMPARE(storedRowShapes(storedChatRows(backend, threadID)), QStringList{"user:"});

        // Read again while the disk is still full: the reply cannot be stored yet, and stays.
        const int refused = fullStoreAnswers(backend);
        panel.trigger.bumpShowCount();
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), QString(), 10000);
        QVERIFY(fullStoreAnswers(backend) > refused);
        QCOMPARE(quickAgentTexts(model), QStringList{story});
        QCOMPARE(storedRowShapes(storedChatRows(backend, threadID)), QStringList{"user:"});

        // Room again, and the backend restarted: the panel hands over what it showed, once.
        QVERIFY(setStoreFull(backend, false));
        backend.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!backend.state().isReady(), 10000);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        const QStringList stored{"user:", "assistant:interrupted"};
        QTRY_COMPARE_WITH_TIMEOUT(storedRowShapes(storedChatRows(backend, threadID)), stored, 20000);
        const QJsonArray rows = storedChatRows(backend, threadID);
        QCOMPARE(rows.first()[QStringLiteral("content")].toString(), QStringLiteral("Tell me about the harbour"));
        QCOMPARE(rows.last()[QStringLiteral("content")].toString(), story);
        QTRY_COMPARE_WITH_TIMEOUT(quickAgentTexts(model), QStringList{story.trimmed()}, 10000);
        model.disappear();
        backend.stop();
    }
};

KAVO_TEST(TestQuickReplyDiskFull)
#include "TestQuickReplyDiskFull.moc"
