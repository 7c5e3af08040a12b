#include "app/StaticBackendEndpoint.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickMessageListView.h"
#include "quickpanel/QuickReplyTextView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResizeEvent>
#include <QTest>

#include <vector>

namespace {

// How often a widget's width changed while watched.
class WidthChanges : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().width() != resize->size().width())
                ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Guards the cost of a streamed reply in the quick panel: each chunk must cost about the same
// however long the reply has grown (the bubble is not laid out whole at each update).
class TestQuickStreamCost : public QObject
{
    Q_OBJECT

private slots:
    void lateChunksCostAboutAsMuchAsEarlyOnes_data()
    {
        QTest::addColumn<int>("paragraphEvery");
        QTest::addColumn<bool>("shown");
        QTest::newRow("paragraphs") << 400 << false;
        QTest::newRow("one long line") << 0 << false;
        // On screen, layouts also ask for the text's height at the widths the bubble offers.
        QTest::newRow("paragraphs, shown") << 400 << true;
        QTest::newRow("one long line, shown") << 0 << true;
    }

    void lateChunksCostAboutAsMuchAsEarlyOnes()
    {
        QFETCH(int, paragraphEvery);
        QFETCH(bool, shown);
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(640, 600);
        if (shown)
            view.show();

        constexpr int kChunks = 8000;
        std::vector<QString> events;
        events.reserve(kChunks);
        for (int i = 0; i < kChunks; ++i) {
            // A paragraph break now and then, as replies have.
            const bool breaks = paragraphEvery > 0 && i % paragraphEvery == paragraphEvery - 1;
            const QString text = breaks ? QStringLiteral("end.\n\n") : QStringLiteral("w%1 ").arg(i % 100);
            const QJsonObject event{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}};
            events.push_back(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        }
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
        WidthChanges widthChanges;
        for (int i = 0; i < kChunks; ++i) {
            model.handleQuickStreamEvent(events[size_t(i)]);
            if (i == 0) {
                view.refreshNow();
                QuickReplyTextView* first = view.transcript()->findChild<QuickReplyTextView*>();
                QVERIFY(first);
                first->installEventFilter(&widthChanges);
            }
            if ((i + 1) % 10 == 0) {
                view.refreshNow();
                // Then the turn ends, as in the application: layouts asked to update run now.
                QCoreApplication::processEvents();
            }
        }

        // One rendering from scratch, and one more only where the bubble's width changed under a
        // long line cut where it wrapped; the rest incremental (the cost of the last chunks
        // against the first is measured by bench/kavo_bench_quick_panel).
        const QList<QuickPanelMessage> messages = model.messages();
        QCOMPARE(messages.size(), 1);
        auto* text = view.transcript()->rowFor(messages.last().id)->findChild<QuickReplyTextView*>();
        QVERIFY(text);
        QVERIFY2(widthChanges.count < 5, qPrintable(QString::number(widthChanges.count)));
        QVERIFY2(text->fullRenderCount() <= 1 + widthChanges.count, qPrintable(QString::number(text->fullRenderCount())));
    }

    // A long reply mid-stream, followed at its end, with headings, lists and glued labels.
    void rendersALongStreamedReply_data() { addAppearanceRows(); }

    void rendersALongStreamedReply()
    {
        const RowAppearance appearance;
        StaticBackendEndpoint backend;
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&backend, nullptr, &trigger);
        CompactQuickView view(&model, &backend);
        view.resize(620, 560);
        view.show();
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"is_user\":true,\"text\":\"Write up the plan\"}"));
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"thinking_show\"}"));
        QString reply;
        for (int section = 1; section <= 40; ++section) {
            reply += QStringLiteral("## Step %1\n\n**Goal:**ship part %1 with `make build` and the tests.\n\n"
                                    "- first item of step %1\n- second item\n\n").arg(section);
        }
        for (qsizetype at = 0; at < reply.size(); at += 7) {
            const QJsonObject event{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), reply.mid(at, 7)}};
            model.handleQuickStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
            if (at % 70 == 0)
                view.refreshNow();
        }
        view.refreshNow();
        QTest::qWait(100);
        auto* text = view.transcript()->rowFor(model.messages().last().id)->findChild<QuickReplyTextView*>();
        QVERIFY(text);
        QCOMPARE(text->fullRenderCount(), 1);
        QVERIFY(text->markdown().contains(QStringLiteral("**Goal:**\nship part 40")));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("quickpanel-long-stream-") + appearance.suffix())));
    }
};

KAVO_TEST(TestQuickStreamCost)
#include "TestQuickStreamCost.moc"
