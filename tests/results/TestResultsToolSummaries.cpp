#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ResultsDeliverableFenceParser.h"
#include "chat/engine/ChatMessage.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonValue>
#include <QTest>

namespace {

const QString kSummaryProjectID = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

QString commitReplyText(const QString& extra)
{
    return QStringLiteral("{\"ok\":true") + extra + QStringLiteral(",\"project\":{\"id\":\"") + kSummaryProjectID
        + QStringLiteral("\",\"title\":\" Q3 plan \"},\"revision\":{\"number\":4}}");
}

ChatMessage summaryToolMessage(const QString& text, const QString& name, std::optional<bool> success)
{
    ChatMessage message(text, false, BubbleType::tool);
    message.toolName = name;
    message.toolSuccess = success;
    return message;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestResultsToolSummaries : public QObject
{
    Q_OBJECT
private slots:
    void summaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("requireChange");
        QTest::addColumn<QString>("summary"); // empty: none
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<int>>("revision");
        QTest::addColumn<bool>("hasProject");
        const QString updated = QStringLiteral("Updated **Q3 plan** (rev 4) in Results — open Results → **Export…** for the file.");
        QTest::newRow("last of three lines")
            << (QStringLiteral("saving\nstill saving\n") + commitReplyText(QStringLiteral(",\"deduped\":false")))
            << QStringLiteral("commit_results_deliverable") << true << updated << QStringLiteral("Q3 plan")
            << std::optional<int>(4) << true;
        QTest::newRow("deduped with change required") << commitReplyText(QStringLiteral(",\"deduped\":true"))
                                                      << QStringLiteral("commit_results_deliverable") << true << QString()
                                                      << QString() << std::optional<int>() << false;
        QTest::newRow("deduped without change required")
            << commitReplyText(QStringLiteral(",\"deduped\":true")) << QStringLiteral("commit_results_deliverable") << false
            << updated << QStringLiteral("Q3 plan") << std::optional<int>(4) << true;
        QTest::newRow("patch unchanged") << commitReplyText(QStringLiteral(",\"changed\":false"))
                                         << QStringLiteral("patch_results_deliverable") << true << QString() << QString()
                                         << std::optional<int>() << false;
        QTest::newRow("patch with deduped only") << commitReplyText(QStringLiteral(",\"deduped\":false"))
                                                 << QStringLiteral("PATCH_results_deliverable") << true << updated
                                                 << QStringLiteral("Q3 plan") << std::optional<int>(4) << true;
        QTest::newRow("patch with neither") << commitReplyText(QString()) << QStringLiteral("patch_results_deliverable")
                                            << true << QString() << QString() << std::optional<int>() << false;
        QTest::newRow("own summary") << QStringLiteral("{\"ok\":true,\"deduped\":false,\"summary\":\" Saved it \"}")
                                     << QStringLiteral("commit_results_deliverable") << true << QStringLiteral("Saved it")
                                     << QStringLiteral("Results") << std::optional<int>() << false;
        QTest::newRow("project id not a uuid")
            << QStringLiteral("{\"ok\":true,\"deduped\":false,\"project\":{\"id\":\"p1\"},\"revision\":{\"number\":\"+2\"}}")
            << QStringLiteral("commit_results_deliverable") << true
            << QStringLiteral("Updated **Results** (rev 2) in Results — open Results → **Export…** for the file.")
            << QStringLiteral("Results") << std::optional<int>(2) << false;
        QTest::newRow("cut short, ok in head")
            << (QStringLiteral("{ \"ok\" : true, \"deduped\": false, \"project\": {\"id\": \"") + kSummaryProjectID
                + QStringLiteral("\", \"title\": \"Cut \\\"short\\\"\"}, \"revision\": {\"number\": 9, \"body\": \"..."))
            << QStringLiteral("commit_results_deliverable") << true
            // Read from the slice up to the last "}": the revision after it is out of reach.
            << QStringLiteral("Updated **Cut \"short\"** in Results — open Results → **Export…** for the file.")
            << QStringLiteral("Cut \"short\"") << std::optional<int>() << true;
        QTest::newRow("failed reply") << QStringLiteral("{\"ok\":false,\"error\":\"no\"}")
                                      << QStringLiteral("commit_results_deliverable") << false << QString() << QString()
                                      << std::optional<int>() << false;
    }
    void summaries()
    {
        QFETCH(QString, text);
        QFETCH(QString, tool);
        QFETCH(bool, requireChange);
        QFETCH(QString, summary);
        QFETCH(QString, title);
        QFETCH(std::optional<int>, revision);
        QFETCH(bool, hasProject);
        const std::optional<ResultsCommitToolSummary> found = ResultsCommitToolSummary::summaryText(text, tool, requireChange);
        if (summary.isEmpty()) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->summary, summary);
        QCOMPARE(found->title, title);
        QCOMPARE(found->revisionNumber, revision);
        QCOMPARE(found->projectID.has_value(), hasProject);
        QCOMPARE(found->toolName, tool);
    }

