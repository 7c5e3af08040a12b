#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "memory/MemoryAtlasDetailPane.h"
#include "memory/MemoryAtlasNavigator.h"
#include "memory/MemoryAtlasView.h"
#include "memory/MemoryAtlasViewModel.h"
#include "memory/MemoryInspectorWidgets.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// The memory atlas window against the stand-in: the hand-over from the opener, the navigator's
// sections and highlights, the viewer and editor, search hits, conflicts and closing.
class TestMemoryAtlasView : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static QString atlasViewFile(const QString& relative) { return QDir::homePath() + QStringLiteral("/.kavo/") + relative; }
    static QStringList navigatorTexts(const MemoryAtlasNavigator& navigator)
    {
        QStringList texts;
        for (int row = 0; row < navigator.count(); ++row)
            texts << navigator.item(row)->text();
        return texts;
    }
    static QListWidgetItem* navigatorRow(const MemoryAtlasNavigator& navigator, const QString& tag)
    {
        for (int row = 0; row < navigator.count(); ++row)
            if (navigator.item(row)->data(MemoryAtlasNavigator::tagRole).toString() == tag)
                return navigator.item(row);
        return nullptr;
    }
    static bool atlasShows(const QWidget& root, const QString& name)
    {
        const QWidget* widget = root.findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(&root);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(atlasViewFile(QStringLiteral("memory/shards"))));
        QVERIFY(QDir().mkpath(atlasViewFile(QStringLiteral("memory/archives"))));
        QVERIFY(!writeTestFile(atlasViewFile(QStringLiteral("MEMORY.md")), "# Hub\nTea in the morning\n").isEmpty());
        QVERIFY(!writeTestFile(atlasViewFile(QStringLiteral("memory/shards/food.md")), "Green tea only\n").isEmpty());
        QVERIFY(!writeTestFile(atlasViewFile(QStringLiteral("memory/shards/work.md")), "Ships on Fridays\n").isEmpty());
        QVERIFY(!writeTestFile(atlasViewFile(QStringLiteral("memory/archives/2024.md")), "Old tea notes\n").isEmpty());
        QVERIFY(!writeTestFile(atlasViewFile(QStringLiteral("memory/insights.md")),
                               "## Superseded / Contradicted Info\n- Likes coffee (now tea)\n- Works Mondays (now Fridays)\n")
                     .isEmpty());
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void init() { UserDefaults::standard().remove(QString::fromLatin1(memoryInsightsDismissedKey)); }

    void handOverAndNavigator()
    {
        AppState appState;
        appState.setMemoryAtlasHighlightPaths({QStringLiteral("memory/shards/food.md"), QStringLiteral("notes/x.md")});
        appState.setMemoryAtlasPendingSelection(QStringLiteral("  shard:food "));
        auto view = std::make_unique<MemoryAtlasView>(QStringLiteral("  "), m_endpoint.get(), &appState);
        MemoryAtlasViewModel* model = view->viewModel();
        QVERIFY(!model->turnHighlightThreadKey());
        QTRY_VERIFY_WITH_TIMEOUT(model->layout() && model->editorContentTag() == QStringLiteral("shard:food"), 15000);
        QVERIFY(!appState.memoryAtlasPendingSelection());
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("memoryAtlasSubtitle"))->text(), QStringLiteral("Memory for this reply"));
        const QStringList texts = navigatorTexts(*view->navigator());
        QCOMPARE(texts.mid(0, 2), (QStringList{"Used this reply", "food.md"}));
        QVERIFY(texts.contains("No shards yet") == false);
        QVERIFY(texts.contains("Archives") && texts.contains("Historical memory; read-only."));
        QVERIFY(texts.contains("insights.md"));
        QVERIFY(!texts.contains("Mesh-safe"));
        QVERIFY(navigatorRow(*view->navigator(), QStringLiteral("shard:food"))->font().bold());
        QVERIFY(!navigatorRow(*view->navigator(), QStringLiteral("shard:work"))->font().bold());
        QCOMPARE(view->navigator()->currentItem()->data(MemoryAtlasNavigator::tagRole).toString(), QStringLiteral("shard:food"));
        auto* editor = view->findChild<QPlainTextEdit*>(QStringLiteral("memoryAtlasEditor"));
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Green tea only\n"));
        QVERIFY(atlasShows(*view, QStringLiteral("memoryAtlasTurnLine")));

        // A row of the navigator selects and loads its file; an archive is shown read-only.
        view->navigator()->setCurrentItem(navigatorRow(*view->navigator(), QStringLiteral("archive:2024")));
        QTRY_COMPARE_WITH_TIMEOUT(model->editorContentTag(), QStringLiteral("archive:2024"), 15000);
        auto* viewer = view->findChild<QPlainTextEdit*>(QStringLiteral("memoryAtlasViewer"));
        QVERIFY(viewer && viewer->isReadOnly());
        QCOMPARE(viewer->toPlainText(), QStringLiteral("Old tea notes\n"));
        QVERIFY(atlasShows(*view, QStringLiteral("memoryAtlasReadOnlyLine")));

        // Closing empties the opener's highlights.
        view.reset();
        QVERIFY(appState.memoryAtlasHighlightPaths().isEmpty());
    }

    void editSearchAndConflicts()
    {
        AppState appState;
        MemoryAtlasView view(QStringLiteral("t1"), m_endpoint.get(), &appState);
        MemoryAtlasViewModel* model = view.viewModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->layout() && model->editorContentTag() == QStringLiteral("atlas:hub")
                                     && model->insightConflicts().size() == 2,
                                 15000);
        QVERIFY(!atlasShows(view, QStringLiteral("memoryAtlasTurnLine")));
        QVERIFY(!atlasShows(view, QStringLiteral("memoryAtlasHits")));
        auto* editor = view.findChild<QPlainTextEdit*>(QStringLiteral("memoryAtlasEditor"));
        QVERIFY(editor && !editor->isReadOnly());
        QSignalSpy settled(model, &MemoryAtlasViewModel::settled);
        editor->setPlainText(QStringLiteral("# Hub\nTea in the morning\nand at four\n"));
        QVERIFY(model->editorDirty());
        QTRY_VERIFY_WITH_TIMEOUT(!model->editorDirty(), 15000);
        QFile hub(atlasViewFile(QStringLiteral("MEMORY.md")));
        QVERIFY(hub.open(QIODevice::ReadOnly));
        QCOMPARE(hub.readAll(), QByteArray("# Hub\nTea in the morning\nand at four\n"));

        // Search from the field; a hit opens its file.
        auto* field = view.findChild<QLineEdit*>(QStringLiteral("memoryAtlasSearchField"));
        QTest::keyClicks(field, QStringLiteral("Fridays"));
        QCOMPARE(model->searchQuery(), QStringLiteral("Fridays"));
        view.findChild<QPushButton*>(QStringLiteral("memoryAtlasSearchButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->searchHits().isEmpty(), 15000);
        QVERIFY(atlasShows(view, QStringLiteral("memoryAtlasHits")));
        const QList<MemoryInspectorPlainButton*> hits = view.findChildren<MemoryInspectorPlainButton*>(QStringLiteral("memoryAtlasHitRow"));
        QCOMPARE(hits.size(), model->searchHits().size());
        const int workHit = model->searchHits().last().pathRel == QStringLiteral("memory/shards/work.md") ? hits.size() - 1 : -1;
        QVERIFY(workHit >= 0);
        hits.at(workHit)->click();
        QTRY_COMPARE_WITH_TIMEOUT(model->editorContentTag(), QStringLiteral("shard:work"), 15000);

        // Conflicts: dismissing both removes the block.
        QVERIFY(atlasShows(view, QStringLiteral("memoryAtlasConflicts")));
        view.findChild<QToolButton*>(QStringLiteral("memoryAtlasDismissConflict"))->click();
        QTRY_COMPARE(view.findChildren<QWidget*>(QStringLiteral("memoryAtlasConflictRow")).size(), 1);
        view.findChild<QToolButton*>(QStringLiteral("memoryAtlasDismissConflict"))->click();
        QTRY_VERIFY(!atlasShows(view, QStringLiteral("memoryAtlasConflicts")));
        QCOMPARE(dismissedMemoryInsightIDs().size(), 2);
    }

    void withoutBackendShowsHubOnly()
    {
        AppState appState;
        StaticBackendEndpoint none;
        MemoryAtlasView view(QString(), &none, &appState);
        QTRY_VERIFY(navigatorTexts(*view.navigator()).contains(QStringLiteral("Layout unavailable")));
        QVERIFY(navigatorRow(*view.navigator(), QStringLiteral("atlas:hub")));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        AppState appState;
        appState.setMemoryAtlasHighlightPaths({QStringLiteral("memory/shards/food.md"), QStringLiteral("MEMORY.md")});
        MemoryAtlasView view(QStringLiteral("t1"), m_endpoint.get(), &appState);
        view.resize(900, 620);
        MemoryAtlasViewModel* model = view.viewModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->layout() && model->editorContentTag() == QStringLiteral("atlas:hub")
                                     && !model->isLoading(),
                                 15000);
        model->setSearchQuery(QStringLiteral("tea"));
        QSignalSpy settled(model, &MemoryAtlasViewModel::settled);
        model->runSearch();
        QVERIFY(settled.wait(15000));
        QVERIFY(view.grab().save(shotPath("memory-atlas-" + appearance.suffix())));
    }
};

KAVO_TEST(TestMemoryAtlasView)
#include "TestMemoryAtlasView.moc"
