#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "quickpanel/QuickReplyTextView.h"
#include "support/TestRegistry.h"

#include <QScrollBar>
#include <QTest>


namespace {

// A hundred questions with their finished answers.
void fillQuickHistory(CompactQuickViewModel& model, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":true,\"text\":\"question %1\"}").arg(i));
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":false,\"text\":\"\"}"));
        model.handleQuickStreamEvent(
            QStringLiteral("{\"type\":\"message_update\",\"text\":\"**Answer %1:** a reply with some *emphasis* and `code`.\"}").arg(i));
    }
}

bool quickRowIsBuilt(QWidget* row)
{
    return row && row->objectName() != QLatin1String("QuickRowStandIn");
}

} // namespace

// A long quick history is built near the visible area first and the rest in later short turns;
// scrolling reaches built rows in place, and a reply's first update takes a row made ahead.
class TestQuickHistoryRowsLazy : public QObject
{
    Q_OBJECT

private slots:
    void longHistoryBuildsTheNewestRowsFirstAndTheRestLater()
    {
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(640, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fillQuickHistory(model, 100);

        view.refreshNow();
        QCoreApplication::processEvents();
        QuickMessageListView* list = view.transcript();
        QCOMPARE(list->rowCount(), 200);
        // The rows built later are checked by count below; the first render's time is measured
        // by bench/kavo_bench_quick_panel.
        QVERIFY(list->pendingRowCount() > 0);
        const QList<QuickPanelMessage> messages = model.messages();
        QVERIFY(quickRowIsBuilt(list->rowFor(messages.last().id)));
        QVERIFY(quickRowIsBuilt(list->rowFor(messages.at(messages.size() - 4).id)));
        QVERIFY(!quickRowIsBuilt(list->rowFor(messages.first().id)));

        QTRY_COMPARE(list->pendingRowCount(), 0);
        for (const QuickPanelMessage& message : messages)
            QVERIFY(quickRowIsBuilt(list->rowFor(message.id)));
        QCOMPARE(list->rowFor(messages.first().id)->findChild<QuickReplyTextView*>()->markdown(), QStringLiteral("question 0"));
        // Still at the newest entry once every row is in place.
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
    }

    void scrollingUpBuildsTheRowsInViewAndKeepsThemInPlace()
    {
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(640, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fillQuickHistory(model, 100);
        view.refreshNow();
        QuickMessageListView* list = view.transcript();

        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!quickRowIsBuilt(list->rowFor(model.messages().first().id)));
        bar->setValue(0);
        const QList<QuickPanelMessage> messages = model.messages();
        // The rows now in view are built at once, and the first one stays at the top.
        for (int i = 0; i < 6; ++i)
            QVERIFY(quickRowIsBuilt(list->rowFor(messages.at(i).id)));
        QWidget* first = list->rowFor(messages.first().id);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        const int top = first->mapTo(list->viewport(), QPoint(0, 0)).y();
        QVERIFY2(top >= 0 && top <= 24, qPrintable(QString::number(top)));

        // Building the rest does not move what is shown.
        list->buildAllPendingRows();
        QCOMPARE(list->pendingRowCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(first->mapTo(list->viewport(), QPoint(0, 0)).y(), top);
    }

    void aReplysFirstUpdateTakesTheRowMadeAhead()
    {
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(640, 600);
        QuickMessageListView* list = view.transcript();
        const QList<QuickReplyTextView*> ahead = list->findChildren<QuickReplyTextView*>();
        QCOMPARE(ahead.size(), 1);

        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"chunk\",\"text\":\"Hello **there**\"}"));
        view.refreshNow();
        // Nothing new was built for the reply: it shows in the row made ahead.
        QCOMPARE(list->findChildren<QuickReplyTextView*>(), ahead);
        QWidget* row = list->rowFor(model.messages().last().id);
        QCOMPARE(row->findChild<QuickReplyTextView*>(), ahead.first());
        QCOMPARE(ahead.first()->markdown(), QStringLiteral("Hello **there**"));
        QCOMPARE(ahead.first()->fullRenderCount(), 1);
        QVERIFY(list->activityRow());
        // The next one is made in a later turn.
        QTRY_COMPARE(list->findChildren<QuickReplyTextView*>().size(), 2);
    }
};

KAVO_TEST(TestQuickHistoryRowsLazy)
#include "TestQuickHistoryRowsLazy.moc"
