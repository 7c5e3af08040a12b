#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/DesktopNotifications.h"
#include "platform/Notifications.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/NotificationManager.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A desktop notification service on a private bus: records every Notify and raises actions.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        uint replacesID = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        const uint id = replacesId != 0 ? replacesId : ++m_nextID;
        calls.append(Call{replacesId, summary, body, actions, hints, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")}; }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_nextID = 40;
};

// Desktop notifications through a fake notification service on a private bus: what is posted,
// replaced and skipped, and what the actions do (the mesh answers against the real stand-in).
class TestNotificationManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_configDir;
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::unique_ptr<FakeNotificationService> m_fake;
    std::unique_ptr<DesktopNotifications> m_service;
    std::unique_ptr<NotificationManager> m_manager;
    bool m_active = false;
    int m_activations = 0;
    int m_posted = 0;

    QDBusConnection clientBus() { return QDBusConnection::connectToBus(m_address, QStringLiteral("kavo-test-client")); }
    QDBusConnection serviceBus() { return QDBusConnection::connectToBus(m_address, QStringLiteral("kavo-test-service")); }

    void makeManager()
    {
        m_service = std::make_unique<DesktopNotifications>(clientBus());
        m_manager = std::make_unique<NotificationManager>(m_service.get());
        m_manager->isApplicationActive = [this] { return m_active; };
        m_manager->activateApplication = [this] { ++m_activations; };
        m_posted = 0;
        connect(m_manager.get(), &NotificationManager::posted, this, [this] { ++m_posted; });
        QSignalSpy configured(m_manager.get(), &NotificationManager::configured);
        m_manager->configure();
        // Without a bus connection the answer comes at once, before any wait could see it.
        QVERIFY(!configured.isEmpty() || configured.wait(15000));
    }

    const FakeNotificationService::Call& waitForCall(int count)
    {
        // The manager has its answer too, so it knows the notification's id.
        if (!QTest::qWaitFor([&] { return m_fake->calls.size() >= count && m_posted >= count; }, 5000))
            qFatal("no notification reached the service");
        return m_fake->calls.at(count - 1);
    }

    // Gives a post the time to reach the service when none is expected.
    void settle() { QTest::qWait(200); }

    QString raiseMeshRequest(const QString& fingerprint = QStringLiteral("fp_studio"))
    {
        const BackendEndpointRef target = m_endpoint.get();
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, target, sharedLoopbackSession(), QStringLiteral("test/mesh/peers/pending"), "POST", {},
                                      QJsonObject{{"host_name", "studio"}, {"fingerprint", fingerprint}},
                                      std::chrono::milliseconds(5000));
        });
        return reply ? reply->jsonObject().value(QStringLiteral("id")).toString() : QString();
    }

    QString meshStatus(const QString& id)
    {
        const BackendEndpointRef target = m_endpoint.get();
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, target, sharedLoopbackSession(), QStringLiteral("test/mesh/peers/pending/") + id, "GET",
                                      {}, std::nullopt, std::chrono::milliseconds(5000));
        });
        return reply ? reply->jsonObject().value(QStringLiteral("status")).toString() : QString();
    }

    // Raises an action and waits until the manager has handled it; the identifier it handled.
    QString invoke(uint id, const QString& key)
    {
        QSignalSpy handled(m_manager.get(), &NotificationManager::responseHandled);
        emit m_fake->ActionInvoked(id, key);
        if (!handled.wait(5000))
            return {};
        return handled.first().first().toString();
    }

