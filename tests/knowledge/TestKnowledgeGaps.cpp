#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "support/TestRegistry.h"

#include <QTest>

// Knowledge gaps against the stand-in: searches without hits become gaps with topic
// familiarity, gaps are dismissed only after the backend confirmed, and a gap opens the Add
// Documents sheet on its folder.
class TestKnowledgeGaps : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    void search(KnowledgeLibraryViewModel& model, const QString& query)
    {
        model.search()->setSearchQuery(query);
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model.search()->runSearch(token, false); }));
    }

    void loadGaps(KnowledgeLibraryViewModel& model)
    {
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model.gaps()->loadKnowledgeGaps(token); }));
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void unansweredSearchesBecomeGapsAndAreDismissed()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'tides','label':'Tide Tables','topics':['estuary']}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("tides"), "[{'id':'d','filename':'d.txt','text':'estuary mud'}]"));
        auto model = m_standin.makeModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
        search(*model, QStringLiteral("estuary mud"));
        search(*model, QStringLiteral("estuary glaciers"));
        loadGaps(*model);
        QCOMPARE(model->gaps()->knowledgeGaps().size(), 1);
        QCOMPARE(model->gaps()->knowledgeGaps().first().query, QStringLiteral("estuary glaciers"));
        QCOMPARE(model->gaps()->topicConfidenceRows().size(), 1);
        QCOMPARE(model->gaps()->topicConfidenceRows().first().answerCount, 1);
        QCOMPARE(KnowledgeLibraryGaps::familiarityLabel(model->gaps()->topicConfidenceRows().first()),
                 QStringLiteral("50% familiar"));

        const KnowledgeGapRow gap = model->gaps()->knowledgeGaps().first();
        QVERIFY(KnowledgeStandinFixture::run([&model, gap](CancelToken token) { return model->gaps()->dismissGap(token, gap); }));
        QVERIFY(model->gaps()->knowledgeGaps().isEmpty());

        // A second dismissal is refused by the backend; the gap list stays and the reason shows.
        QVERIFY(KnowledgeStandinFixture::run([&model, gap](CancelToken token) { return model->gaps()->dismissGap(token, gap); }));
        QVERIFY(model->statusMessage().startsWith(QStringLiteral("No open gap")));

        KnowledgeGapRow blank = gap;
        blank.id.clear();
        QVERIFY(KnowledgeStandinFixture::run([&model, blank](CancelToken token) { return model->gaps()->dismissGap(token, blank); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Cannot dismiss gap — missing stable id."));
    }

    void badRepliesEmptyTheLists_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("failure") << QByteArray("{'gaps':{'status':500,'error':''}}")
                                 << QStringLiteral("Request failed (500)");
        QTest::newRow("empty object") << QByteArray("{'gaps':{'status':200,'body':'{}'}}")
                                      << QStringLiteral("Invalid gaps response from backend.");
        QTest::newRow("gaps not objects") << QByteArray("{'gaps':{'status':200,'body':'{\\'gaps\\':[1]}'}}")
                                          << QStringLiteral("Invalid gaps response from backend.");
    }
    void badRepliesEmptyTheLists()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        auto model = m_standin.makeModel();
        model->gaps()->setKnowledgeGaps({KnowledgeGapRow{QStringLiteral("g"), QStringLiteral("q"), {}, {}}});
        QVERIFY(m_standin.scriptFaults(fault.constData()));
        loadGaps(*model);
        QVERIFY(model->gaps()->knowledgeGaps().isEmpty());
        QCOMPARE(model->statusMessage(), message);
    }

    void familiarityIsRoundedAndClamped_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three quarters") << 0.75 << "75% familiar";
        QTest::newRow("half up") << 0.125 << "13% familiar";
        QTest::newRow("above one") << 2.5 << "100% familiar";
        QTest::newRow("negative") << -0.4 << "0% familiar";
    }
    void familiarityIsRoundedAndClamped()
    {
        QFETCH(double, confidence);
        QFETCH(QString, expected);
        KnowledgeTopicConfidenceRow row;
        row.confidence = confidence;
        QCOMPARE(KnowledgeLibraryGaps::familiarityLabel(row), expected);
    }

    void aGapOpensTheAddSheetOnItsFolder()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'tides','label':'Tide Tables'}"));
        auto model = m_standin.makeModel();
        KnowledgeGapRow gap{QStringLiteral("g1"), QStringLiteral("spring tides"), QStringLiteral("TIDE TABLES"), {}};
        QVERIFY(KnowledgeStandinFixture::run([&model, gap](CancelToken token) { return model->gaps()->openAddSheetForGap(token, gap); }));
        QVERIFY(model->adding()->showAddSheet());
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("tides")));
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("tides"));
        QCOMPARE(model->adding()->addLabel(), QStringLiteral("TIDE TABLES"));
        QCOMPARE(model->adding()->addGapResolveId(), QStringLiteral("g1"));
        QVERIFY(model->gaps()->hasAddGapHint());
        QCOMPARE(model->statusMessage(), QStringLiteral("Gap for “Tide Tables” — add documents below or refresh the library."));

        KnowledgeGapRow loose{QStringLiteral("g2"), QStringLiteral("moon"), QString(), {}};
        QVERIFY(KnowledgeStandinFixture::run([&model, loose](CancelToken token) { return model->gaps()->openAddSheetForGap(token, loose); }));
        QVERIFY(!model->selectedSlug());
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
        QCOMPARE(model->adding()->addLabel(), QStringLiteral("moon"));
        QCOMPARE(model->statusMessage(), QStringLiteral("Add documents to address: “moon”"));
    }

    void aGapQuestionSearchesTheLibrary()
    {
        auto model = m_standin.makeModel();
        model->gaps()->searchGapQuery(QStringLiteral("  "));
        QVERIFY(model->search()->searchQuery().isEmpty());
        model->gaps()->searchGapQuery(QStringLiteral(" tides "));
        QCOMPARE(model->search()->searchQuery(), QStringLiteral("tides"));
        QCOMPARE(model->search()->searchScope(), KnowledgeSearchScope::library);
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.servedCount(QStringLiteral("search")) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(model->search()->unifiedSearchPanelPinned() && !model->search()->isSearching(), 5000);
    }
};

KAVO_TEST(TestKnowledgeGaps)
#include "TestKnowledgeGaps.moc"
