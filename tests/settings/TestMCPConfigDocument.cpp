#include "settings/MCPConfigDocument.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The connected-tools document: parsing, free ids, the wizard's entry and preset placeholders.
class TestMCPConfigDocument : public QObject
{
    Q_OBJECT
private:
    static QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void defaultTextIsTheEmptyDocument()
    {
        const QString text = MCPConfigDocument::defaultConfigText();
        QCOMPARE(text.size(), 22);
        QCOMPARE(MCPConfigDocument::parseConfigDocument(text).value(), object("{\"mcpServers\":{}}"));
    }

    void parseConfigDocument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("object") << "{\"a\": 1}" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("array") << "[]" << false;
        QTest::newRow("trailing comma") << "{\"mcpServers\": {},}" << false;
        QTest::newRow("string") << "\"x\"" << false;
        QTest::newRow("malformed") << "{" << false;
    }
    void parseConfigDocument()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QCOMPARE(MCPConfigDocument::parseConfigDocument(text).has_value(), parses);
    }

    void uniqueServerID_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("id");
        QTest::newRow("free") << "github" << "{}" << "github";
        QTest::newRow("taken twice") << "github" << "{\"github\":{},\"github_2\":{}}" << "github_3";
        QTest::newRow("numbered name") << "a_2" << "{\"a_2\":{}}" << "a_2_2";
    }
    void uniqueServerID()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, existing);
        QFETCH(QString, id);
        QCOMPARE(MCPConfigDocument::uniqueServerID(wanted, object(existing.toUtf8())), id);
    }

    void addingKeepsOtherMembersAndReplacesABadServerMap()
    {
        const QJsonObject added = MCPConfigDocument::addingServerEntry(object("{\"mcpServers\":[1],\"note\":\"kept\"}"), "x",
                                                                       object("{\"url\":\"u\"}"));
        QCOMPARE(added, object("{\"mcpServers\":{\"x\":{\"url\":\"u\"}},\"note\":\"kept\"}"));
        const QString text = MCPConfigDocument::serializeConfigDocument(added).value();
        QCOMPARE(MCPConfigDocument::parseConfigDocument(text).value(), added);
        QVERIFY(!MCPConfigDocument::serializeConfigDocument(QJsonValue(3)).has_value());
    }

    void wizardEntry_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("allowlist");
        QTest::addColumn<QString>("entry");
        QTest::newRow("stdio, spaces in args") << "stdio" << "  -y   pkg" << "" << "" << "{\"command\":\" npx \",\"args\":[\"-y\",\"pkg\"],\"enabled\":true}";
        QTest::newRow("stdio, empty args, tab kept") << "stdio" << "a\tb" << "" << "read, ,write," << "{\"command\":\" npx \",\"args\":[\"a\\tb\"],\"enabled\":true,\"tool_allowlist\":[\"read\",\"write\"]}";
        QTest::newRow("http with token") << "http" << "" << " t " << "" << "{\"url\":\" https://x \",\"enabled\":true,\"headers\":{\"Authorization\":\"Bearer t\"}}";
        QTest::newRow("http, blank token, commas only") << "http" << "" << "   " << " , ," << "{\"url\":\" https://x \",\"enabled\":true}";
        QTest::newRow("HTTP in capitals is stdio") << "HTTP" << "" << "" << "" << "{\"command\":\" npx \",\"args\":[],\"enabled\":true}";
    }
    void wizardEntry()
    {
        QFETCH(QString, transport);
        QFETCH(QString, args);
        QFETCH(QString, token);
        QFETCH(QString, allowlist);
        QFETCH(QString, entry);
        MCPWizardFields fields;
        fields.transport = transport;
        fields.url = " https://x ";
        fields.command = " npx ";
        fields.args = args;
        fields.token = token;
        fields.toolAllowlist = allowlist;
        QCOMPARE(fields.buildWizardServerEntry(), object(entry.toUtf8()));
    }

    void draftReplacesTheSameIdAndPreviewUsesTheIdAsTyped()
    {
        MCPWizardFields fields;
        fields.serverID = "  web ";
        fields.url = "https://new";
        const QJsonObject draft = fields.wizardDraftConfig("{\"mcpServers\":{\"web\":{\"url\":\"https://old\"}}}").value();
        QCOMPARE(draft.value("mcpServers").toObject().value("web").toObject().value("url").toString(), QStringLiteral("https://new"));
        QVERIFY(!fields.wizardDraftConfig("[]").has_value());
        QVERIFY(fields.wizardPreviewJSON().contains("\"  web \""));
        fields.serverID = "   ";
        QVERIFY(!fields.wizardDraftConfig("{}").has_value());
        QVERIFY(fields.wizardPreviewJSON().contains("\"server_id\""));
    }

    void placeholders()
    {
        const QList<QPair<QString, QString>> pairs{{"{{SERVER_ID}}", " s "}, {"{{TOKEN}}", ""}, {"{{URL}}", "u"}};
        const QJsonObject templ = object("{\"mcpServers\":{\"{{SERVER_ID}}\":{\"url\":\"{{URL}}/{{URL}}\",\"h\":\"Bearer {{TOKEN}}\","
                                         "\"n\":3,\"b\":true,\"a\":[\"{{URL}}\",null]}}}");
        const QJsonObject resolved = MCPConfigDocument::replacingPlaceholders(templ, pairs).toObject();
        QCOMPARE(resolved, object("{\"mcpServers\":{\" s \":{\"url\":\"u/u\",\"h\":\"Bearer \",\"n\":3,\"b\":true,\"a\":[\"u\",null]}}}"));
    }
};

KAVO_TEST(TestMCPConfigDocument)
#include "TestMCPConfigDocument.moc"