private slots:
    void initTestCase()
    {
        // A bare bus: no activatable services, so no real notification daemon can start on it.
        QFile config(m_configDir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + m_configDir.path().toUtf8() + "</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kavo-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kavo-test-service"));
        m_endpoint.reset();
        m_backend.reset();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Runs first: the service is not on the bus yet.
    void nothingIsPostedWithoutAService()
    {
        makeManager();
        QVERIFY(!m_manager->authorized());
        m_manager->postIfInactive(QStringLiteral("Reply ready"), QStringLiteral("The agent has finished its response."));
        m_manager->postMeshFileOffer(QStringLiteral("Peer"), QStringLiteral("t1"));
        settle();

        m_fake = std::make_unique<FakeNotificationService>();
        QDBusConnection bus = serviceBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_fake.get(),
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(m_fake->calls.isEmpty());
    }

    void init()
    {
        if (m_fake) {
            m_fake->calls.clear();
            makeManager();
            QVERIFY(m_manager->authorized());
        }
        m_active = false;
        m_activations = 0;
    }

    void replyReadyOnlyInTheBackground()
    {
        m_active = true;
        m_manager->postIfInactive(QStringLiteral("Reply ready"), QStringLiteral("The agent has finished its response."));
        settle();
        QVERIFY(m_fake->calls.isEmpty());
        m_active = false;
        m_manager->postIfInactive(QStringLiteral("Reply ready"), QStringLiteral("The agent has finished its response."));
        const auto& call = waitForCall(1);
        QCOMPARE(call.summary, QStringLiteral("Reply ready"));
        QCOMPARE(call.body, QStringLiteral("The agent has finished its response."));
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.replacesID, 0u);
        QVERIFY(call.hints.contains(QStringLiteral("sound-name")));
        // A click on it runs nothing.
        const QString identifier = invoke(call.id, QStringLiteral("default"));
        QCOMPARE(identifier, identifier.toUpper());
        QCOMPARE(identifier.size(), 36);
        QCOMPARE(m_activations, 0);
    }

    void digestIsPostedTrimmedReplacedAndOpensTheLibrary()
    {
        m_manager->postKnowledgeDigestComplete(QStringLiteral("  papers  "), QStringLiteral("Papers"), true, false);
        const FakeNotificationService::Call first = waitForCall(1);
        QCOMPARE(first.summary, QStringLiteral("Knowledge digest complete"));
        QCOMPARE(first.body, QStringLiteral("\u201CPapers\u201D is ready to search in Knowledge Library."));
        QCOMPARE(first.actions, (QStringList{"default", "", "OPEN_KNOWLEDGE", "Open Knowledge"}));

        // The same folder again takes the first one's place.
        m_manager->postKnowledgeDigestComplete(QStringLiteral("papers"), QString(), false, false);
        const FakeNotificationService::Call second = waitForCall(2);
        QCOMPARE(second.replacesID, first.id);
        QCOMPARE(second.body,
                 QStringLiteral("\u201C\u201D was added to your library. Kavo is finishing search setup in the background."));

        // Skipped: an empty slug, and the knowledge workspace in front of an active app.
        m_manager->postKnowledgeDigestComplete(QStringLiteral("   "), QStringLiteral("x"), true, false);
        m_active = true;
        m_manager->postKnowledgeDigestComplete(QStringLiteral("notes"), QStringLiteral("Notes"), true, true);
        settle();
        QCOMPARE(m_fake->calls.size(), 2);

        QObject context;
        QVariantMap opened;
        Notifications::addObserver(KavoNotification::openKnowledgeLibrary, &context,
                                   [&opened](const Notification& note) { opened = note.userInfo; });
        QCOMPARE(invoke(second.id, QStringLiteral("OPEN_KNOWLEDGE")), QStringLiteral("knowledge.digest.papers"));
        QCOMPARE(opened, (QVariantMap{{"slug", "papers"}}));
        QCOMPARE(m_activations, 1);
    }

    void digestWithoutSlugOpensTheIdentifiersFolder()
    {
        QObject context;
        QVariantMap opened;
        Notifications::addObserver(KavoNotification::openKnowledgeLibrary, &context,
                                   [&opened](const Notification& note) { opened = note.userInfo; });
        QVERIFY(awaitTask<bool>([&](CancelToken t) -> QCoro::Task<bool> {
            co_await t.task(m_manager->handleResponse(t, QStringLiteral("knowledge.digest. inbox "), QStringLiteral("default"), {}));
            co_return true;
        }));
        QCOMPARE(opened, (QVariantMap{{"slug", "inbox"}}));
    }

    void meshRequestsAreAnsweredFromTheButtons()
    {
        const QString allowed = raiseMeshRequest();
        const QString denied = raiseMeshRequest();
        QVERIFY(!allowed.isEmpty() && !denied.isEmpty());
        m_active = true; // posted whether or not the app is in front
        m_manager->postMeshConnectionRequest(allowed, QStringLiteral("studio"), QStringLiteral("fp_studio"), m_endpoint.get());
        const FakeNotificationService::Call first = waitForCall(1);
        QCOMPARE(first.summary, QStringLiteral("Mesh connection request"));
        QCOMPARE(first.body, QStringLiteral("Kavo on studio wants to connect.\nFingerprint: fp_studio"));
        QCOMPARE(first.actions, (QStringList{"default", "", "ALLOW", "Allow", "DENY", "Deny"}));
        m_manager->postMeshConnectionRequest(denied, QStringLiteral("laptop"), QStringLiteral("fp_studio"), m_endpoint.get());
        const FakeNotificationService::Call second = waitForCall(2);

        QCOMPARE(invoke(first.id, QStringLiteral("ALLOW")), QStringLiteral("mesh.") + allowed);
        QCOMPARE(meshStatus(allowed), QStringLiteral("allowed"));
        QVERIFY(!m_manager->hasMeshRequest(QStringLiteral("mesh.") + allowed));
        // A click on the notification itself denies.
        QCOMPARE(invoke(second.id, QStringLiteral("default")), QStringLiteral("mesh.") + denied);
        QCOMPARE(meshStatus(denied), QStringLiteral("denied"));
        QCOMPARE(m_activations, 0);

        // Without an address there is no notification and no record.
        m_endpoint->setIdle();
        m_manager->postMeshConnectionRequest(QStringLiteral("peer-x"), QStringLiteral("studio"), QStringLiteral("fp_x"),
                                             m_endpoint.get());
        m_endpoint->setReady(m_backend->baseUrl(), m_backend->token());
        settle();
        QCOMPARE(m_fake->calls.size(), 2);
        QVERIFY(!m_manager->hasMeshRequest(QStringLiteral("mesh.peer-x")));
    }

    void meshAllowNeedsTheFingerprintTheBackendStillHolds()
    {
        m_active = true;
        // No fingerprint: the notification offers Deny only, and an Allow that comes anyway denies.
        const QString unnamed = raiseMeshRequest();
        m_manager->postMeshConnectionRequest(unnamed, QStringLiteral("studio"), QString(), m_endpoint.get());
        const FakeNotificationService::Call first = waitForCall(1);
        QCOMPARE(first.actions, (QStringList{"default", "", "DENY", "Deny"}));
        QVERIFY(first.body.startsWith(QStringLiteral("Kavo on studio wants to connect.\n")));
        QCOMPARE(invoke(first.id, QStringLiteral("ALLOW")), QStringLiteral("mesh.") + unnamed);
        QCOMPARE(meshStatus(unnamed), QStringLiteral("denied"));

        // The fingerprint shown is not the one the backend holds: not allowed.
        const QString swapped = raiseMeshRequest(QStringLiteral("fp_other"));
        m_manager->postMeshConnectionRequest(swapped, QStringLiteral("studio"), QStringLiteral("fp_studio"), m_endpoint.get());
        QCOMPARE(invoke(waitForCall(2).id, QStringLiteral("ALLOW")), QStringLiteral("mesh.") + swapped);
        QCOMPARE(meshStatus(swapped), QStringLiteral("denied"));

        // Posted while the backend had an old token; answered with the one it has now.
        const QString later = raiseMeshRequest();
        m_endpoint->setReady(m_backend->baseUrl(), QString(64, u'0'));
        m_manager->postMeshConnectionRequest(later, QStringLiteral("studio"), QStringLiteral("fp_studio"), m_endpoint.get());
        const FakeNotificationService::Call third = waitForCall(3);
        m_endpoint->setReady(m_backend->baseUrl(), m_backend->token());
        QCOMPARE(invoke(third.id, QStringLiteral("ALLOW")), QStringLiteral("mesh.") + later);
        QCOMPARE(meshStatus(later), QStringLiteral("allowed"));
    }

    void fileOfferHasNoActions()
    {
        m_manager->postMeshFileOffer(QStringLiteral("Peer"), QStringLiteral("t-7"));
        const auto& call = waitForCall(1);
        QCOMPARE(call.summary, QStringLiteral("Mesh file offer"));
        QCOMPARE(call.body, QStringLiteral("Peer sent encrypted files. Open Kavo to accept or decline."));
        QVERIFY(call.actions.isEmpty());
    }
};

KAVO_TEST(TestNotificationManager)
#include "TestNotificationManager.moc"