    void failuresAndEffectiveSuccess_data()
    {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::newRow("hint wins") << true << QStringLiteral("commit_results_deliverable")
                                   << QStringLiteral("{\"ok\":false,\"error\":\"e\",\"hint\":\" try again \"}") << false
                                   << QStringLiteral("try again");
        QTest::newRow("bare failure") << true << QStringLiteral("read_results_deliverable") << QStringLiteral("{\"ok\":0}")
                                      << false << QStringLiteral("Results tool failed");
        QTest::newRow("cut short error only") << true << QStringLiteral("commit_results_deliverable")
                                              << (QString(130, u'x') + QStringLiteral(" {\"x\":1, \"error\": \"broke"))
                                              << false << QStringLiteral("Results tool failed");
        QTest::newRow("row named tool") << true << QStringLiteral("tool") << QStringLiteral("{\"ok\":false}") << false
                                        << QStringLiteral("Results tool failed");
        QTest::newRow("other tool keeps success") << true << QStringLiteral("web_search")
                                                  << QStringLiteral("{\"ok\":false,\"results\":[]}") << true
                                                  << QStringLiteral("Results tool failed");
        QTest::newRow("reported failure but saved") << false << QStringLiteral("commit_results_deliverable")
                                                    << QStringLiteral("{\"ok\":true,\"deduped\":false}") << true << QString();
        QTest::newRow("summary names commit") << false << QStringLiteral("shell")
                                              << QStringLiteral("{\"ok\":true,\"summary\":\"s\"}") << false << QString();
        QTest::newRow("summary names commit, deduped key") << false << QStringLiteral("shell")
                                                           << QStringLiteral("{\"ok\":\"yes\",\"summary\":\"s\",\"deduped\":false}")
                                                           << true << QString();
    }
    void failuresAndEffectiveSuccess()
    {
        QFETCH(bool, reported);
        QFETCH(QString, tool);
        QFETCH(QString, text);
        QFETCH(bool, success);
        QFETCH(QString, failure);
        QCOMPARE(ResultsCommitToolSummary::parse(reported, tool, text, std::nullopt), success);
        QCOMPARE(ResultsCommitToolSummary::failureText(text).value_or(QString()), failure);
    }

