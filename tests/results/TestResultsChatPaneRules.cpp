#include "app/DisplayWindowItem.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "results/ResultsChatPane.h"
#include "results/ResultsSession.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

// Opens a project the way the session's own loads do, without a backend.
class ResultsChatRulesSession : public ResultsSession
{
public:
    using ResultsSession::ResultsSession;
    void view(const QString& projectID, const std::optional<QString>& title, std::optional<int> revision)
    {
        setViewedRevisionState(std::nullopt, {}, std::nullopt, projectID);
        DisplayWindowItem item;
        item.projectTitle = title;
        item.revisionNumber = revision;
        showRevisionHeader(item);
    }
};

QByteArray resultsChatRulesJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// What the Results chat pane names, sends and binds to.
class TestResultsChatPaneRules : public QObject
{
    Q_OBJECT
private slots:
    void resultsLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("label");
        QTest::newRow("titled") << std::optional<QString>("Quarterly plan") << 3 << "Quarterly plan · Revision 3";
        QTest::newRow("spaces") << std::optional<QString>("   ") << 2 << "this result · Revision 2";
        QTest::newRow("no revision") << std::optional<QString>(" Plan ") << 0 << "Plan";
        QTest::newRow("nothing") << std::optional<QString>() << 0 << "this result";
    }
    void resultsLabel()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(int, revision);
        QFETCH(QString, label);
        const std::optional<qint64> number = revision > 0 ? std::optional<qint64>(revision) : std::nullopt;
        QCOMPARE(ResultsChatPaneRules::label(title, number), label);
    }

    void resultsHeaderFocusAndThread()
    {
        ResultsChatRulesSession session(nullptr);
        WorkspaceChatHeader header = ResultsChatPaneRules::header(session);
        QCOMPARE(header.placeholder, QStringLiteral("Ask about your results"));
        QCOMPARE(header.emptyPrompt.size(), 73);
        QCOMPARE(header.symbol, QStringLiteral("doc.richtext"));
        QVERIFY(ResultsChatPaneRules::focus(session).isEmpty());
        QCOMPARE(ResultsChatPaneRules::thread(session), QString());

        session.view(QStringLiteral(" r-1 "), QStringLiteral("Quarterly plan"), 3);
        header = ResultsChatPaneRules::header(session);
        QCOMPARE(header.label, QStringLiteral("Quarterly plan · Revision 3"));
        QCOMPARE(header.placeholder, QStringLiteral("Ask about this result"));
        QCOMPARE(header.emptyPrompt,
                 QStringLiteral("Ask anything about Quarterly plan · Revision 3. You can compare revisions or request a change."));
        QCOMPARE(resultsChatRulesJson(ResultsChatPaneRules::focus(session)),
                 QByteArray("{\"project_id\":\"r-1\",\"revision\":3,\"title\":\"Quarterly plan\"}"));
        // Another revision of the same project keeps the thread; only the focus and label change.
        const QString thread = ResultsChatPaneRules::thread(session);
        session.view(QStringLiteral(" r-1 "), QStringLiteral("Quarterly plan"), 2);
        QCOMPARE(ResultsChatPaneRules::thread(session), thread);
        QCOMPARE(ResultsChatPaneRules::focus(session).value(QStringLiteral("revision")).toInt(), 2);
    }
};

KAVO_TEST(TestResultsChatPaneRules)
#include "TestResultsChatPaneRules.moc"
