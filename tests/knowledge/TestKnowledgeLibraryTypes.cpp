#include "KnowledgeTestJson.h"

#include "knowledge/CorporaLoadState.h"
#include "knowledge/KnowledgeCatalogResponse.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeOutsideWorkspaceOffer.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeSourceRow.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QLocale>
#include <QMimeData>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

namespace {

KnowledgeSourceRow libraryTestRow(const QString& filename, qint64 serverIndex)
{
    KnowledgeSourceRow row;
    row.id = row.slug = QStringLiteral("s%1").arg(serverIndex);
    row.filename = filename;
    row.serverIndex = serverIndex;
    return row;
}

QStringList libraryTestNames(const QList<KnowledgeSourceRow>& rows)
{
    QStringList names;
    for (const KnowledgeSourceRow& row : rows)
        names.append(row.filename + QLatin1Char('#') + QString::number(row.serverIndex));
    return names;
}

} // namespace

// Folder rows, the folder list, catalogs, document rows and their order, reader tabs and the
// drag payloads.
class TestKnowledgeLibraryTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void corpusRowFromJSON_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<qint64>("sourceCount");
        QTest::addColumn<std::optional<bool>>("libraryReady");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("lastError");
        const std::optional<bool> none;
        QTest::newRow("slug only") << QByteArray(R"({"slug":"papers"})") << true << "papers" << "unknown" << qint64(0)
                                   << none << false << "";
        QTest::newRow("numeric slug") << QByteArray(R"({"slug":3,"label":"x"})") << false << "" << "" << qint64(0) << none
                                      << false << "";
        QTest::newRow("no slug") << QByteArray(R"({"label":"x"})") << false << "" << "" << qint64(0) << none << false << "";
        QTest::newRow("empty slug reads") << QByteArray(R"({"slug":""})") << true << "" << "unknown" << qint64(0) << none
                                          << false << "";
        QTest::newRow("null label is slug") << QByteArray(R"({"slug":"a","label":null})") << true << "a" << "unknown"
                                            << qint64(0) << none << false << "";
        QTest::newRow("empty label kept") << QByteArray(R"({"slug":"a","label":""})") << true << "" << "unknown"
                                          << qint64(0) << none << false << "";
        QTest::newRow("numeric digest is unknown") << QByteArray(R"({"slug":"a","digest_status":4})") << true << "a"
                                                   << "unknown" << qint64(0) << none << false << "";
        QTest::newRow("loose values")
            << QByteArray(R"({"slug":"a","label":"A","digest_status":"Complete","source_count":" 12 ",)"
                          R"("library_ready":"no","search_index_pending":1,"last_error":"boom"})")
            << true << "A" << "Complete" << qint64(12) << std::optional<bool>(false) << true << "boom";
        QTest::newRow("unreadable count is 0")
            << QByteArray(R"({"slug":"a","source_count":"many","library_ready":"maybe","last_error":7})") << true << "a"
            << "unknown" << qint64(0) << none << false << "";
        QTest::newRow("fractional count") << QByteArray(R"({"slug":"a","source_count":3.7,"library_ready":true})") << true
                                          << "a" << "unknown" << qint64(3) << std::optional<bool>(true) << false << "";
    }

    void corpusRowFromJSON()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        const std::optional<KnowledgeCorpusRow> row = knowledgeCorpusRowFromJSON(knowledgeTestObject(json));
        QCOMPARE(row.has_value(), reads);
        if (!row)
            return;
        QFETCH(QString, label);
        QFETCH(QString, digest);
        QFETCH(qint64, sourceCount);
        QFETCH(std::optional<bool>, libraryReady);
        QFETCH(bool, pending);
        QFETCH(QString, lastError);
        QCOMPARE(row->id, row->slug);
        QCOMPARE(row->label, label);
        QCOMPARE(row->digestStatus, digest);
        QCOMPARE(row->sourceCount, sourceCount);
        QCOMPARE(row->libraryReady, libraryReady);
        QCOMPARE(row->searchIndexPending, pending);
        QCOMPARE(row->lastError, lastError);
        QCOMPARE(row->staleCount, qint64(0));
    }

    void slugOnlyRowDefaults()
    {
        const std::optional<KnowledgeCorpusRow> row = knowledgeCorpusRowFromJSON(knowledgeTestObject(R"({"slug":"p"})"));
        QVERIFY(row);
        QCOMPARE(row->semanticIndexState, QStringLiteral("unknown"));
        QCOMPARE(row->sourcePath, QString());
        QVERIFY(!row->resumable && !row->isEmpty && !row->searchIndexPending);
        QVERIFY(row->storeConsistency == KnowledgeStoreConsistency::healthy());

        KnowledgeCorpusRow changed = *row;
        changed.staleCount = 2;
        QVERIFY(changed != *row);
        QCOMPARE((QSet<KnowledgeCorpusRow>{*row, changed, *row}).size(), 2);
    }

    void corpusList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("slugs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("empty list") << QByteArray(R"({"corpora":[]})") << QStringList() << false;
        QTest::newRow("skips rows without slug")
            << QByteArray(R"({"corpora":[{"slug":"a"},{"label":"x"},{"slug":"b"}]})") << QStringList{"a", "b"} << false;
        QTest::newRow("empty object") << QByteArray("{}") << QStringList() << true;
        QTest::newRow("array at top") << QByteArray(R"([{"slug":"a"}])") << QStringList() << true;
        QTest::newRow("not json") << QByteArray("<html>") << QStringList() << true;
        QTest::newRow("corpora not a list") << QByteArray(R"({"corpora":{"slug":"a"}})") << QStringList() << true;
        QTest::newRow("non-object element") << QByteArray(R"({"corpora":[{"slug":"a"},"b"]})") << QStringList() << true;
    }

    void corpusList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, slugs);
        QFETCH(bool, fails);
        const KnowledgeCorpusListParse parsed = parseKnowledgeCorpusList(body);
        QStringList got;
        for (const KnowledgeCorpusRow& row : parsed.rows)
            got.append(row.slug);
        QCOMPARE(got, slugs);
        QCOMPARE(parsed.error, fails ? std::optional<QString>(QStringLiteral("Could not parse libraries list."))
                                     : std::optional<QString>());
    }

    void loadStateEquality()
    {
        QVERIFY(CorporaLoadState() == CorporaLoadState::idle());
        QVERIFY(CorporaLoadState::failed("a") == CorporaLoadState::failed("a"));
        QVERIFY(CorporaLoadState::failed("a") != CorporaLoadState::failed("b"));
        QVERIFY(CorporaLoadState::loaded() != CorporaLoadState::loading());
        QCOMPARE(CorporaLoadState::failed("x").message(), QStringLiteral("x"));
    }

    void catalogDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("null sources") << QByteArray(R"({"sources":null})") << true;
        QTest::newRow("full")
            << QByteArray(R"({"slug":"p","label":"Papers","source_path":"/x","digest_status":"complete",)"
                          R"("topics":["a"],"broad_topics":[],"source_count":2,"failed_source_count":0,)"
                          R"("sources":[{"slug":"a","page_count":3,"page_index_ok":true,"has_original":false,)"
                          R"("original_sha256":"ab","extra":1}],"score":0.5})")
            << true;
        QTest::newRow("sources is text") << QByteArray(R"({"sources":"a"})") << false;
        QTest::newRow("page count as text") << QByteArray(R"({"sources":[{"slug":"a"},{"slug":"b","page_count":"3"}]})")
                                            << false;
        QTest::newRow("fractional page count") << QByteArray(R"({"sources":[{"page_count":2.5}]})") << false;
        QTest::newRow("flag as number") << QByteArray(R"({"sources":[{"has_original":1}]})") << false;
        QTest::newRow("topic not text") << QByteArray(R"({"topics":["a",2]})") << false;
        QTest::newRow("source not object") << QByteArray(R"({"sources":["a"]})") << false;
        QTest::newRow("count as text") << QByteArray(R"({"source_count":"2"})") << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
    }

    void catalogDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        QCOMPARE(KnowledgeCatalogResponse::fromBody(body).has_value(), reads);
    }

    void catalogFieldsAndRows()
    {
        const std::optional<KnowledgeCatalogResponse> catalog = KnowledgeCatalogResponse::fromBody(
            R"({"slug":"p","topics":["x"],"sources":[)"
            R"({"slug":"  a ","filename":" a.pdf ","display_title":" Paper A ","path":" /d/a.pdf ","status":"ok",)"
            R"("page_count":4,"page_index_ok":true,"has_original":true,"original_sha256":" ff ","original_relpath":" o/a "},)"
            R"({"slug":"  ","filename":" b.txt ","last_error":" bad "},)"
            R"({"slug":"","filename":"  "},)"
            R"({"slug":"c"}]})");
        QVERIFY(catalog && catalog->sources);
        QCOMPARE(catalog->slug, std::optional<QString>(QStringLiteral("p")));
        QVERIFY(!catalog->label && !catalog->sourceCount);
        QCOMPARE(catalog->topics, std::optional<QStringList>(QStringList{"x"}));

        QList<KnowledgeSourceRow> rows;
        for (qsizetype i = 0; i < catalog->sources->size(); ++i) {
            if (auto row = KnowledgeSourceRow::fromCatalogSource(catalog->sources->at(i), i))
                rows.append(*row);
        }
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].slug, QStringLiteral("a"));
        QCOMPARE(rows[0].filename, QStringLiteral("Paper A"));
        QCOMPARE(rows[0].localPath, QStringLiteral("/d/a.pdf"));
        QCOMPARE(rows[0].pageCount, qint64(4));
        QVERIFY(rows[0].pageIndexOK && rows[0].hasOriginal);
        QCOMPARE(rows[0].originalSHA256, QStringLiteral("ff"));
        QCOMPARE(rows[0].originalRelpath, QStringLiteral("o/a"));
        QCOMPARE(rows[1].slug, QStringLiteral("b.txt")); // blank slug: keyed by the file name
        QCOMPARE(rows[1].filename, QStringLiteral("b.txt"));
        QCOMPARE(rows[1].lastError, QStringLiteral(" bad ")); // as sent
        QCOMPARE(rows[1].serverIndex, qint64(1));
        QCOMPARE(rows[2].slug, QStringLiteral("c"));
        QCOMPARE(rows[2].filename, QStringLiteral("c")); // no names: the key
        QCOMPARE(rows[2].serverIndex, qint64(3));
        QVERIFY(!rows[2].pageIndexOK && rows[2].pageCount == 0);
        QCOMPARE(rows[2].id, rows[2].slug);
    }

    void sortModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("digest order") << int(KnowledgeCatalogSourceSortMode::digestOrder)
                                      << QStringList{"File 1#0", "file 2#1", "File 10#2", "same#3", "Same#4"};
        QTest::newRow("name ascending") << int(KnowledgeCatalogSourceSortMode::nameAscending)
                                        << QStringList{"File 1#0", "file 2#1", "File 10#2", "same#3", "Same#4"};
        QTest::newRow("name descending") << int(KnowledgeCatalogSourceSortMode::nameDescending)
                                         << QStringList{"same#3", "Same#4", "File 10#2", "file 2#1", "File 1#0"};
    }

    void sortModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        // Shuffled input; equal names ("same"/"Same") keep ascending server index in both name modes.
        const QList<KnowledgeSourceRow> rows{libraryTestRow("Same", 4), libraryTestRow("File 10", 2),
            libraryTestRow("same", 3), libraryTestRow("file 2", 1), libraryTestRow("File 1", 0)};
        const auto sorted =
            KnowledgeCatalogSourceSortModes::sortedRows(static_cast<KnowledgeCatalogSourceSortMode>(mode), rows);
        QCOMPARE(libraryTestNames(sorted), expected);
        QVERIFY(KnowledgeCatalogSourceSortModes::sortedRows(KnowledgeCatalogSourceSortMode::nameAscending, {}).isEmpty());
    }

    void rawValues()
    {
        using namespace KnowledgeCatalogSourceSortModes;
        QCOMPARE(allCases().size(), 3);
        for (KnowledgeCatalogSourceSortMode mode : allCases())
            QCOMPARE(fromRawValue(rawValue(mode)), mode);
        QCOMPARE(rawValue(KnowledgeCatalogSourceSortMode::nameDescending), QStringLiteral("nameDescending"));
        QVERIFY(!fromRawValue(u"NameAscending"));
        QCOMPARE(KnowledgeReaderTabs::allCases().size(), 4);
        QCOMPARE(KnowledgeReaderTabs::fromRawValue(u"synthesis"), KnowledgeReaderTab::synthesis);
        QCOMPARE(KnowledgeReaderTabs::rawValue(KnowledgeReaderTab::original), QStringLiteral("original"));
        QVERIFY(!KnowledgeReaderTabs::fromRawValue(u"pdf"));
        QVERIFY((KnowledgeOutsideWorkspaceOffer{"a", "A", {"/x"}}) == (KnowledgeOutsideWorkspaceOffer{"a", "A", {"/x"}}));
        QVERIFY((KnowledgeOutsideWorkspaceOffer{"a", "A", {"/x"}}) != (KnowledgeOutsideWorkspaceOffer{"a", "A", {}}));
    }

    void documentRefDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isPayload");
        QTest::addColumn<int>("refs"); // -1: does not decode
        QTest::newRow("ref") << QByteArray(R"({"corpusSlug":"a","sourceSlug":"d","title":"D","x":1})") << false << 1;
        QTest::newRow("ref without title") << QByteArray(R"({"corpusSlug":"a","sourceSlug":"d"})") << false << -1;
        QTest::newRow("ref null corpus") << QByteArray(R"({"corpusSlug":null,"sourceSlug":"d","title":"D"})") << false
                                         << -1;
        QTest::newRow("ref snake case") << QByteArray(R"({"corpus_slug":"a","source_slug":"d","title":"D"})") << false
                                        << -1;
        QTest::newRow("empty payload") << QByteArray(R"({"refs":[]})") << true << 0;
        QTest::newRow("payload of two")
            << QByteArray(R"({"refs":[{"corpusSlug":"a","sourceSlug":"1","title":"x"},{"corpusSlug":"b","sourceSlug":"2","title":"y"}]})")
            << true << 2;
        QTest::newRow("payload one bad ref")
            << QByteArray(R"({"refs":[{"corpusSlug":"a","sourceSlug":"1","title":"x"},{"corpusSlug":"b","sourceSlug":"2"}]})")
            << true << -1;
        QTest::newRow("payload without refs") << QByteArray(R"({})") << true << -1;
        QTest::newRow("payload null refs") << QByteArray(R"({"refs":null})") << true << -1;
    }

    void documentRefDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isPayload);
        QFETCH(int, refs);
        const QJsonObject object = knowledgeTestObject(json);
        if (isPayload) {
            const auto payload = KnowledgeDocumentMovePayload::fromJson(object);
            QCOMPARE(payload ? int(payload->refs.size()) : -1, refs);
            if (payload)
                QVERIFY(KnowledgeDocumentMovePayload::fromJson(payload->toJson()) == payload);
        } else {
            const auto ref = KnowledgeDocumentRef::fromJson(object);
            QCOMPARE(ref ? 1 : -1, refs);
            if (ref) {
                QCOMPARE(ref->toJson().keys(), (QStringList{"corpusSlug", "sourceSlug", "title"}));
                QVERIFY(KnowledgeDocumentRef::fromJson(ref->toJson()) == ref);
            }
        }
    }

    void dragMimeDataRoundTrip()
    {
        const KnowledgeDocumentRef a{"papers", "intro.pdf", "Intro"};
        const KnowledgeDocumentRef b{"notes", "n1", "N1"};
        const KnowledgeDocumentMovePayload payload{{a, b}};
        const std::unique_ptr<QMimeData> data(payload.toMimeData());
        QVERIFY(data->hasFormat(QStringLiteral("application/json")));
        QCOMPARE(knowledgeDocumentRefsFromMimeData(*data), (QList<KnowledgeDocumentRef>{a, b}));

        // A single reference under its own type, after the payload's.
        data->setData(KnowledgeDocumentRef::mimeType(), R"({"corpusSlug":"x","sourceSlug":"y","title":"z"})");
        QCOMPARE(knowledgeDocumentRefsFromMimeData(*data).size(), 3);

        QMimeData junk;
        junk.setData(QStringLiteral("application/json"), "{\"refs\":[{\"corpusSlug\":1}]}");
        QVERIFY(knowledgeDocumentRefsFromMimeData(junk).isEmpty());
        junk.setText(QStringLiteral("papers/intro.pdf"));
        QVERIFY(knowledgeDocumentRefsFromMimeData(junk).isEmpty());
    }

    void refEqualityHashAndGrouping()
    {
        const KnowledgeDocumentRef first{"p", "d", "Doc"};
        const KnowledgeDocumentRef renamed{"p", "d", "Doc (2)"};
        const KnowledgeDocumentRef other{"p", "e", "E"};
        QVERIFY(first != renamed);
        QCOMPARE((QSet<KnowledgeDocumentRef>{first, renamed, first}).size(), 2);
        const KnowledgeDocumentMovePayload ab{{first, other}};
        const KnowledgeDocumentMovePayload ba{{other, first}};
        QVERIFY(ab != ba);
        QCOMPARE(qHash(ab), qHash(KnowledgeDocumentMovePayload{{first, other}}));

        const auto groups = knowledgeDocumentRefsByKey({first, other, renamed});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.value(QStringLiteral("p:d")), (QList<KnowledgeDocumentRef>{first, renamed}));
        QCOMPARE(groups.value(QStringLiteral("p:e")).size(), 1);
    }
};

KAVO_TEST(TestKnowledgeLibraryTypes)
#include "TestKnowledgeLibraryTypes.moc"
