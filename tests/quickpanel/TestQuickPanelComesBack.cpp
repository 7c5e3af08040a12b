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

#include <QScrollBar>
#include <QTest>

// The quick panel put away and called up again: it comes back showing its newest message.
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
