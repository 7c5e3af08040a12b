#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "platform/OwnedTask.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

// A pane reloads from its store when the store's first load ends and whenever it is shown
// after that; without a store, never. An awaited reload ends only once the store holds what
// the backend holds.
class TestPreferencesStoreReload : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }
    void cleanupTestCase() { m_standin.stop(); }

    void reloadsAfterTheFirstLoadAndOnShowing()
    {
        PreferencesViewModel store;
        QWidget pane;
        int reloads = 0;
        reloadWithStore(&pane, &store, [&] { ++reloads; });
        auto other = std::make_unique<QWidget>();
        int otherReloads = 0;
        reloadWithStore(other.get(), &store, [&] { ++otherReloads; });

        // Not shown while the store is still loading: its end reloads.
        QVERIFY(store.isLoading());
        pane.show();
        QCOMPARE(reloads, 0);
        other.reset();
        QVERIFY(m_standin.load(store));
        QCOMPARE(reloads, 1);
        // A pane gone takes its reload with it.
        QCOMPARE(otherReloads, 0);

        // Each showing after that reloads.
        pane.hide();
        QCOMPARE(reloads, 1);
        pane.show();
        QCOMPARE(reloads, 2);
    }

    void awaitedReloadEndsWithTheBackendsValues()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        QVERIFY(!store.isLoading());
        QCOMPARE(m_standin.call("POST", QStringLiteral("/preferences"), QJsonObject{{"reload_probe", "fresh"}}), 200);

        // A later load raises no loading flag: the wait is for that load's own end.
        bool ended = false;
        QString seenAtEnd;
        OwnedTask run;
        run.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> reloading = reloadStoreAndWait(token, &store);
            co_await token.task(std::move(reloading));
            seenAtEnd = store.preferenceString(QStringLiteral("reload_probe"), QString());
            ended = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
        QCOMPARE(seenAtEnd, QStringLiteral("fresh"));
    }

    void awaitedReloadLoadsNothingWithoutAStoreOrBackend()
    {
        PreferencesViewModel unconnected;
        QSignalSpy loads(&unconnected, &PreferencesViewModel::loadFinished);
        for (PreferencesViewModel* store : {static_cast<PreferencesViewModel*>(nullptr), &unconnected}) {
            bool ended = false;
            OwnedTask run;
            run.start([&](CancelToken token) -> QCoro::Task<> {
                QCoro::Task<> reloading = reloadStoreAndWait(token, store);
                co_await token.task(std::move(reloading));
                ended = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return ended; }, 5000));
        }
        QCOMPARE(loads.count(), 0);
        QVERIFY(unconnected.isLoading());
    }

    void nothingWithoutAStore()
    {
        QWidget pane;
        int reloads = 0;
        reloadWithStore(&pane, nullptr, [&] { ++reloads; });
        pane.show();
        QCOMPARE(reloads, 0);
    }
};

KAVO_TEST(TestPreferencesStoreReload)
#include "TestPreferencesStoreReload.moc"
