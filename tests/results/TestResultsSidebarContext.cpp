#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsRenameProjectSheet.h"
#include "results/ResultsSession.h"
#include "results/ResultsSidebarContext.h"
#include "support/StandinBackend.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

// The Results catalog column against the stand-in: listing, search, selection, the outline of
// the viewed project, rename, delete and the banner of another conversation's result.
class TestResultsSidebarContext : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_standin;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QTemporaryDir m_folder;
    int m_count = 0;
    std::vector<std::unique_ptr<UserDefaults>> m_stores; // outlive the sessions made on them

    // Commits `revisions` revisions of one project for `thread`; its project id.
    QString commitProject(const QString& thread, const QString& title, int revisions)
    {
        std::optional<QString> project;
        for (int i = 1; i <= revisions; ++i) {
            const std::optional<QString> into = project;
            const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
                return ResultsCommitClient::commit(t, m_endpoint.get(), thread, title, QStringLiteral("markdown"),
                                                   QStringLiteral("# %1\n\nrevision %2").arg(title).arg(i), std::nullopt,
                                                   into);
            });
            if (!result || !result->payload)
                return {};
            project = result->payload->project.id;
        }
        return project.value_or(QString());
    }

    std::unique_ptr<ResultsSession> boundSession(const QString& thread)
    {
        auto store = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("d%1.json").arg(++m_count)));
        auto session = std::make_unique<ResultsSession>(*store, nullptr);
        m_stores.push_back(std::move(store));
        session->bindThread(thread, m_endpoint.get());
        session->hydrate(m_endpoint.get());
        return session;
    }

    static QWidget* row(const ResultsSidebarContext& sidebar, const QString& projectID)
    {
        return sidebar.listContent()->findChild<QWidget*>(QStringLiteral("resultsCatalogRow:") + projectID);
    }

    static void waitForCatalog(ResultsSession& session, ResultsSidebarContext& sidebar)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!session.catalog().isLoading() && !session.catalog().projects().isEmpty(), 20000);
        sidebar.rebuildNow();
    }

    QString m_ownThread = QStringLiteral("sidebar-own");
    QString m_ownProject;
    QString m_otherProject;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
        m_otherProject = commitProject(QStringLiteral("sidebar-other"), QStringLiteral("Alpha market scan"), 1);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!commitProject(QStringLiteral("sidebar-filler-%1").arg(i), QStringLiteral("Filler %1").arg(i), 1).isEmpty());
        m_ownProject = commitProject(m_ownThread, QStringLiteral("Quarterly plan"), 3);
        QVERIFY(!m_ownProject.isEmpty());
        QVERIFY(!m_otherProject.isEmpty());
    }

    void listsTheCatalogAndExpandsTheViewedProject()
    {
        auto session = boundSession(m_ownThread);
        QTRY_VERIFY_WITH_TIMEOUT(session->current().has_value(), 20000);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.resize(280, 600);
        sidebar.show();
        waitForCatalog(*session, sidebar);
        QTRY_VERIFY_WITH_TIMEOUT(session->outlineRevisions(m_ownProject).size() == 3, 20000);
        sidebar.rebuildNow();

        QVERIFY(sidebar.expandedResultIDs().contains(m_ownProject));
        QWidget* own = row(sidebar, m_ownProject);
        QVERIFY(own);
        QVERIFY(own->accessibleName().startsWith(QStringLiteral("Quarterly plan, Rev 3 · ")));
        QVERIFY(own->accessibleName().contains(QStringLiteral("This chat, Selected")));
        QVERIFY(sidebar.listContent()->findChild<QWidget*>(QStringLiteral("resultsRevisionRow:3")));
        QCOMPARE(sidebar.listContent()->findChild<QWidget*>(QStringLiteral("resultsRevisionRow:1"))->accessibleName(),
                 QStringLiteral("Revision 1 of 3, Quarterly plan"));
        QVERIFY(row(sidebar, m_otherProject));
        QVERIFY(!row(sidebar, m_otherProject)->accessibleName().contains(QStringLiteral("This chat")));
        QVERIFY(sidebar.listTexts().contains(QStringLiteral("Showing 5 of 5 results")));
        QVERIFY(!sidebar.foreignBanner()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.followLatestButton()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.deleteSelectionButton()->isVisibleTo(&sidebar));

        // An older revision: "Follow latest" appears and brings the newest back.
        sidebar.openRevision(m_ownProject, 1);
        QCOMPARE(sidebar.revisionListSelection(), std::optional<qint64>(1));
        QTRY_COMPARE_WITH_TIMEOUT(session->revisionNumber(), std::optional<qint64>(1), 20000);
        QTRY_VERIFY(sidebar.followLatestButton()->isVisibleTo(&sidebar));
        sidebar.followLatestButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(session->revisionNumber(), std::optional<qint64>(3), 20000);
        QTRY_VERIFY(!sidebar.followLatestButton()->isVisibleTo(&sidebar));
    }

    // Following another conversation, the highlighted rows are what the main column shows: that
    // conversation's result, or none when it has none; rows picked together stay picked.
    void highlightFollowsTheConversation_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("shows");
        QTest::newRow("conversation without results") << QStringLiteral("sidebar-nothing-yet") << false << false;
        QTest::newRow("conversation with a result") << QStringLiteral("sidebar-other") << false << true;
        QTest::newRow("two rows picked") << QStringLiteral("sidebar-nothing-yet") << true << false;
    }

    void highlightFollowsTheConversation()
    {
        QFETCH(QString, thread);
        QFETCH(bool, picked);
        QFETCH(bool, shows);
        auto session = boundSession(m_ownThread);
        QTRY_VERIFY_WITH_TIMEOUT(session->current().has_value(), 20000);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.resize(280, 600);
        sidebar.show();
        waitForCatalog(*session, sidebar);
        QVERIFY(row(sidebar, m_ownProject)->accessibleName().contains(QStringLiteral("Selected")));
        if (picked) {
            sidebar.handleCatalogClick(m_otherProject, Qt::ControlModifier);
            QCOMPARE(sidebar.selection().multi, QSet<QString>({m_ownProject, m_otherProject}));
        }

        session->bindThread(thread, m_endpoint.get());
        if (shows)
            QTRY_VERIFY_WITH_TIMEOUT(session->current() && session->current()->projectID == m_otherProject, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!session->current(), 20000);
        QCoreApplication::processEvents();
        sidebar.rebuildNow();
        QStringList highlighted;
        for (const ResultsProjectSummary& project : session->catalog().projects()) {
            if (row(sidebar, project.id)->accessibleName().contains(QStringLiteral("Selected")))
                highlighted << project.id;
        }
        highlighted.sort();
        QStringList expected;
        if (picked)
            expected = QStringList{m_ownProject, m_otherProject};
        else if (shows)
            expected = QStringList{m_otherProject};
        expected.sort();
        QCOMPARE(highlighted, expected);
    }

    // By keys: the rows are one Tab stop beside the expanded project's disclosure, every stop
    // shows its focus, the arrows reach each revision row in order, and Space on a revision row
    // opens that revision, the keys staying on its row made again, heard as a selected button.
    void outlineByKeys()
    {
        auto session = boundSession(m_ownThread);
        QTRY_VERIFY_WITH_TIMEOUT(session->current().has_value(), 20000);
        TabWalkHost host{KavoLayout::Modern, QSize(300, 700)};
        auto* sidebar = new ResultsSidebarContext(session.get(), m_endpoint.get(), &host);
        host.addPart(sidebar);
        QVERIFY(host.showActive());
        waitForCatalog(*session, *sidebar);
        QTRY_VERIFY_WITH_TIMEOUT(session->outlineRevisions(m_ownProject).size() == 3, 20000);
        sidebar->rebuildNow();
        QTRY_VERIFY(sidebar->listContent()->findChild<QWidget*>(QStringLiteral("resultsRevisionRow:1")));
        const QList<TabStop> stops = host.stopsInside();
        QStringList reached;
        QWidget* rowStop = nullptr;
        for (const TabStop& stop : stops) {
            const QString name = stop.widget ? stop.widget->objectName() : QString();
            reached << name;
            if (name.startsWith(QStringLiteral("resultsCatalogRow:")) || name.startsWith(QStringLiteral("resultsRevisionRow:"))) {
                QVERIFY2(!rowStop, qPrintable(QStringLiteral("rows met by Tab: ") + reached.join(QStringLiteral(", "))));
                rowStop = stop.widget.data();
            }
        }
        QVERIFY2(reached.contains(QStringLiteral("resultsCatalogDisclosure")), qPrintable(reached.join(QStringLiteral(", "))));
        QVERIFY(rowStop);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        QCOMPARE(QAccessible::queryAccessibleInterface(sidebar->listContent())->role(), QAccessible::List);

        rowStop->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rowStop, Qt::Key_Home);
        QStringList walked{QApplication::focusWidget()->objectName()};
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            if (QApplication::focusWidget()->objectName() == walked.constLast())
                break;
            walked << QApplication::focusWidget()->objectName();
        }
        const QStringList revisions{QStringLiteral("resultsRevisionRow:3"), QStringLiteral("resultsRevisionRow:2"),
                                    QStringLiteral("resultsRevisionRow:1")};
        const qsizetype firstRevision = walked.indexOf(revisions.constFirst());
        QVERIFY2(firstRevision > 0 && walked.mid(firstRevision, 3) == revisions, qPrintable(walked.join(QStringLiteral(", "))));

        auto* first = sidebar->listContent()->findChild<QWidget*>(QStringLiteral("resultsRevisionRow:1"));
        first->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* before = QAccessible::queryAccessibleInterface(first);
        QCOMPARE(before->role(), QAccessible::Button);
        QVERIFY(before->state().selectable && !before->state().selected);
        QTest::keyClick(first, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(session->revisionNumber(), std::optional<qint64>(1), 20000);
        sidebar->rebuildNow();
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QStringLiteral("resultsRevisionRow:1"));
        QVERIFY(QAccessible::queryAccessibleInterface(focused)->state().selected);
    }

    void searchFollowsTheSession()
    {
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.show();
        waitForCatalog(*session, sidebar);

        sidebar.searchField()->setText(QStringLiteral("  Alpha  "));
        QCOMPARE(session->catalog().searchQuery(), QStringLiteral("Alpha"));
        QCOMPARE(sidebar.searchField()->text(), QStringLiteral("Alpha"));
        QVERIFY(sidebar.clearSearchButton()->isVisibleTo(&sidebar));
        QTRY_VERIFY_WITH_TIMEOUT(!session->catalog().isLoading() && session->catalog().projects().size() == 1, 20000);
        sidebar.rebuildNow();
        QVERIFY(row(sidebar, m_otherProject));
        QVERIFY(sidebar.listTexts().contains(QStringLiteral("Showing 1 of 1 matches")));

        sidebar.searchField()->setText(QStringLiteral("nothing like this"));
        QTRY_VERIFY_WITH_TIMEOUT(!session->catalog().isLoading() && session->catalog().projects().isEmpty(), 20000);
        sidebar.rebuildNow();
        QVERIFY(sidebar.listTexts().contains(QStringLiteral("No results match your search.")));

        // Only spaces: the session's query is unchanged, the clear button still shows.
        sidebar.clearSearchButton()->click();
        QCOMPARE(session->catalog().searchQuery(), QString());
        sidebar.searchField()->setText(QStringLiteral("   "));
        QCOMPARE(session->catalog().searchQuery(), QString());
        QVERIFY(sidebar.clearSearchButton()->isVisibleTo(&sidebar));
    }

    void selectionAndMenus()
    {
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.show();
        waitForCatalog(*session, sidebar);
        QStringList ids;
        for (const ResultsProjectSummary& project : session->catalog().projects())
            ids << project.id;
        QVERIFY(ids.size() >= 4);

        sidebar.handleCatalogClick(ids.at(1), Qt::NoModifier);
        sidebar.handleCatalogClick(ids.at(3), Qt::ShiftModifier);
        QCOMPARE(sidebar.selection().multi.size(), 3);
        sidebar.rebuildNow();
        QVERIFY(sidebar.selectedCountLabel()->isVisibleTo(&sidebar));
        QCOMPARE(sidebar.selectedCountLabel()->text(), QStringLiteral("3 selected"));
        QVERIFY(sidebar.deleteSelectionButton()->isVisibleTo(&sidebar));

        const ResultsProjectSummary inside = session->catalog().projects().at(2);
        std::unique_ptr<QMenu> menu(sidebar.catalogRowMenu(inside, &sidebar));
        QAction* remove = menu->findChild<QAction*>(QStringLiteral("delete"));
        QCOMPARE(remove->text(), QStringLiteral("Delete 3…"));
        QCOMPARE(sidebar.deleteTargets(inside.id), ids.mid(1, 3));
        const ResultsProjectSummary outside = session->catalog().projects().at(0);
        std::unique_ptr<QMenu> single(sidebar.catalogRowMenu(outside, &sidebar));
        QCOMPARE(single->findChild<QAction*>(QStringLiteral("delete"))->text(), QStringLiteral("Delete…"));
        // "Open conversation" only for another conversation's result.
        const bool foreign = outside.threadID != m_ownThread;
        QCOMPARE(single->findChild<QAction*>(QStringLiteral("openConversation")) != nullptr, foreign);

        // A request, then Cancel: the selection stays.
        sidebar.deleteSelection();
        QVERIFY(sidebar.deleteConfirmation());
        QCOMPARE(sidebar.deleteConfirmation()->text(), QStringLiteral("Permanently delete 3 results?"));
        sidebar.cancelDelete();
        QVERIFY(sidebar.pendingDeleteIDs().isEmpty());
        QCOMPARE(sidebar.selection().multi.size(), 3);
    }

    void singleDeleteWording()
    {
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.show();
        waitForCatalog(*session, sidebar);
        sidebar.requestDelete({m_ownProject});
        QCOMPARE(sidebar.deleteConfirmation()->text(), QStringLiteral("Permanently delete this result?"));
        QCOMPARE(sidebar.deleteConfirmation()->informativeText(),
                 QStringLiteral("This removes all 3 revisions in \u201CQuarterly plan\u201D. This cannot be undone."));
        sidebar.requestDelete({m_otherProject});
        QCOMPARE(sidebar.deleteConfirmation()->informativeText(),
                 QStringLiteral("This removes \u201CAlpha market scan\u201D from Results. This cannot be undone."));
        sidebar.requestDelete({QStringLiteral("not-listed")});
        QCOMPARE(sidebar.deleteConfirmation()->informativeText(),
                 QStringLiteral("This removes the result from disk. This cannot be undone."));
        sidebar.cancelDelete();
    }

    void deletesSeveralFromTheHeader()
    {
        const QString first = commitProject(QStringLiteral("sidebar-doomed-1"), QStringLiteral("Doomed one"), 1);
        const QString second = commitProject(QStringLiteral("sidebar-doomed-2"), QStringLiteral("Doomed two"), 1);
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.show();
        waitForCatalog(*session, sidebar);
        sidebar.handleCatalogClick(first, Qt::NoModifier);
        sidebar.handleCatalogClick(second, Qt::ControlModifier);
        QCOMPARE(sidebar.selection().multi, QSet<QString>({first, second}));
        sidebar.deleteSelectionButton()->click();
        QVERIFY(sidebar.deleteConfirmation());
        QCOMPARE(sidebar.deleteConfirmation()->text(), QStringLiteral("Permanently delete 2 results?"));
        QCOMPARE(sidebar.deleteConfirmation()->informativeText(),
                 QStringLiteral("This removes 2 results from disk. This cannot be undone."));
        sidebar.confirmDelete();
        QVERIFY(sidebar.isDeletingProject());
        QVERIFY(!sidebar.deleteSelectionButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar.isDeletingProject(), 20000);
        QVERIFY(!sidebar.selection().multi.contains(first));
        QVERIFY(!sidebar.selection().multi.contains(second));
        QTRY_VERIFY_WITH_TIMEOUT(!session->catalog().isLoading(), 20000);
        for (const ResultsProjectSummary& project : session->catalog().projects())
            QVERIFY(project.id != first && project.id != second);
    }

    void renamesFromTheRowMenu()
    {
        const QString project = commitProject(QStringLiteral("sidebar-rename"), QStringLiteral("Old name"), 1);
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.show();
        waitForCatalog(*session, sidebar);
        ResultsProjectSummary summary;
        for (const ResultsProjectSummary& candidate : session->catalog().projects())
            if (candidate.id == project)
                summary = candidate;
        std::unique_ptr<QMenu> menu(sidebar.catalogRowMenu(summary, &sidebar));
        menu->findChild<QAction*>(QStringLiteral("rename"))->trigger();
        ResultsRenameProjectSheet* sheet = sidebar.renameSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->draft(), QStringLiteral("Old name"));
        QCOMPARE(sidebar.renameProjectID(), std::optional<QString>(project));

        sheet->titleField()->setText(QString(121, u'x'));
        QVERIFY(!sheet->renameButton()->isEnabled());
        QCOMPARE(sheet->messageLine()->text(), QStringLiteral("Title is too long (maximum 120 characters)."));
        sheet->titleField()->setText(QStringLiteral("  New name  "));
        QVERIFY(sheet->renameButton()->isEnabled());
        sheet->renameButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar.renameProjectID(), 20000);
        QVERIFY(!sheet->isVisible());
        bool renamed = false;
        for (const ResultsProjectSummary& candidate : session->catalog().projects())
            renamed = renamed || (candidate.id == project && candidate.title == QStringLiteral("New name"));
        QVERIFY(renamed);
    }

    void foreignBannerOpensTheConversationOnce()
    {
        auto session = boundSession(m_ownThread);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        QList<std::function<void()>> completions;
        QStringList opened;
        sidebar.setOnOpenConversation([&](const ResultsProjectSummary& project, std::function<void()> done) {
            opened << project.threadID;
            completions << done;
        });
        sidebar.show();
        waitForCatalog(*session, sidebar);
        sidebar.handleCatalogClick(m_otherProject, Qt::NoModifier);
        QTRY_VERIFY_WITH_TIMEOUT(session->isViewingForeignProject(), 20000);
        QTRY_VERIFY(sidebar.foreignBanner()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.openConversationButton()->isVisibleTo(&sidebar));
        sidebar.openConversationButton()->click();
        sidebar.openConversationButton()->click();
        QCOMPARE(opened, QStringList{QStringLiteral("sidebar-other")});
        QVERIFY(sidebar.openingConversationRow()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.openConversationButton()->isVisibleTo(&sidebar));
        completions.first()();
        QVERIFY(!sidebar.isOpeningConversation());

        sidebar.backToChatButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isViewingForeignProject(), 20000);
        QTRY_VERIFY(!sidebar.foreignBanner()->isVisibleTo(&sidebar));
    }

    void backendNotReadyThenReady()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::starting());
        UserDefaults store(m_folder.filePath(QStringLiteral("late.json")));
        ResultsSession session(store, nullptr);
        ResultsSidebarContext sidebar(&session, &endpoint);
        sidebar.show();
        QCOMPARE(session.catalog().loadError(), std::optional<QString>(QStringLiteral("Backend not ready.")));
        sidebar.rebuildNow();
        QVERIFY(sidebar.listTexts().contains(QStringLiteral("Backend not ready.")));
        QVERIFY(sidebar.listTexts().contains(QStringLiteral("No saved results yet.")));
        endpoint.setState(BackendState::ready());
        QTRY_VERIFY_WITH_TIMEOUT(!session.catalog().projects().isEmpty(), 20000);
    }

    void render_data() { addAppearanceRows(); }

    void render()
    {
        RowAppearance appearance;
        auto session = boundSession(m_ownThread);
        QTRY_VERIFY_WITH_TIMEOUT(session->current().has_value(), 20000);
        ResultsSidebarContext sidebar(session.get(), m_endpoint.get());
        sidebar.resize(280, 520);
        sidebar.show();
        waitForCatalog(*session, sidebar);
        QTRY_VERIFY_WITH_TIMEOUT(session->outlineRevisions(m_ownProject).size() == 3, 20000);
        sidebar.handleCatalogClick(m_otherProject, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(session->isViewingForeignProject(), 20000);
        // The foreign project never shows the revisions of the project viewed before it.
        QVERIFY(session->outlineRevisions(m_otherProject).size() <= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!session->projectLoad().isLoadingProject(), 20000);
        sidebar.rebuildNow();
        QTRY_VERIFY(sidebar.listContent()->height() > 200 && row(sidebar, m_ownProject)->isVisible());
        QVERIFY(sidebar.grab().save(shotPath(QStringLiteral("results-sidebar-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsSidebarContext)
#include "TestResultsSidebarContext.moc"
