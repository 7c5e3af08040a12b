#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeReaderText.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QStringList>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace {

// A folder row from its folder-list JSON.
KnowledgeCorpusRow statusTestRow(const QByteArray& json)
{
    return knowledgeCorpusRowFromJSON(knowledgeTestObject(json)).value_or(KnowledgeCorpusRow());
}

QStringList statusTestRuns(const QList<KnowledgeReaderText::Run>& runs)
{
    QStringList out;
    for (const KnowledgeReaderText::Run& run : runs)
        out.append((run.isSuperscript ? QStringLiteral("^") : QStringLiteral("=")) + run.text);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(KnowledgeFolderPhase)

// Reader text clean-up and footnote runs, folder phases, the search-setup tests and the status
// texts.
class TestKnowledgeStatusHelpers : public QObject
{
    Q_OBJECT
private slots:
    void normalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line endings and blank runs") << "a \r\n\r\n\r\n\r\nb\t" << "a\n\nb";
        QTest::newRow("lone carriage returns") << "a\rb\r\r\rc" << "a\nb\n\nc";
        QTest::newRow("trailing blanks per line") << "one  \ntwo\t \nthree" << "one\ntwo\nthree";
        QTest::newRow("two breaks stay") << "a\n\nb" << "a\n\nb";
        QTest::newRow("leading spaces of a line stay") << "a\n  b" << "a\n  b";
        QTest::newRow("trimmed") << "\n\n  text \n\n" << "text";
        QTest::newRow("empty") << "" << "";
    }

    void normalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(KnowledgeReaderText::normalized(text), expected);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("carets and bracket")
            << "See note^12^ and[^ref]." << QStringList{"=See note", "^12", "= and", "^ref", "=."};
        QTest::newRow("two marks in a row") << "x^1^^2^" << QStringList{"=x", "^1", "^2"};
        QTest::newRow("25 characters stay plain") << "a^" + QString(25, QLatin1Char('z')) + "^"
                                                  << QStringList{"=a^" + QString(25, QLatin1Char('z')) + "^"};
        QTest::newRow("24 characters mark") << "^" + QString(24, QLatin1Char('z')) + "^"
                                            << QStringList{"^" + QString(24, QLatin1Char('z'))};
        QTest::newRow("space inside stays plain") << "a^1 2^" << QStringList{"=a^1 2^"};
        QTest::newRow("normalized first") << "  ^a^  \r\n" << QStringList{"^a"};
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("white space") << " \n\t " << QStringList();
    }

    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(statusTestRuns(KnowledgeReaderText::runs(text)), expected);
    }

    void attributedRaisesMarks()
    {
        const QColor secondary(120, 120, 128);
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertFragment(KnowledgeReaderText::attributed(QStringLiteral("Note^7^ end"), secondary));
        QCOMPARE(document.toPlainText(), QStringLiteral("Note7 end"));
        QTextCursor probe(&document);
        probe.setPosition(5); // after the "7"
        const QTextCharFormat mark = probe.charFormat();
        QCOMPARE(mark.fontPointSize(), 9.0);
        QVERIFY(mark.baselineOffset() > 0);
        QCOMPARE(mark.foreground().color(), secondary);
        probe.setPosition(2);
        QCOMPARE(probe.charFormat().baselineOffset(), 0.0);
    }

    void phases_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("pausing");
        QTest::addColumn<std::optional<QString>>("jobKind");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<KnowledgeFolderPhase>("phase");
        using P = KnowledgeFolderPhase;
        const QByteArray ready = R"({"slug":"a","digest_status":"Complete","source_count":3,"library_ready":true,)"
                                 R"("semantic_index_state":"ready","store_consistency":{"consistent":true}})";
        auto row = [&](const char* name, const QByteArray& json, P phase, bool pausing = false,
                       std::optional<QString> job = std::nullopt, bool upgrading = false) {
            QTest::newRow(name) << json << pausing << job << upgrading << phase;
        };
        row("ready", ready, P::ready);
        row("inconsistent, wait", R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":true,)"
                                  R"("semantic_index_state":"ready","store_consistency":{"recommended_action":"wait"}})",
            P::preparingSearch);
        row("inconsistent, rebuild graph",
            R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":true,)"
            R"("semantic_index_state":"ready","store_consistency":{"recommended_action":"rebuild_graph"}})",
            P::needsReconcile);
        row("no documents", R"({"slug":"a","digest_status":"complete","source_count":0,"library_ready":true})", P::empty);
        row("readiness absent, fts only", R"({"slug":"a","digest_status":"complete","source_count":3,"semantic_index_state":"fts_only"})",
            P::unknown);
        row("library ready, fts only",
            R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":true,"semantic_index_state":" FTS_ONLY "})",
            P::ready);
        row("readiness absent, ready", R"({"slug":"a","digest_status":"complete","source_count":3,"semantic_index_state":"ready"})",
            P::ready);
        row("library not ready, ready consistent",
            R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":false,"semantic_index_state":"ready"})",
            P::preparingSearch);
        row("library not ready, drifted",
            R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":false,"semantic_index_state":"ready",)"
            R"("store_consistency":{"recommended_action":"reindex_search"}})",
            P::needsReconcile);
        row("library not ready, fts only",
            R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":false,"semantic_index_state":"fts_only"})",
            P::preparingSearch);
        row("pending, state unknown", R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":true,"search_index_pending":true})",
            P::unknown);
        row("rebuilding", R"({"slug":"a","digest_status":"complete","source_count":3,"library_ready":true,"semantic_index_state":"reindexing"})",
            P::preparingSearch);
        row("other state builds", R"({"slug":"a","digest_status":"complete","source_count":3,"semantic_index_state":"embedding"})",
            P::preparingSearch);
        row("running", R"({"slug":"a","digest_status":" Running "})", P::adding);
        row("failed", R"({"slug":"a","digest_status":"failed","resumable":true})", P::failed);
        row("partial", R"({"slug":"a","digest_status":"partial"})", P::partial);
        row("resumable", R"({"slug":"a","digest_status":"complete","resumable":true,"source_count":3})", P::partial);
        row("unknown digest", R"({"slug":"a"})", P::unknown);
        row("blank digest", R"({"slug":"a","digest_status":"  "})", P::unknown);
        row("strange digest", R"({"slug":"a","digest_status":"exploded"})", P::failed);
        row("pausing wins over failed", R"({"slug":"a","digest_status":"failed"})", P::adding, true);
        row("summary upgrade", ready, P::upgradingSummaries, true, QStringLiteral(" Summary_Upgrade "), true);
        row("summary upgrade not running", ready, P::ready, false, QStringLiteral("summary_upgrade"), false);
        row("other job kind", ready, P::ready, false, QStringLiteral("digest"), true);
    }

    void phases()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, pausing);
        QFETCH(std::optional<QString>, jobKind);
        QFETCH(bool, upgrading);
        QFETCH(KnowledgeFolderPhase, phase);
        QCOMPARE(knowledgeFolderPhase(statusTestRow(row), pausing, jobKind, upgrading), phase);
    }

    void searchSetupTests()
    {
        QVERIFY(isKnowledgeIndexRebuilding(QStringLiteral("Stale_Chunker")));
        QVERIFY(!isKnowledgeIndexRebuilding(QStringLiteral(" reindexing"))); // not trimmed here
        QVERIFY(!isKnowledgeIndexRebuilding(QStringLiteral("ready")));

        QVERIFY(knowledgeFolderNeedsSearchSetup(" Complete ", "vectors_missing", 1, false));
        QVERIFY(knowledgeFolderNeedsSearchSetup("complete", "ready", 1, true));
        QVERIFY(!knowledgeFolderNeedsSearchSetup("complete", "reindexing", 1, true));
        QVERIFY(!knowledgeFolderNeedsSearchSetup("complete", "ready", 0, true));
        QVERIFY(!knowledgeFolderNeedsSearchSetup("running", "vectors_missing", 3, false));
        QVERIFY(!knowledgeFolderNeedsSearchSetup("complete", "FTS_ONLY", 3, false));
        QVERIFY(!knowledgeFolderNeedsSearchSetup("complete", "unknown", 3, false));

        QVERIFY(knowledgeSearchSetupPending(true, true, "ready"));
        QVERIFY(!knowledgeSearchSetupPending(true, false, "vectors_missing"));
        QVERIFY(knowledgeSearchSetupPending(false, false, "ready"));
        QVERIFY(!knowledgeSearchSetupPending(std::nullopt, false, " Unknown "));
        QVERIFY(knowledgeSearchSetupPending(std::nullopt, false, "stale_identity"));
        QVERIFY(!knowledgeSearchSetupPending(std::nullopt, false, "fts_only"));
        QVERIFY(knowledgeSearchSetupPending(std::nullopt, false, "building"));

        QVERIFY(knowledgeFolderAwaitsSearch(statusTestRow(R"({"slug":"a","digest_status":"complete","source_count":2})")));
        QVERIFY(!knowledgeFolderAwaitsSearch(
            statusTestRow(R"({"slug":"a","digest_status":"complete","source_count":2,"semantic_index_state":"fts_only"})")));
        QVERIFY(knowledgeFolderAwaitsSearch(statusTestRow(
            R"({"slug":"a","digest_status":"complete","source_count":2,"semantic_index_state":"ready","search_index_pending":"yes"})")));
        QVERIFY(!knowledgeFolderAwaitsSearch(statusTestRow(R"({"slug":"a","digest_status":"complete"})")));
    }

    void errorDisplayText()
    {
        QCOMPARE(knowledgeErrorDisplayText(QStringLiteral("  \n")), QString());
        const QString home = QDir::homePath();
        QCOMPARE(knowledgeErrorDisplayText(QStringLiteral(" Cannot read %1/docs/a.pdf ").arg(home)),
            QStringLiteral("Cannot read ~/docs/a.pdf"));
        const QString limit(160, QLatin1Char('e'));
        QCOMPARE(knowledgeErrorDisplayText(limit), limit);
        const QString longText = knowledgeErrorDisplayText(QString(200, QLatin1Char('e')));
        QCOMPARE(longText.size(), 161);
        QCOMPARE(longText.back(), QChar(0x2026));
    }

    void searchEmptyState_data()
    {
        QTest::addColumn<QByteArray>("rows"); // a folder list reply
        QTest::addColumn<QString>("reindexLabel");
        QTest::addColumn<QString>("loadError");
        QTest::addColumn<QString>("expected");
        const QByteArray awaitingOne = R"({"corpora":[{"slug":"a","label":"Papers","digest_status":"complete","source_count":1},)"
                                       R"({"slug":"b","digest_status":"complete","source_count":1,"semantic_index_state":"ready"}]})";
        const QByteArray awaitingTwo = R"({"corpora":[{"slug":"a","digest_status":"complete","source_count":1},)"
                                       R"({"slug":"b","digest_status":"complete","source_count":4}]})";
        QTest::newRow("load error") << awaitingOne << "Reindexing" << "model missing"
                                    << QStringLiteral("No matches yet \u2014 search setup needs attention. Open Settings "
                                                      "\u2192 Models to check the embedding model, then try again.");
        QTest::newRow("reindexing") << awaitingOne << " " << "  "
                                    << QStringLiteral("No matches yet \u2014 Kavo is finishing search setup. Try again in "
                                                      "a moment.");
        QTest::newRow("one folder") << awaitingOne << "" << ""
                                    << QStringLiteral("No matches yet \u2014 Kavo is finishing search setup for "
                                                      "\u201CPapers\u201D. This usually completes in the background.");
        QTest::newRow("two folders") << awaitingTwo << "" << ""
                                     << QStringLiteral("No matches yet \u2014 Kavo is finishing search setup for 2 "
                                                       "libraries. Try again in a moment.");
        QTest::newRow("none") << QByteArray(R"({"corpora":[]})") << "" << ""
                              << QStringLiteral("No matches yet \u2014 if you recently added documents, search setup may "
                                                "still be running. Try again in a moment.");
    }

    void searchEmptyState()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, reindexLabel);
        QFETCH(QString, loadError);
        QFETCH(QString, expected);
        QCOMPARE(knowledgeSearchEmptyStateText(parseKnowledgeCorpusList(rows).rows, reindexLabel, loadError), expected);
    }

    void driftAndCountTexts()
    {
        QCOMPARE(knowledgeStoreDriftText(QStringLiteral("reindex_search")),
            QStringLiteral("Search is behind your studied notes. Reconcile rebuilds the search index."));
        QCOMPARE(knowledgeStoreDriftText(QStringLiteral("rebuild_graph")),
            QStringLiteral("Related links are out of sync with search. Reconcile rebuilds them."));
        QCOMPARE(knowledgeStoreDriftText(QStringLiteral("wait")),
            QStringLiteral("Search setup is already running \u2014 this clears on its own."));
        QCOMPARE(knowledgeStoreDriftText(QStringLiteral("none")), QString());
        QCOMPARE(knowledgeStoreDriftText(QStringLiteral("Wait")), QString());

        QCOMPARE(knowledgeDocumentCountLabel(1), QStringLiteral("1 document"));
        QCOMPARE(knowledgeDocumentCountLabel(0), QStringLiteral("0 documents"));
        QCOMPARE(knowledgeDocumentCountLabel(12), QStringLiteral("12 documents"));
        QCOMPARE(knowledgeDocumentCountLabel(-1), QStringLiteral("-1 documents"));
        QCOMPARE(knowledgeFolderPhaseAllCases().size(), 9);
    }
};

KAVO_TEST(TestKnowledgeStatusHelpers)
#include "TestKnowledgeStatusHelpers.moc"
