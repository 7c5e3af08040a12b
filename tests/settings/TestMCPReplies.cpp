#include "settings/MCPReplies.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

// The lenient readers of the connected-tools replies and the row and summary texts.
class TestMCPReplies : public QObject
{
    Q_OBJECT
private slots:
    void statusReply()
    {
        const auto empty = MCPReplies::parseStatusResponse("{}").value();
        QVERIFY(!empty.sdkInstalled && !empty.configExists && empty.configValid && empty.mcpEnabled);
        QCOMPARE(empty.cachedToolCount, 0);
        QVERIFY(!MCPReplies::parseStatusResponse("[]").has_value());
        QVERIFY(MCPReplies::parseStatusResponse("{\"servers\":\"x\"}")->servers.isEmpty());
        const auto reply = MCPReplies::parseStatusResponse(
            "{\"mcp_enabled\":false,\"cached_tool_count\":4,\"servers\":[{\"summary\":\"s\"},{\"id\":3},{\"id\":\"only\"},"
            "{\"id\":\"b\",\"enabled\":false,\"transport\":\"http\",\"summary\":\"u\"}]}").value();
        QVERIFY(!reply.mcpEnabled);
        QCOMPARE(reply.cachedToolCount, 4);
        QCOMPARE(reply.servers.size(), 2);
        QCOMPARE(reply.servers[0].id, QStringLiteral("only"));
        QVERIFY(reply.servers[0].enabled);
        QCOMPARE(reply.servers[0].transport, QStringLiteral("stdio"));
        QCOMPARE(reply.servers[1].transport, QStringLiteral("http"));
    }

    void healthReply()
    {
        QVERIFY(!MCPReplies::parseHealthResponse("{}").has_value());
        QVERIFY(!MCPReplies::parseHealthResponse("{\"servers\":[1]}").has_value());
        QVERIFY(MCPReplies::parseHealthResponse("{\"servers\":[]}")->isEmpty());
        const auto map = MCPReplies::parseHealthResponse(
            "{\"servers\":[{\"id\":\"a\"},{\"id\":\"b\",\"reachable\":true,\"tool_count\":3},{\"id\":\"b\",\"reachable\":true,\"tool_count\":0,\"error\":\"\"}]}").value();
        QCOMPARE(map.value("a").reachable, false);
        QCOMPARE(map.value("a").toolCount, 0);
        QVERIFY(!map.value("a").error);
        QCOMPARE(map.value("b").toolCount, 0); // the later element wins
    }

