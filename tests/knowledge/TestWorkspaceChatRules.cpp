#include "app/DisplayWindowItem.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "results/ResultsSession.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <optional>

namespace {

// Opens a project the way the session's own loads do, without a backend.
class WorkspaceChatRulesResults : public ResultsSession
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

QByteArray workspaceChatRulesJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// What each workspace chat pane names, sends and binds to, and how the right-pane choices read.
class TestWorkspaceChatRules : public QObject
{
    Q_OBJECT
private slots:
    void knowledgeContext()
    {
        KnowledgeLibraryViewModel library;
        WorkspaceChatHeader header = KnowledgeChatContext::from(library).header();
        QCOMPARE(header.label, QStringLiteral("Whole Library"));
        QCOMPARE(header.symbol, QStringLiteral("books.vertical"));
        QCOMPARE(header.placeholder, QStringLiteral("Ask about your Library"));
        QCOMPARE(header.emptyPrompt, QStringLiteral("Ask anything about your Library. Kavo cites what it reads."));
        QVERIFY(!KnowledgeChatPaneRules::focus(library.selectedSlug(), library.selectedSourceID()));

        library.setSelectedSlug(QStringLiteral("tides"));
        header = KnowledgeChatContext::from(library).header();
        QCOMPARE(header.symbol, QStringLiteral("folder"));
        QCOMPARE(header.label, QStringLiteral("tides")); // no label known: the slug
        QCOMPARE(header.placeholder, QStringLiteral("Ask about this folder"));

        // A document in no catalogue is named by its id.
        library.setSelectedSourceID(QStringLiteral("doc:7"));
        header = KnowledgeChatContext::from(library).header();
        QCOMPARE(header.symbol, QStringLiteral("doc.text"));
        QCOMPARE(header.label, QStringLiteral("doc:7"));
        QCOMPARE(header.emptyPrompt, QStringLiteral("Ask anything about doc:7. Kavo cites what it reads."));

        KnowledgeSourceRow row;
        row.id = QStringLiteral("doc:7");
        row.slug = row.id;
        row.filename = QStringLiteral("Moon tables.pdf");
        library.setCatalogsBySlug({{QStringLiteral("tides"), {row}}});
        QCOMPARE(KnowledgeChatContext::from(library).name, QStringLiteral("Moon tables.pdf"));
    }

    void knowledgeFocusAndKey()
    {
        const std::optional<QJsonObject> folderOnly = KnowledgeChatPaneRules::focus(QStringLiteral(" tides"), std::nullopt);
        QVERIFY(folderOnly);
        QCOMPARE(workspaceChatRulesJson(*folderOnly), QByteArray("{\"folder\":\" tides\",\"source\":null}"));
        const std::optional<QJsonObject> withDocument =
            KnowledgeChatPaneRules::focus(QStringLiteral("tides"), QStringLiteral("moon"));
        QCOMPARE(workspaceChatRulesJson(*withDocument), QByteArray("{\"folder\":\"tides\",\"source\":\"moon\"}"));
        QVERIFY(!KnowledgeChatPaneRules::focus(QString(), QStringLiteral("moon")));
        // Another document of the folder keeps the key, and with it the conversation.
        QCOMPARE(KnowledgeChatPaneRules::threadKey(QStringLiteral("tides")), QStringLiteral("tides"));
        QCOMPARE(KnowledgeChatPaneRules::threadKey(std::nullopt), QString());
    }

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
        WorkspaceChatRulesResults session(nullptr);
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
        QCOMPARE(workspaceChatRulesJson(ResultsChatPaneRules::focus(session)),
                 QByteArray("{\"project_id\":\"r-1\",\"revision\":3,\"title\":\"Quarterly plan\"}"));
        // Another revision of the same project keeps the thread; only the focus and label change.
        const QString thread = ResultsChatPaneRules::thread(session);
        session.view(QStringLiteral(" r-1 "), QStringLiteral("Quarterly plan"), 2);
        QCOMPARE(ResultsChatPaneRules::thread(session), thread);
        QCOMPARE(ResultsChatPaneRules::focus(session).value(QStringLiteral("revision")).toInt(), 2);
    }

