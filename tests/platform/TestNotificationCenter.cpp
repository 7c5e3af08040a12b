#include "platform/NotificationCenter.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QThread>

class TestNotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void observersGetOnlyTheirNameWithUserInfo()
    {
        NotificationCenter center;
        QList<Notification> received;
        QObject context;
        center.addObserver("kavo.openSettingsPane", &context, [&](const Notification& n) { received << n; });
        center.post("kavo.other", {{"x", 1}});
        center.post("kavo.openSettingsPane", {{"pane", "general"}}, this);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().name, QStringLiteral("kavo.openSettingsPane"));
        QCOMPARE(received.first().userInfo.value("pane").toString(), QStringLiteral("general"));
        QCOMPARE(received.first().sender.data(), this);
    }

    void observerGoesWithItsContextOrOnRemoval()
    {
        NotificationCenter center;
        int calls = 0;
        auto* context = new QObject;
        center.addObserver("kavo.a", context, [&](const Notification&) { ++calls; });
        QObject other;
        const auto connection = center.addObserver("kavo.a", &other, [&](const Notification&) { calls += 10; });
        center.post("kavo.a");
        QCOMPARE(calls, 11);
        delete context;
        NotificationCenter::removeObserver(connection);
        center.post("kavo.a");
        QCOMPARE(calls, 11);
    }

    void postFromWorkerThreadArrivesOnObserverThread()
    {
        NotificationCenter center;
        QThread* observedOn = nullptr;
        QObject context;
        center.addObserver("kavo.fromWorker", &context, [&](const Notification& n) {
            observedOn = QThread::currentThread();
            QCOMPARE(n.userInfo.value("n").toInt(), 5);
        });
        QThread* worker = QThread::create([&] { center.post("kavo.fromWorker", {{"n", 5}}); });
        worker->start();
        worker->wait();
        delete worker;
        QTRY_COMPARE(observedOn, QThread::currentThread());
    }
};

KAVO_TEST(TestNotificationCenter)
#include "TestNotificationCenter.moc"
