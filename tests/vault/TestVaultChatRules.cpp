#include "knowledge/WorkspaceChatContexts.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "vault/VaultChatContext.h"
#include "vault/VaultWorkspaceSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

QByteArray vaultChatRulesJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject vaultChatRulesObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The vault chat's scope: what the pane names, sends and binds to, and the side chat's scope as
// the workspace session describes it.
class TestVaultChatRules : public QObject
{
    Q_OBJECT
private slots:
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
        QTEST(vaultChatRulesJson(body), "body");
        QTEST(vaultChatRulesJson(VaultChatPaneRules::focus(body, noteTitle, projectName)), "focus");
    }

    void vaultFolderKeepsWhiteSpace()
    {
        QCOMPARE(VaultChatPaneRules::folderWithoutSlashes(QStringLiteral("// a b /")), QStringLiteral(" a b "));
        QCOMPARE(VaultChatContext::from(std::nullopt, QStringLiteral("p"), QStringLiteral("/x/"), QString(), QStringLiteral("P")),
                 VaultChatContext::inFolder(QStringLiteral("P"), QStringLiteral("x")));
    }

    void chatContextOfSelection_data()
    {
        QTest::addColumn<QString>("noteID"); // "-" for none
        QTest::addColumn<QString>("projectID");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("noteTitle");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("labeled");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("contextFolder");
        using K = VaultChatContext::Kind;
        QTest::newRow("note") << " n1 " << "p" << "f" << " Trip " << "Proj" << QByteArray("{\"note_id\":\"n1\"}")
                              << QByteArray("{\"note_id\":\"n1\",\"title\":\"Trip\"}") << "note:n1" << int(K::note)
                              << "Trip" << "";
        QTest::newRow("note without title") << "n1" << "" << "" << " \n " << "" << QByteArray("{\"note_id\":\"n1\"}")
                                            << QByteArray("{\"note_id\":\"n1\"}") << "note:n1" << int(K::note)
                                            << "this note" << "";
        QTest::newRow("blank note, folder") << "  " << " p1 " << "/a/b/" << "" << " Work "
                                            << QByteArray("{\"project_id\":\"p1\"}")
                                            << QByteArray("{\"project_id\":\"p1\",\"project_name\":\"Work\"}")
                                            << "project:p1|folder:a/b" << int(K::folder) << "Work" << "a/b";
        QTest::newRow("root folder") << "-" << "p1" << "/" << "" << "" << QByteArray("{\"project_id\":\"p1\"}")
                                     << QByteArray("{\"project_id\":\"p1\"}") << "project:p1" << int(K::project)
                                     << "this project" << "";
        QTest::newRow("blank project") << "-" << " \t" << "x" << "T" << "P" << QByteArray("{}") << QByteArray("{}")
                                       << "library" << int(K::library) << "" << "";
    }
    void chatContextOfSelection()
    {
        QFETCH(QString, noteID);
        QFETCH(QString, projectID);
        QFETCH(QString, folder);
        QFETCH(QString, noteTitle);
        QFETCH(QString, projectName);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, labeled);
        VaultWorkspaceSession session;
        session.setSelectedProjectID(projectID);
        session.setSelectedVaultFolderPath(folder);
        session.setSelectedNoteID(noteID == QLatin1String("-") ? std::nullopt : std::optional(noteID));
        QCOMPARE(session.chatContextPayload(), vaultChatRulesObject(payload));
        QCOMPARE(session.labeledChatContextPayload(noteTitle, projectName), vaultChatRulesObject(labeled));
        QTEST(session.chatContextKey(), "key");
        const VaultChatContext context = session.chatContext(noteTitle, projectName);
        QTEST(int(context.kind), "kind");
        QTEST(context.kind == VaultChatContext::Kind::note ? context.title : context.project, "title");
        QTEST(context.folder, "contextFolder");
    }
};

KAVO_TEST(TestVaultChatRules)
#include "TestVaultChatRules.moc"
