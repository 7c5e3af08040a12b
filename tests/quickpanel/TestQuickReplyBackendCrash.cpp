#include "LiveQuickPanel.h"
#include "QuickPanelAgentTexts.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/BackendCrashes.h"
#include "support/ScriptedModelServer.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

// The quick panel's reply when the backend is killed under it, against the real stand-in and
// its supervisor: the panel stops waiting, keeps what it showed, and the restarted backend
// stores that, marked cut off, once.
class TestQuickReplyBackendCrash : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
    }

    void cleanupTestCase() { PythonBackend::setTestHostOverride(std::nullopt); }

    void aReplyCutByABackendCrashIsKept_data()
    {
        QTest::addColumn<QJsonArray>("turns");
        QTest::addColumn<bool>("cutInText");
        QTest::addColumn<QStringList>("stored");

        const QJsonObject story{{"match", ""}, {"reply", QString(QStringLiteral("Lanterns drift over the quay. ")).repeated(80)},
                                {"piece_delay", 0.05}};
        const QJsonObject slow{{"match", ""}, {"first_token_delay", 120}, {"reply", "Too late."}};

        QTest::newRow("mid-text") << QJsonArray{story} << true << QStringList{"user:", "assistant:interrupted"};
        QTest::newRow("before the first word") << QJsonArray{slow} << false << QStringList{"user:", "assistant:interrupted"};
    }

    void aReplyCutByABackendCrashIsKept()
    {
        QFETCH(QJsonArray, turns);
        QFETCH(bool, cutInText);
        QFETCH(QStringList, stored);

        ScriptedModelServer server;
        QString error;
        QVERIFY2(server.start(&error, {{"turns", turns}}), qPrintable(error));
        PythonBackend backend;
        QVERIFY(startRestartingBackend(backend));
        QVERIFY(answerWith(backend, server));

        LiveQuickPanel panel(backend);
        CompactQuickViewModel& model = panel.model;
        const QString threadID = model.currentQuickThreadID();
        QVERIFY(panel.streamReads(backend));

        model.setText(QStringLiteral("Tell me about the harbour"));
        model.send();
        QVERIFY(QTest::qWaitFor([&] {
            if (!model.agentRunActive())
                return false;
            if (cutInText)
                return !quickAgentTexts(model).isEmpty() && quickAgentTexts(model).last().size() > 40;
            return !server.requests().isEmpty();
        }, 20000));

        // Killed outright: the backend keeps nothing of the reply's end.
        ::kill(pid_t(backend.processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!backend.state().isReady(), 10000);
        QVERIFY(!model.agentRunActive());
        QCOMPARE(model.activityStatusDisplay(), QString());
        const QStringList shown = quickAgentTexts(model);
        QCOMPARE(shown.isEmpty(), !cutInText);

        // The supervisor restarts it; the panel hands over what it showed, stored once.
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(storedRowShapes(storedChatRows(backend, threadID)), stored, 20000);
        const QJsonArray rows = storedChatRows(backend, threadID);
        QCOMPARE(rows.last()[QStringLiteral("content")].toString().trimmed(), cutInText ? shown.last().trimmed() : QString());
        QTRY_COMPARE_WITH_TIMEOUT(quickAgentTexts(model), shown, 10000);
        QVERIFY(!model.agentRunActive());

        // Showing the panel again reads the history again: nothing is stored twice.
        panel.trigger.bumpShowCount();
        QVERIFY(!QTest::qWaitFor([&] { return storedChatRows(backend, threadID).size() != rows.size(); }, 1000));
        QCOMPARE(quickAgentTexts(model), shown);
        model.disappear();
        backend.stop();
    }
};

KAVO_TEST(TestQuickReplyBackendCrash)
#include "TestQuickReplyBackendCrash.moc"
