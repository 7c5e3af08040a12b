#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

// Search setup and document freshness against the stand-in: the banner, automatic requests with
// their attempts, gap, exhaustion and rate limit, the manual start and retry, reconciling and
// the freshness checks and sweep.
class TestKnowledgeSearchSetup : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;
    QDateTime m_now;

    std::unique_ptr<KnowledgeLibraryViewModel> model()
    {
        auto made = m_standin.makeModel();
        made->setClock([this] { return m_now; });
        return made;
    }

    void loadList(KnowledgeLibraryViewModel& vm)
    {
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm.loadCorpora(token, false); }));
    }

    void scriptReindex(const char* quotedJson)
    {
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/reindex"), "POST", quotedJson).isObject());
    }

    bool request(KnowledgeLibraryViewModel& vm, const QString& slug, bool userInitiated)
    {
        bool accepted = false;
        KnowledgeStandinFixture::run([&](CancelToken token) -> QCoro::Task<> {
            accepted = co_await token.task(vm.searchSetup()->requestEmbeddingReindex(token, slug, userInitiated));
        });
        return accepted;
    }

    void seedFolderNeedingSetup(const char* slug)
    {
        const QByteArray folder = QByteArray("{'slug':'") + slug + "','label':'" + slug
            + "','semantic_index_state':'vectors_missing'}";
        QVERIFY(m_standin.seedFolder(folder.constData()));
        QVERIFY(m_standin.seedDocuments(QString::fromLatin1(slug), "[{'id':'d1','filename':'d1.txt','text':'tidal flats'}]"));
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        m_now = QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());
    }

    void bannerFollowsTheReindexStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("errorDisplay");
        QTest::newRow("preparing with error") << QByteArray("{'status':{'state':'preparing_model','load_error':' bad '}}")
                                              << QStringLiteral("Preparing search…") << QStringLiteral("bad");
        QTest::newRow("named folder") << QByteArray("{'status':{'state':'reindexing','corpora_pending':2,'current_corpus':'tides'}}")
                                      << QStringLiteral("Finishing search setup for “Tide Tables”…") << QString();
        QTest::newRow("unknown folder") << QByteArray("{'status':{'state':'reindexing','corpora_pending':1,'current_corpus':'gone'}}")
                                        << QStringLiteral("Finishing search setup…") << QString();
        QTest::newRow("nothing pending") << QByteArray("{'status':{'state':'reindexing','corpora_pending':0,'current_corpus':'tides'}}")
                                         << QStringLiteral("Finishing search setup…") << QString();
        QTest::newRow("idle with error") << QByteArray("{'status':{'state':'idle','load_error':'model missing'}}")
                                         << QStringLiteral("Search setup needs attention") << QStringLiteral("model missing");
        QTest::newRow("idle") << QByteArray("{'status':{'state':'idle'}}") << QString() << QString();
    }
    void bannerFollowsTheReindexStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, label);
        QFETCH(QString, errorDisplay);
        QVERIFY(m_standin.seedFolder("{'slug':'tides','label':'Tide Tables'}"));
        auto vm = model();
        loadList(*vm);
        scriptReindex(status.constData());
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->fetchEmbeddingReindexStatus(token); }));
        QCOMPARE(vm->searchSetup()->embeddingReindexLabel(), label);
        QCOMPARE(vm->searchSetup()->embeddingLoadErrorDisplay(), errorDisplay);
    }

    void automaticRefreshRepairsFoldersThatNeedSetup()
    {
        seedFolderNeedingSetup("tides");
        QVERIFY(m_standin.seedFolder("{'slug':'ready','label':'Ready'}"));
        auto vm = model();
        loadList(*vm);
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->refreshEmbeddingReindexStatus(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("reindex")), 0);

        vm->setWorkspaceForeground(true);
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->refreshEmbeddingReindexStatus(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("reindex")), 1);
        QCOMPARE(vm->searchSetup()->searchRecoveryAttempts(QStringLiteral("tides")), 0);
        loadList(*vm);
        QCOMPARE(vm->corpora().first().semanticIndexState, QStringLiteral("fts_only"));
    }

    void threeFailuresExhaustAFolderUntilRetried()
    {
        seedFolderNeedingSetup("tides");
        auto vm = model();
        loadList(*vm);
        QVERIFY(m_standin.scriptFaults("{'reindex':{'status':500,'error':'index store locked'}}"));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(vm->searchSetup()->shouldAutoRequestSearchSetup(QStringLiteral("tides")));
            QVERIFY(!request(*vm, QStringLiteral("tides"), false));
            QCOMPARE(vm->searchSetup()->searchRecoveryAttempts(QStringLiteral("tides")), attempt);
            // Within five minutes of a request no automatic one follows.
            QVERIFY(!vm->searchSetup()->shouldAutoRequestSearchSetup(QStringLiteral("tides")));
            m_now = m_now.addSecs(301);
        }
        QCOMPARE(vm->statusMessage(), QStringLiteral("index store locked"));
        QVERIFY(vm->searchSetup()->searchRecoveryExhaustedSlugs().contains(QStringLiteral("tides")));
        QVERIFY(vm->searchSetup()->searchSetupNeedsAttention());
        QVERIFY(!vm->searchSetup()->shouldAutoRequestSearchSetup(QStringLiteral("tides")));

        QVERIFY(m_standin.scriptFaults("{'reindex':null}"));
        const qint64 before = m_standin.servedCount(QStringLiteral("reindex"));
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->retrySearchSetup(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("reindex")), before + 1);
        QVERIFY(!vm->searchSetup()->searchSetupNeedsAttention());
        QCOMPARE(vm->searchSetup()->searchRecoveryAttempts(QStringLiteral("tides")), 0);
    }

    void repliesDecideWhatCounts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("message");
        QTest::newRow("scheduled") << QByteArray("{'replies':[{'ok':true,'scheduled':true}]}") << true << 0 << QString();
        QTest::newRow("deferred loudly") << QByteArray("{'replies':[{'ok':true,'scheduled':false,'reason':'CHAT_BUSY_DEFERRED'}]}")
                                         << true << 0 << QString();
        QTest::newRow("not scheduled") << QByteArray("{'replies':[{'ok':true,'scheduled':false,'reason':'nothing'}]}")
                                       << false << 1 << QString();
        QTest::newRow("ok false bare") << QByteArray("{'replies':[{'ok':false}]}") << false << 1
                                       << QStringLiteral("Search setup failed.");
        QTest::newRow("ok false text") << QByteArray("{'replies':[{'ok':false,'error':' no vectors '}]}") << false << 1
                                       << QStringLiteral("no vectors");
    }
    void repliesDecideWhatCounts()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(int, attempts);
        QFETCH(QString, message);
        seedFolderNeedingSetup("tides");
        auto vm = model();
        scriptReindex(reply.constData());
        QCOMPARE(request(*vm, QStringLiteral("tides"), true), accepted);
        QCOMPARE(vm->searchSetup()->searchRecoveryAttempts(QStringLiteral("tides")), attempts);
        QCOMPARE(vm->statusMessage(), message);
    }

    void aRateLimitHoldsRequestsForAMinute()
    {
        seedFolderNeedingSetup("tides");
        auto vm = model();
        vm->setWorkspaceForeground(true);
        loadList(*vm);
        QVERIFY(m_standin.scriptFaults("{'reindex':{'status':429,'error':'slow down'}}"));
        QVERIFY(!request(*vm, QStringLiteral("tides"), false));
        QCOMPARE(vm->statusMessage(), QStringLiteral("Search setup is busy — Kavo will try again shortly."));
        QCOMPARE(*vm->searchSetup()->searchRecoveryRateLimitUntil(), m_now.addSecs(60));

        const qint64 statusReads = m_standin.servedCount(QStringLiteral("reindex_status"));
        m_now = m_now.addSecs(59);
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->refreshEmbeddingReindexStatus(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("reindex_status")), statusReads);
        m_now = m_now.addSecs(2);
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->refreshEmbeddingReindexStatus(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("reindex_status")), statusReads + 1);
    }

    void manualStartAndReconcileReportOnTheStatusLine()
    {
        seedFolderNeedingSetup("tides");
        auto vm = model();
        loadList(*vm);
        vm->searchSetup()->noteSearchSetupFailure(QStringLiteral("tides"));
        vm->searchSetup()->noteSearchSetupFailure(QStringLiteral("tides"));
        vm->searchSetup()->noteSearchSetupFailure(QStringLiteral("tides"));
        QVERIFY(vm->searchSetup()->isSelectedFolderSearchSetupExhausted());
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->startSelectedFolderSearchSetup(token); }));
        QVERIFY(!vm->searchSetup()->isSelectedFolderSearchSetupExhausted());
        QCOMPARE(vm->statusMessage(), QStringLiteral("Starting search setup…"));
        QCOMPARE(vm->searchSetup()->searchRecoveryAttempts(QStringLiteral("tides")), 0);

        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->reconcileSelectedFolder(token); }));
        QCOMPARE(vm->statusMessage(), QStringLiteral("Search & graph already in sync."));
    }

    void freshnessCountsChangedFiles()
    {
        const QString file = QDir::temp().filePath(QStringLiteral("kavo-freshness-%1.txt").arg(QCoreApplication::applicationPid()));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("tides");
        written.close();
        QVERIFY(m_standin.seedFolder("{'slug':'tides','label':'Tides'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'other','label':'Other'}"));
        const QByteArray documents = QByteArray("[{'id':'d1','filename':'d1.txt','path':'") + file.toUtf8()
            + "','file_mtime':1.0},{'id':'d2','filename':'d2.txt'}]";
        QVERIFY(m_standin.seedDocuments(QStringLiteral("tides"), documents.constData()));
        auto vm = model();
        loadList(*vm);
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->checkSelectedFolderFreshness(token); }));
        QCOMPARE(vm->statusMessage(), QStringLiteral("1 document file(s) changed on disk."));
        QCOMPARE(vm->corpora().first().staleCount, 1);

        // A quiet check of a folder that is not selected says nothing.
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) {
            return vm->searchSetup()->checkStaleness(token, QStringLiteral("other"), false);
        }));
        QCOMPARE(vm->statusMessage(), QStringLiteral("1 document file(s) changed on disk."));

        QVERIFY(m_standin.scriptFaults("{'check_staleness':{'status':500,'error':'disk gone'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->checkSelectedFolderFreshness(token); }));
        QCOMPARE(vm->statusMessage(), QStringLiteral("disk gone"));
        QCOMPARE(vm->corpora().first().staleCount, 1);
        QFile::remove(file);
    }

    void theSweepChecksAtMostTwentyIdleFolders()
    {
        for (int index = 0; index < 25; ++index) {
            const QByteArray folder = QByteArray("{'slug':'f") + QByteArray::number(index) + "','label':'F"
                + QByteArray::number(index) + "'" + (index < 3 ? ",'digest_status':'running'" : "") + "}";
            QVERIFY(m_standin.seedFolder(folder.constData()));
        }
        QVERIFY(m_standin.scriptFaults("{'check_staleness':{'delay':0.05}}"));
        auto vm = model();
        vm->setWorkspaceForeground(true);
        loadList(*vm);
        vm->jobs()->stopDigestStream();
        bool sawSweeping = false;
        QObject::connect(vm.get(), &KnowledgeLibraryViewModel::searchSetupChanged, vm.get(), [&vm, &sawSweeping] {
            sawSweeping = sawSweeping || vm->searchSetup()->isStalenessSweeping();
        });
        QVERIFY(KnowledgeStandinFixture::run([&vm](CancelToken token) { return vm->searchSetup()->runStalenessSweep(token); }));
        // Four at a time: the stand-in never holds more checks at once.
        const qint64 mostAtOnce = m_standin.mostDelayedAtOnce(QStringLiteral("check_staleness"));
        QVERIFY2(mostAtOnce >= 1 && mostAtOnce <= 4, qPrintable(QString::number(mostAtOnce)));
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness")), 20);
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness:f0")), 0);
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness:f3")), 1);
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness:f22")), 1);
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness:f23")), 0);
        QVERIFY(sawSweeping);
        QVERIFY(!vm->searchSetup()->isStalenessSweeping());
    }
};

KAVO_TEST(TestKnowledgeSearchSetup)
#include "TestKnowledgeSearchSetup.moc"
