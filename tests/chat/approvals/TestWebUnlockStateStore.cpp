#include "chat/engine/WebUnlockStateStore.h"
#include "platform/AppClock.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using UnlockState = WebUnlockUIState;

namespace {

// One event of a table row: status, failure count, url ("" for none).
struct Event
{
    QString status;
    int count = 0;
    QString url;
};

void apply(WebUnlockStateStore& store, const Event& event, const QString& host = QStringLiteral("example.com"))
{
    std::optional<QString> url;
    if (!event.url.isEmpty())
        url = event.url;
    store.applyStatusEvent(host, event.status, event.count, url, std::nullopt, QStringLiteral("t-1"));
}

} // namespace

class TestWebUnlockStateStore : public QObject
{
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key");
        QTest::newRow("trimmed, www dropped") << "  t-1 \n" << "WWW.Example.COM " << "t-1|example.com";
        QTest::newRow("thread case kept") << "Thread-A" << "example.com" << "Thread-A|example.com";
        QTest::newRow("no thread") << " " << "example.com" << "example.com";
        QTest::newRow("blank host") << "t-1" << "  " << "";
        QTest::newRow("www2 kept") << "t" << "www2.example.com" << "t|www2.example.com";
        QTest::newRow("www dropped once") << "t" << "www.www.example.com" << "t|www.example.com";
    }
    void keys()
    {
        QFETCH(QString, thread);
        QFETCH(QString, host);
        QFETCH(QString, key);
        QCOMPARE(WebUnlockStateStore::stateKey(thread, host), key);
    }

    void emptyKeyChangesNothing()
    {
        WebUnlockStateStore store;
        QSignalSpy spy(&store, &WebUnlockStateStore::statesChanged);
        store.setState(UnlockState::waiting(), QStringLiteral("  "), QStringLiteral("t-1"));
        QVERIFY(store.states().isEmpty());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.state(QStringLiteral(" "), QStringLiteral("t-1")), UnlockState::idle());
    }

    void stateEquality()
    {
        QVERIFY(UnlockState::failed(1) != UnlockState::failed(2));
        QVERIFY(UnlockState::failed(1) != UnlockState::timeout(1));
        QVERIFY(UnlockState::failed(0) == UnlockState::failed(1));
        QVERIFY(UnlockState::idle() == UnlockState{});
    }

    void events_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<WebUnlockUIState>("state");
        QTest::addColumn<bool>("offerKept");
        QTest::addColumn<bool>("watchdog");
        const QString url = QStringLiteral("https://www.example.com/page");
        QTest::newRow("challenge queues an offer") << QList<Event>{{"challenge", 0, url}} << UnlockState::idle() << true << false;
        QTest::newRow("challenge without url") << QList<Event>{{"challenge", 0, ""}} << UnlockState::idle() << false << false;
        QTest::newRow("challenge for another site") << QList<Event>{{"challenge", 0, "https://evil.com/"}} << UnlockState::idle() << false << false;
        QTest::newRow("challenge while waiting keeps waiting") << QList<Event>{{"waiting"}, {"challenge", 0, url}} << UnlockState::waiting() << true << true;
        QTest::newRow("waiting") << QList<Event>{{"challenge", 0, url}, {"waiting"}} << UnlockState::waiting() << true << true;
        QTest::newRow("unlocked removes the offer") << QList<Event>{{"challenge", 0, url}, {"waiting"}, {"unlocked"}}
                                                   << UnlockState::unlocked() << false << false;
        QTest::newRow("failed 0 counts once") << QList<Event>{{"challenge", 0, url}, {"waiting"}, {"failed", 0}} << UnlockState::failed(1) << true << false;
        QTest::newRow("failed -3 counts once") << QList<Event>{{"challenge", 0, url}, {"failed", -3}} << UnlockState::failed(1) << true << false;
        QTest::newRow("failed 3 gives up") << QList<Event>{{"challenge", 0, url}, {"failed", 3}} << UnlockState::failed(3) << false << false;
        QTest::newRow("timeout 2 gives up") << QList<Event>{{"challenge", 0, url}, {"timeout", 2}} << UnlockState::timeout(2) << false << false;
        QTest::newRow("challenge after a failure resets") << QList<Event>{{"failed", 1}, {"challenge", 0, url}} << UnlockState::idle() << true << false;
        QTest::newRow("capitalised status ignored") << QList<Event>{{"challenge", 0, url}, {"Unlocked"}} << UnlockState::idle() << true << false;
        QTest::newRow("unknown status ignored") << QList<Event>{{"waiting"}, {"done"}} << UnlockState::waiting() << false << true;
    }
    void events()
    {
        QFETCH(QList<Event>, events);
        QFETCH(WebUnlockUIState, state);
        QFETCH(bool, offerKept);
        QFETCH(bool, watchdog);
        WebUnlockStateStore store;
        for (const Event& event : events)
            apply(store, event);
        QCOMPARE(store.state(QStringLiteral("Example.com"), QStringLiteral(" t-1")), state);
        QCOMPARE(store.pendingOffersForThread(QStringLiteral("t-1")).size(), offerKept ? 1 : 0);
        QCOMPARE(store.hasWatchdog(QStringLiteral("t-1|example.com")), watchdog);
    }

    void challengeReplacesTheOfferWhileWaiting()
    {
        WebUnlockStateStore store;
        apply(store, {"challenge", 0, "https://example.com/one"});
        apply(store, {"waiting"});
        apply(store, {"challenge", 0, "https://example.com/two"});
        const QList<WebUnlockOffer> offers = store.pendingOffersForThread(QStringLiteral("t-1"));
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers.first().url, QUrl(QStringLiteral("https://example.com/two")));
    }

    void repeatedWaitPublishesOnceButRestartsTheWatchdog()
    {
        ManualClock clock;
        WebUnlockStateStore store;
        store.setClock(clock);
        store.setWatchdogInterval(1500ms);
        QSignalSpy spy(&store, &WebUnlockStateStore::statesChanged);
        store.setState(UnlockState::waiting(), QStringLiteral("example.com"), QStringLiteral("t-1"));
        clock.advance(1000);
        store.setState(UnlockState::waiting(), QStringLiteral("example.com"), QStringLiteral("t-1"));
        QCOMPARE(spy.count(), 1);
        clock.advance(1000);
        // Past the first watchdog's time: only the restarted one runs, and it has not fired yet.
        QCOMPARE(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), UnlockState::waiting());
        QVERIFY(store.hasWatchdog(QStringLiteral("t-1|example.com")));
        clock.advance(499);
        QCOMPARE(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), UnlockState::waiting());
        clock.advance(1);
        QCOMPARE(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), UnlockState::timeout(1));
        QCOMPARE(spy.count(), 2);
        QVERIFY(!store.hasWatchdog(QStringLiteral("t-1|example.com")));
    }

    void watchdogWakesOnTheApplicationsClock()
    {
        WebUnlockStateStore store;
        store.setWatchdogInterval(50ms);
        store.setState(UnlockState::waiting(), QStringLiteral("example.com"), QStringLiteral("t-1"));
        QTRY_COMPARE_WITH_TIMEOUT(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), UnlockState::timeout(1), 10000);
        QVERIFY(!store.hasWatchdog(QStringLiteral("t-1|example.com")));
    }

    void watchdogEndsBusyButNotFailures()
    {
        ManualClock clock;
        WebUnlockStateStore store;
        store.setClock(clock);
        store.setWatchdogInterval(100ms);
        apply(store, {"challenge", 0, "https://example.com/"});
        store.setState(UnlockState::busyElsewhere(), QStringLiteral("example.com"), QStringLiteral("t-1"));
        store.setState(UnlockState::waiting(), QStringLiteral("other.com"), QStringLiteral("t-1"));
        store.setState(UnlockState::failed(1), QStringLiteral("other.com"), QStringLiteral("t-1"));
        QVERIFY(!store.hasWatchdog(QStringLiteral("t-1|other.com")));
        clock.advance(100);
        QCOMPARE(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), UnlockState::timeout(1));
        QCOMPARE(store.state(QStringLiteral("other.com"), QStringLiteral("t-1")), UnlockState::failed(1));
        // The offer stays so that the card can offer Unlock again.
        QCOMPARE(store.pendingOffersForThread(QStringLiteral("t-1")).size(), 1);
    }

    void listsByThreadAndHost()
    {
        WebUnlockStateStore store;
        for (const char* host : {"beta.com", "alpha.com", "gamma.com"})
            store.enqueueOffer(*WebUnlockOffer::normalized(host, QStringLiteral("https://%1/").arg(host), {}), QStringLiteral("t-1"));
        store.enqueueOffer(*WebUnlockOffer::normalized("alpha.com", "https://alpha.com/", {}), QStringLiteral("t-10"));
        store.enqueueOffer(*WebUnlockOffer::normalized("aaa.com", "https://aaa.com/", {}), QStringLiteral(" "));

        QStringList hosts;
        for (const WebUnlockOffer& offer : store.pendingOffersForThread(QStringLiteral(" t-1 ")))
            hosts << offer.host;
        QCOMPARE(hosts, (QStringList{"alpha.com", "beta.com", "gamma.com"}));
        QVERIFY(store.pendingOffersForThread(QStringLiteral("  ")).isEmpty());

        const QList<WebUnlockStateStore::PendingOffer> all = store.allPendingOffers();
        QCOMPARE(all.size(), 4); // the offer without a thread is never listed
        QCOMPARE(all.first().offer.host, QStringLiteral("alpha.com"));
        QCOMPARE(all.last().key, QStringLiteral("t-1|gamma.com"));
        QCOMPARE(all.last().threadID, QStringLiteral("t-1"));

        QSignalSpy spy(&store, &WebUnlockStateStore::pendingOffersChanged);
        store.clearPendingOffer(QStringLiteral("nothing.com"), QStringLiteral("t-1"));
        QCOMPARE(spy.count(), 0);
        store.clearPendingOffer(QStringLiteral("WWW.beta.com"), QStringLiteral("t-1"));
        QCOMPARE(spy.count(), 1);
    }

    void eventPayloads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<WebUnlockUIState>("state");
        QTest::newRow("count as text") << QByteArray("{\"thread_id\":\" t-1 \",\"host\":\"example.com\",\"state\":\" FAILED \",\"failure_count\":\"2\"}")
                                       << true << UnlockState::failed(2);
        QTest::newRow("count as number") << QByteArray("{\"thread_id\":\"t-1\",\"host\":\"example.com\",\"state\":\"timeout\",\"failure_count\":3}")
                                         << true << UnlockState::timeout(3);
        QTest::newRow("unreadable count") << QByteArray("{\"thread_id\":\"t-1\",\"host\":\"example.com\",\"state\":\"failed\",\"failure_count\":\"x\"}")
                                          << true << UnlockState::failed(1);
        QTest::newRow("no thread id") << QByteArray("{\"host\":\"example.com\",\"state\":\"waiting\"}") << false << UnlockState::idle();
        QTest::newRow("blank host") << QByteArray("{\"thread_id\":\"t-1\",\"host\":\" \",\"state\":\"waiting\"}") << false << UnlockState::idle();
    }
    void eventPayloads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, applied);
        QFETCH(WebUnlockUIState, state);
        WebUnlockStateStore store;
        QCOMPARE(store.applyStatusEventPayload(QJsonDocument::fromJson(json).object()).has_value(), applied);
        QCOMPARE(store.state(QStringLiteral("example.com"), QStringLiteral("t-1")), state);
    }
};

KAVO_TEST(TestWebUnlockStateStore)
#include "TestWebUnlockStateStore.moc"
