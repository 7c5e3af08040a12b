#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ToolCatalogue.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QTest>

using PreviewKind = ToolOutputPreview::Preview::Kind;
using ContentKind = ToolOutputPreview::Content::Kind;
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(PreviewKind)
Q_DECLARE_METATYPE(ContentKind)

namespace {
ToolOutputPreview call(const OptionalText& toolName, const QString& rawText, bool isFailure = false)
{
    ToolOutputPreview preview;
    preview.toolName = toolName;
    preview.rawText = rawText;
    preview.isFailure = isFailure;
    preview.threadID = QStringLiteral("t1");
    return preview;
}

// Stands in for the results area: outputs with "committed" come from the commit tool, "error"
// carries a failure text, "summary" a summary.
ToolOutputServices fakeResults()
{
    ToolOutputServices services;
    services.inferResultsToolName = [](const QStringList& texts) -> std::optional<QString> {
        if (!texts.isEmpty() && texts.first().contains(QLatin1String("\"ok\"")))
            return QStringLiteral("commit_results_deliverable");
        return std::nullopt;
    };
    services.resultsFailureText = [](const QString& raw) -> std::optional<QString> {
        if (raw.contains(QLatin1String("quota")))
            return QStringLiteral("Out of quota. Try later.");
        return std::nullopt;
    };
    services.resultsSummaryText = [](const QString& raw, const QString& name) -> std::optional<QString> {
        if (raw.contains(QLatin1String("summary")) && name == QLatin1String("commit_results_deliverable"))
            return QStringLiteral("Saved **Report** rev 2");
        return std::nullopt;
    };
    return services;
}

// Stands in for the results area's landed-file card.
// The name the fake card stands under, as the results area's landed-file card.
const QString kFakeDeliverableCard = QStringLiteral("deliverable");

ToolCardProvider fakeDeliverableCard()
{
    ToolCardProvider card;
    card.tools = {ToolGroup::fileProducing};
    card.shows = [](const ToolOutputPreview& inputs) {
        return !inputs.isFailure && inputs.toolName == QStringLiteral("download_file");
    };
    card.make = [](const ToolOutputPreview&, QWidget*) -> QWidget* { return nullptr; };
    return card;
}
} // namespace

class TestToolOutputPreview : public QObject
{
    Q_OBJECT
private:
    static QString block(const char* marker, const char* json)
    {
        return QString::fromLatin1(marker) + "\n" + QString::fromLatin1(json) + "\n<<<end>>>";
    }

private slots:
    void displayText_data()
    {
        QTest::addColumn<OptionalText>("tool");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank") << OptionalText("read_file") << "  " << "";
        QTest::newRow("unterminated web unlock")
            << OptionalText("read_webpage") << "Page text\n<<<kavo_web_unlock>>>{\"host\":\"a.com\"}\nafter" << "Page text";
        QTest::newRow("web unlock blocks")
            << OptionalText("read_webpage")
            << "A " + block("<<<kavo_web_unlock>>>", "{}") + " B " + block("<<<kavo_web_unlock>>>", "{}") + " C"
            << "A  B  C";
        QTest::newRow("capability and grant blocks")
            << OptionalText("convert_video")
            << "Needs tools\n" + block("<<<kavo_capability_enable>>>", "{\"pref\":\"include_cli_tools\"}")
                   + "\n" + block("<<<kavo_grant_folder>>>", "{\"path\":\"~/x/y\"}")
            << "Needs tools";
        QTest::newRow("repeated title") << OptionalText("search_web") << "search_web\n\n3 results" << "3 results";
        QTest::newRow("policy report") << OptionalText("shell") << "[policy blocked] Tool 'shell'"
                                       << "I couldn't use shell right now.";
    }
    void displayText()
    {
        QFETCH(OptionalText, tool);
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(call(tool, raw).displayText(), shown);
    }

    void previewKinds_data()
    {
        QTest::addColumn<OptionalText>("tool");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<PreviewKind>("kind");
        QTest::newRow("blank") << OptionalText() << "  " << PreviewKind::plain;
        QTest::newRow("json object") << OptionalText("x") << "{\"b\":1,\"a\":2}" << PreviewKind::prettyJSON;
        QTest::newRow("json array") << OptionalText("x") << "[1, {\"k\": true}]" << PreviewKind::prettyJSON;
        QTest::newRow("broken object") << OptionalText("x") << "{not json" << PreviewKind::plain;
        QTest::newRow("broken array") << OptionalText("x") << "[1, 2" << PreviewKind::plain;
        QTest::newRow("path") << OptionalText("read_file") << "/Users/me/report.pdf" << PreviewKind::filePath;
        QTest::newRow("home path") << OptionalText("read_file") << "~/a" << PreviewKind::filePath;
        QTest::newRow("root folder only") << OptionalText("read_file") << "/tmp" << PreviewKind::plain;
        QTest::newRow("file tool path") << OptionalText("download_file") << "/Users/me/report.pdf" << PreviewKind::plain;
        QTest::newRow("file tool trimmed") << OptionalText(" Download_File ") << "/Users/me/report.pdf" << PreviewKind::plain;
        QTest::newRow("path with space") << OptionalText("read_file") << "/Users/me/my report.pdf" << PreviewKind::plain;
        QTest::newRow("link in prose") << OptionalText("search_web") << "Found it at https://example.com/a?b=1 yesterday."
                                       << PreviewKind::url;
        QTest::newRow("eight lines") << OptionalText("x") << "1\n2\n3\n4\n5\n6\n7\n8" << PreviewKind::longText;
        QTest::newRow("seven lines with blanks") << OptionalText("x") << "1\n\n2\n\n3\n4\n5\n6\n7" << PreviewKind::plain;
        QTest::newRow("long prose") << OptionalText("x") << QString(2000, u'w') << PreviewKind::plain;
    }
    void previewKinds()
    {
        QFETCH(OptionalText, tool);
        QFETCH(QString, raw);
        QFETCH(PreviewKind, kind);
        QCOMPARE(call(tool, raw).preview().kind, kind);
    }

