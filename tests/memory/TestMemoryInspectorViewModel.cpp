#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "memory/MemoryInspectorViewModel.h"
#include "platform/UserDefaults.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <memory>

// The inspector's store: which events count for the active conversation, live against quiet
// ingests, restores on tab switches, a new reply and a backend reset; and a real turn's
// summaries reaching it for the right conversation only.
class TestMemoryInspectorViewModel : public QObject
{
    Q_OBJECT

    static MemoryTurnSummary memoryWith(const QString& headline, const QByteArray& kinds = "[{\"kind\":\"tool_search\"}]")
    {
        return MemoryTurnSummary::parse(QJsonDocument::fromJson(
            "{\"schema_version\":2,\"influence_headline\":\"" + headline.toUtf8() + "\",\"sources\":" + kinds + "}").object());
    }
    static KnowledgeTurnSummary knowledgeWith(const QString& slug)
    {
        return KnowledgeTurnSummary::parse(QJsonDocument::fromJson(
            "{\"type\":\"knowledge_turn_summary\",\"influence_headline\":\"K\",\"injection\":{\"hits\":[{\"corpus_slug\":\""
            + slug.toUtf8() + "\"}]}}").object()).value();
    }

private slots:
    void liveIngestsFollowTheActiveThread()
    {
        MemoryInspectorViewModel model;
        const QString key = QString::fromLatin1(MemoryInspectorViewModel::memoryLastSSEKey);
        model.ingestMemorySummary(memoryWith(QStringLiteral("first")), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"));
        QCOMPARE(model.lastDelta(), std::optional(MemoryTurnDelta{}));
        model.ingestMemorySummary(memoryWith(QStringLiteral("first")), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"));
        QCOMPARE(model.lastDelta()->chipText, QStringLiteral("Same as last turn"));
        QCOMPARE(model.ingestGeneration(), 2);
        QVERIFY(model.lastIngestAt());
        QVERIFY(UserDefaults::standard().contains(key));
        QVERIFY(model.lastInfluenceNonTrivial());

        // Another thread while a tab is selected: only the mismatch flag.
        model.ingestMemorySummary(memoryWith(QStringLiteral("other")), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B"));
        QVERIFY(model.memoryThreadMismatch());
        QCOMPARE(model.lastInfluenceHeadline(), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(model.ingestGeneration(), 2);
        QVERIFY(!model.memorySummaryForThread(QStringLiteral("B")));

        // No tab: the chat's thread is active; with neither, nothing counts and nothing is flagged.
        MemoryInspectorViewModel noTab;
        noTab.ingestMemorySummary(memoryWith(QStringLiteral("x")), QStringLiteral("C"), QString(), QStringLiteral("C"));
        QVERIFY(noTab.memorySummaryForThread(QStringLiteral("C")));
        noTab.ingestMemorySummary(memoryWith(QStringLiteral("y")), QStringLiteral("C"), QString(), QString());
        QVERIFY(!noTab.memoryThreadMismatch());
        QCOMPARE(noTab.lastInfluenceHeadline(), std::optional<QString>(QStringLiteral("x")));

        // An absent summary still counts as a live ingest.
        model.ingestKnowledgeSummary(std::optional<KnowledgeTurnSummary>(), QStringLiteral("A"), QStringLiteral("A"), QString());
        QCOMPARE(model.knowledgeIngestGeneration(), 1);
        QVERIFY(!model.lastKnowledgeHeadline());
        QVERIFY(UserDefaults::standard().contains(QString::fromLatin1(MemoryInspectorViewModel::knowledgeLastSSEKey)));

        model.reset();
        QVERIFY(!UserDefaults::standard().contains(key));
        QVERIFY(!model.memorySummaryForThread(QStringLiteral("A")));
        model.ingestMemorySummary(memoryWith(QStringLiteral("again")), QStringLiteral("A"), QStringLiteral("A"), QString());
        QCOMPARE(model.ingestGeneration(), 3);
    }

    void quietIngestsAndRestores()
    {
        MemoryInspectorViewModel model;
        model.ingestMemoryCaption(memoryWith(QStringLiteral("quiet A")), QStringLiteral("A"), QStringLiteral("A"), QString());
        model.ingestKnowledgeCaption(knowledgeWith(QStringLiteral("rust")), QStringLiteral("A"), QStringLiteral("A"), QString());
        QVERIFY(!model.lastSummary());
        QCOMPARE(model.ingestGeneration(), 0);
        QCOMPARE(model.lastKnowledgeLibrarySlug(), std::optional<QString>(QStringLiteral("rust")));
        // A quiet event of another thread changes nothing.
        model.ingestMemoryCaption(memoryWith(QStringLiteral("quiet B")), QStringLiteral("B"), QStringLiteral("A"), QString());
        QVERIFY(!model.memoryThreadMismatch());
        QCOMPARE(model.lastInfluenceHeadline(), std::optional<QString>(QStringLiteral("quiet A")));

        // Switching the inspector on restores A's summary in full, without a chip or a time.
        model.restoreSnapshot(QStringLiteral("A"), true);
        QCOMPARE(model.lastSummary()->influenceHeadline, QStringLiteral("quiet A"));
        QVERIFY(!model.lastDelta() && !model.lastIngestAt());
        QCOMPARE(model.lastKnowledgeSummary()->libraryLink().slug, std::optional<QString>(QStringLiteral("rust")));

        // Another thread without a store clears the shown state; coming back brings A back.
        model.restoreSnapshot(QStringLiteral("B"), true);
        QVERIFY(!model.lastSummary() && !model.lastInfluenceHeadline() && !model.lastKnowledgeLibrarySlug());
        model.restoreSnapshot(QStringLiteral("A"), false);
        QVERIFY(!model.lastSummary());
        QCOMPARE(model.lastInfluenceHeadline(), std::optional<QString>(QStringLiteral("quiet A")));
        model.restoreSnapshot(QString(), true);
        QVERIFY(!model.lastInfluenceHeadline());
        QVERIFY(model.lastIngestThreadID().isEmpty());

        // A new reply empties the shown state; the next chip still compares with the stored turn.
        model.restoreSnapshot(QStringLiteral("A"), true);
        model.clearCurrentTurn();
        QVERIFY(!model.lastSummary() && !model.lastInfluenceHeadline());
        model.ingestMemorySummary(memoryWith(QStringLiteral("quiet A")), QStringLiteral("A"), QStringLiteral("A"), QString());
        QCOMPARE(model.lastDelta()->chipText, QStringLiteral("Same as last turn"));
        QCOMPARE(model.memorySummaryForThread(QStringLiteral("A"))->influenceHeadline, QStringLiteral("quiet A"));
        model.hideFullSummaries();
        QVERIFY(!model.lastSummary() && !model.lastDelta());
        QVERIFY(model.memorySummaryForThread(QStringLiteral("A")));
    }

    void realTurnReachesTheRightThreadOnly()
    {
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.kavo")));
        QVERIFY(!writeTestFile(QDir::homePath() + QStringLiteral("/.kavo/MEMORY.md"), "# Memory\n- likes tea\n").isEmpty());
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        MemoryInspectorViewModel inspector;
        const QString tab = QStringLiteral("t-mem-shown");
        LiveChat::BoundModel shown;
        LiveChat::BoundModel other;
        shown.bind(tab, &endpoint);
        other.bind(QStringLiteral("t-mem-other"), &endpoint);
        for (ChatViewModel* chat : {static_cast<ChatViewModel*>(&shown), static_cast<ChatViewModel*>(&other)}) {
            chat->onMemoryTurnSummary = [&inspector, tab](const QJsonObject& event, const QString& threadID) {
                inspector.ingestMemorySummary(std::optional(event), threadID, tab, QString(), true);
            };
            chat->onKnowledgeTurnSummary = [&inspector, tab](const QJsonObject& event, const QString& threadID) {
                inspector.ingestKnowledgeSummary(std::optional(event), threadID, tab, QString(), true);
            };
        }
        OwnedTask otherStream;
        QVERIFY(LiveChat::openStream(otherStream, other, backend.baseUrl(), QStringLiteral("t-mem-other"), backend.token()));
        QVERIFY(LiveChat::sendAndWaitTurn(other, QStringLiteral("hello there")));
        QTRY_VERIFY_WITH_TIMEOUT(inspector.memoryThreadMismatch(), 20000);
        QVERIFY(!inspector.lastSummary());

        OwnedTask shownStream;
        QVERIFY(LiveChat::openStream(shownStream, shown, backend.baseUrl(), tab, backend.token()));
        QVERIFY(LiveChat::sendAndWaitTurn(shown, QStringLiteral("what do I like?")));
        QTRY_VERIFY_WITH_TIMEOUT(inspector.lastSummary().has_value(), 20000);
        QVERIFY(!inspector.memoryThreadMismatch());
        QCOMPARE(inspector.lastSummary()->schemaVersion, 2);
        QCOMPARE(inspector.lastInfluenceHeadline(), std::optional<QString>(QStringLiteral("Active Memory hub.")));
        QVERIFY(inspector.lastInfluenceNonTrivial());
        QCOMPARE(inspector.memorySummaryForThread(tab)->referencedMemoryPaths(), QStringList{QStringLiteral("MEMORY.md")});
        QTRY_VERIFY_WITH_TIMEOUT(inspector.lastKnowledgeSummary().has_value(), 20000);
        QVERIFY(!inspector.lastKnowledgeInfluenceNonTrivial());
    }
};

KAVO_TEST(TestMemoryInspectorViewModel)
#include "TestMemoryInspectorViewModel.moc"
