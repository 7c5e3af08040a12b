#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "chat/transcript/ConnectionStripRow.h"
#include "chat/transcript/TurnStatusStrips.h"
#include "platform/OwnedTask.h"
#include "support/AccessibilityEar.h"
#include "support/ChatPaneWindow.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QTest>

// A send the backend refuses before any turn begins shows its reason beside the transcript, and
// a screen reader hears it once as it shows, and again when the same send is refused again (the
// text shown stays the same), the keys staying in the composer.
class TestChatRefusedSendHeard : public QObject
{
    Q_OBJECT
private slots:
    void aRefusalIsHeardOnceEachTimeItIsRefused_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("too long") << false << QString(200001, QLatin1Char('a'))
                                  << QStringLiteral("The message is too long: a message holds at most 200,000 characters. "
                                                    "Attach a long text as a file instead.");
        // Longer than a page of the store, so keeping it needs room the full store does not have.
        QTest::newRow("disk full") << true << QStringLiteral("Plan the garden. ").repeated(1000)
                                   << QStringLiteral("The disk is full. Free some space on it, then try again.");
    }
    void aRefusalIsHeardOnceEachTimeItIsRefused()
    {
        QFETCH(bool, diskFull);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        const QString thread = QStringLiteral("refused-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        ChatPaneWindow pane(&endpoint, thread);
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        pane.model.connect(&endpoint, thread);
        QTRY_VERIFY_WITH_TIMEOUT(pane.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.view->preferenceProbe()->isProbing(), 10000);
        if (diskFull)
            QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/storage/full"), {{"full", true}}), 200);
        QWidget* field = pane.view->inputBar()->textView();
        pane.window.activateWindow();
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget* keys = QApplication::focusWidget();

        AccessibilityEar ear;
        const auto toldSoFar = [&ear] {
            QStringList told;
            for (const AccessibilityEar::Heard& heard : ear.announcements())
                told << heard.name;
            return told;
        };
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const quint64 refusals = pane.model.sendErrorRevision();
            OwnedTask send;
            send.start([&pane, text](CancelToken cancel) -> QCoro::Task<> { co_await pane.model.sendMessage(cancel, text); });
            QTRY_VERIFY_WITH_TIMEOUT(pane.model.sendErrorRevision() > refusals, 20000);
            QCOMPARE(pane.model.sendError().value_or(QString()), shown);
            QTRY_VERIFY(!send.isRunning());
            ConnectionStripRow* row = pane.view->statusStrips()->connectionRow();
            QVERIFY(row);
            QTRY_VERIFY(row->isVisible());
            // The stream and the strips settle: nothing more is told of it.
            QVERIFY(LiveChat::waitForStreamReader(&endpoint, thread));
            QCoreApplication::processEvents();
            QCOMPARE(toldSoFar(), QStringList(attempt, shown));
        }
        QCOMPARE(QApplication::focusWidget(), keys);
        if (diskFull)
            QCOMPARE(callStandinRoute(backend, "POST", QStringLiteral("test/storage/full"), {{"full", false}}), 200);
    }
};

KAVO_TEST(TestChatRefusedSendHeard)
#include "TestChatRefusedSendHeard.moc"
