#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/WorkspaceChatContexts.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <optional>

namespace {

QByteArray workspaceChatRulesJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// What the knowledge chat pane names, sends and binds to, and how the right-pane choices read.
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
