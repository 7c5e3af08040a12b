#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct DigestNotice
{
    QString slug;
    QString label;
    bool ready = false;
    bool inFront = false;
};

} // namespace

// The digest stream against the stand-in: running folders fill the progress maps as events
// arrive, a finished run is announced once, a lost stream reconnects, and leaving the workspace
// stops it all.
class TestKnowledgeDigestStream : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;
    QList<DigestNotice> m_notices;

    std::unique_ptr<KnowledgeLibraryViewModel> streamingModel()
    {
        auto model = m_standin.makeModel();
        KnowledgeLibraryJobs::StreamTiming timing;
        timing.firstRetry = 50ms;
        timing.longestRetry = 200ms;
        timing.addressWait = 50ms;
        timing.stableConnection = 100ms;
        model->jobs()->setStreamTiming(timing);
        model->setWorkspaceForeground(true);
        return model;
    }

    void loadList(KnowledgeLibraryViewModel& model)
    {
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model.loadCorpora(token, false); }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError()));
        KnowledgeLibraryJobs::digestCompleteNotifier() = [this](const QString& slug, const QString& label,
                                                                     bool ready, bool inFront) {
            m_notices.append({slug, label, ready, inFront});
        };
    }

    void cleanupTestCase() { KnowledgeLibraryJobs::digestCompleteNotifier() = nullptr; }

    void init()
    {
        QVERIFY(m_standin.reset());
        m_notices.clear();
    }

    void runningEventsFillTheProgressMapsAndTheEndIsAnnouncedOnce()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'papers','label':'Field Papers'}"));
        auto model = streamingModel();
        loadList(*model);
        QTRY_VERIFY_WITH_TIMEOUT(model->jobs()->digestSSEConnected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.servedCount(QStringLiteral("digest_stream")), 1, 5000);
        QTest::qWait(200);
        QStringList statusLines;
        QObject::connect(model.get(), &KnowledgeLibraryViewModel::statusMessageChanged, model.get(),
                         [&statusLines, &model] { statusLines.append(model->statusMessage()); });

        QVERIFY(m_standin.scriptJob(QStringLiteral("papers"),
                                    "{'running':true,'status':'running','progress':'3/10','current_file':'a.pdf'}"));
        QTRY_COMPARE_WITH_TIMEOUT(model->jobs()->runningStatus().value(QStringLiteral("papers")),
                                  QStringLiteral("Reading a.pdf… (3 of 10)"), 5000);
        QVERIFY(model->jobs()->digestSSETrackedSlugs().contains(QStringLiteral("papers")));
        QVERIFY(qAbs(model->jobs()->runningFraction().value(QStringLiteral("papers")) - (0.3 * 0.78 + 0.12)) < 1e-9);
        QCOMPARE(model->jobs()->runningCurrentFile().value(QStringLiteral("papers")), QStringLiteral("a.pdf"));
        QCOMPARE(model->corpora().first().digestStatus, QStringLiteral("running"));

        // The final event only says the job stopped: the model fetches the folder's status.
        const qint64 statusBefore = m_standin.servedCount(QStringLiteral("status:papers"));
        QVERIFY(m_standin.scriptJob(QStringLiteral("papers"),
                                    "{'running':false,'status':'complete','summary':'Added 10 documents.'}"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->jobs()->runningStatus().contains(QStringLiteral("papers")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 1, 5000);
        QVERIFY(m_standin.servedCount(QStringLiteral("status:papers")) > statusBefore);
        QVERIFY(!model->jobs()->digestSSETrackedSlugs().contains(QStringLiteral("papers")));
        QCOMPARE(m_notices.first().slug, QStringLiteral("papers"));
        QCOMPARE(m_notices.first().label, QStringLiteral("Field Papers"));
        QVERIFY(m_notices.first().ready);
        QVERIFY(m_notices.first().inFront);
        QTRY_VERIFY_WITH_TIMEOUT(statusLines.contains(QStringLiteral("Added 10 documents.")), 5000);
        // The freshness check that follows a run reports on the selected folder.
        QTRY_COMPARE_WITH_TIMEOUT(model->statusMessage(), QStringLiteral("Documents are up to date."), 5000);

        // Another final event without a run in between announces nothing new.
        QVERIFY(m_standin.scriptJob(QStringLiteral("papers"), "{'running':false,'status':'complete'}"));
        QTest::qWait(300);
        QCOMPARE(m_notices.size(), 1);
    }

    void eventsWithoutAFolderOrObjectAreIgnored()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'papers','label':'Papers'}"));
        auto model = streamingModel();
        loadList(*model);
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.servedCount(QStringLiteral("digest_stream")), 1, 5000);
        QTest::qWait(200);
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/digest_event"), "POST", "{'slug':'   ','running':true}").isObject());
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/digest_event"), "POST",
                               "{'slug':'papers','running':'yes','progress':'indexing'}").isObject());
        QTRY_COMPARE_WITH_TIMEOUT(model->jobs()->runningStatus().value(QStringLiteral("papers")), QStringLiteral("Indexing…"), 5000);
        QCOMPARE(model->jobs()->runningStatus().size(), 1);
    }

    void aLostStreamReconnectsAndAFailingOneIsPaced()
    {
        auto model = streamingModel();
        QVERIFY(m_standin.scriptFaults("{'digest_stream':{'status':503,'error':'busy'}}"));
        model->jobs()->startDigestStream();
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.servedCount(QStringLiteral("digest_stream")) >= 3, 5000);
        // 50, 100, 200, 200 ms between attempts: a failing stream never spins.
        QTest::qWait(400);
        const qint64 attempts = m_standin.servedCount(QStringLiteral("digest_stream"));
        QVERIFY2(attempts < 12, qPrintable(QString::number(attempts)));
        QVERIFY(!model->jobs()->digestSSEConnected() || attempts > 0);

        QVERIFY(m_standin.scriptFaults("{'digest_stream':null}"));
        QTRY_VERIFY_WITH_TIMEOUT(model->jobs()->digestSSEConnected(), 5000);
        QVERIFY(m_standin.seedFolder("{'slug':'late','label':'Late'}"));
        loadList(*model);
        QVERIFY(m_standin.scriptJob(QStringLiteral("late"), "{'running':true,'progress':'finalizing'}"));
        QTRY_COMPARE_WITH_TIMEOUT(model->jobs()->runningStatus().value(QStringLiteral("late")), QStringLiteral("Finalizing…"), 5000);
    }

    void leavingTheWorkspaceStopsTheStream()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'papers','label':'Papers'}"));
        auto model = streamingModel();
        loadList(*model);
        QVERIFY(model->jobs()->isPolling());
        QTRY_VERIFY_WITH_TIMEOUT(model->jobs()->digestSSEConnected(), 5000);
        const quint64 generation = model->jobs()->digestSSEGeneration();
        model->jobs()->startDigestStream();
        QCOMPARE(model->jobs()->digestSSEGeneration(), generation);

        model->setWorkspaceForeground(false);
        QVERIFY(!model->jobs()->digestSSEConnected());
        QVERIFY(model->jobs()->digestSSETrackedSlugs().isEmpty());
        QVERIFY(!model->jobs()->isPolling());
        model->jobs()->startDigestStream();
        QCOMPARE(model->jobs()->digestSSEGeneration(), generation + 1);
        QTest::qWait(200);
        QVERIFY(!model->jobs()->digestSSEConnected());
    }
};

KAVO_TEST(TestKnowledgeDigestStream)
#include "TestKnowledgeDigestStream.moc"
