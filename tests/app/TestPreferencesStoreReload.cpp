#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "support/StandinPreferences.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QWidget>

#include <memory>

// A pane reloads from its store when the store's first load ends and whenever it is shown
// after that; without a store, never.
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
