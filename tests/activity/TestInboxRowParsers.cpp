#include "activity/CaptureProject.h"
#include "activity/InboxRowParsers.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Rows are written with single quotes for readability.
QJsonObject rowJson(const QString& json)
{
    QString text = json;
    return QJsonDocument::fromJson(text.replace(u'\'', u'"').toUtf8()).object();
}

} // namespace

class TestInboxRowParsers : public QObject
{
    Q_OBJECT
private slots:
    void proactiveEntry()
    {
        QVERIFY(!parseProactiveEntry(rowJson("{'id':'p1','content':''}")));
        QVERIFY(!parseProactiveEntry(rowJson("{'id':7,'content':'x'}")));
        const auto blanks = parseProactiveEntry(rowJson("{'id':'p1','content':'   ','ts':12}"));
        QVERIFY(blanks);
        QCOMPARE(blanks->content, "   ");
        QCOMPARE(blanks->kind, "notification");
        QCOMPARE(blanks->source, "heartbeat");
        QCOMPARE(blanks->ts, QString());
        QCOMPARE(blanks->itemType, "proactive");

        // Not an observation: its observation is ignored, its approval still read.
        const auto notice = parseProactiveEntry(rowJson("{'id':'p2','content':'c','observation':{'proposed_work':'w'},             'approval':{'status':'pending','mode':'ask','grant_auto':1,'grant':{'ability_id':'ab'},'kanban_task_id':'k1',             'error_summary':'e'}}"));
        QCOMPARE(notice->proposedWork, QString());
        QCOMPARE(notice->detail, QString());
        QCOMPARE(notice->approvalStatus, "pending");
        QCOMPARE(notice->approvalMode, "ask");
        QVERIFY(notice->grantAuto);
        QCOMPARE(notice->grantAbilityID, "ab");
        QCOMPARE(notice->kanbanTaskID, "k1");
        QCOMPARE(notice->approvalErrorSummary, "e");

        const auto offer = parseProactiveEntry(rowJson("{'id':'p3','content':'c','kind':'observation','source':'drive',             'observation':{'proposed_work':'Tidy the notes','suggested_tier':'in_thread','body':'b','action':{'type':'vault_save'}}}"));
        QCOMPARE(offer->detail, "If approved: Tidy the notes");
        QCOMPARE(offer->suggestedTier, "in_thread");
        QCOMPARE(offer->body, "b");
        QCOMPARE(offer->actionType, "vault_save");
        QVERIFY(!offer->grantAuto);

        const auto emptyWork = parseProactiveEntry(rowJson("{'id':'p4','content':'c','kind':'observation',             'observation':{'proposed_work':''}}"));
        QCOMPARE(emptyWork->detail, QString());
    }

