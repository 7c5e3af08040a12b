#include "app/BackendReply.h"
#include "app/PluginInfo.h"
#include "dashboard/PluginSettingsForm.h"
#include "dashboard/PluginSettingsSave.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginApprovalSections.h"
#include "settings/PluginRequests.h"
#include "settings/PluginRuntimeInfo.h"
#include "settings/PluginSheetParts.h"
#include "settings/PluginStreamRecords.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

QJsonObject pluginRecordObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The lenient readers of the plug-in records and the pure helpers of the settings form and
// the approval sheet.
class TestPluginRecords : public QObject
{
    Q_OBJECT
private slots:
    void listRowDefaults()
    {
        QVERIFY(!PluginInfo::parse({}));
        QVERIFY(!PluginInfo::parse(pluginRecordObject("{\"slug\":\"a\"}")));
        QVERIFY(!PluginInfo::parse(pluginRecordObject("{\"slug\":3,\"name\":\"A\"}")));
        const std::optional<PluginInfo> bare = PluginInfo::parse(pluginRecordObject("{\"slug\":\"a\",\"name\":\"A\"}"));
        QVERIFY(bare);
        QCOMPARE(bare->version, QStringLiteral("?"));
        QCOMPARE(bare->author, QStringLiteral("Unknown"));
        QVERIFY(!bare->enabled && !bare->loaded && !bare->loadedSpecified && !bare->tier0);
        QCOMPARE(bare->status, QStringLiteral("disabled"));
        QVERIFY(!bare->tier0Override && !bare->settingsSchema && bare->settingsValues.isEmpty());

        const std::optional<PluginInfo> odd = PluginInfo::parse(pluginRecordObject(
            "{\"slug\":\"a\",\"name\":\"A\",\"version\":\"\",\"load_warnings\":[\"w\",1],\"tier0_override\":false,"
            "\"settings_schema\":null,\"settings\":{\"k\":1},\"enabled\":1,\"tier0\":0}"));
        QCOMPARE(odd->version, QString());
        QVERIFY(odd->loadWarnings.isEmpty());
        QCOMPARE(odd->tier0Override, std::optional<bool>(false));
        QVERIFY(!odd->settingsSchema);
        QCOMPARE(odd->settingsValues.value("k").toInt(), 1);
        QVERIFY(odd->enabled);

        const QJsonArray rows = QJsonDocument::fromJson(
            "[{\"slug\":\"b\",\"name\":\"B\"},{\"slug\":1,\"name\":\"X\"},{\"slug\":\"a\",\"name\":\"A\"}]").array();
        const QList<PluginInfo> decoded = decodePluginInfos(rows);
        QCOMPARE(decoded.size(), 2);
        QCOMPARE(decoded.at(0).slug, QStringLiteral("b"));
        QCOMPARE(decoded.at(1).slug, QStringLiteral("a"));
    }

