#include "results/ResultsFolder.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString resultsTestFile(const QString& relative)
{
    return resultsFolderPath() + u'/' + relative;
}

ResultsCommitClient::RevisionInfo resultsTestRevision(qint64 number, const QString& relpath)
{
    ResultsCommitClient::RevisionInfo revision;
    revision.number = number;
    revision.title = QStringLiteral("Rev %1").arg(number);
    revision.contentType = QStringLiteral("markdown");
    revision.artifactRelpath = relpath;
    revision.contentHash = QStringLiteral("hash%1").arg(number);
    return revision;
}

} // namespace

class TestResultsFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(resultsTestFile(QStringLiteral("p"))));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents/Kavo/ResultsX")));
        QVERIFY(!writeTestFile(resultsTestFile(QStringLiteral("p/rev-001.md")), "# one").isEmpty());
        QVERIFY(!writeTestFile(resultsTestFile(QStringLiteral("top.md")), "top").isEmpty());
        QVERIFY(!writeTestFile(QDir::homePath() + QStringLiteral("/Documents/Kavo/secret.txt"), "s").isEmpty());
        QVERIFY(!writeTestFile(QDir::homePath() + QStringLiteral("/Documents/Kavo/ResultsX/f.md"), "x").isEmpty());
        QVERIFY(QFile::link(QDir::homePath() + QStringLiteral("/Documents/Kavo/secret.txt"),
                            resultsTestFile(QStringLiteral("p/escape.md"))));
        QVERIFY(QFile::link(resultsTestFile(QStringLiteral("p/gone.md")), resultsTestFile(QStringLiteral("p/broken.md"))));
    }

    void pathsStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected"); // below the folder; empty: refused
        QTest::newRow("plain") << QStringLiteral("p/rev-001.md") << QStringLiteral("p/rev-001.md");
        QTest::newRow("climbs out") << QStringLiteral("../../secret.txt") << QString();
        QTest::newRow("climbs out to sibling") << QStringLiteral("../ResultsX/f.md") << QString();
        QTest::newRow("down and up") << QStringLiteral("p/../top.md") << QStringLiteral("top.md");
        QTest::newRow("out and back in") << QStringLiteral("../Results/top.md") << QStringLiteral("top.md");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("dots only") << QStringLiteral("./.") << QString();
        QTest::newRow("leading slash") << QStringLiteral("/p/rev-001.md") << QStringLiteral("p/rev-001.md");
        QTest::newRow("link leading out") << QStringLiteral("p/escape.md") << QString();
        QTest::newRow("missing file inside") << QStringLiteral("p/none.md") << QStringLiteral("p/none.md");
    }
    void pathsStayInsideTheFolder()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = resultsFileURL(relative);
        if (expected.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->toLocalFile(), resultsTestFile(expected));
    }

    void presenceCountsFoldersNotBrokenLinks()
    {
        QVERIFY(isResultsFilePresent(*resultsFileURL(QStringLiteral("p"))));
        QVERIFY(!isResultsFilePresent(*resultsFileURL(QStringLiteral("p/broken.md"))));
        QVERIFY(!isResultsFilePresent(*resultsFileURL(QStringLiteral("p/none.md"))));
    }

    void committedItemsAndSummaries()
    {
        ResultsCommitClient::ProjectPayload payload;
        payload.project.id = QStringLiteral("p");
        payload.revisions = {resultsTestRevision(1, QStringLiteral("p/rev-001.md")),
                             resultsTestRevision(2, QStringLiteral("p/rev-002.md")),
                             resultsTestRevision(3, QStringLiteral("../../secret.txt")),
                             resultsTestRevision(4, QStringLiteral("p"))};
        const QList<ResultsRevisionSummary> summaries = existingRevisionSummaries(payload);
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries.at(0).number, 1);
        QCOMPARE(summaries.at(1).number, 4);

        const std::optional<DisplayWindowItem> item =
            makeCommittedItem(payload.project, payload.revisions.at(0), QStringLiteral("tok"));
        QVERIFY(item);
        QCOMPARE(item->committedArtifactURL, item->url);
        QCOMPARE(item->url->toLocalFile(), resultsTestFile(QStringLiteral("p/rev-001.md")));
        QCOMPARE(item->projectTitle, std::optional<QString>(QStringLiteral("Results")));
        QCOMPARE(item->revisionCount, std::optional<int>(1));
        QCOMPARE(item->revisionNumber, std::optional<int>(1));
        QCOMPARE(item->contentHash, std::optional<QString>(QStringLiteral("hash1")));
        QCOMPARE(item->authToken, QStringLiteral("tok"));
        QVERIFY(!item->inlineHTML);

        payload.project.title = QString();
        payload.project.revisionCount = 9;
        const std::optional<DisplayWindowItem> titled = makeCommittedItem(payload.project, payload.revisions.at(0), {});
        QCOMPARE(titled->projectTitle, std::optional<QString>(QString()));
        QCOMPARE(titled->revisionCount, std::optional<int>(9));
        QVERIFY(!makeCommittedItem(payload.project, payload.revisions.at(1), {}));
    }
};

KAVO_TEST(TestResultsFolder)
#include "TestResultsFolder.moc"