    void grantAuto_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("string") << "'true'" << false;
    }

    void grantAuto()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        const auto item = parseProactiveEntry(rowJson(QStringLiteral("{'id':'p','content':'c','approval':{'grant_auto':%1}}").arg(value)));
        QCOMPARE(item->grantAuto, expected);
    }

    void captureTitles_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("inbox");     // "-" for no record
        QTest::addColumn<QString>("workspace");
        QTest::newRow("empty title, body present") << "{'id':'c','title':'','body':'hello'}" << "-" << "Untitled";
        QTest::newRow("no title, body used") << "{'id':'c','body':'  hello  '}" << "hello" << "hello";
        QTest::newRow("trimmed title") << "{'id':'c','title':'  Shopping  '}" << "Shopping" << "Shopping";
        QTest::newRow("nothing") << "{'id':'c'}" << "-" << "Untitled";
        QTest::newRow("numeric title") << "{'id':'c','title':5,'body':'b'}" << "b" << "b";
    }

    void captureTitles()
    {
        QFETCH(QString, row);
        QFETCH(QString, inbox);
        QFETCH(QString, workspace);
        const auto inboxItem = parseInboxCapture(rowJson(row));
        QCOMPARE(inboxItem ? inboxItem->content : QStringLiteral("-"), inbox);
        QCOMPARE(parseWorkspaceCapture(rowJson(row))->content, workspace);
        QCOMPARE(parseCaptureRow(rowJson(row))->content, workspace);
    }

    void captureFields()
    {
        const QString row = "{'id':'c1','title':'T','body':' raw body ','tags':['a',3,'b'],'created_at':'2025-01-01T00:00:00Z',             'updated_at':'2025-01-02T00:00:00Z','reason':'why','project_id':'p','project_name':'P','section':'s',             'metadata':{'processing_state':'done'},'deleted_at':'2025-01-03T00:00:00Z'}";
        const auto inbox = parseInboxCapture(rowJson(row));
        QCOMPARE(inbox->tags, QStringList({"a", "b"}));
        QCOMPARE(inbox->body, " raw body ");
        QCOMPARE(inbox->kind, "raw");
        QCOMPARE(inbox->source, "quick_panel");
        QCOMPARE(inbox->status, "inbox");
        QCOMPARE(inbox->ts, "2025-01-01T00:00:00Z");
        QCOMPARE(inbox->updatedTs, "2025-01-02T00:00:00Z");
        QCOMPARE(inbox->detail, "why");
        QCOMPARE(inbox->processingState, "done");
        QCOMPARE(inbox->deletedAt, QString());
        QCOMPARE(parseCaptureRow(rowJson(row))->deletedAt, "2025-01-03T00:00:00Z");
        QVERIFY(parseCaptureRow(rowJson(row)) != parseWorkspaceCapture(rowJson(row)));
        QCOMPARE(parseInboxCapture(rowJson("{'id':'c','title':'t','tags':'a'}"))->tags, QStringList());
    }

    void cardsAndConnections()
    {
        QVERIFY(!parseActionCard(rowJson("{'id':'a','title':'  '}")));
        const auto card = parseActionCard(rowJson("{'id':'a','title':' Do it ','body':'because','source_ids':['c1',2]}"));
        QCOMPARE(card->content, "Do it");
        QCOMPARE(card->detail, "because");
        QCOMPARE(card->body, QString());
        QCOMPARE(card->status, "suggested");
        QCOMPARE(card->kind, "explain");
        QCOMPARE(card->source, "pattern_inbox");
        QCOMPARE(card->sourceIDs, QStringList{"c1"});
        QCOMPARE(card->itemType, "action_card");

        QVERIFY(!parseConnection(rowJson("{'id':'n','title':'x'}")));
        const auto connection = parseConnection(rowJson("{'id':'n','summary':'Linked','why':'same topic'}"));
        QCOMPARE(connection->kind, "connection");
        QCOMPARE(connection->status, "suggested");
        QCOMPARE(connection->detail, "same topic");
        QCOMPARE(connection->itemType, "connection");
    }

    void captureProject()
    {
        QVERIFY(!parseCaptureProject(rowJson("{'id':'p','name':'  '}")));
        QVERIFY(!parseCaptureProject(rowJson("{'name':'x'}")));
        const auto project = parseCaptureProject(rowJson("{'id':'p','name':' Garden ','archived_at':null,             'metadata':{'vault_folder_paths':['/a/b/','','//','c',5,' d ']}}"));
        QCOMPARE(project->name, "Garden");
        QCOMPARE(project->vaultFolderPaths, QStringList({"a/b", "c", " d "}));
        QCOMPARE(project->archivedAt, QString());
    }

    void folderPaths()
    {
        CaptureProject project;
        project.vaultFolderPaths = {"a/b/c", "a//d/"};
        QCOMPARE(project.vaultFolderPathsWithAncestors(), QSet<QString>({"a", "a/b", "a/b/c", "a/d"}));
        const QSet<QString> all{"a", "a/b", "a/b/c", "a/d", "ab", "ab/x"};
        QCOMPARE(vaultChildFolderPaths(all, "a"), QStringList({"a/b", "a/d"}));
        QCOMPARE(vaultChildFolderPaths(all, ""), QStringList({"a", "ab"}));
        CaptureProject other = project;
        QCOMPARE(qHash(other), qHash(project));
        other.updatedAt = "later";
        QVERIFY(other != project);
    }

    void withApprovalError()
    {
        const auto item = parseProactiveEntry(rowJson("{'id':'p','content':'c','approval':{'status':'failed'}}"));
        const ProactiveInboxItem changed = item->withApprovalError("Try again");
        QCOMPARE(changed.approvalStatus, "pending");
        QCOMPARE(changed.approvalErrorSummary, "Try again");
        QCOMPARE(changed.content, item->content);
        QVERIFY(changed != *item);
    }
};

KAVO_TEST(TestInboxRowParsers)
#include "TestInboxRowParsers.moc"
