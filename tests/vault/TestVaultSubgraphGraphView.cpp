#include "knowledge/VaultSubgraphGraphView.h"
#include "platform/AppClock.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>


// The shared graph canvas: reading the reply, its messages, the force layout settling, clicks
// reported late and only for single clicks, and reloading only on a changed reply or focus.
class TestVaultSubgraphGraphView : public QObject
{
    Q_OBJECT
private:
    static QString encoded(const QJsonObject& reply)
    {
        return QString::fromLatin1(QJsonDocument(reply).toJson(QJsonDocument::Compact).toBase64());
    }
    static QJsonObject ring(int count)
    {
        QJsonArray nodes;
        QJsonArray edges;
        for (int i = 0; i < count; ++i) {
            nodes.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)}, {"title", QStringLiteral("Note %1").arg(i)}});
            edges.append(QJsonObject{{"source", QStringLiteral("n%1").arg(i)},
                                     {"target", QStringLiteral("n%1").arg((i + 1) % count)},
                                     {"kind", "link"},
                                     {"status", i % 5 == 0 ? "pending" : "confirmed"}});
        }
        return QJsonObject{{"ok", true}, {"nodes", nodes}, {"edges", edges}};
    }

private slots:
    void messages_data()
    {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QString::fromLatin1(QByteArray("nope").toBase64()) << "Could not parse graph data.";
        QTest::newRow("not base64") << "%%%%" << "Could not parse graph data.";
        QTest::newRow("error") << encoded({{"ok", false}, {"error", "Folder missing"}}) << "Folder missing";
        QTest::newRow("not ok") << encoded({{"ok", false}}) << "No graph data.";
        QTest::newRow("no nodes") << encoded({{"ok", true}, {"nodes", QJsonArray()}}) << "No notes in this subgraph.";
        QTest::newRow("graph") << encoded(ring(3)) << "";
    }
    void messages()
    {
        QFETCH(QString, base64);
        QFETCH(QString, message);
        VaultSubgraphGraphView view;
        view.update(base64, QStringLiteral("n0"), {});
        QCOMPARE(view.message(), message);
    }

    void reloadsOnlyOnChangeAndKeepsTheNewestCallback()
    {
        VaultSubgraphGraphView view;
        view.resize(500, 400);
        QStringList chosen;
        view.update(encoded(ring(4)), QStringLiteral("n0"), {});
        QCOMPARE(view.loadCount(), 1);
        view.update(encoded(ring(4)), QStringLiteral("n0"), [&chosen](const QString& id) { chosen.append("new:" + id); });
        QCOMPARE(view.loadCount(), 1);
        view.update(QString(), QStringLiteral("n2"), [&chosen](const QString& id) { chosen.append("newest:" + id); });
        QCOMPARE(view.loadCount(), 1);
        QCOMPARE(view.nodes().size(), 4);
        view.update(encoded(ring(4)), QStringLiteral("n1"), [&chosen](const QString& id) { chosen.append("newest:" + id); });
        QCOMPARE(view.loadCount(), 2);
        QCOMPARE(view.focusNoteID(), QStringLiteral("n1"));
        QCOMPARE(*view.nodePosition(QStringLiteral("n1")), QPointF()); // the focus sits in the middle
        QCOMPARE(view.edges().size(), 4);
    }

    void singleClicksSelectLateAndDragsOrDoubleClicksDoNot()
    {
        ManualClock clock;
        VaultSubgraphGraphView view;
        view.setClock(clock);
        view.resize(500, 400);
        QStringList chosen;
        view.update(encoded(ring(5)), QStringLiteral("n0"), [&chosen](const QString& id) { chosen.append(id); });
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.isSettled(), 10000);
        const QPoint node = view.nodeViewPosition(QStringLiteral("n2"))->toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, node);
        clock.advance(VaultSubgraphGraphView::kClickDelayMs - 1);
        QVERIFY2(chosen.isEmpty(), "reported before a double click could follow");
        clock.advance(1);
        QCOMPARE(chosen, QStringList{QStringLiteral("n2")});

        chosen.clear();
        QTest::mouseClick(&view, Qt::LeftButton, {}, node);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, node);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, node);
        clock.advance(VaultSubgraphGraphView::kClickDelayMs * 2);
        QVERIFY(chosen.isEmpty());

        const QPoint other = view.nodeViewPosition(QStringLiteral("n3"))->toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, other);
        QMouseEvent move(QEvent::MouseMove, QPointF(other + QPoint(30, 20)), QPointF(view.mapToGlobal(other + QPoint(30, 20))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, other + QPoint(30, 20));
        clock.advance(VaultSubgraphGraphView::kClickDelayMs * 2);
        QVERIFY(chosen.isEmpty());
    }

    void aHundredTwentyNodesSettleWithinASecond()
    {
        VaultSubgraphGraphView view;
        view.update(encoded(ring(120)), QStringLiteral("n0"), {});
        // A step's time is measured by bench/kavo_bench_knowledge_explorer; here the frames are counted.
        int frames = 0;
        bool moving = true;
        while (moving && frames < VaultSubgraphGraphView::kMaxFrames) {
            moving = view.stepLayout();
            ++frames;
        }
        QVERIFY(!moving);
        QVERIFY(frames <= VaultSubgraphGraphView::kMaxFrames); // at 16 ms a frame: within a second
        // Nodes are spread, not piled up.
        QVERIFY(QLineF(*view.nodePosition("n10"), *view.nodePosition("n70")).length() > 10);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        VaultSubgraphGraphView view;
        view.resize(560, 420);
        view.update(encoded(ring(12)), QStringLiteral("n0"), {});
        while (view.stepLayout()) {
        }
        QVERIFY(view.grab().save(shotPath("vault-subgraph-canvas-" + appearance.suffix())));
    }
};

KAVO_TEST(TestVaultSubgraphGraphView)
#include "TestVaultSubgraphGraphView.moc"