    void savedNothingNew_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nothingNew");
        QTest::newRow("commit already held") << QStringLiteral("commit_results_deliverable")
                                             << commitReplyText(QStringLiteral(",\"deduped\":true")) << true;
        QTest::newRow("new commit") << QStringLiteral("commit_results_deliverable")
                                    << commitReplyText(QStringLiteral(",\"deduped\":false")) << false;
        QTest::newRow("patch that changed nothing") << QStringLiteral("patch_results_deliverable")
                                                    << commitReplyText(QStringLiteral(",\"changed\":false")) << true;
        QTest::newRow("patch that changed") << QStringLiteral("patch_results_deliverable")
                                            << commitReplyText(QStringLiteral(",\"changed\":true")) << false;
        QTest::newRow("commit naming changed") << QStringLiteral("commit_results_deliverable")
                                               << commitReplyText(QStringLiteral(",\"changed\":false")) << false;
        QTest::newRow("inferred from an unnamed row") << QStringLiteral("tool")
                                                      << commitReplyText(QStringLiteral(",\"deduped\":true")) << true;
        QTest::newRow("failed reply") << QStringLiteral("commit_results_deliverable")
                                      << QStringLiteral("{\"ok\":false,\"deduped\":true,\"error\":\"no\"}") << false;
        QTest::newRow("reader") << QStringLiteral("read_results_deliverable")
                                << QStringLiteral("{\"ok\":true,\"deduped\":true,\"body\":\"x\"}") << false;
        QTest::newRow("other tool") << QStringLiteral("web_search") << QStringLiteral("\"deduped\": true") << false;
    }
    void savedNothingNew()
    {
        QFETCH(QString, tool);
        QFETCH(QString, text);
        QFETCH(bool, nothingNew);
        QCOMPARE(ResultsCommitToolSummary::savedNothingNew(text, tool), nothingNew);
    }

    void valueReaders()
    {
        using namespace ResultsDeliverableFenceParser;
        QCOMPARE(parseBool(QJsonValue(QStringLiteral(" Yes ")), std::nullopt), std::optional<bool>(true));
        QCOMPARE(parseBool(QJsonValue(QStringLiteral("0")), true), std::optional<bool>(false));
        QCOMPARE(parseBool(QJsonValue(QStringLiteral("maybe")), true), std::optional<bool>(true));
        QCOMPARE(parseBool(QJsonValue(2.0), std::nullopt), std::optional<bool>(true));
        QCOMPARE(parseBool(std::nullopt, false), std::optional<bool>(false));
        QCOMPARE(parseInt(QJsonValue(QStringLiteral("+7"))), std::optional<qint64>(7));
        QCOMPARE(parseInt(QJsonValue(QStringLiteral("7.5"))), std::nullopt);
        QCOMPARE(parseInt(QJsonValue(-3.9)), std::optional<qint64>(-3));
        QCOMPARE(looseIntValue(QStringLiteral("n"), QStringLiteral("\"n\": 99999999999999999999")), std::nullopt);
        QCOMPARE(looseStringValue(QStringLiteral("a.b"), QStringLiteral("\"axb\":\"no\", \"a.b\" : \" yes \"")),
                 std::optional<QString>(QStringLiteral("yes")));
        QCOMPARE(inferResultsToolName({QStringLiteral("plain"), QStringLiteral("{\"ok\":true,\"has_more\":false}")}),
                 std::optional<QString>(QStringLiteral("read_results_deliverable")));
        QCOMPARE(inferResultsToolName({QStringLiteral("{\"ok\":true,\"changed\":true}")}),
                 std::optional<QString>(QStringLiteral("patch_results_deliverable")));
        QCOMPARE(inferResultsToolName({QStringLiteral("{\"ok\":true}")}), std::nullopt);
    }

    void turnsAndAgentReplies()
    {
        QList<ChatMessage> messages;
        messages.append(ChatMessage(QStringLiteral("first ask"), true, BubbleType::user));
        messages.append(summaryToolMessage(commitReplyText(QStringLiteral(",\"deduped\":false")),
                                           QStringLiteral("commit_results_deliverable"), true));
        messages.append(ChatMessage(QStringLiteral("second ask"), true, BubbleType::user));
        messages.append(summaryToolMessage(commitReplyText(QStringLiteral(",\"deduped\":false")).replace(
                                               QStringLiteral("\"number\":4"), QStringLiteral("\"number\":5")),
                                           QStringLiteral("commit_results_deliverable"), true));
        ChatMessage side(QStringLiteral("btw?"), true, BubbleType::user);
        side.isBtw = true;
        messages.append(side);
        messages.append(summaryToolMessage(commitReplyText(QStringLiteral(",\"deduped\":false")).replace(
                                               QStringLiteral("\"number\":4"), QStringLiteral("\"number\":6")),
                                           QStringLiteral("tool"), true));
        messages.append(summaryToolMessage(commitReplyText(QStringLiteral(",\"deduped\":false")).replace(
                                               QStringLiteral("\"number\":4"), QStringLiteral("\"number\":7")),
                                           QStringLiteral("commit_results_deliverable"), std::nullopt));
        ChatMessage reply(QStringLiteral("Done."), false, BubbleType::agent);
        messages.append(reply);

        const std::optional<ResultsCommitToolSummary> summary = ResultsCommitToolSummary::forAgentReply(reply, messages);
        QVERIFY(summary);
        // The side question does not start a turn; the unfinished tool row is never summarised.
        QCOMPARE(summary->revisionNumber, std::optional<int>(6));
        QCOMPARE(summary->toolName, QStringLiteral("commit_results_deliverable"));
        QCOMPARE(ResultsCommitToolSummary::latestInTurn(messages, 2, true)->revisionNumber, std::optional<int>(4));

        ChatMessage fenced(QStringLiteral("Here:\n```html\n<p>x</p>\n```"), false, BubbleType::agent);
        messages.append(fenced);
        QVERIFY(!ResultsCommitToolSummary::forAgentReply(fenced, messages));
        messages.last().isStreaming = true;
        ChatMessage streaming = messages.last();
        streaming.text = QStringLiteral("Done.");
        QVERIFY(!ResultsCommitToolSummary::forAgentReply(streaming, messages));
        QVERIFY(!ResultsCommitToolSummary::forAgentReply(ChatMessage(QStringLiteral("x"), false, BubbleType::agent), messages));
    }
};

KAVO_TEST(TestResultsToolSummaries)
#include "TestResultsToolSummaries.moc"
