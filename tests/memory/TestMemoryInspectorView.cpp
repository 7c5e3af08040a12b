#include "app/AppCommands.h"
#include "app/AppState.h"
#include "memory/MemoryInspectorRules.h"
#include "memory/MemoryInspectorView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "memory/MemoryInspectorWidgets.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// The "Memory & Knowledge" inspector: its states, the memory and knowledge sections, the open
// actions, and the rules behind its rows.
class TestMemoryInspectorView : public QObject
{
    Q_OBJECT

    static QJsonValue inspectorValue(const QByteArray& json)
    {
        return QJsonDocument::fromJson("{\"v\":" + json + "}").object().value(QStringLiteral("v"));
    }
    static void setInspectorSwitch(bool on)
    {
        UserDefaults::standard().setValue(QString::fromLatin1(MemoryInspectorView::inspectorSSEKey), on);
    }
    static std::optional<MemoryTurnSummary> memorySummary(const QByteArray& json)
    {
        return MemoryTurnSummary::parse(jsonObject(json));
    }
    static void ingestMemory(MemoryInspectorViewModel& model, const QByteArray& json, const QString& thread)
    {
        model.ingestMemorySummary(memorySummary(json), thread, thread, thread);
    }
    static void ingestKnowledge(MemoryInspectorViewModel& model, const QByteArray& json, const QString& thread)
    {
        model.ingestKnowledgeSummary(KnowledgeTurnSummary::parse(jsonObject(json)), thread, thread, thread);
    }
    static QStringList shownTexts(const QWidget& view)
    {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisibleTo(&view))
                texts << label->text();
        return texts;
    }
    static bool showsObject(const QWidget& view, const QString& name)
    {
        const QWidget* widget = view.findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(&view);
    }

    static constexpr const char* sharedMemoryJSON =
        "{\"type\":\"memory_turn_summary\",\"schema_version\":2,\"influence_headline\":\"Used 2 shards\","
        "\"defaults_policy_only\":false,\"truncated\":true,"
        "\"policies_echo\":{\"search_sessions_tier\":\"deep\",\"search_sessions_max_cap\":5,"
        "\"recall_preflight_status\":\"\",\"explicit_recall_intent\":\"yes\"},"
        "\"sources\":[{\"kind\":\"active_memory\",\"label\":\"MEMORY.md hub\",\"chars\":120},"
        "{\"kind\":\"session_recall\",\"label\":\"Recall\",\"preview\":\"hidden\"},"
        "{\"kind\":\"tool_search\",\"label\":\"search\",\"chars\":\"x\","
        "\"meta\":{\"paths\":[\"memory/shards/trips.md\",\"notes/other.md\"]}},"
        "{\"kind\":\"path_read\",\"label\":\"memory/shards/food.md\"}]}";

