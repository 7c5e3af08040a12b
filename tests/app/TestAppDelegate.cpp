#include "app/AppDelegate.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/UpdaterLaunchCoordinator.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

class TestAppDelegate : public QObject
{
    Q_OBJECT
private slots:
    void serviceTextIsCutAtTwoHundredThousandCharacters_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expectedCharacters");
        QTest::newRow("ascii exact") << "a" << 200'000 << 200'000;
        QTest::newRow("ascii one over") << "a" << 200'001 << 200'000;
        QTest::newRow("surrogate pairs one over") << QString::fromUtf8("😀") << 200'001 << 200'000;
        QTest::newRow("combining sequences exact") << QString::fromUtf8("e\u0301") << 200'000 << 200'000;
    }

    void serviceTextIsCutAtTwoHundredThousandCharacters()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(int, expectedCharacters);
        const QString text = unit.repeated(count);
        const QString cut = AppDelegate::truncatedServiceText(text);
        QCOMPARE(cut.size(), unit.size() * expectedCharacters);
        QVERIFY(text.startsWith(cut));
    }

    void serviceTextReachesTheStateHubOrFailsWithoutText()
    {
        AppDelegate delegate;
        AppState state;
        QStringList received;
        state.commands()->onServiceSendText = [&](const QString& text) { received << text; };

        QMimeData empty;
        QCOMPARE(delegate.sendTextToKavo(empty), std::optional<QString>("Kavo Services expected plain text."));

        QCOMPARE(delegate.sendTextToKavo(QStringLiteral("dropped: no hub yet")), std::nullopt);
        delegate.appState = &state;
        QMimeData plain;
        plain.setData("text/plain", "from the plain type");
        QCOMPARE(delegate.sendTextToKavo(plain), std::nullopt);
        QCOMPARE(received, QStringList{"from the plain type"});
    }

    void launchForgetsTheQuickPanelConversation()
    {
        auto& defaults = UserDefaults::standard();
        defaults.setValue("kavo_quick_thread_id", "t1");
        defaults.setValue("kavo_quick_last_contact_epoch", 1700000000);
        defaults.setValue("kavo_layout_v1", "classic");
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        QVERIFY(!defaults.contains("kavo_quick_thread_id"));
        QVERIFY(!defaults.contains("kavo_quick_last_contact_epoch"));
        QVERIFY(defaults.contains("kavo_layout_v1"));
    }

    void urlsAreRoutedInOrderAfterTheCallReturns()
    {
        AppDelegate delegate;
        QList<QUrl> routed;
        delegate.routeURL = [&](const QUrl& url) { routed << url; };
        delegate.openURLs({QUrl("kavo://a"), QUrl("kavo://b")});
        QVERIFY(routed.isEmpty());
        QTRY_COMPARE(routed, (QList<QUrl>{QUrl("kavo://a"), QUrl("kavo://b")}));
    }

    void updaterStartsOnceAndOnlyWithAController()
    {
        UpdaterLaunchCoordinator coordinator;
        QSignalSpy started(&coordinator, &UpdaterLaunchCoordinator::updaterStarted);
        coordinator.startIfNeeded("chat-on-screen");
        QVERIFY(!coordinator.started());
        Updater updater;
        coordinator.setController(&updater);
        coordinator.startIfNeeded("boot-fallback");
        coordinator.startIfNeeded("chat-on-screen");
        QVERIFY(coordinator.started());
        QVERIFY(updater.isStarted());
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toString(), QStringLiteral("boot-fallback"));
    }
};

KAVO_TEST(TestAppDelegate)
#include "TestAppDelegate.moc"
