#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOutlineItem.h"
#include "knowledge/KnowledgeSearchScope.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <optional>

// Open requests: which dictionary values become the pending hand-off, and what handing it over
// writes into the library.
class TestKnowledgeWorkspaceSession : public QObject
{
    Q_OBJECT
private slots:
    void theLibraryKeepsTheSessionsFolder_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("navigator column") << int(KnowledgeLibraryLayout::navigatorColumn);
        QTest::newRow("main area") << int(KnowledgeLibraryLayout::workspaceMain);
    }
    void theLibraryKeepsTheSessionsFolder()
    {
        QFETCH(int, layout);
        KnowledgeLibraryViewModel model;
        model.setSelectedSlug(QStringLiteral("before"));
        KnowledgeWorkspaceSession session;
        KnowledgeLibraryView view(&model, KnowledgeLibraryLayout(layout), &session);
        // The value when the view comes is not copied; changes are.
        QCOMPARE(session.selectedCorpusSlug(), std::nullopt);
        model.setSelectedSlug(QStringLiteral("docs"));
        QCOMPARE(session.selectedCorpusSlug(), std::optional<QString>(QStringLiteral("docs")));
        model.setSelectedSlug(std::nullopt);
        QCOMPARE(session.selectedCorpusSlug(), std::nullopt);
    }

    void parsesOpenRequest_data()
    {
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<std::optional<QString>>("corpus");
        QTest::addColumn<std::optional<QString>>("query");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<std::optional<qint64>>("page");
        QTest::addColumn<bool>("pending");
        const std::optional<QString> none;
        const std::optional<qint64> noPage;
        const QString notes = QStringLiteral("notes");
        QTest::newRow("empty slug decides") << QVariantMap{{"slug", ""}, {"corpus", notes}} << none << none << none
                                            << noPage << false;
        QTest::newRow("numeric slug falls back") << QVariantMap{{"slug", 4}, {"corpus", notes}}
                                                 << std::optional<QString>(notes) << none << none << noPage << true;
        QTest::newRow("integer page") << QVariantMap{{"page", 3}} << none << none << none << std::optional<qint64>(3)
                                      << true;
        QTest::newRow("number page truncated") << QVariantMap{{"page", 3.9}} << none << none << none
                                               << std::optional<qint64>(3) << true;
        QTest::newRow("page zero") << QVariantMap{{"page", 0}} << none << none << none << noPage << false;
        QTest::newRow("negative page") << QVariantMap{{"page", -2}} << none << none << none << noPage << false;
        QTest::newRow("page as text") << QVariantMap{{"page", "3"}} << none << none << none << noPage << false;
        QTest::newRow("query keeps spaces") << QVariantMap{{"q", "  tides  "}} << none
                                            << std::optional<QString>("  tides  ") << none << noPage << true;
        QTest::newRow("blank query") << QVariantMap{{"q", "   "}} << none << std::optional<QString>("   ") << none
                                     << noPage << false;
        QTest::newRow("query fallback") << QVariantMap{{"q", QVariant()}, {"query", "moon"}} << none
                                        << std::optional<QString>("moon") << none << noPage << true;
        QTest::newRow("source slug") << QVariantMap{{"source_slug", "doc-1"}} << none << none
                                     << std::optional<QString>("doc-1") << noPage << true;
        QTest::newRow("capital mode") << QVariantMap{{"mode", "Graph"}} << none << none << none << noPage << false;
        QTest::newRow("unknown keys") << QVariantMap{{"folder", notes}} << none << none << none << noPage << false;
    }
    void parsesOpenRequest()
    {
        QFETCH(QVariantMap, request);
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(request);
        QFETCH(std::optional<QString>, corpus);
        QFETCH(std::optional<QString>, query);
        QFETCH(std::optional<QString>, source);
        QFETCH(std::optional<qint64>, page);
        QFETCH(bool, pending);
        QCOMPARE(session.pendingCorpus(), corpus);
        QCOMPARE(session.pendingQuery(), query);
        QCOMPARE(session.pendingSource(), source);
        QCOMPARE(session.pendingPage(), page);
        QCOMPARE(session.hasPendingHandoff(), pending);
    }

    void modesAndLabel()
    {
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(QVariantMap{{"mode", "ask"}});
        QCOMPARE(session.pendingUnifiedFieldMode(), std::optional(KnowledgeUnifiedFieldMode::ask));
        QVERIFY(session.hasPendingHandoff());
        session.applyOpenRequest(QVariantMap{{"mode", "connections"}});
        QVERIFY(!session.pendingUnifiedFieldMode());
        QVERIFY(session.pendingOpenConnectionsExplorer());
        session.applyOpenRequest(QVariantMap{{"corpus_label", "Field Notes"}});
        QVERIFY(!session.pendingOpenConnectionsExplorer());
        QVERIFY(session.hasPendingHandoff());
    }

    void missingDictionaryKeepsRequestEmptyOneClearsIt()
    {
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(QVariantMap{{"slug", "notes"}});
        session.applyOpenRequest(std::nullopt);
        QCOMPARE(session.pendingCorpus(), std::optional<QString>("notes"));
        session.applyOpenRequest(QVariantMap{});
        QVERIFY(!session.hasPendingHandoff());
        QVERIFY(!session.pendingCorpus());
    }

    void handoffOfSourceLeavesSearchAlone()
    {
        KnowledgeLibraryViewModel library;
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(QVariantMap{{"slug", "notes"}, {"source", " doc-7 "}, {"page", 2}, {"q", "tides"}});
        session.clearPendingHandoff(&library);
        QCOMPARE(library.selectedSlug(), std::optional<QString>("notes"));
        QCOMPARE(library.pendingOpenSourceID(), std::optional<QString>("doc-7"));
        QCOMPARE(library.pendingOpenPage(), std::optional<qint64>(2));
        QCOMPARE(library.search()->searchQuery(), QString());
        QVERIFY(!library.search()->unifiedSearchPanelPinned());
        QCOMPARE(session.selectedCorpusSlug(), std::optional<QString>("notes"));
        QVERIFY(!session.hasPendingHandoff());
        QVERIFY(!session.pendingSource() && !session.pendingPage() && !session.pendingCorpus());
    }

    void handoffOfQueryChoosesScope_data()
    {
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<QString>("scope");
        QTest::newRow("no folder") << QVariantMap{{"q", "  tides "}} << QStringLiteral("library");
        QTest::newRow("with folder") << QVariantMap{{"q", "tides"}, {"corpus", "notes"}} << QStringLiteral("folder");
    }
    void handoffOfQueryChoosesScope()
    {
        QFETCH(QVariantMap, request);
        QFETCH(QString, scope);
        KnowledgeLibraryViewModel library;
        library.search()->setSearchScope(KnowledgeSearchScope::document);
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(request);
        session.clearPendingHandoff(&library);
        QCOMPARE(library.search()->searchQuery(), QStringLiteral("tides"));
        QCOMPARE(KnowledgeSearchScopes::rawValue(library.search()->searchScope()), scope);
        QVERIFY(library.search()->unifiedSearchPanelPinned());
        QVERIFY(!library.pendingOpenSourceID());
    }

    void outlineItemIdsAreNotEscaped()
    {
        QCOMPARE(KnowledgeOutlineItem::folder(QStringLiteral("a:b")).id(), QStringLiteral("folder:a:b"));
        QCOMPARE(KnowledgeOutlineItem::document(QStringLiteral("s"), QStringLiteral("x:y")).id(), QStringLiteral("doc:s:x:y"));
        QVERIFY(KnowledgeOutlineItem::folder(QStringLiteral("s")) != KnowledgeOutlineItem::document(QStringLiteral("s"), QString()));
    }

    void handoffOfLabelAndExplorers()
    {
        KnowledgeLibraryViewModel library;
        KnowledgeWorkspaceSession session;
        session.applyOpenRequest(QVariantMap{{"corpus_label", "  Field Notes "}});
        session.clearPendingHandoff(&library);
        QCOMPARE(library.pendingCorpusLabel(), std::optional<QString>("Field Notes"));
        QVERIFY(!library.selectedSlug());
        QVERIFY(!session.selectedCorpusSlug());

        session.applyOpenRequest(QVariantMap{{"mode", "graph"}});
        session.clearPendingHandoff(&library);
        QVERIFY(library.pendingGraphExplorerPresentation());
        QVERIFY(!library.connections()->pendingConnectionsExplorerPresentation());
        // A hand-off without a label clears the one left from before.
        QVERIFY(!library.pendingCorpusLabel());

        session.applyOpenRequest(QVariantMap{{"mode", "connections"}});
        session.clearPendingHandoff(&library);
        QVERIFY(library.connections()->pendingConnectionsExplorerPresentation());
    }
};

KAVO_TEST(TestKnowledgeWorkspaceSession)
#include "TestKnowledgeWorkspaceSession.moc"
