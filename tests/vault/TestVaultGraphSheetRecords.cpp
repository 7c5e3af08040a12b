#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "vault/VaultGraphSheetRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<VaultActivityTotals>)

// The replies of the graph sheet, the suggestion sheet and the insights panels as records.
class TestVaultGraphSheetRecords : public QObject
{
    Q_OBJECT
private slots:
    void totalsComeOnlyFromTheTotalsObject_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<VaultActivityTotals>>("totals");
        QTest::newRow("all three") << QByteArray(R"({"totals":{"this_week":5,"last_week":3,"delta":2}})")
                                   << std::optional<VaultActivityTotals>(VaultActivityTotals{5, 3, 2});
        QTest::newRow("delta as reported") << QByteArray(R"({"totals":{"this_week":5,"last_week":5,"delta":2}})")
                                           << std::optional<VaultActivityTotals>(VaultActivityTotals{5, 5, 2});
        QTest::newRow("missing and wrong types are 0")
            << QByteArray(R"({"totals":{"this_week":"7","delta":-3}})")
            << std::optional<VaultActivityTotals>(VaultActivityTotals{0, 0, -3});
        QTest::newRow("empty object") << QByteArray(R"({"totals":{}})")
                                      << std::optional<VaultActivityTotals>(VaultActivityTotals{0, 0, 0});
        QTest::newRow("top-level counts only") << QByteArray(R"({"this_week":5,"last_week":3,"delta":2})")
                                               << std::optional<VaultActivityTotals>();
        QTest::newRow("totals not an object") << QByteArray(R"({"totals":[5,3,2]})") << std::optional<VaultActivityTotals>();
    }
    void totalsComeOnlyFromTheTotalsObject()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<VaultActivityTotals>, totals);
        QCOMPARE(parseVaultActivityTotals(jsonObject(reply)), totals);
    }

    void themesKeepLabelledOnesWithTheirNotes()
    {
        const QJsonArray themes = QJsonDocument::fromJson(R"([
            {"id":"theme:roses","label":"  Roses ","notes":[
                {"note_id":"a","title":"Roses","detail":"ignored"},
                {"note_id":"","title":"No id"},
                {"title":"Missing id"},
                {"note_id":"b"}]},
            {"label":"   ","notes":[{"note_id":"c","title":"Blank theme"}]},
            {"notes":[{"note_id":"d"}]},
            {"label":"Compost","notes":"not a list"}
        ])").array();
        const QList<VaultThemeRow> rows = parseVaultThemeRows(themes);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).id, QStringLiteral("theme-0"));
        QCOMPARE(rows.at(0).label, QStringLiteral("Roses"));
        const QList<VaultAnalysisNoteRow> notes{{QStringLiteral("a"), QStringLiteral("Roses"), QString()},
                                                {QStringLiteral("b"), QString(), QString()}};
        QCOMPARE(rows.at(0).notes, notes);
        // The position is the theme's place in the reply, blank themes counted.
        QCOMPARE(rows.at(1).id, QStringLiteral("theme-3"));
        QCOMPARE(rows.at(1).label, QStringLiteral("Compost"));
        QVERIFY(rows.at(1).notes.isEmpty());
    }

    void noteRowsNeedAnID()
    {
        const QJsonArray rows = QJsonDocument::fromJson(
                                    R"([{"id":"a","title":"A","detail":"No links"},{"id":"","title":"B"},{"title":"C"},
                                        {"id":"d"},"text"])")
                                    .array();
        const QList<VaultAnalysisNoteRow> expected{{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("No links")},
                                                   {QStringLiteral("d"), QString(), QString()}};
        QCOMPARE(parseVaultAnalysisNoteRows(rows), expected);
    }

    void suggestionsAndPills()
    {
        const QJsonObject reply = jsonObject(R"({"suggestions":[
            {"note_id":"p","title":"Pruning guide","shared_terms":["roses","pruning",3,""],"score":7},
            {"note_id":"  ","title":"blank"},
            {"title":"no id"}],
            "pills":[{"label":" roses ","weight":0.25},{"label":"","weight":0.5},{"label":"heap"}]})");
        const QList<VaultLinkSuggestionRow> suggestions = parseVaultLinkSuggestions(reply);
        QCOMPARE(suggestions.size(), 1);
        QCOMPARE(suggestions.first(), (VaultLinkSuggestionRow{QStringLiteral("p"), QStringLiteral("Pruning guide"),
                                                               {QStringLiteral("roses"), QStringLiteral("pruning")}, 7}));
        const QList<VaultTopicMixPill> pills{{QStringLiteral("roses"), 0.25}, {QStringLiteral("heap"), 0}};
        QCOMPARE(parseVaultTopicMixPills(reply), pills);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("error text") << 404 << QByteArray(R"({"error":"  note not found "})") << "note not found";
        QTest::newRow("status only") << 500 << QByteArray("oops") << "HTTP 500";
        QTest::newRow("blank error") << 400 << QByteArray(R"({"error":"  "})") << "HTTP 400";
    }
    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        BackendReply reply;
        reply.sent = true;
        reply.status = status;
        reply.data = body;
        QCOMPARE(vaultGraphReplyErrorText(reply), text);
        QVERIFY(!vaultGraphSuccessObject(reply));
        // No HTTP reply at all: the request layer's own text.
        QVERIFY(!vaultGraphReplyErrorText(BackendReply{}).isEmpty());
    }
};

KAVO_TEST(TestVaultGraphSheetRecords)
#include "TestVaultGraphSheetRecords.moc"
