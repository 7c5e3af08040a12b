#include "results/ResultsRenameProjectSheet.h"
#include "results/ResultsSession.h"
#include "results/ResultsSidebarContext.h"
#include "results/ResultsView.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ContentViewActionHarness.h"
#include "window/MainWorkspaces.h"
#include "window/ResultsWorkspaceView.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

// The Results mode of the main window against the real stand-in: the catalog stands in the
// window's sidebar beside the Results column, selects, renames and deletes projects, and its
// banner opens the conversation of another conversation's result.
class TestContentViewResultsSidebar : public QObject
{
    Q_OBJECT

    ContentViewActionHarness m_h;
    int m_commits = 0;

    // Commits one Markdown deliverable for `thread`; the project id.
    QString commit(const QString& thread, const QString& title, const std::optional<QString>& projectID = {})
    {
        QJsonObject body{{"thread_id", thread},
                         {"title", title},
                         {"content_type", "markdown"},
                         {"source", "markdown_fence"},
                         {"inline_markdown", "# " + title + "\n\nDraft " + QString::number(++m_commits)}};
        if (projectID)
            body.insert("project_id", *projectID);
        return m_h.fetch("POST", "results/commit", body).object().value("project").toObject().value("id").toString();
    }

    static std::optional<ResultsProjectSummary> listed(const ResultsSession* session, const QString& projectID)
    {
        for (const ResultsProjectSummary& project : session->catalog().projects()) {
            if (project.id == projectID)
                return project;
        }
        return std::nullopt;
    }

    // The window in its Results mode, with the tab of `thread` selected.
    ResultsWorkspaceView* showResults(const QString& thread)
    {
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.navigator()->startOpenConversation(thread, std::nullopt);
        if (!QTest::qWaitFor([&] { return view.currentTabThreadID() == thread; }, 15000))
            return nullptr;
        view.workspaces()->setMode(MainWorkspaceMode::Results);
        QCoreApplication::processEvents();
        return view.findChild<ResultsWorkspaceView*>();
    }

private slots:
    void initTestCase() { ContentViewActionHarness::startTestCase(); }
    void cleanupTestCase() { ContentViewActionHarness::endTestCase(); }
    void init() { m_h.start(); }
    void cleanup() { m_h.stop(); }

