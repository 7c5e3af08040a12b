#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeSourceText.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <optional>

// The reader's synthesis tab against the stand-in: folder overviews, document summaries page by
// page at the backend's offsets, not-found and unreadable replies, and overtaken loads.
class TestKnowledgeLibraryOverview : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static bool openSynthesis(KnowledgeLibraryViewModel& model, const QString& slug, std::optional<QString> source,
                              bool overview, qint64 offset)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) {
            return model.reader()->openSynthesis(token, slug, source, overview, offset);
        });
    }

    // A document long enough for several summary pages.
    static QString longDocumentText()
    {
        QStringList sentences;
        for (int i = 0; i < 900; ++i)
            sentences.append(QStringLiteral("Glacier sentence %1 describes moraine number %1.").arg(i));
        return sentences.join(u' ');
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void summaryTextHelpers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<QString>("withoutHeader");
        QTest::newRow("plain") << "Body" << false << "Body";
        QTest::newRow("chars header") << "[a.txt] chars 0-10 of 20\n\n \nBody\n\nMore" << false << "Body\n\nMore";
        QTest::newRow("studied notes header") << "[a] studied notes chars 5\nBody" << false << "Body";
        QTest::newRow("bracket without marker") << "[a] note\nBody" << false << "[a] note\nBody";
        QTest::newRow("not found, padded") << "  \nNo document matching 'x'" << true << "  \nNo document matching 'x'";
        QTest::newRow("library quote") << "Library 'x' is empty" << true << "Library 'x' is empty";
        QTest::newRow("available") << "Available documents: a, b" << true << "Available documents: a, b";
    }
    void summaryTextHelpers()
    {
        QFETCH(QString, text);
        QFETCH(bool, notFound);
        QFETCH(QString, withoutHeader);
        QCOMPARE(isKnowledgeNotFoundReply(text), notFound);
        QCOMPARE(strippingKnowledgeTextHeader(text), withoutHeader);
    }

    void folderOverviewFillsTheReader()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Field Notes'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("notes"), "[{'id':'a1','filename':'Paper.pdf','text':'Rivers carve deltas. More.'}]"));
        auto model = m_standin.makeModel();
        model->setSelectedSourceID(QStringLiteral("a1"));
        model->showStatusMessage(QStringLiteral("Loading…"));
        // The overview flag wins over a given document.
        QVERIFY(openSynthesis(*model, QStringLiteral("notes"), QStringLiteral("a1"), true, 0));
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("notes")));
        QCOMPARE(model->selectedSourceID(), std::nullopt);
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::synthesis);
        QVERIFY(model->reader()->readerBodyIsSynthesis());
        QVERIFY(model->reader()->isCorpusSynthesisReader());
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("Folder overview"));
        QVERIFY(model->reader()->readerText().startsWith(QStringLiteral("# Field Notes\n")));
        QVERIFY(model->reader()->readerText().contains(QStringLiteral("- Paper.pdf: Rivers carve deltas.")));
        QVERIFY(!model->reader()->isReaderLoading());
        QCOMPARE(model->reader()->readerNextOffset(), std::nullopt);
        QCOMPARE(model->statusMessage(), QString()); // an unpinned message is cleared
        QCOMPARE(m_standin.servedCount(QStringLiteral("synthesis:notes")), 1);
    }

    void overviewFailures()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'empty','label':'Empty'}"));
        auto model = m_standin.makeModel();
        QVERIFY(openSynthesis(*model, QStringLiteral("empty"), std::nullopt, false, 0));
        QCOMPARE(model->statusMessage(), QStringLiteral("Overview not available for this folder."));
        QCOMPARE(model->reader()->readerText(), QString());
        QVERIFY(!model->reader()->isReaderLoading());

        QVERIFY(m_standin.scriptFaults("{'synthesis':{'status':503,'error':'Overview store busy'}}"));
        QVERIFY(openSynthesis(*model, QStringLiteral("empty"), std::nullopt, true, 0));
        QCOMPARE(model->statusMessage(), QStringLiteral("Overview store busy"));
        QCOMPARE(model->reader()->readerText(), QString());
        QVERIFY(!model->reader()->isReaderLoading());
    }

    void summaryPagesFollowTheBackendsOffsets()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Notes'}"));
        const QString text = longDocumentText();
        QJsonObject body{{QStringLiteral("documents"),
                          QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                                                 {QStringLiteral("filename"), QStringLiteral("Paper.pdf")},
                                                 {QStringLiteral("text"), text}}}}};
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/corpora/notes/documents"), "POST",
                               QJsonDocument(body).toJson(QJsonDocument::Compact)).isObject());
        const QMap<QString, QString> wholeSummary{{QStringLiteral("summary_only"), QStringLiteral("true")},
                                                  {QStringLiteral("limit"), QStringLiteral("100000")}};
        const QJsonObject whole =
            m_standin.call(QStringLiteral("knowledge/notes/source/a1"), "GET", "{}", wholeSummary).toObject();
        const QString expected = strippingKnowledgeTextHeader(whole.value(QStringLiteral("text")).toString());
        QVERIFY(expected.size() > 5000);

        auto model = m_standin.makeModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("notes")); }));
        QVERIFY(openSynthesis(*model, QStringLiteral("notes"), QStringLiteral("a1"), false, 0));
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("Summary · Paper.pdf"));
        QVERIFY(!model->reader()->isCorpusSynthesisReader());
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("a1")));
        QCOMPARE(model->reader()->readerNextOffset(), std::optional<qint64>(5000));
        QCOMPARE(model->reader()->readerText(), expected.left(5000));

        int pages = 1;
        while (model->reader()->readerNextOffset() && pages < 10) {
            const qint64 offset = *model->reader()->readerNextOffset();
            QVERIFY(openSynthesis(*model, QStringLiteral("notes"), QStringLiteral("a1"), false, offset));
            ++pages;
        }
        QCOMPARE(model->reader()->readerText(), expected);
        QCOMPARE(model->reader()->readerNextOffset(), std::nullopt);
        QVERIFY(pages >= 2);
    }

    void summaryReplies_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("unknown document") << QByteArray() << "x9" << "No document matching 'x9' in library 'notes'. Available documents: a1"
                                          << "Summary · x9";
        QTest::newRow("a json array") << knowledgeQuotedJson("{'source':{'status':200,'body':'[1]'}}") << "a1"
                                      << "Could not read document summary." << "Summary · Paper.pdf";
        QTest::newRow("an empty object") << knowledgeQuotedJson("{'source':{'status':200,'body':'{}'}}") << "a1"
                                         << "Could not read document summary." << "Summary · Paper.pdf";
        QTest::newRow("request refused") << knowledgeQuotedJson("{'source':{'status':500,'error':'Summary store down'}}") << "a1"
                                         << "Summary store down" << "Summary · Paper.pdf";
    }
    void summaryReplies()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, document);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Notes'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("notes"), "[{'id':'a1','filename':'Paper.pdf','text':'Deltas. Rivers.'}]"));
        if (!fault.isEmpty())
            QVERIFY(m_standin.call(QStringLiteral("test/knowledge/faults"), "POST", fault).isObject());
        auto model = m_standin.makeModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("notes")); }));
        QVERIFY(openSynthesis(*model, QStringLiteral("notes"), document, false, 0));
        QCOMPARE(model->statusMessage(), status);
        QCOMPARE(model->reader()->readerTitle(), title);
        QCOMPARE(model->reader()->readerText(), QString());
        QVERIFY(!model->reader()->isReaderLoading());
        QCOMPARE(model->reader()->readerNextOffset(), std::nullopt);
    }

    void aLaterLoadOvertakesAnEarlierOne()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'slow','label':'Slow'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'quick','label':'Quick'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("slow"), "[{'id':'s','filename':'s.txt','text':'Slow words.'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("quick"), "[{'id':'q','filename':'q.txt','text':'Quick words.'}]"));
        QVERIFY(m_standin.scriptFaults("{'source':{'delay':0.8,'slug':'slow'}}"));
        auto model = m_standin.makeModel();
        model->startOperation([&model](CancelToken token) {
            return model->reader()->openSynthesis(token, QStringLiteral("slow"), QStringLiteral("s"), false, 0);
        });
        QVERIFY(openSynthesis(*model, QStringLiteral("quick"), QStringLiteral("q"), false, 0));
        QVERIFY(!model->reader()->isReaderLoading());
        QVERIFY(QTest::qWaitFor([this] { return m_standin.servedCount(QStringLiteral("source:slow")) == 1; }, 5000));
        QTest::qWait(1200); // the slow reply arrives and is dropped
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("quick")));
        QVERIFY(model->reader()->readerText().contains(QStringLiteral("Quick words.")));
        QVERIFY(!model->reader()->isReaderLoading());
    }
};

KAVO_TEST(TestKnowledgeLibraryOverview)
#include "TestKnowledgeLibraryOverview.moc"
