#include "app/StaticBackendEndpoint.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "support/AccessibilityEar.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// The quick panel's status lines as a screen reader hears them, against the stand-in: a capture's
// notice and a send's refusal are each told once as they show, the keys staying in the composer.
class TestQuickPanelStatusHeard : public QObject
{
    Q_OBJECT
private slots:
    void init() { UserDefaults::standard().remove(CompactQuickViewModel::threadIDKey); }

    void aStatusLineIsHeardOnceAsItShows_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("shown");
        const QString saved = QStringLiteral("Saved to Inbox");
        QTest::newRow("a capture") << true << false << QStringLiteral("Buy seeds") << 1 << saved;
        // The second notice reads as the first, which still shows: a new capture is heard anyway.
        QTest::newRow("two captures") << true << false << QStringLiteral("Buy seeds") << 2 << saved;
        QTest::newRow("a message too long") << false << false << QString(200001, QLatin1Char('a')) << 1
                                            << QStringLiteral("The message is too long: a message holds at most 200,000 "
                                                              "characters. Attach a long text as a file instead.");
        // Longer than a page of the store, so keeping it needs room the full store does not have.
        QTest::newRow("the disk full") << false << true << QStringLiteral("Plan the garden. ").repeated(1000) << 1
                                       << QStringLiteral("The disk is full. Free some space on it, then try again.");
    }
    void aStatusLineIsHeardOnceAsItShows()
    {
        QFETCH(bool, capture);
        QFETCH(bool, diskFull);
        QFETCH(QString, text);
        QFETCH(int, times);
        QFETCH(QString, shown);
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        // The notices stay while the test runs.
        ManualClock notices;
        model.setTimerClock(notices);
        CompactQuickView view(&model, &endpoint);
        view.resize(560, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(LiveChat::waitForStreamReader(&endpoint, model.currentQuickThreadID()));
        QTRY_VERIFY(!model.isSending());
        if (diskFull)
            QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/storage/full"), {{"full", true}}), 200);
        view.activateWindow();
        view.composer()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), view.composer());

        AccessibilityEar ear;
        for (int i = 0; i < times; ++i) {
            model.setText(text);
            if (capture) {
                model.capture();
                QTRY_VERIFY_WITH_TIMEOUT(model.text().isEmpty() && !model.isCapturing(), 15000);
            } else {
                model.send();
                QTRY_VERIFY_WITH_TIMEOUT(model.connectionStatus() == shown && !model.isSending(), 15000);
            }
            QTRY_COMPARE((capture ? view.noticeLabel() : view.statusLabel())->text(), shown);
        }
        // The panel's next refreshes tell nothing more.
        view.refreshNow();
        QStringList told;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            told << heard.name;
        QCOMPARE(told, QStringList(qsizetype(times), shown));
        QCOMPARE(QApplication::focusWidget(), view.composer());
        if (diskFull)
            QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/storage/full"), {{"full", false}}), 200);
    }
};

KAVO_TEST(TestQuickPanelStatusHeard)
#include "TestQuickPanelStatusHeard.moc"