    void catalogSelectsRenamesAndDeletesInTheWindowSidebar()
    {
        // The stand-in keeps one project per conversation unless a commit names another.
        const QString own = m_h.newConversation(QStringLiteral("Planning chat"));
        const QString plan = commit(own, QStringLiteral("Launch plan"));
        QCOMPARE(commit(own, QStringLiteral("Launch plan"), plan), plan);
        const QString memo = commit(m_h.newConversation(QStringLiteral("Budget chat")), QStringLiteral("Budget memo"));
        QVERIFY(!plan.isEmpty() && !memo.isEmpty() && plan != memo);

        ResultsWorkspaceView* workspace = showResults(own);
        QVERIFY(workspace);
        ContentView& view = *m_h.content;
        ResultsSession* session = view.workspaces()->resultsSession();
        ResultsSidebarContext* sidebar = workspace->sidebar();
        QVERIFY(sidebar);
        // The catalog is the window sidebar's Results column, not a second column in the workspace.
        auto* column = view.findChild<SidebarColumnView*>();
        QVERIFY(column);
        QCOMPARE(column->column(SidebarColumnView::Column::results), static_cast<QWidget*>(sidebar));
        QCOMPARE(column->shownWidget(), static_cast<QWidget*>(sidebar));
        QVERIFY(!workspace->isAncestorOf(sidebar));
        QVERIFY(sidebar->isVisible() && workspace->mainColumn()->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(listed(session, plan) && listed(session, memo), 20000);
        sidebar->rebuildNow();
        QVERIFY(sidebar->listContent()->findChild<QWidget*>(QStringLiteral("resultsCatalogRow:") + plan));

        // Select: the row's project shows in the main column.
        sidebar->handleCatalogClick(memo, Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(session->current() && sidebar->projectInView() == std::optional<QString>(memo)
                                     && !session->projectLoad().isLoadingProject(),
                                 20000);
        QCOMPARE(sidebar->selection().multi, QSet<QString>({memo}));
        QCOMPARE(session->current()->title, QStringLiteral("Budget memo"));

        // Rename through the sheet: the stand-in and the row both carry the new title.
        sidebar->beginRename(*listed(session, memo));
        ResultsRenameProjectSheet* sheet = sidebar->renameSheet();
        QVERIFY(sheet && sheet->isVisible());
        sheet->titleField()->setText(QStringLiteral("Budget memo, final"));
        sheet->renameButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar->renameProjectID(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(listed(session, memo).value_or(ResultsProjectSummary()).title,
                                  QStringLiteral("Budget memo, final"), 20000);
        QCOMPARE(m_h.fetch("GET", "results/projects/" + memo).object().value("project").toObject().value("title").toString(),
                 QStringLiteral("Budget memo, final"));

        // Delete through the confirmation's own button.
        sidebar->requestDelete({memo});
        QMessageBox* box = sidebar->deleteConfirmation();
        QVERIFY(box);
        QAbstractButton* destroy = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                destroy = button;
        }
        QVERIFY(destroy);
        destroy->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar->isDeletingProject() && !listed(session, memo) && !session->catalog().isLoading(),
                                 20000);
        int status = 0;
        m_h.fetch("GET", "results/projects/" + memo, {}, &status);
        QCOMPARE(status, 404);
        m_h.fetch("GET", "results/projects/" + plan, {}, &status);
        QCOMPARE(status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(listed(session, plan).has_value(), 20000);
    }

    void bannerOpensTheOtherConversation()
    {
        const QString own = m_h.newConversation(QStringLiteral("Own chat"));
        const QString other = m_h.newConversation(QStringLiteral("Other chat"));
        QVERIFY(!commit(own, QStringLiteral("Own notes")).isEmpty());
        const QString foreign = commit(other, QStringLiteral("Market scan"));
        QVERIFY(!foreign.isEmpty());

        ResultsWorkspaceView* workspace = showResults(own);
        QVERIFY(workspace);
        ContentView& view = *m_h.content;
        ResultsSession* session = view.workspaces()->resultsSession();
        ResultsSidebarContext* sidebar = workspace->sidebar();
        QTRY_COMPARE_WITH_TIMEOUT(session->boundThreadID(), own, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(listed(session, foreign).has_value(), 20000);

        sidebar->handleCatalogClick(foreign, Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(session->isViewingForeignProject() && !session->projectLoad().isLoadingProject(), 20000);
        QTRY_VERIFY(sidebar->foreignBanner()->isVisible());
        QTRY_VERIFY(sidebar->openConversationButton()->isVisible());
        sidebar->openConversationButton()->click();

        // The window opens the other conversation's tab, binds the session to it and reports back.
        QTRY_COMPARE_WITH_TIMEOUT(view.currentTabThreadID(), other, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar->isOpeningConversation(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(session->boundThreadID(), other, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isViewingForeignProject(), 20000);
        QTRY_VERIFY(!sidebar->foreignBanner()->isVisible());
        QVERIFY(view.workspaces()->mode() == MainWorkspaceMode::Results);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        const QString own = m_h.newConversation(QStringLiteral("Research chat"));
        const QString notes = commit(own, QStringLiteral("Research notes"));
        QVERIFY(!commit(own, QStringLiteral("Research notes"), notes).isEmpty());
        QVERIFY(!commit(m_h.newConversation(), QStringLiteral("Supplier survey")).isEmpty());
        ResultsWorkspaceView* workspace = showResults(own);
        QVERIFY(workspace);
        ResultsSession* session = m_h.content->workspaces()->resultsSession();
        m_h.content->resize(1280, 720);
        QTRY_VERIFY_WITH_TIMEOUT(session->current() && !session->projectLoad().isLoadingProject() && listed(session, notes), 20000);
        workspace->sidebar()->rebuildNow();
        QTest::qWait(300);
        QVERIFY(m_h.content->grab().save(shotPath(QStringLiteral("results-window-") + appearance.suffix())));
        // The window goes before the theme of this row does.
        m_h.stop();
    }
};

KAVO_TEST(TestContentViewResultsSidebar)
#include "TestContentViewResultsSidebar.moc"
