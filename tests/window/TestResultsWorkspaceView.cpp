#include "app/AwaitTask.h"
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

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The Results workspace over the real stand-in: the catalog lists, searches and opens projects,
// the header steps through revisions, and the newest revision on screen counts as seen.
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

    static int rowFor(QListWidget* list, const QString& text)
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().endsWith(text))
                return i;
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(PythonBackend::State::ready());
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
        QVERIFY(view.mainColumn()->emptyMessage()->isVisible());
        QVERIFY(!view.mainColumn()->revisionNavigation()->previousButton()->isEnabled());
        QVERIFY(!view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());

        session.loadCatalog(m_endpoint.get(), true);
        QTRY_VERIFY_WITH_TIMEOUT(rowFor(view.catalogList(), QStringLiteral("Launch plan")) >= 0, 10000);
        QVERIFY(rowFor(view.catalogList(), QStringLiteral("Budget memo")) >= 0);

        // A search narrows the catalog through the session.
        QTest::keyClicks(view.searchField(), QStringLiteral("Budget"));
        QCOMPARE(session.catalogSearchQuery(), QStringLiteral("Budget"));
        QTRY_VERIFY_WITH_TIMEOUT(rowFor(view.catalogList(), QStringLiteral("Launch plan")) < 0
                                     && rowFor(view.catalogList(), QStringLiteral("Budget memo")) >= 0,
                                 10000);
        view.searchField()->selectAll();
        QTest::keyClick(view.searchField(), Qt::Key_Delete);
        QCOMPARE(session.catalogSearchQuery(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(rowFor(view.catalogList(), QStringLiteral("Launch plan")) >= 0, 10000);

        // A row opens its project at its newest revision, which then counts as seen.
        session.insertUnseen(planID, QStringLiteral("workspace-thread-a"));
        QTRY_VERIFY(view.catalogList()->item(rowFor(view.catalogList(), QStringLiteral("Launch plan")))->text().startsWith(
            QStringLiteral("\u2022 ")));
        QListWidgetItem* plan = view.catalogList()->item(rowFor(view.catalogList(), QStringLiteral("Launch plan")));
        view.catalogList()->itemClicked(plan);
        QTRY_VERIFY_WITH_TIMEOUT(session.current() && session.current()->revisionNumber == std::optional<int>(3), 10000);
        QTRY_VERIFY(!session.isLoadingProject());
        QVERIFY(view.mainColumn()->renderView()->isVisible());
        QCOMPARE(view.mainColumn()->titleLabel()->text(), QStringLiteral("Launch plan"));
        QCOMPARE(view.mainColumn()->revisionNavigation()->positionText()->text(), QStringLiteral("Revision 3 of 3"));
        QTRY_VERIFY(!session.unseenProjectIDs().contains(planID));
        QVERIFY(view.mainColumn()->revisionNavigation()->previousButton()->isEnabled());
        QVERIFY(!view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());

        // Stepping back and forth goes through the session.
        view.mainColumn()->revisionNavigation()->previousButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(session.current()->revisionNumber == std::optional<int>(2), 10000);
        QTRY_COMPARE(view.mainColumn()->revisionNavigation()->positionText()->text(), QStringLiteral("Revision 2 of 3"));
        QTRY_VERIFY(view.mainColumn()->revisionNavigation()->nextButton()->isEnabled());
        view.mainColumn()->revisionNavigation()->nextButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(session.current()->revisionNumber == std::optional<int>(3), 10000);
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
        QTRY_VERIFY_WITH_TIMEOUT(session.current() && !session.isLoadingProject() && view.catalogList()->count() > 0, 10000);
        QTest::qWait(200);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-workspace-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsWorkspaceView)
#include "TestResultsWorkspaceView.moc"