    void vaultContext_data()
    {
        QTest::addColumn<std::optional<QString>>("noteID");
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("noteTitle");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("focus");
        const std::optional<QString> none;
        QTest::newRow("nothing") << none << "" << "" << "" << "" << "archivebox" << "Vault" << "Ask about your Vault"
                                 << "Ask anything about your Vault." << "library" << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("untitled note") << std::optional<QString>(" n1 ") << "p1" << "" << "  " << "Harbour"
                                       << "note.text" << "this note" << "Ask about this note"
                                       << "Ask anything about this note." << "note:n1"
                                       << QByteArray("{\"note_id\":\"n1\"}") << QByteArray("{\"note_id\":\"n1\"}");
        QTest::newRow("titled note") << std::optional<QString>("n1") << "" << "" << " Rope " << ""
                                     << "note.text" << "Rope" << "Ask about this note" << "Ask anything about Rope."
                                     << "note:n1" << QByteArray("{\"note_id\":\"n1\"}")
                                     << QByteArray("{\"note_id\":\"n1\",\"title\":\"Rope\"}");
        QTest::newRow("folder") << none << "p1" << "/Reports/2025/" << "" << "Harbour" << "folder"
                                << "Harbour · Reports/2025" << "Ask about this folder"
                                << "Ask anything about Reports/2025 in Harbour." << "project:p1|folder:Reports/2025"
                                << QByteArray("{\"project_id\":\"p1\"}")
                                << QByteArray("{\"project_id\":\"p1\",\"project_name\":\"Harbour\"}");
        QTest::newRow("unnamed project") << none << " p1 " << "/" << "" << "" << "folder" << "this project"
                                         << "Ask about this project" << "Ask anything about this project."
                                         << "project:p1" << QByteArray("{\"project_id\":\"p1\"}")
                                         << QByteArray("{\"project_id\":\"p1\"}");
    }
    void vaultContext()
    {
        QFETCH(std::optional<QString>, noteID);
        QFETCH(QString, projectID);
        QFETCH(QString, folder);
        QFETCH(QString, noteTitle);
        QFETCH(QString, projectName);
        const WorkspaceChatHeader header =
            VaultChatContext::from(noteID, projectID, folder, noteTitle, projectName).header();
        QTEST(header.symbol, "symbol");
        QTEST(header.label, "label");
        QTEST(header.placeholder, "placeholder");
        QTEST(header.emptyPrompt, "prompt");
        QTEST(VaultChatPaneRules::threadKey(noteID, projectID, folder), "key");
        const QJsonObject body = VaultChatPaneRules::conversationBody(noteID, projectID);
        QTEST(workspaceChatRulesJson(body), "body");
        QTEST(workspaceChatRulesJson(VaultChatPaneRules::focus(body, noteTitle, projectName)), "focus");
    }

    void vaultFolderKeepsWhiteSpace()
    {
        QCOMPARE(VaultChatPaneRules::folderWithoutSlashes(QStringLiteral("// a b /")), QStringLiteral(" a b "));
        QCOMPARE(VaultChatContext::from(std::nullopt, QStringLiteral("p"), QStringLiteral("/x/"), QString(), QStringLiteral("P")),
                 VaultChatContext::inFolder(QStringLiteral("P"), QStringLiteral("x")));
    }

    void rightPaneRawValues()
    {
        QCOMPARE(WorkspaceRightPanes::knowledgeFromRaw(QStringLiteral("related")), std::optional(KnowledgeRightPane::related));
        QVERIFY(!WorkspaceRightPanes::knowledgeFromRaw(QStringLiteral("Chat")));
        QVERIFY(!WorkspaceRightPanes::resultsFromRaw(QStringLiteral("related")));
        QVERIFY(!WorkspaceRightPanes::vaultFromRaw(QStringLiteral("Activity")));
        QCOMPARE(WorkspaceRightPanes::vaultFromRaw(QStringLiteral("activity")), std::optional(VaultRightPane::activity));
        QCOMPARE(WorkspaceRightPanes::allResultsPanes(), (QList<ResultsRightPane>{ResultsRightPane::chat, ResultsRightPane::activity}));
        QCOMPARE(WorkspaceRightPanes::allKnowledgePanes().size(), 3);
        // Stored texts other than a raw value read as chat.
        QCOMPARE(WorkspaceRightPanes::knowledgeFromStored(QStringLiteral("Related")), KnowledgeRightPane::chat);
    }

    void hostsBuildOnlyTheChosenPane_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<bool>("chatEnabled");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chat") << int(KnowledgeRightPane::chat) << true << "chat";
        QTest::newRow("chat disabled") << int(KnowledgeRightPane::chat) << false << "related";
        QTest::newRow("activity disabled") << int(KnowledgeRightPane::activity) << false << "activity";
        QTest::newRow("related") << int(KnowledgeRightPane::related) << true << "related";
    }
    void hostsBuildOnlyTheChosenPane()
    {
        QFETCH(int, pane);
        QFETCH(bool, chatEnabled);
        QFETCH(QString, shown);
        QStringList built;
        auto builder = [&built](const QString& name) {
            return [&built, name]() -> QWidget* {
                built.append(name);
                return new QLabel(name);
            };
        };
        KnowledgeRightPaneHost host(KnowledgeRightPane(pane), chatEnabled, builder(QStringLiteral("related")),
                                    builder(QStringLiteral("activity")), builder(QStringLiteral("chat")));
        QCOMPARE(built, QStringList{shown});
        QCOMPARE(qobject_cast<QLabel*>(host.content())->text(), shown);

        built.clear();
        ResultsRightPaneHost results(ResultsRightPane::activity, builder(QStringLiteral("activity")), builder(QStringLiteral("chat")));
        VaultRightPaneHost vault(VaultRightPane::chat, builder(QStringLiteral("activity")), builder(QStringLiteral("chat")));
        QCOMPARE(built, (QStringList{QStringLiteral("activity"), QStringLiteral("chat")}));
    }
};

KAVO_TEST(TestWorkspaceChatRules)
#include "TestWorkspaceChatRules.moc"
