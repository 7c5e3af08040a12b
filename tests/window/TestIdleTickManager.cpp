#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/IdleTickManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

// The idle tick against the real stand-in: the status follows the backend's switch, a refused
// tick starts the cooldown, an accepted one gives the conversation an agent turn; the checks as a
// table on a fixed clock.
class TestIdleTickManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    BackendReply call(const QString& path, const QByteArray& method, std::optional<QJsonObject> body = std::nullopt)
    {
        const BackendEndpointRef target = m_endpoint.get();
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, target, sharedLoopbackSession(), path, method, {}, body, std::chrono::milliseconds(10000));
        });
        return reply.value_or(BackendReply{});
    }

    // A manager whose every check passes: in front, idle for ten minutes, a conversation with messages.
    std::unique_ptr<IdleTickManager> passingManager()
    {
        auto manager = std::make_unique<IdleTickManager>();
        manager->now = [this] { return m_now; };
        manager->isApplicationActive = [] { return true; };
        manager->backend = m_endpoint.get();
        manager->lastUserActivityDate = m_now.addSecs(-600);
        manager->currentThreadHasMessages = [] { return true; };
        manager->currentThreadID = [] { return QStringLiteral("idle-thread"); };
        return manager;
    }

    void run(IdleTickManager& manager, QCoro::Task<> (IdleTickManager::*step)(CancelToken))
    {
        QVERIFY(awaitTask<bool>([&](CancelToken t) -> QCoro::Task<bool> {
            co_await t.task((manager.*step)(t));
            co_return true;
        }, 10000));
    }

    bool hasAgentReply()
    {
        const QJsonObject exported = call(QStringLiteral("conversations/idle-thread/export"), "GET").jsonObject();
        for (const QJsonValue& message : exported.value(QStringLiteral("messages")).toArray()) {
            if (message.toObject().value(QStringLiteral("role")).toString() == QStringLiteral("assistant"))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        const QJsonObject seed{{"thread_id", "idle-thread"},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan the week"}}}}};
        QVERIFY(call(QStringLiteral("test/chat/seed"), "POST", seed).isOK());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void tickOffThenOn()
    {
        auto manager = passingManager();
        run(*manager, &IdleTickManager::refreshStatus);
        QVERIFY(!manager->enabled);
        QCOMPARE(manager->idleMinutes, 5.0);
        QVERIFY(!manager->shouldFire());

        // Asked anyway while the backend's switch is off: {"ok": false} starts the cooldown.
        manager->enabled = true;
        run(*manager, &IdleTickManager::maybeFireIdleTick);
        QCOMPARE(manager->lastFailureDate, std::optional<QDateTime>(m_now));
        QVERIFY(!manager->shouldFire());

        QVERIFY(call(QStringLiteral("preferences"), "POST", QJsonObject{{"idle_in_chat_tick_enabled", true}}).isOK());
        run(*manager, &IdleTickManager::refreshStatus);
        QVERIFY(manager->enabled);
        m_now = m_now.addSecs(60);
        QVERIFY(manager->shouldFire());
        run(*manager, &IdleTickManager::maybeFireIdleTick);
        QVERIFY(!manager->lastFailureDate);
        QVERIFY(QTest::qWaitFor([&] { return hasAgentReply(); }, 10000));
    }

    void emptyThreadSendsNothing()
    {
        auto manager = passingManager();
        manager->currentThreadID = [] { return QString(); };
        run(*manager, &IdleTickManager::maybeFireIdleTick);
        QVERIFY(!manager->lastFailureDate);
    }

    void startRunsTheTimerAndFetchesTheStatus()
    {
        auto manager = passingManager();
        manager->enabled = false;
        manager->startIdleTicks(m_endpoint.get());
        QVERIFY(manager->isTimerActive());
        QCOMPARE(manager->lastUserActivityDate, m_now);
        QVERIFY(QTest::qWaitFor([&] { return manager->enabled; }, 10000));
        manager->stopTimer();
        QVERIFY(!manager->isTimerActive());
    }

    void checks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("fires");
        QTest::newRow("all pass") << "" << true;
        QTest::newRow("disabled") << "disabled" << false;
        QTest::newRow("agent plane off") << "plane" << false;
        QTest::newRow("in the background") << "inactive" << false;
        QTest::newRow("backend not ready") << "not ready" << false;
        QTest::newRow("failure 59 s ago") << "failure59" << false;
        QTest::newRow("failure 60 s ago") << "failure60" << true;
        QTest::newRow("agent running") << "agent" << false;
        QTest::newRow("voice") << "voice" << false;
        QTest::newRow("draft") << "draft" << false;
        QTest::newRow("attachments") << "attachments" << false;
        QTest::newRow("modal") << "modal" << false;
        QTest::newRow("onboarding") << "onboarding" << false;
        QTest::newRow("empty conversation") << "no messages" << false;
        QTest::newRow("active four minutes ago") << "recent" << false;
        QTest::newRow("no idle time needed") << "zero minutes" << true;
    }

    void checks()
    {
        QFETCH(QString, change);
        QFETCH(bool, fires);
        auto manager = passingManager();
        StaticBackendEndpoint notReady;
        const auto yes = [] { return true; };
        if (change == "disabled")
            manager->enabled = false;
        else if (change == "plane")
            manager->agentPlaneEnabled = false;
        else if (change == "inactive")
            manager->isApplicationActive = [] { return false; };
        else if (change == "not ready")
            manager->backend = &notReady;
        else if (change == "failure59")
            manager->lastFailureDate = m_now.addSecs(-59);
        else if (change == "failure60")
            manager->lastFailureDate = m_now.addSecs(-60);
        else if (change == "agent")
            manager->isAgentRunning = yes;
        else if (change == "voice")
            manager->isVoiceActive = yes;
        else if (change == "draft")
            manager->hasNonEmptyDraft = yes;
        else if (change == "attachments")
            manager->hasPendingAttachments = yes;
        else if (change == "modal")
            manager->isModalPresented = yes;
        else if (change == "onboarding")
            manager->isOnboardingActive = yes;
        else if (change == "no messages")
            manager->currentThreadHasMessages = [] { return false; };
        else if (change == "recent")
            manager->lastUserActivityDate = m_now.addSecs(-240);
        else if (change == "zero minutes") {
            manager->idleMinutes = 0;
            manager->lastUserActivityDate = m_now;
        }
        QCOMPARE(manager->shouldFire(), fires);
    }
};

KAVO_TEST(TestIdleTickManager)
#include "TestIdleTickManager.moc"
