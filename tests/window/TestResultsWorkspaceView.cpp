#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsRenderView.h"
#include "results/ResultsRevisionNavigation.h"
#include "results/ResultsSession.h"
#include "results/ResultsView.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/ResultsWorkspaceView.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The Results workspace over the real stand-in: the catalog column lists, searches and opens
// projects, the header steps through revisions, the newest revision on screen counts as seen,
// and the window can take the catalog into its sidebar.
class TestResultsWorkspaceView : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_storeCount = 0;

    QString commitRevisions(const QString& thread, const QString& title, int count)
    {
        QString projectID;
        for (int i = 1; i <= count; ++i) {
            const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
                return ResultsCommitClient::commit(t, m_endpoint.get(), thread, title, QStringLiteral("markdown"),
                                                   QStringLiteral("# %1 %2").arg(title).arg(i), std::nullopt, std::nullopt);
            });
            if (!result || !result->payload)
                return {};
            projectID = result->payload->project.id;
        }
        return projectID;
    }

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("store-%1.json").arg(++m_storeCount)));
    }

    // The catalog row of a project, once the list has been rebuilt.
    static QWidget* catalogRow(ResultsWorkspaceView& view, const QString& projectID)
    {
        view.sidebar()->rebuildNow();
        return view.sidebar()->listContent()->findChild<QWidget*>(QStringLiteral("resultsCatalogRow:") + projectID);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
    }

    void catalogOpensStepsAndMarksSeen()
    {
        const QString planID = commitRevisions(QStringLiteral("workspace-thread-a"), QStringLiteral("Launch plan"), 3);
        const QString memoID = commitRevisions(QStringLiteral("workspace-thread-b"), QStringLiteral("Budget memo"), 1);
        QVERIFY(!planID.isEmpty() && !memoID.isEmpty());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        ResultsWorkspaceView view(&session, m_endpoint.get());
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // On its own the workspace shows the catalog beside the main column.
        QVERIFY(view.isAncestorOf(view.sidebar()));
        QVERIFY(view.sidebar()->isVisible());
        QVERIFY(view.sidebar()->geometry().right() < view.mainColumn()->geometry().left());
        QVERIFY(view.mainColumn()->emptyMessage()->isVisible());
        QVERIFY(!view.mainColumn()->revisionNavigation()->previousButton()->isEnabled());
        QVERIFY(!view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());

        // The catalog loads when it appears.
        QTRY_VERIFY_WITH_TIMEOUT(catalogRow(view, planID) && catalogRow(view, memoID), 10000);

        // A search narrows the catalog through the session.
        QTest::keyClicks(view.sidebar()->searchField(), QStringLiteral("Budget"));
        QCOMPARE(session.catalog().searchQuery(), QStringLiteral("Budget"));
        QTRY_VERIFY_WITH_TIMEOUT(!catalogRow(view, planID) && catalogRow(view, memoID), 10000);
        view.sidebar()->clearSearchButton()->click();
        QCOMPARE(session.catalog().searchQuery(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(catalogRow(view, planID), 10000);

        // A row opens its project at its newest revision, which then counts as seen.
        session.insertUnseen(planID, QStringLiteral("workspace-thread-a"));
        view.sidebar()->handleCatalogClick(planID, Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(session.current() && session.current()->revisionNumber == std::optional<int>(3), 10000);
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QVERIFY(view.mainColumn()->renderView()->isVisible());
        QCOMPARE(view.mainColumn()->titleLabel()->text(), QStringLiteral("Launch plan"));
        QCOMPARE(view.mainColumn()->revisionNavigation()->positionText()->text(), QStringLiteral("Revision 3 of 3"));
        QTRY_VERIFY(!session.unseenProjectIDs().contains(planID));
        QVERIFY(view.mainColumn()->revisionNavigation()->previousButton()->isEnabled());
        QVERIFY(!view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());

        // Stepping back and forth goes through the session; the catalog offers the way back.
        view.mainColumn()->revisionNavigation()->previousButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(session.current()->revisionNumber == std::optional<int>(2), 10000);
        QTRY_COMPARE(view.mainColumn()->revisionNavigation()->positionText()->text(), QStringLiteral("Revision 2 of 3"));
        QTRY_VERIFY(view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());
        QTRY_VERIFY(view.sidebar()->followLatestButton()->isVisible());
        view.sidebar()->followLatestButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(session.current()->revisionNumber == std::optional<int>(3), 10000);
    }

    void sidebarMovesIntoTheWindowColumn()
    {
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        SidebarColumnView column;
        auto* view = new ResultsWorkspaceView(&session, m_endpoint.get());
        QStringList opened;
        view->setOnOpenConversation([&opened](const ResultsProjectSummary& project, std::function<void()> done) {
            opened << project.threadID;
            done();
        });
        QPointer<ResultsSidebarContext> sidebar = view->sidebar();
        view->placeSidebarIn(&column);
        QCOMPARE(column.column(SidebarColumnView::Column::results), static_cast<QWidget*>(sidebar.data()));
        QVERIFY(!view->isAncestorOf(sidebar));
        column.setWorkspaceMode(MainWorkspaceMode::Results);
        QCOMPARE(column.shownWidget(), static_cast<QWidget*>(sidebar.data()));
        // The catalog keeps the window's conversation opener.
        ResultsProjectSummary project;
        project.id = QStringLiteral("p");
        project.threadID = QStringLiteral("thread-elsewhere");
        sidebar->openConversation(project);
        QCOMPARE(opened, QStringList{QStringLiteral("thread-elsewhere")});
        QVERIFY(!sidebar->isOpeningConversation());
        // The column owns the catalog from now on.
        delete view;
        QVERIFY(sidebar);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        const QString id = commitRevisions(QStringLiteral("workspace-thread-render"), QStringLiteral("Research notes"), 2);
        QVERIFY(!id.isEmpty());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        ResultsWorkspaceView view(&session, m_endpoint.get());
        view.resize(900, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        session.loadCatalog(m_endpoint.get(), true);
        session.openProject(id, m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(session.current() && !session.projectLoad().isLoadingProject() && catalogRow(view, id), 10000);
        QTest::qWait(200);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-workspace-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsWorkspaceView)
#include "TestResultsWorkspaceView.moc"
