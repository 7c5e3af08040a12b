#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLiveDocument.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The outline's context menus against the stand-in: the folder menu with its sort picker and
// graph, the document menu with Open in, Move To and the remove command for one or many.
class TestKnowledgeLibraryMenus : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->bootstrap(token); }));
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        }();
        return model;
    }
    static QStringList titles(const QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    static QAction* action(const QMenu& menu, const QString& title)
    {
        for (QAction* candidate : menu.actions()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static KnowledgeSourceRow row(const KnowledgeLibraryViewModel& model, const QString& id)
    {
        for (const KnowledgeSourceRow& candidate : model.catalogSources()) {
            if (candidate.slug == id)
                return candidate;
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        UserDefaults::standard().remove(QStringLiteral("kavo_knowledge_catalog_source_sort_by_corpus"));
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'maps','label':'Maps'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'unfiled','label':'Unfiled'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'a','filename':'a.txt','text':'alpha'},{'id':'b','filename':'b.txt','text':'beta'},"
            "{'id':'c','filename':'c.txt','text':'gamma'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("maps"), "[{'id':'m','filename':'m.txt','text':'map'}]"));
    }

    void folderMenuSortsAndOpensTheGraph()
    {
        auto model = loadedModel();
        KnowledgeLibraryNavigatorPane pane(model.get());
        std::unique_ptr<QMenu> menu(pane.folderContextMenu(QStringLiteral("maps")));
        QCOMPARE(titles(*menu), (QStringList{"New Folder", "Add Documents…", "—", "Sort By", "—", "Rename…", "Show Graph",
                                             "Remove Folder…"}));
        QMenu* sort = action(*menu, QStringLiteral("Sort By"))->menu();
        QCOMPARE(titles(*sort), (QStringList{"Reading order", "Title A–Z", "Title Z–A"}));
        QVERIFY(sort->actions().first()->isChecked());

        // A folder that is not selected stores its mode and leaves the selected folder's alone.
        action(*sort, QStringLiteral("Title Z–A"))->trigger();
        QCOMPARE(model->catalogSortMode(QStringLiteral("maps")), KnowledgeCatalogSourceSortMode::nameDescending);
        QCOMPARE(model->catalogSourceSortMode(), KnowledgeCatalogSourceSortMode::digestOrder);
        std::unique_ptr<QMenu> again(pane.folderContextMenu(QStringLiteral("maps")));
        QVERIFY(action(*action(*again, QStringLiteral("Sort By"))->menu(), QStringLiteral("Title Z–A"))->isChecked());

        // Show Graph selects the folder, then asks for the graph explorer.
        action(*menu, QStringLiteral("Show Graph"))->trigger();
        QTRY_COMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("maps")));
        QTRY_VERIFY(model->pendingGraphExplorerPresentation());
        QVERIFY(model->expandedFolderSlugs().contains(QStringLiteral("maps")));

        action(*menu, QStringLiteral("Rename…"))->trigger();
        QCOMPARE(model->maintenance()->folderSlugPendingRename(), std::optional<QString>(QStringLiteral("maps")));
        QCOMPARE(model->maintenance()->renameFolderDraft(), QStringLiteral("Maps"));
    }

    void documentMenuMovesOneOrMany()
    {
        auto model = loadedModel();
        KnowledgeLibraryNavigatorPane pane(model.get());
        const KnowledgeSourceRow a = row(*model, QStringLiteral("a"));
        const QList<KnowledgeDocumentRef> one{{QStringLiteral("docs"), QStringLiteral("a"), QStringLiteral("a.txt")}};
        std::unique_ptr<QMenu> menu(pane.documentContextMenu(a, QStringLiteral("docs"), one));
        QCOMPARE(titles(*menu), (QStringList{"Open", "Rename…", "Move To", "—", "Remove from Library…"}));
        // No file on disk: "Open" stays disabled.
        QVERIFY(!menu->actions().first()->isEnabled());
        QCOMPARE(titles(*action(*menu, QStringLiteral("Move To"))->menu()), (QStringList{"Maps", "Unfiled"}));

        // Refs spanning two folders list both; three refs name their count.
        const QList<KnowledgeDocumentRef> three{one.first(), {QStringLiteral("docs"), QStringLiteral("b"), QStringLiteral("b.txt")},
                                                {QStringLiteral("maps"), QStringLiteral("m"), QStringLiteral("m.txt")}};
        QCOMPARE(model->moveTargetFolders(three).size(), 3);
        std::unique_ptr<QMenu> many(pane.documentContextMenu(a, QStringLiteral("docs"), three));
        QVERIFY(action(*many, QStringLiteral("Remove 3 from Library…")));
        QSignalSpy bulk(&pane, &KnowledgeLibraryNavigatorPane::bulkRemoveRequested);
        action(*many, QStringLiteral("Remove 3 from Library…"))->trigger();
        QCOMPARE(bulk.size(), 1);

        // While the selected folder is read, its documents neither move nor go; others still do.
        model->jobs()->setRunningStatus(QStringLiteral("docs"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        std::unique_ptr<QMenu> busy(pane.documentContextMenu(a, QStringLiteral("docs"), one));
        QVERIFY(!action(*busy, QStringLiteral("Move To"))->isEnabled());
        QVERIFY(!action(*busy, QStringLiteral("Remove from Library…"))->isEnabled());
        std::unique_ptr<QMenu> folder(pane.folderContextMenu(QStringLiteral("docs")));
        QVERIFY(!action(*folder, QStringLiteral("Remove Folder…"))->isEnabled());
        const KnowledgeSourceRow m{};
        std::unique_ptr<QMenu> idle(pane.documentContextMenu(m, QStringLiteral("maps"), {three.last()}));
        QVERIFY(action(*idle, QStringLiteral("Move To"))->isEnabled());
        model->jobs()->setRunningStatusMap({});

        // A file on disk names the desktop's application for it, without a trailing ".app".
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)));
        writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\ntext/plain=kavo-test-reader.desktop\n");
        writeFile(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
                      + QStringLiteral("/kavo-test-reader.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Page Reader.APP\nExec=true\n");
        writeFile(home + QStringLiteral("/notes.txt"), "notes");
        KnowledgeSourceRow onDisk = a;
        onDisk.localPath = home + QStringLiteral("/notes.txt");
        std::unique_ptr<QMenu> withFile(pane.documentContextMenu(onDisk, QStringLiteral("docs"), one));
        QCOMPARE(withFile->actions().first()->text(), QStringLiteral("Open in Page Reader"));
        QVERIFY(withFile->actions().first()->isEnabled());
        QCOMPARE(KnowledgeLiveDocument::openButtonTitle(std::nullopt), QStringLiteral("Open"));

        // Moving goes at once, without a question.
        std::unique_ptr<QMenu> move(pane.documentContextMenu(a, QStringLiteral("docs"), one));
        action(*action(*move, QStringLiteral("Move To"))->menu(), QStringLiteral("Maps"))->trigger();
        QTRY_COMPARE(m_standin.servedCount(QStringLiteral("move_source")), 1);
    }
};

KAVO_TEST(TestKnowledgeLibraryMenus)
#include "TestKnowledgeLibraryMenus.moc"