    void statusLabels_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("reachable"); // -1 absent
        QTest::addColumn<int>("tools");     // -1 absent
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("label");
        QTest::newRow("disabled") << false << 1 << 3 << "" << int(MCPServerSummary::Dot::Gray) << "s, disabled";
        QTest::newRow("unknown") << true << -1 << -1 << "" << int(MCPServerSummary::Dot::Green) << "s, status unknown";
        QTest::newRow("connected") << true << 1 << -1 << "" << int(MCPServerSummary::Dot::Green) << "s, connected";
        QTest::newRow("three tools") << true << 1 << 3 << "" << int(MCPServerSummary::Dot::Green) << "s, connected, 3 tools";
        QTest::newRow("no tools") << true << 1 << 0 << "" << int(MCPServerSummary::Dot::Orange) << "s, connected, 0 tools";
        QTest::newRow("error") << true << 0 << 0 << "boom" << int(MCPServerSummary::Dot::Red) << "s, error, boom";
        QTest::newRow("error unknown") << true << 0 << 0 << QString() << int(MCPServerSummary::Dot::Red) << "s, error, unknown";
    }
    void statusLabels()
    {
        QFETCH(bool, enabled);
        QFETCH(int, reachable);
        QFETCH(int, tools);
        QFETCH(QString, error);
        QFETCH(int, dot);
        QFETCH(QString, label);
        MCPServerSummary summary;
        summary.id = "s";
        summary.enabled = enabled;
        if (reachable >= 0)
            summary.reachable = reachable == 1;
        if (tools >= 0)
            summary.toolCount = tools;
        if (!error.isNull())
            summary.healthError = error;
        QCOMPARE(int(summary.dot()), dot);
        QCOMPARE(summary.serverStatusLabel(), label);
    }

    void discoverReply()
    {
        const auto sorted = MCPReplies::parseDiscoverResponse("{\"tools_by_server\":{\"b\":[\"x\"],\"a\":[],\"B\":[\"y\"]}}").value();
        QCOMPARE(sorted.toolsByServer.keys(), QStringList({"B", "a", "b"}));
        const auto badTools = MCPReplies::parseDiscoverResponse("{\"tools_by_server\":{\"a\":[\"x\"],\"b\":[{}]},\"errors\":[{\"server_id\":\"a\"},{\"error\":1}]}").value();
        QVERIFY(badTools.toolsByServer.isEmpty());
        QVERIFY(badTools.errors.isEmpty());
        const auto errors = MCPReplies::parseDiscoverResponse("{\"errors\":[{}]}").value();
        QCOMPARE(errors.errors.size(), 1);
        QVERIFY(!MCPReplies::parseDiscoverResponse("[]").has_value());
        QVERIFY(MCPReplies::parseDiscoverResponse("{}")->id != MCPReplies::parseDiscoverResponse("{}")->id);
    }

    void importPreview_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("validation");
        QTest::newRow("full") << QByteArray("{\"merged\":{\"mcpServers\":{}},\"conflicts\":[{\"server_id\":\"a\",\"action\":\"r\",\"resolved_id\":\"a_2\"}],\"warnings\":[\"w\"],\"validation_error\":null}") << true << 1 << 1 << "";
        QTest::newRow("array merged") << QByteArray("{\"merged\":[]}") << true << 0 << 0 << "";
        QTest::newRow("number in conflict") << QByteArray("{\"merged\":{},\"conflicts\":[{\"action\":1}],\"warnings\":[\"w\",2],\"validation_error\":\"v\"}") << true << 0 << 0 << "v";
        QTest::newRow("no merged") << QByteArray("{}") << false << 0 << 0 << "";
        QTest::newRow("string merged") << QByteArray("{\"merged\":\"x\"}") << false << 0 << 0 << "";
        QTest::newRow("array body") << QByteArray("[]") << false << 0 << 0 << "";
    }
    void importPreview()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(int, conflicts);
        QFETCH(int, warnings);
        QFETCH(QString, validation);
        const auto preview = MCPReplies::parseImportPreview(body);
        QCOMPARE(preview.has_value(), valid);
        if (!preview)
            return;
        QCOMPARE(int(preview->conflicts.size()), conflicts);
        QCOMPARE(int(preview->warnings.size()), warnings);
        QCOMPARE(preview->validationError.value_or(QString()), validation);
    }

    void presets()
    {
        const auto items = MCPReplies::parsePresetsResponse(
            "{\"presets\":[{\"id\":\"a\",\"title\":\"A\",\"description\":\"d\",\"template\":{}},{\"id\":\"b\",\"title\":\"B\",\"template\":{}},"
            "{\"id\":\"c\",\"title\":\"C\",\"description\":\"d\",\"template\":{}}]}").value();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].id, QStringLiteral("c"));
        QVERIFY(!MCPReplies::parsePresetsResponse("{\"presets\":[\"x\",{}]}").has_value());
        QVERIFY(MCPReplies::parsePresetsResponse("{\"presets\":[]}")->isEmpty());
    }

    void replyErrorMessage()
    {
        QCOMPARE(MCPReplies::replyErrorMessage("{\"error\":\"E\"}").value_or("-"), QStringLiteral("E"));
        QVERIFY(!MCPReplies::replyErrorMessage("{\"error\":1}"));
        QVERIFY(!MCPReplies::replyErrorMessage("not json"));
    }

    void preflightSummary_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");
        QTest::newRow("empty") << QByteArray("{\"servers\":[]}") << "Preflight passed for enabled servers.";
        QTest::newRow("one") << QByteArray("{\"servers\":[{\"issues\":[{\"code\":\"c\",\"message\":\"M\"}]}]}") << "Preflight found 1 issues. First issue: M";
        QTest::newRow("later message") << QByteArray("{\"servers\":[{\"issues\":[{\"code\":\"c\"},{\"message\":\"X\"}]},{\"issues\":[{\"message\":\"M\"}]}]}")
                                       << "Preflight found 3 issues. First issue: M";
        QTest::newRow("no message") << QByteArray("{\"servers\":[{\"issues\":[{\"code\":\"c\"}]}]}") << "Preflight found 1 issues.";
        // An issue with a member that is not text still counts.
        QTest::newRow("number member") << QByteArray("{\"servers\":[{\"issues\":[{\"code\":\"c\",\"line\":3,\"message\":\"N\"}]}]}") << "Preflight found 1 issues. First issue: N";
        QTest::newRow("invalid") << QByteArray("{\"servers\":[1]}") << "";
        QTest::newRow("no servers") << QByteArray("{}") << "";
    }
    void preflightSummary()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        QCOMPARE(MCPReplies::preflightSummary(body).value_or(QString()), summary);
    }

    void issueLines_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines");
        const QString npxHint = "Hint: ensure Node/npm is installed and npx is available on PATH.";
        QTest::newRow("npx hint once") << "stdio" << " NPX \n" << QStringList{"first", npxHint, "second"};
        QTest::newRow("python hint") << "stdio" << "python" << QStringList{"first", "Hint: try ~/.kavo/venv/bin/python for Python-based MCP servers.", "second"};
        QTest::newRow("python3 no hint") << "stdio" << "python3" << QStringList{"first", "second"};
        QTest::newRow("http no hint") << "http" << "npx" << QStringList{"first", "second"};
    }
    void issueLines()
    {
        QFETCH(QString, transport);
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        const QList<QJsonObject> issues{{{"code", "command_not_found"}, {"message", "first"}},
                                        {{"code", "command_not_found"}, {"message", "second"}},
                                        {{"code", "other"}, {"message", "first"}}};
        QCOMPARE(MCPReplies::preflightIssueLines(issues, transport, command), lines);
        QCOMPARE(MCPReplies::preflightIssueLines({QJsonObject()}, transport, command), QStringList{"Unknown preflight issue."});
    }
};

KAVO_TEST(TestMCPReplies)
#include "TestMCPReplies.moc"