    void previewPayloads()
    {
        const auto json = call(QStringLiteral("x"), "{\"b\":1,\"a\":2}").preview();
        const QStringList lines = json.text.split(u'\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(1).trimmed().startsWith(QLatin1String("\"a\"")));
        QVERIFY(lines.at(2).trimmed().startsWith(QLatin1String("\"b\"")));

        const auto path = call(QStringLiteral("read_file"), "  /Users/me/report.pdf\n").preview();
        QCOMPARE(path.text, QStringLiteral("/Users/me/report.pdf"));

        const auto link = call(QStringLiteral("search_web"), "See (https://example.com/x).").preview();
        QCOMPARE(link.url, QUrl(QStringLiteral("https://example.com/x")));
    }

    void toolSets()
    {
        QVERIFY(call(QStringLiteral("query_knowledge"), "x").isKnowledgeTool());
        QVERIFY(call(QStringLiteral("Query_Knowledge"), "x").isKnowledgeTool());
        QVERIFY(!call(QStringLiteral(" query_knowledge"), "x").isKnowledgeTool());
        QVERIFY(call(QStringLiteral(" save_webpage "), "x").isFileProducingTool());
        QVERIFY(!call(OptionalText(), "x").isFileProducingTool());

        QCOMPARE(call(QStringLiteral("query_knowledge"), "  [Docs > Guide]  ").knowledgeCitationText(),
                 OptionalText(QStringLiteral("[Docs > Guide]")));
        QCOMPARE(call(QStringLiteral("query_knowledge"), "  ").knowledgeCitationText(), OptionalText(QString()));
        QCOMPARE(call(QStringLiteral("read_file"), "[Docs > Guide]").knowledgeCitationText(), OptionalText());
    }

    void contentDecision_data()
    {
        QTest::addColumn<OptionalText>("tool");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<ContentKind>("kind");
        QTest::addColumn<QString>("card");
        const QString capability = block("<<<kavo_capability_enable>>>", "{\"pref\":\"include_cli_tools\",\"title\":\"Enable\"}");
        const QString unlock = block("<<<kavo_web_unlock>>>",
                                     "{\"host\":\"example.com\",\"url\":\"https://example.com/p\",\"kind\":\"captcha\"}");
        const QString folder = block("<<<kavo_grant_folder>>>", "{\"path\":\"~/Projects/site\"}");
        const QString offer = block("<<<kavo_grant_offer>>>", "{\"offer_id\":\"o1\",\"ability\":\"email\",\"suggested_level\":\"ask\"}");
        QTest::newRow("capability offer") << OptionalText("convert_video") << "off\n" + capability << false
                                          << ContentKind::card << "capability";
        QTest::newRow("capability for another tool") << OptionalText("read_file") << "off\n" + capability << false
                                                     << ContentKind::preview << "";
        QTest::newRow("fallback card") << OptionalText("cli_tools_available") << "CLI tools are off." << false
                                       << ContentKind::card << "capability";
        QTest::newRow("off by configuration") << OptionalText("cli_tools_available") << "Disabled in configuration." << false
                                              << ContentKind::preview << "";
        QTest::newRow("web unlock") << OptionalText("read_webpage") << "Blocked\n" + unlock << false << ContentKind::card << "web_unlock";
        QTest::newRow("web unlock other tool") << OptionalText("fetch") << "Blocked\n" + unlock << false << ContentKind::preview << "";
        QTest::newRow("folder") << OptionalText(" search_filesystem ") << folder << false << ContentKind::card << "grant_folder";
        QTest::newRow("folder other tool") << OptionalText("read_file") << folder << false << ContentKind::preview << "";
        QTest::newRow("grant offer") << OptionalText("propose_ability_grant") << offer << false << ContentKind::card << "grant_offer";
        QTest::newRow("deliverable") << OptionalText("download_file") << "/tmp/a/b.mp4" << false << ContentKind::card << "deliverable";
        QTest::newRow("failed download") << OptionalText("download_file") << "/tmp/a/b.mp4" << true << ContentKind::preview << "";
        QTest::newRow("results failure") << OptionalText("commit_results_deliverable") << "{\"error\":\"x\"}" << true
                                         << ContentKind::resultsFailure << "";
        QTest::newRow("inferred results summary") << OptionalText("some_tool") << "{\"ok\":true,\"summary\":\"s\"}" << false
                                                  << ContentKind::resultsSummary << "";
        QTest::newRow("results without summary") << OptionalText("read_results_deliverable") << "{\"body\":\"x\"}" << false
                                                 << ContentKind::preview << "";
    }
    void contentDecision()
    {
        QFETCH(OptionalText, tool);
        QFETCH(QString, raw);
        QFETCH(bool, failure);
        QFETCH(ContentKind, kind);
        QFETCH(QString, card);
        const ToolOutputServices services = fakeResults();
        ToolCardRegistry::add(kFakeDeliverableCard, fakeDeliverableCard());
        ToolOutputPreview preview = call(tool, raw, failure);
        preview.services = &services;
        const auto content = preview.content();
        const bool showsCard = preview.showsCard();
        ToolCardRegistry::add(kFakeDeliverableCard, {});
        QCOMPARE(content.kind, kind);
        QCOMPARE(content.card, card);
        QCOMPARE(showsCard, kind == ContentKind::card);
    }

    void contentPayloads()
    {
        const ToolOutputServices services = fakeResults();
        ToolOutputPreview failed = call(QStringLiteral("commit_results_deliverable"), "{\"error\":\"x\"}", true);
        failed.services = &services;
        QCOMPARE(failed.content().text, QStringLiteral("Results tool failed."));
        failed.rawText = QStringLiteral("{\"error\":\"quota\"}");
        QCOMPARE(failed.content().text, QStringLiteral("Out of quota. Try later."));
        QCOMPARE(failed.accessibilityLabelText(), QStringLiteral("Commit results deliverable failed: Out of quota. Try later."));

        ToolOutputPreview summary = call(QStringLiteral("x_tool"), "{\"ok\":true,\"summary\":\"s\"}");
        summary.services = &services;
        QCOMPARE(summary.resultsToolName(), QStringLiteral("commit_results_deliverable"));
        QVERIFY(summary.isResultsTool());
        QCOMPARE(summary.content().text, QStringLiteral("Saved **Report** rev 2"));
        QCOMPARE(summary.accessibilityLabelText(), QStringLiteral("X tool result: Saved **Report** rev 2"));

        // The standard hooks read the output's own error.
        const ToolOutputPreview standalone = call(QStringLiteral("commit_results_deliverable"), "{\"error\":\"x\"}", true);
        QCOMPARE(standalone.content().kind, ContentKind::resultsFailure);
        QCOMPARE(standalone.content().text, QStringLiteral("x"));
    }

    void titles_data()
    {
        QTest::addColumn<OptionalText>("verb");
        QTest::addColumn<OptionalText>("tool");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("verb") << OptionalText(QStringLiteral("Reading\u2026")) << OptionalText("read_file")
                              << QStringLiteral("Reading\u2026") << "Reading";
        QTest::newRow("verb kept untrimmed") << OptionalText(" Reading ") << OptionalText() << " Reading " << "Reading";
        QTest::newRow("tool") << OptionalText() << OptionalText("search_web") << "Search web" << "Search web";
        QTest::newRow("empty verb") << OptionalText("") << OptionalText("search_web") << "Search web" << "Search web";
        QTest::newRow("neither") << OptionalText() << OptionalText() << "Tool" << "Tool";
        QTest::newRow("ellipsis verb") << OptionalText(QStringLiteral("\u2026")) << OptionalText() << QStringLiteral("\u2026")
                                       << "Tool";
    }
    void titles()
    {
        QFETCH(OptionalText, verb);
        QFETCH(OptionalText, tool);
        QFETCH(QString, header);
        QFETCH(QString, spoken);
        ToolOutputPreview preview = call(tool, QString());
        preview.displayVerb = verb;
        QCOMPARE(preview.headerTitle(), header);
        QCOMPARE(preview.accessibilityTitle(), spoken);
    }

    void spokenLabels()
    {
        QCOMPARE(call(QStringLiteral("search_web"), "3 results").accessibilityLabelText(),
                 QStringLiteral("Search web result: 3 results"));
        QCOMPARE(call(QStringLiteral("search_web"), "", true).accessibilityLabelText(), QStringLiteral("Search web failed"));
        // 200 characters, counted as people see them: each flag is one.
        QString flags;
        for (int i = 0; i < 210; ++i)
            flags += QStringLiteral("\U0001F1E9\U0001F1EA");
        const QString label = call(QStringLiteral("x"), flags).accessibilityLabelText();
        QCOMPARE(label, QStringLiteral("X result: ") + flags.left(200 * 4));
    }
};

KAVO_TEST(TestToolOutputPreview)
#include "TestToolOutputPreview.moc"
