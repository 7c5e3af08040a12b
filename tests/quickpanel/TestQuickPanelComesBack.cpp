#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// The quick panel put away and called up again: the keys go back where they were before it
// came, and it comes back showing its newest message.
class TestQuickPanelComesBack : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        const QString thread = QStringLiteral("3F2A9C1E-0000-4000-8000-0000000000C1");
        UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, thread);
        ComposerDraftStore::shared().setText(ComposerDraftStore::quickPanelKey, thread, QString());
    }

    void theKeysGoBackToTheControlThatHadThem_data()
    {
        QTest::addColumn<bool>("rebuiltMeanwhile");
        QTest::newRow("the window as it was") << false;
        QTest::newRow("its field rebuilt under the panel") << true;
    }

    // A window whose first stop is a rail of modes and whose field held the keys.
    void theKeysGoBackToTheControlThatHadThem()
    {
        QFETCH(bool, rebuiltMeanwhile);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Kavo"));
        auto* column = new QVBoxLayout(&window);
        auto* rail = new QPushButton(QStringLiteral("Chat"), &window);
        auto* field = new QLineEdit(&window);
        column->addWidget(rail);
        column->addWidget(field);
        window.resize(700, 500);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        StaticBackendEndpoint backend;
        CompactPanelController quick(&backend, nullptr);
        quick.showPanel();
        QTRY_COMPARE(QApplication::activeWindow(), quick.panel());
        if (rebuiltMeanwhile) {
            field->hide();
            field->show();
        }
        QTest::keyClick(quick.quickView()->composer(), Qt::Key_Escape);
        QVERIFY(!quick.isPanelVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // Keys that were with no window of Kavo's stay away from it: its window is not brought forward.
    void keysFromElsewhereAreNotTakenByTheWindow()
    {
        QWidget window;
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(nullptr);
        StaticBackendEndpoint backend;
        CompactPanelController quick(&backend, nullptr);
        quick.showPanel();
        QTRY_COMPARE(QApplication::activeWindow(), quick.panel());
        quick.hidePanel();
        QTest::qWait(20);
        QVERIFY(QApplication::activeWindow() != &window);
    }

    // Called up again, the panel shows its newest message, as the chat does, not its oldest.
    void itComesBackAtTheNewestMessage()
    {
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        StaticBackendEndpoint backend(standin.baseUrl(), standin.token());
        CompactPanelController quick(&backend, nullptr);
        quick.showPanel();
        CompactQuickViewModel* model = quick.model();
        QTRY_VERIFY(model->isStreamRunning());
        const QString longText = QStringLiteral("A line that makes the message tall.\n").repeated(8);
        for (int i = 0; i < 5; ++i) {
            const qsizetype before = model->messages().size();
            QVERIFY(LiveChat::postSend(standin, model->currentQuickThreadID(), QStringLiteral("Note %1\n").arg(i) + longText));
            QTRY_VERIFY_WITH_TIMEOUT(model->messages().size() >= before + 2 && !model->agentRunActive(), 15000);
        }
        QScrollBar* bar = quick.quickView()->transcript()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());

        QTest::keyClick(quick.quickView()->composer(), Qt::Key_Escape);
        QVERIFY(!quick.isPanelVisible());
        QTest::qWait(300);
        quick.showPanel();
        const QUuid newest = model->messages().last().id;
        // The reload gives every message a new identity.
        QTRY_VERIFY(!model->messages().isEmpty() && model->messages().last().id != newest);
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QTest::qWait(50);
        QCOMPARE(bar->value(), bar->maximum());
        quick.hidePanel();
    }
};

KAVO_TEST(TestQuickPanelComesBack)
#include "TestQuickPanelComesBack.moc"