private slots:
    void init()
    {
        UserDefaults::standard().remove(QString::fromLatin1(MemoryInspectorView::inspectorSSEKey));
    }

    void sourcePaths_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("hub without shards") << QByteArray("{\"kind\":\"active_memory\"}") << QStringList{"MEMORY.md"};
        QTest::newRow("hub shards")
            << QByteArray("{\"kind\":\"active_memory\",\"meta\":{\"shards\":[{\"path_rel\":\"memory/shards/a.md\"},{}]}}")
            << QStringList{"memory/shards/a.md"};
        QTest::newRow("prefetch") << QByteArray("{\"kind\":\"memory_prefetch\",\"meta\":{\"files\":[{\"path\":\"x\"},{\"path\":1}]}}")
                                  << QStringList{"x"};
        QTest::newRow("search mixed") << QByteArray("{\"kind\":\"tool_search\",\"meta\":{\"paths\":[\"a\",2]}}") << QStringList{};
        QTest::newRow("write meta") << QByteArray("{\"kind\":\"tool_write\",\"label\":\"a/b\",\"meta\":{\"path\":\"p\"}}")
                                    << QStringList{"p"};
        QTest::newRow("read label") << QByteArray("{\"kind\":\"path_read\",\"label\":\"memory/x.md\"}") << QStringList{"memory/x.md"};
        QTest::newRow("read no slash") << QByteArray("{\"kind\":\"path_read\",\"label\":\"x.md\"}") << QStringList{};
        QTest::newRow("other kind") << QByteArray("{\"kind\":\"session_recall\",\"meta\":{\"path\":\"p\"}}") << QStringList{};
    }
    void sourcePaths()
    {
        QFETCH(QByteArray, source);
        QTEST(MemoryInspectorRules::sourcePaths(jsonObject(source)), "paths");
    }

    void scoreAndPolicyTexts()
    {
        QCOMPARE(MemoryInspectorRules::scoreText(inspectorValue("0.25")), QStringLiteral("0.25"));
        QCOMPARE(MemoryInspectorRules::scoreText(inspectorValue("5")), QStringLiteral("5"));
        QCOMPARE(MemoryInspectorRules::scoreText(inspectorValue("\"hi\"")), QStringLiteral("hi"));
        QCOMPARE(MemoryInspectorRules::scoreText(inspectorValue("true")), QString());
        QCOMPARE(MemoryInspectorRules::scoreText(QJsonValue(QJsonValue::Undefined)), QString());
        const QStringList rows = MemoryInspectorRules::policyEchoRows(jsonObject(
            "{\"search_sessions_tier\":\"deep\",\"search_sessions_tier_reason\":\"\",\"search_sessions_max_cap\":5,"
            "\"recall_preflight_status\":\"\",\"explicit_recall_intent\":\"1\"}"));
        QCOMPARE(rows, (QStringList{"Recall tier — deep", "Recall cap — 5 sessions", "Recall preflight — ",
                                    "Explicit recall intent — yes"}));
        QVERIFY(MemoryInspectorRules::policyEchoRows(jsonObject("{\"explicit_recall_intent\":\"sure\"}")).isEmpty());
        QCOMPARE(MemoryInspectorRules::sourceSizeText(jsonObject("{\"chars\":\"0\"}")), QString());
        QCOMPARE(MemoryInspectorRules::sourceTitle(jsonObject("{}")), QStringLiteral("?"));
    }

    void knowledgeRows_data()
    {
        QTest::addColumn<QByteArray>("toolCall");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QByteArray("{}") << "" << "" << "";
        QTest::newRow("counts only") << QByteArray("{\"hit_count\":3,\"bytes_read\":\"10\"}") << " · 3 hit(s) · 10 bytes"
                                     << "" << "";
        QTest::newRow("source name") << QByteArray("{\"outcome\":\"ok\",\"query_preview\":\"q\",\"hits\":[{\"corpus_slug\":\"c\","
                                                   "\"source_name\":\"Doc\"}]}")
                                     << "ok" << "c" << "Doc";
        QTest::newRow("synthesis uses preview") << QByteArray("{\"query_preview\":\"q\",\"hits\":[{\"source_name\":\"synthesis\","
                                                              "\"corpus_label\":\"L\"}]}")
                                                << "" << "" << "q";
        QTest::newRow("synthesis uses label") << QByteArray("{\"hits\":[{\"source_name\":\"synthesis\",\"corpus_label\":\"L\"}]}")
                                              << "" << "" << "L";
    }
    void knowledgeRows()
    {
        QFETCH(QByteArray, toolCall);
        const MemoryInspectorRules::KnowledgeToolCallRow row = MemoryInspectorRules::knowledgeToolCallRow(jsonObject(toolCall));
        QTEST(row.detail, "detail");
        QTEST(row.slug, "slug");
        QTEST(row.query, "query");
        const auto hit = MemoryInspectorRules::knowledgeHitRow(
            jsonObject("{\"corpus_label\":\"Lib\",\"corpus_slug\":\"lib\",\"source_name\":\"Paper\"}"));
        QCOMPARE(hit.title, QStringLiteral("Lib › Paper"));
        QCOMPARE(hit.slug, QStringLiteral("lib"));
        QCOMPARE(hit.query, QStringLiteral("Paper"));
        const auto synthesis = MemoryInspectorRules::knowledgeHitRow(jsonObject("{\"corpus_slug\":\"lib\",\"source_name\":\"synthesis\"}"));
        QCOMPARE(synthesis.title, QStringLiteral("lib"));
        QCOMPARE(synthesis.query, QStringLiteral("lib"));
        QCOMPARE(MemoryInspectorRules::catalogLine(jsonObject("{\"present\":\"true\",\"corpus_count\":\"4\"}")),
                 std::optional<QString>(QStringLiteral("Catalog: 4 corpora (names only)")));
        QVERIFY(!MemoryInspectorRules::catalogLine(jsonObject("{\"present\":false}")));
    }

    void states_data()
    {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("title");   // the content-unavailable title, empty for none
        QTest::addColumn<QString>("capsule"); // empty for none
        QTest::addColumn<bool>("inFlight");
        QTest::newRow("off, no tab") << false << "" << false << "No conversation" << "" << false;
        QTest::newRow("off, tab") << false << "A" << false << "" << "No snapshot yet" << false;
        QTest::newRow("busy without tab") << true << "" << true << "No conversation" << "" << false;
        QTest::newRow("busy with tab") << true << "A" << true << "Awaiting turn" << "No snapshot yet" << true;
        QTest::newRow("idle with tab") << true << "A" << false << "Waiting for next turn" << "No snapshot yet" << false;
    }
    void states()
    {
        QFETCH(bool, switchOn);
        QFETCH(QString, tab);
        QFETCH(bool, busy);
        QFETCH(QString, title);
        QFETCH(QString, capsule);
        setInspectorSwitch(switchOn);
        MemoryInspectorViewModel model;
        MemoryInspectorView view(&model, tab, QString(), busy);
        view.resize(360, 700);
        QCOMPARE(showsObject(view, "memoryStreamOffHint"), !switchOn);
        QTEST(showsObject(view, "memoryInFlightRow"), "inFlight");
        const auto* unavailable = view.findChild<QLabel*>(QStringLiteral("unavailableTitle"));
        QCOMPARE(unavailable ? unavailable->text() : QString(), title);
        QCOMPARE(view.statusCapsuleText(), capsule);
        QVERIFY(showsObject(view, "openMemoryAtlasLink"));
    }

    // A restored knowledge flag alone gives "Cached snapshot"; a live ingest the relative time.
    void capsuleAndMismatch()
    {
        setInspectorSwitch(true);
        MemoryInspectorViewModel model;
        ingestKnowledge(model, "{\"type\":\"knowledge_turn_summary\",\"injection\":{\"hits\":[{\"corpus_slug\":\"c\"}]}}",
                        QStringLiteral("A"));
        model.restoreSnapshot(QStringLiteral("A"), false);
        MemoryInspectorView view(&model, QStringLiteral("A"), QString(), false);
        QCOMPARE(view.statusCapsuleText(), QStringLiteral("Cached snapshot"));
        QCOMPARE(view.updatedLabel(), QStringLiteral("Updated"));
        ingestMemory(model, sharedMemoryJSON, QStringLiteral("A"));
        QCOMPARE(view.updatedLabel(model.lastIngestAt()->addSecs(300)), QStringLiteral("5 min. ago"));
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("memoryInspectorSymbol"))->property("bounced").toBool());
        model.ingestMemorySummary(memorySummary(sharedMemoryJSON), QStringLiteral("B"), QStringLiteral("A"), QString());
        QVERIFY(showsObject(view, "memoryThreadMismatchNotice"));
    }

    void memorySection()
    {
        setInspectorSwitch(true);
        MemoryInspectorViewModel model;
        AppState appState;
        ingestMemory(model, sharedMemoryJSON, QStringLiteral("A"));
        MemoryInspectorView view(&model, QStringLiteral("A"), QString(), false);
        view.setAppState(&appState);
        view.resize(360, 900);
        QVERIFY(showsObject(view, "memoryTruncatedNote"));
        const QStringList texts = shownTexts(view);
        QVERIFY(texts.contains("Used 2 shards"));
        QVERIFY(texts.contains("120 chars"));
        QVERIFY(texts.contains("Past conversations — not a file in Memory Atlas."));
        QVERIFY(!texts.contains("hidden")); // a session recall has no preview
        QVERIFY(showsObject(view, "memoryPolicyCard"));
        // Links: the hub row, the search (its first path), then the read of a shard file by its label.
        const QList<MemoryInspectorPlainButton*> links =
            view.findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memorySourceLink"));
        QCOMPARE(links.size(), 3);
        links.at(2)->click();
        QVERIFY(appState.memoryAtlasPresented());
        QCOMPARE(appState.memoryAtlasPendingSelection(), std::optional<QString>(QStringLiteral("shard:food")));
        QCOMPARE(appState.memoryAtlasHighlightPaths(), memorySummary(sharedMemoryJSON)->referencedMemoryPaths());
        // Two search paths are listed as buttons whether the atlas knows them or not.
        QCOMPARE(view.findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryPathButton")).size(), 2);

        // An expanded row stays expanded while the same reply is redrawn.
        view.findChild<MemoryInspectorDisclosure*>(QStringLiteral("memoryPolicyDisclosure"))->setExpanded(true);
        view.setAgentBusy(true);
        QVERIFY(view.findChild<MemoryInspectorDisclosure*>(QStringLiteral("memoryPolicyDisclosure"))->isExpanded());
        ingestMemory(model, sharedMemoryJSON, QStringLiteral("A"));
        QVERIFY(!view.findChild<MemoryInspectorDisclosure*>(QStringLiteral("memoryPolicyDisclosure"))->isExpanded());

        ingestMemory(model, "{\"type\":\"memory_turn_summary\",\"schema_version\":7}", QStringLiteral("A"));
        QVERIFY(showsObject(view, "memorySchemaNotice"));
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("memorySection")));
    }

    void openActions()
    {
        MemoryInspectorViewModel model;
        AppState appState;
        MemoryInspectorView view(&model, QString(), QStringLiteral("C"), false);
        view.setAppState(&appState);
        view.openMemoryAtlas(QStringLiteral("nowhere/x.md"));
        QCOMPARE(appState.memoryAtlasPendingSelection(), std::optional<QString>(QStringLiteral("atlas:hub")));
        QVERIFY(appState.memoryAtlasHighlightPaths().isEmpty());
        model.ingestMemorySummary(memorySummary("{\"type\":\"memory_turn_summary\",\"schema_version\":2,"
                                                "\"sources\":[{\"kind\":\"tool_write\",\"meta\":{\"path\":\"memory/shards/w.md\"}}]}"),
                                  QStringLiteral("C"), QString(), QStringLiteral("C"));
        view.openMemoryAtlas(QStringLiteral("nowhere/x.md"));
        QCOMPARE(appState.memoryAtlasPendingSelection(), std::optional<QString>(QStringLiteral("shard:w")));

        QList<std::optional<QVariantMap>> requests;
        appState.commands()->onOpenKnowledgeLibrary = [&](const std::optional<QVariantMap>& payload) { requests << payload; };
        view.openKnowledgeLibrary(QString(), QString());
        view.openKnowledgeLibrary();
        view.openKnowledgeLibrary(QStringLiteral("lib"), QStringLiteral("q"));
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0), std::optional<QVariantMap>(QVariantMap()));
        QVERIFY(!requests.at(1));
        QCOMPARE(requests.at(2)->value("slug").toString(), QStringLiteral("lib"));
        QCOMPARE(requests.at(2)->value("q").toString(), QStringLiteral("q"));
    }

    void knowledgeSection()
    {
        setInspectorSwitch(true);
        MemoryInspectorViewModel model;
        MemoryInspectorView view(&model, QStringLiteral("A"), QString(), false);
        ingestKnowledge(model, "{\"type\":\"knowledge_turn_summary\",\"influence_headline\":\"nothing\"}", QStringLiteral("A"));
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("knowledgeSection")));
        ingestKnowledge(model, "{\"type\":\"knowledge_turn_summary\",\"truncated\":true,\"skipped_reason\":\"off\","
                               "\"injection\":{\"hits\":[{\"corpus_slug\":\"c\"}]}}",
                        QStringLiteral("A"));
        QVERIFY(showsObject(view, "knowledgeSkipped"));
        QVERIFY(showsObject(view, "knowledgeTruncatedNote"));
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("knowledgeHeadline")));
        ingestKnowledge(model, "{\"type\":\"knowledge_turn_summary\",\"injection\":{\"path\":\"rag\",\"hits\":["
                               "{\"corpus_label\":\"Lib\",\"corpus_slug\":\"lib\",\"source_name\":\"Paper\",\"snippet\":\"s\"}]},"
                               "\"tool_calls\":[{\"tool\":\"kb_search\",\"hit_count\":3}],\"catalog\":{\"present\":true}}",
                        QStringLiteral("A"));
        QVERIFY(showsObject(view, "knowledgeInjectionCapsule"));
        QVERIFY(showsObject(view, "knowledgeCatalogLine"));
        QStringList opened;
        QObject context;
        Notifications::addObserver(QStringLiteral("kavo.openKnowledgeLibrary"), &context,
                                   [&](const Notification& n) {
                                       opened << n.userInfo.value("slug").toString() + "|"
                                                     + n.userInfo.value("q").toString();
                                   });
        view.findChild<MemoryInspectorPlainButton*>(QStringLiteral("knowledgeHitRow"))->click();
        view.findChild<MemoryInspectorPlainButton*>(QStringLiteral("knowledgeToolCallRow"))->click();
        QCOMPARE(opened, (QStringList{"lib|Paper", "|"}));
        setInspectorSwitch(false);
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("knowledgeSection")));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        setInspectorSwitch(true);
        MemoryInspectorViewModel model;
        ingestMemory(model, sharedMemoryJSON, QStringLiteral("A"));
        ingestMemory(model, sharedMemoryJSON, QStringLiteral("A"));
        ingestKnowledge(model, "{\"type\":\"knowledge_turn_summary\",\"influence_headline\":\"Drew on 1 document\","
                               "\"injection\":{\"path\":\"rag\",\"hits\":[{\"corpus_label\":\"Lib\",\"corpus_slug\":\"lib\","
                               "\"source_name\":\"Paper\",\"snippet\":\"A snippet of the paper.\"}]},"
                               "\"tool_calls\":[{\"tool\":\"kb_search\",\"query_preview\":\"trips\",\"outcome\":\"ok\",\"hit_count\":3}],"
                               "\"catalog\":{\"present\":true,\"corpus_count\":2}}",
                        QStringLiteral("A"));
        MemoryInspectorView view(&model, QStringLiteral("A"), QString(), true);
        view.resize(380, 1100);
        view.findChild<QWidget*>(QStringLiteral("memorySourceRow"))->findChild<QWidget*>();
        for (auto* disclosure : view.findChildren<MemoryInspectorDisclosure*>())
            disclosure->setExpanded(true);
        QVERIFY(view.grab().save(shotPath("memory-inspector-" + appearance.suffix())));
        setInspectorSwitch(false);
        MemoryInspectorView empty(nullptr, QString(), QString(), false);
        empty.resize(380, 500);
        QVERIFY(empty.grab().save(shotPath("memory-inspector-empty-" + appearance.suffix())));
    }
};

KAVO_TEST(TestMemoryInspectorView)
#include "TestMemoryInspectorView.moc"