    void statuses_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("effective");
        QTest::newRow("enabled, no loaded") << QByteArray("\"enabled\":true") << "enabled" << "enabled";
        QTest::newRow("enabled, not loaded") << QByteArray("\"enabled\":true,\"loaded\":false") << "needs_review" << "needs_review";
        QTest::newRow("loaded null") << QByteArray("\"enabled\":true,\"loaded\":null") << "needs_review" << "needs_review";
        QTest::newRow("disabled") << QByteArray("\"enabled\":false,\"loaded\":false") << "disabled" << "disabled";
        QTest::newRow("sent word, loaded wins")
            << QByteArray("\"status\":\"needs_review\",\"enabled\":true,\"loaded\":true") << "needs_review" << "enabled";
        QTest::newRow("sent word, no loaded")
            << QByteArray("\"status\":\"needs_review\",\"enabled\":true") << "needs_review" << "needs_review";
        QTest::newRow("other word") << QByteArray("\"status\":\"loaded\",\"enabled\":true") << "loaded" << "enabled";
        QTest::newRow("capitalised word") << QByteArray("\"status\":\"Enabled\",\"enabled\":false") << "Enabled" << "disabled";
        QTest::newRow("empty word") << QByteArray("\"status\":\"\",\"enabled\":true") << "enabled" << "enabled";
    }

    void statuses()
    {
        QFETCH(QByteArray, members);
        const std::optional<PluginInfo> info =
            PluginInfo::parse(pluginRecordObject("{\"slug\":\"a\",\"name\":\"A\"," + members + "}"));
        QVERIFY(info);
        QTEST(info->status, "status");
        QTEST(info->effectiveStatus(), "effective");
    }

    void reviewMessages()
    {
        const auto message = [](const QByteArray& members) {
            return PluginInfo::parse(pluginRecordObject("{\"slug\":\"a\",\"name\":\"A\",\"enabled\":true," + members + "}"))
                ->reviewMessage();
        };
        QCOMPARE(message("\"loaded\":false,\"status_reason\":\"why\",\"load_error\":\"err\""), QStringLiteral("why"));
        QCOMPARE(message("\"loaded\":false,\"load_error\":\"err\""), QStringLiteral("err"));
        const QString fixed = message("\"loaded\":false");
        QCOMPARE(fixed, QStringLiteral("Plugin files changed or approval is pending. Tools are not loaded until you review."));
        QCOMPARE(fixed.size(), 83);
        QCOMPARE(message("\"loaded\":true,\"status_reason\":\"why\""), QString());
    }

    void replyReaders()
    {
        QCOMPARE(errorMessageFromResponse(QByteArray("{\"error\":\"Nope\"}")), std::optional<QString>("Nope"));
        for (const QByteArray& body : {QByteArray("{\"error\":\"\"}"), QByteArray("{\"error\":{}}"), QByteArray("{\"error\":3}"),
                                       QByteArray("{\"detail\":\"x\"}"), QByteArray("[\"error\"]"), QByteArray(""),
                                       QByteArray("<html>")})
            QVERIFY2(!errorMessageFromResponse(body), body.constData());
        QVERIFY(!errorMessageFromResponse(std::nullopt));
        QCOMPARE(enabledFromToggleReply(QByteArray("{\"ok\":true,\"enabled\":false}")), std::optional<bool>(false));
        QCOMPARE(enabledFromToggleReply(QByteArray("{\"enabled\":1}")), std::optional<bool>(true));
        QVERIFY(!enabledFromToggleReply(QByteArray("{\"enabled\":\"true\"}")));
        QVERIFY(!enabledFromToggleReply(QByteArray("{}")));
        QVERIFY(!enabledFromToggleReply(QByteArray("nope")));
        QCOMPARE(parseSettingsSaveReply("{\"ok\":true,\"settings\":{\"a\":1}}")->settings.value("a").toInt(), 1);
        QCOMPARE(parseSettingsSaveReply("{\"ok\":true,\"settings\":{}}")->warning, QString());
        QCOMPARE(parseSettingsSaveReply("{\"ok\":true,\"settings\":{},\"warning\":\"Kept aside\"}")->warning,
                 QStringLiteral("Kept aside"));
        QVERIFY(!parseSettingsSaveReply("{\"ok\":1,\"settings\":{}}"));
        QVERIFY(!parseSettingsSaveReply("{\"ok\":true}"));
    }

    void approvalDetail()
    {
        QVERIFY(!PluginApprovalDetail::parse(pluginRecordObject("{\"slug\":\"a\"}")));
        const std::optional<PluginApprovalDetail> detail = PluginApprovalDetail::parse(pluginRecordObject(
            "{\"slug\":\"a\",\"name\":\"A\",\"approved_hash\":null,\"current_hash\":\"h\",\"api_version\":2.9,"
            "\"needs_review\":true,\"tier0_override\":false,\"permission_chips\":[\"network\",1],"
            "\"tools\":[{\"name\":\"t1\",\"timeout_s\":30},{\"description\":\"no name\"},{\"name\":\"t3\",\"realtime\":1}],"
            "\"source_files\":[{\"path\":\"a.py\",\"size\":\"12\"},{\"size\":3}],"
            "\"diff\":[{\"file\":\"a.py\"}]}"));
        QVERIFY(detail);
        QCOMPARE(detail->version, QStringLiteral("?"));
        QCOMPARE(detail->author, QStringLiteral("Unknown"));
        QCOMPARE(detail->kind, QStringLiteral("general"));
        QVERIFY(!detail->approvedHash);
        QCOMPARE(detail->currentHash, std::optional<QString>("h"));
        QCOMPARE(detail->apiVersion, std::optional<qint64>(2));
        QVERIFY(detail->needsReview && !detail->filesChanged);
        QCOMPARE(detail->tier0Override, std::optional<bool>(false));
        QVERIFY(detail->permissionChips.isEmpty());
        QCOMPARE(detail->tools.size(), 2);
        QCOMPARE(detail->tools.at(0).timeoutS, std::optional<double>(30.0));
        QVERIFY(detail->tools.at(1).realtime);
        QCOMPARE(detail->sourceFiles.size(), 1);
        QCOMPARE(detail->sourceFiles.at(0).size, 0);
        QCOMPARE(detail->diff.at(0).diff, QString());
        const std::optional<PluginApprovalDetail> mixed = PluginApprovalDetail::parse(
            pluginRecordObject("{\"slug\":\"a\",\"name\":\"A\",\"api_version\":\"2\",\"tools\":[{\"name\":\"t\"},\"x\"]}"));
        QVERIFY(!mixed->apiVersion);
        QVERIFY(mixed->tools.isEmpty());
    }

    void approvalHelpers()
    {
        QCOMPARE(pluginAllowedFilesystemLevels("read_write"), QStringList({"read_write", "read", "none"}));
        QCOMPARE(pluginAllowedFilesystemLevels("read"), QStringList({"read", "none"}));
        QCOMPARE(pluginAllowedFilesystemLevels("none"), QStringList({"none"}));
        QCOMPARE(pluginAllowedFilesystemLevels("home"), QStringList({"home", "read_write", "read", "none"}));
        QCOMPARE(pluginFilesystemLevel(QJsonValue()), QStringLiteral("none"));
        QCOMPARE(pluginFilesystemLevel(QJsonValue(QJsonValue::Undefined)), QStringLiteral("none"));
        QCOMPARE(pluginFilesystemLevel(QJsonValue(true)), QStringLiteral("true"));
        QCOMPARE(pluginFilesystemLevel(QJsonArray{"all"}), QStringLiteral("[\"all\"]"));
        // An unknown level is shown as requested, never as "None".
        QCOMPARE(filesystemLevelLabel("home"), QStringLiteral("home"));
        QCOMPARE(filesystemLevelLabel("read"), QStringLiteral("Read only"));
        PluginApprovalTool tool;
        tool.permissions = pluginRecordObject("{\"social_compose\":true,\"filesystem\":\"read_write\",\"network\":true,\"shell\":false}");
        QCOMPARE(pluginToolPermissionLabels(tool), QStringList({"Network", "Read/write files", "Social compose"}));
        tool.permissions = pluginRecordObject("{\"filesystem\":\"none\",\"network\":false}");
        QVERIFY(pluginToolPermissionLabels(tool).isEmpty());
        QCOMPARE(formattedPluginFileSize(0), QStringLiteral("0 B"));
        QCOMPARE(formattedPluginFileSize(1023), QStringLiteral("1023 B"));
        QCOMPARE(formattedPluginFileSize(1024), QStringLiteral("1.0 KB"));
        QCOMPARE(formattedPluginFileSize(1536), QStringLiteral("1.5 KB"));
        QCOMPARE(formattedPluginFileSize(1048575), QStringLiteral("1024.0 KB"));
        QCOMPARE(formattedPluginFileSize(1048576), QStringLiteral("1.0 MB"));
        QCOMPARE(pluginArgumentSchemaText(pluginRecordObject("{\"b\":1,\"a\":{\"c\":2}}")).split('\n').at(1).trimmed(),
                 QStringLiteral("\"a\": {"));
    }

    void runtimeRecords()
    {
        const std::optional<PluginRuntimeInfo> bare = decodePluginRuntimeInfo(pluginRecordObject("{\"slug\":\"a\"}"));
        QVERIFY(bare);
        QCOMPARE(bare->state, QStringLiteral("unknown"));
        QCOMPARE(bare->healthLabel(), QStringLiteral("Unknown"));
        QVERIFY(!bare->lastExitCode && bare->logs.isEmpty() && bare->capturedAtMs == 0);
        QVERIFY(!decodePluginRuntimeInfo(pluginRecordObject("{\"slug\":1}")));
        const std::optional<PluginRuntimeInfo> full = decodePluginRuntimeInfo(pluginRecordObject(
            "{\"slug\":\"a\",\"last_exit_code\":0,\"logs\":[\"x\",1],\"metrics\":{\"invoke_count\":\"3\","
            "\"invoke_latency_p95_ms\":12.6,\"crash_count\":2}}"));
        QCOMPARE(full->lastExitCode, std::optional<qint64>(0));
        QVERIFY(full->logs.isEmpty());
        QCOMPARE(full->intMetric("invoke_count"), 0);
        QCOMPARE(full->intMetric("crash_count"), 2);
        QCOMPARE(full->doubleMetric("invoke_latency_p95_ms"), 12.6);
        QVERIFY(!decodePluginRuntimeInfo(pluginRecordObject("{\"slug\":\"a\",\"last_exit_code\":\"1\"}"))->lastExitCode);
        QVERIFY(!decodePluginRuntimeLogs(pluginRecordObject("{\"logs\":[\"x\",1]}")));
        QCOMPARE(decodePluginRuntimeLogs(pluginRecordObject("{\"logs\":[\"x\"]}"))->state, QStringLiteral("unknown"));
        QCOMPARE(pluginRuntimeHealthLabel("discovered"), QStringLiteral("Not running"));
        QCOMPARE(pluginRuntimeHealthLabel("STOPPED"), QStringLiteral("Stopped"));
        QCOMPARE(pluginRuntimeHealthLabel("half done"), QStringLiteral("Half Done"));
    }

    void numberFieldTexts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("3") << "3";
        QTest::newRow("negative") << QByteArray("-12") << "-12";
        QTest::newRow("integral double") << QByteArray("2.0") << "2";
        QTest::newRow("near integer") << QByteArray("2.0000000001") << "2";
        QTest::newRow("fraction") << QByteArray("2.5") << "2.5";
        QTest::newRow("tiny") << QByteArray("0.00001") << "1e-05";
        QTest::newRow("string") << QByteArray("\"abc\"") << "abc";
        QTest::newRow("bool") << QByteArray("true") << "";
        QTest::newRow("null") << QByteArray("null") << "";
    }

    void numberFieldTexts()
    {
        QFETCH(QByteArray, value);
        const QJsonValue json = QJsonDocument::fromJson("[" + value + "]").array().at(0);
        QTEST(PluginSettingsForm::numberFieldText(json), "text");
    }

    // What a failed plug-in request says: the exchange's own text, the backend's "error", or the
    // action's text with the status.
    void requestFailureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("notReadyWhenUnsent");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused with a reason") << 404 << QByteArray("{\"error\":\"No such plugin.\"}") << true << false
                                               << false << QStringLiteral("No such plugin.");
        QTest::newRow("refused without one") << 500 << QByteArray("oops") << true << false << false
                                             << QStringLiteral("Reload failed (500).");
        QTest::newRow("no answer") << 0 << QByteArray() << true << false << false << QStringLiteral("Backend unavailable.");
        QTest::newRow("timed out") << 0 << QByteArray() << true << true << false
                                   << QStringLiteral("Request timed out — try again.");
        QTest::newRow("unsent with status") << 0 << QByteArray() << false << false << false
                                            << QStringLiteral("Reload failed (0).");
        QTest::newRow("unsent, not ready") << 0 << QByteArray() << false << false << true
                                           << QStringLiteral("Backend not ready. Try again in a moment.");
    }
    void requestFailureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sent);
        QFETCH(bool, timedOut);
        QFETCH(bool, notReadyWhenUnsent);
        QFETCH(QString, text);
        BackendReply reply;
        reply.sent = sent;
        reply.timedOut = timedOut;
        if (status) {
            reply.status = status;
            reply.data = body;
        } else if (sent) {
            reply.error = QStringLiteral("Connection refused");
        }
        const PluginRequestUnsent unsent =
            notReadyWhenUnsent ? PluginRequestUnsent::NotReady : PluginRequestUnsent::WithStatus;
        QCOMPARE(pluginRequestFailureText(reply, QStringLiteral("Reload failed (%1)."), unsent), text);
    }

    void statusWordsAndNumbers()
    {
        QCOMPARE(pluginStatusLabel(QStringLiteral("enabled")), QStringLiteral("Enabled"));
        QCOMPARE(pluginStatusLabel(QStringLiteral("needs_review")), QStringLiteral("Needs review"));
        QCOMPARE(pluginStatusLabel(QStringLiteral("anything else")), QStringLiteral("Disabled"));
        QCOMPARE(pluginNumberText("%.1f s", 2.25), QStringLiteral("2.2 s"));
        QCOMPARE(pluginNumberText("%.2f", 3), QStringLiteral("3.00"));
    }

    void formSeedsValidatesAndCollects()
    {
        const QJsonObject schema = pluginRecordObject(
            "{\"fields\":[{\"key\":\"on\",\"type\":\"Boolean\"},{\"key\":\"seven\",\"type\":\"bool\"},"
            "{\"key\":\"word\",\"type\":\"bool\"},{\"key\":\"n\",\"type\":\"NUMBER\",\"default\":3},"
            "{\"key\":\"city\",\"label\":\"\",\"default\":\"Oslo\"},{\"key\":\"gone\",\"default\":\"dflt\"},"
            "{\"key\":\"api\",\"type\":\"Secret\"},{\"label\":\"no key\"}]}");
        PluginSettingsForm form(QStringLiteral("caption"), QStringLiteral("Save Settings"), {}, {});
        form.setInputs(QStringLiteral("p"), schema,
                       pluginRecordObject("{\"on\":0,\"seven\":7,\"word\":\"true\",\"gone\":null,\"api\":\"leak\",\"api_set\":true}"));
        QCOMPARE(PluginSettingsForm::fieldKeys(PluginSettingsForm::fieldDefinitions(schema)).size(), 7);
        QJsonObject values = form.collectValues();
        QCOMPARE(values.value("on"), QJsonValue(false));
        QCOMPARE(values.value("seven"), QJsonValue(true));
        QCOMPARE(values.value("word"), QJsonValue(false));
        QCOMPARE(values.value("n"), QJsonValue(3));
        QCOMPARE(values.value("city"), QJsonValue("Oslo"));
        QCOMPARE(values.value("gone"), QJsonValue(""));
        // A secret is never seeded from a reply, and an untouched one is not sent.
        QVERIFY(!values.contains("api"));
        auto* api = qobject_cast<QLineEdit*>(form.editor("api"));
        QVERIFY(api && api->text().isEmpty());
        QCOMPARE(api->echoMode(), QLineEdit::Password);

        auto* number = qobject_cast<QLineEdit*>(form.editor("n"));
        const QList<QPair<QString, QJsonValue>> numbers = {{" 42 ", QJsonValue(42)}, {"4.5", QJsonValue(4.5)},
                                                           {"1e3", QJsonValue(1000.0)}, {"+7", QJsonValue(7)}};
        for (const auto& [text, sent] : numbers) {
            number->clear();
            QTest::keyClicks(number, text);
            QVERIFY2(form.numbersValid(), qPrintable(text));
            QCOMPARE(form.collectValues().value("n"), sent);
        }
        for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("nan"), QStringLiteral("inf")}) {
            number->clear();
            QTest::keyClicks(number, bad);
            QVERIFY2(!form.numbersValid(), qPrintable(bad));
            QVERIFY(!form.saveButton()->isEnabled());
        }
        form.submit();
        QCOMPARE(form.saveError(), std::optional<QString>("Fill valid numbers for all numeric fields."));

        // A new seed for the same plug-in keeps the edits; another plug-in re-seeds.
        number->clear();
        QTest::keyClicks(number, "5");
        form.setInputs(QStringLiteral("p"), schema, {});
        QCOMPARE(qobject_cast<QLineEdit*>(form.editor("n"))->text(), QStringLiteral("5"));
        form.setInputs(QStringLiteral("q"), schema, {});
        QCOMPARE(qobject_cast<QLineEdit*>(form.editor("n"))->text(), QStringLiteral("3"));

        PluginSettingsForm empty(QString(), QString(), {}, {});
        empty.setInputs(QStringLiteral("p"), pluginRecordObject("{\"fields\":[{\"key\":\"a\"},3]}"), {});
        QVERIFY(empty.isHidden());
        QVERIFY(!empty.saveButton());
    }
};

KAVO_TEST(TestPluginRecords)
#include "TestPluginRecords.moc"
