#include "app/StaticBackendEndpoint.h"
#include "mesh/MeshActivityView.h"
#include "mesh/MeshActivityViewModel.h"
#include "mesh/MeshAuditRowCard.h"
#include "mesh/MeshTestSupport.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The mesh activity log against the stand-in: rows and pending requests polled, each request
// announced once per run, failures as texts, clearing, the cards and their expansion.
class TestMeshActivity : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QList<std::pair<QString, QString>> m_announced;

    void addAuditRow(const QString& summary, const QString& body = {}, const QString& direction = QStringLiteral("in"))
    {
        QVERIFY(meshTestCall(m_endpoint.get(), "POST", QStringLiteral("test/mesh/audit"),
                             QJsonObject{{QStringLiteral("type"), QStringLiteral("task")},
                                         {QStringLiteral("dir"), direction},
                                         {QStringLiteral("peer_name"), QStringLiteral("studio")},
                                         {QStringLiteral("summary"), summary},
                                         {QStringLiteral("body"), body}}));
    }

    void refreshOnce(MeshActivityViewModel& model)
    {
        QSignalSpy done(&model, &MeshActivityViewModel::refreshed);
        model.refresh(m_endpoint.get());
        QVERIFY(done.wait(5000));
    }

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
        MeshActivityViewModel::connectionRequestNotifier() = [this](const QString& id, const QString& host, const QString&,
                                                                    BackendEndpoint*) {
            m_announced.append({id, host});
        };
    }

    void cleanupTestCase()
    {
        MeshActivityViewModel::connectionRequestNotifier() = nullptr;
        m_endpoint.reset();
        m_backend.reset();
    }

    void init()
    {
        meshTestCall(m_endpoint.get(), "DELETE", QStringLiteral("mesh/audit"));
        m_announced.clear();
    }

    void pollsRowsAndAnnouncesRequestsOnce()
    {
        addAuditRow(QStringLiteral("Asked for the build log"));
        const QString request = meshTestObject(m_endpoint.get(), "POST", QStringLiteral("test/mesh/peers/pending"),
                                               QJsonObject{{QStringLiteral("hostname"), QStringLiteral("den.local")}})
                                    .value(QStringLiteral("request_id"))
                                    .toString();
        MeshActivityViewModel model;
        QSignalSpy rows(&model, &MeshActivityViewModel::rowsChanged);
        QSignalSpy polled(&model, &MeshActivityViewModel::refreshed);
        model.startPolling(m_endpoint.get());
        QVERIFY(polled.wait(5000));
        QCOMPARE(model.rows().size(), 1);
        QCOMPARE(model.rows().first().value(QStringLiteral("summary")).toString(), QStringLiteral("Asked for the build log"));
        QVERIFY(model.lastError().isEmpty());
        QVERIFY(m_announced.contains({request, QStringLiteral("den.local")}));
        const qsizetype announced = m_announced.size();

        // The same log again: nothing is republished, and no request is announced twice.
        refreshOnce(model);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(m_announced.size(), announced);

        // Stopping and starting again announces what is still pending.
        model.stopPolling();
        model.startPolling(m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(m_announced.size(), announced * 2, 5000);
        model.stopPolling();

        // Clear empties the log and polls at once.
        QSignalSpy cleared(&model, &MeshActivityViewModel::refreshed);
        model.clearLog(m_endpoint.get());
        QVERIFY(cleared.wait(5000));
        QVERIFY(model.rows().isEmpty());
    }

    void failuresBecomeTexts()
    {
        // A wrong token: both requests are refused (403).
        StaticBackendEndpoint wrongToken(m_backend->baseUrl(), QStringLiteral("nope"));
        MeshActivityViewModel model;
        QSignalSpy done(&model, &MeshActivityViewModel::refreshed);
        model.refresh(&wrongToken);
        QVERIFY(done.wait(5000));
        QCOMPARE(model.lastError(), QStringLiteral("Mesh audit unavailable (HTTP 403). Mesh pending peers unavailable (HTTP 403)."));

        // Nothing listening: the fetch texts.
        StaticBackendEndpoint nobody(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"));
        model.refresh(&nobody);
        QVERIFY(done.wait(5000));
        QCOMPARE(model.lastError(), QStringLiteral("Mesh audit fetch failed. Mesh pending fetch failed."));

        // Without a base URL nothing is sent and the text stays.
        StaticBackendEndpoint idle;
        model.refresh(&idle);
        QTest::qWait(200);
        QCOMPARE(model.lastError(), QStringLiteral("Mesh audit fetch failed. Mesh pending fetch failed."));

        // A good poll clears it.
        refreshOnce(model);
        QVERIFY(model.lastError().isEmpty());
    }

    void unchangedPollTouchesNoWidget()
    {
        for (int i = 0; i < 200; ++i)
            addAuditRow(QStringLiteral("row %1").arg(i));
        MeshActivityView view;
        view.setEndpoint(m_endpoint.get());
        refreshOnce(*view.viewModel());
        QCOMPARE(view.cards().size(), 200);
        const QList<MeshAuditRowCard*> before = view.cards();
        QSignalSpy rows(view.viewModel(), &MeshActivityViewModel::rowsChanged);
        // The comparison's time is measured by bench/kavo_bench_mesh_activity.
        const QList<QJsonObject> same = view.viewModel()->rows();
        QVERIFY(MeshActivityViewModel::sameAuditRows(same, view.viewModel()->rows()));
        refreshOnce(*view.viewModel());
        QCOMPARE(rows.count(), 0);
        QCOMPARE(view.cards(), before);
    }

    void cardsExpandAndRender_data() { addAppearanceRows(); }
    void cardsExpandAndRender()
    {
        RowAppearance appearance;
        MeshActivityView view;
        view.setEndpoint(m_endpoint.get());
        view.resize(360, 520);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QLabel*>(QStringLiteral("MeshActivityEmpty"))->isVisible(), 10000);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("mesh-activity-empty-") + appearance.suffix())));

        addAuditRow(QStringLiteral("Shared the release checklist"), QStringLiteral("Shared the release checklist\n\n1. Tag\n2. Build\n3. Ship"));
        addAuditRow(QStringLiteral("Same"), QString(), QStringLiteral("out"));
        addAuditRow(QStringLiteral("Same"), QString(), QStringLiteral("out"));
        refreshOnce(*view.viewModel());
        const QList<MeshAuditRowCard*> cards = view.cards();
        QCOMPARE(cards.size(), 3);
        // Two equal rows (the same second too, unless the clock ticked between them) still get ids of their own.
        QVERIFY(cards.at(1)->id() != cards.at(2)->id());
        QVERIFY(cards.at(0)->moreButton());
        QVERIFY(!cards.at(1)->moreButton());
        cards.at(0)->moreButton()->click();
        QVERIFY(cards.at(0)->isExpanded());
        QCOMPARE(cards.at(0)->moreButton()->text(), QStringLiteral("Less"));
        QVERIFY(cards.at(0)->messageText().contains(QStringLiteral("3. Ship")));
        QTest::qWait(250);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("mesh-activity-") + appearance.suffix())));
    }
};

KAVO_TEST(TestMeshActivity)
#include "TestMeshActivity.moc"
