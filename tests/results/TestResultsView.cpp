#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/ModernCanvasLayout.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsEditorPane.h"
#include "results/ResultsHeaderControls.h"
#include "results/ResultsRenameProjectSheet.h"
#include "results/ResultsRenderView.h"
#include "results/ResultsRevisionNavigation.h"
#include "results/ResultsSession.h"
#include "results/ResultsView.h"
#include "support/FloatingPaneCanvas.h"
#include "support/PoppedMenu.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/MarkdownRichEditor.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

namespace {

QAbstractButton* resultsViewDestructiveButton(QMessageBox* box)
{
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            return button;
    }
    return nullptr;
}

} // namespace

// The Results main column against the real stand-in: notices that clear themselves, the
// failure banners with Retry, the delete confirmations and their texts, the rename sheet, and
// an edit dropped with a notice when the document changes; rendered light and dark.
class TestResultsView : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_storeCount = 0;

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("view-%1.json").arg(++m_storeCount)));
    }

    QString commit(const QString& thread, const QString& title, const QString& content,
                   const std::optional<QString>& project = std::nullopt)
    {
        const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return ResultsCommitClient::commit(t, m_endpoint.get(), thread, title, QStringLiteral("markdown"), content,
                                               std::nullopt, project);
        });
        return result && result->payload ? result->payload->project.id : QString();
    }

private slots:
    // A layout fed a negative size prints it and keeps going: fail instead.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes"))); }

    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
    }

    void noticesClearThemselves()
    {
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        ResultsView view(&session, m_endpoint.get());
        QSignalSpy changes(&view, &ResultsView::noticeChanged);
        view.showNotice(QStringLiteral("A"));
        QCOMPARE(view.noticeLine()->text(), QStringLiteral("A"));
        view.showNotice(QStringLiteral("B"));
        QCOMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("B")));
        // A's time leaves B alone; B goes after its own four seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!view.exportNotice(), 15000);
        QCOMPARE(changes.count(), 3);
        QVERIFY(view.noticeLine()->isHidden());
    }

    void deleteTextsFollowTheProjectInView()
    {
        const QString own = commit(QStringLiteral("t-view-own"), QStringLiteral("Own plan"), QStringLiteral("# one"));
        const QString foreign = commit(QStringLiteral("t-view-other"), QStringLiteral("Travel notes"), QStringLiteral("# a"));
        QVERIFY(!commit(QStringLiteral("t-view-other"), QStringLiteral("Travel notes"), QStringLiteral("# b"), foreign).isEmpty());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(QStringLiteral("t-view-own"), m_endpoint.get());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == own);
        ResultsView view(&session, m_endpoint.get());
        QTRY_COMPARE(session.revisionCount(), std::optional<qint64>(1));
        QCOMPARE(view.deleteRevisionMessage(), QStringLiteral("This removes the revision from disk. This cannot be undone."));
        QCOMPARE(view.deleteProjectMessage(), QStringLiteral("This removes all 1 revisions in this project. This cannot be undone."));

        session.openProject(foreign, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == foreign && session.revisionCount() == 2);
        QVERIFY(session.isViewingForeignProject());
        QCOMPARE(view.deleteRevisionMessage(),
                 QStringLiteral("This removes the revision from \u201CTravel notes\u201D. This cannot be undone."));
        QCOMPARE(view.deleteProjectMessage(),
                 QStringLiteral("This removes all 2 revisions in \u201CTravel notes\u201D. This cannot be undone."));

        // Confirming deletes the revision on screen; the column follows the session.
        view.requestDeleteRevision();
        QVERIFY(view.openDialog());
        QCOMPARE(view.openDialog()->text(), QStringLiteral("Permanently delete this revision?"));
        resultsViewDestructiveButton(view.openDialog())->click();
        QTRY_COMPARE(session.revisionCount(), std::optional<qint64>(1));
        QVERIFY(!view.exportNotice());
    }

    void failuresShowInNoticesAndBanners()
    {
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        ResultsView view(&session, m_endpoint.get());
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Results"));
        QCOMPARE(view.emptyMessage()->text(),
                 QStringLiteral("Ask Kavo to build a page, chart, video, or report and it will appear here."));
        QCOMPARE(view.deleteProjectMessage(), QStringLiteral("This removes the entire project from disk. This cannot be undone."));
        // Nothing to delete: the notice says so.
        view.requestDeleteRevision();
        resultsViewDestructiveButton(view.openDialog())->click();
        QTRY_COMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Couldn't delete revision.")));
        view.requestDeleteProject();
        resultsViewDestructiveButton(view.openDialog())->click();
        QTRY_COMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Couldn't delete project.")));

        // A project that cannot be loaded: the banner with Retry, and the failed empty state.
        session.openProject(QStringLiteral("0b4f8a52-3c1d-4e6f-9a7b-000000000000"), m_endpoint.get());
        QTRY_VERIFY(session.projectLoad().projectLoadError());
        QVERIFY(!view.loadFailureBanner()->isHidden());
        QVERIFY(!view.retryButton()->isHidden());
        QCOMPARE(view.emptyMessage()->text(), QStringLiteral("This result couldn't be loaded."));
    }

    void renameSheetRenamesTheProjectInView()
    {
        const QString thread = QStringLiteral("t-view-rename");
        const QString project = commit(thread, QStringLiteral("Draft memo"), QStringLiteral("# memo"));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == project);
        ResultsView view(&session, m_endpoint.get());
        view.show();
        view.beginRename();
        ResultsRenameProjectSheet* sheet = view.renameSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->draft(), QStringLiteral("Draft memo"));
        sheet->titleField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet->renameButton()->isEnabled());
        QVERIFY(sheet->messageLine()->isHidden());
        sheet->titleField()->setText(QString(121, u'x'));
        QVERIFY(!sheet->renameButton()->isEnabled());
        QCOMPARE(sheet->messageLine()->text(), QStringLiteral("Title is too long (maximum 120 characters)."));
        sheet->titleField()->setText(QStringLiteral(" ") + QString(120, u'y') + QStringLiteral(" "));
        QVERIFY(sheet->renameButton()->isEnabled());
        sheet->titleField()->setText(QStringLiteral("  Final memo "));
        sheet->renameButton()->click();
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(session.projectTitle(), std::optional<QString>(QStringLiteral("Final memo")));
        QCOMPARE(sheet->draft(), QString());

        // A title that changes while the user types does not replace what they typed.
        view.beginRename();
        QCOMPARE(sheet->draft(), QStringLiteral("Final memo"));
        sheet->titleField()->setText(QStringLiteral("Typed"));
        session.applyProjectRename(project, QStringLiteral("From elsewhere"), QString(), m_endpoint.get());
        QCOMPARE(sheet->draft(), QStringLiteral("Typed"));
        sheet->cancelButton()->click();
        QVERIFY(!sheet->isVisible());
        QVERIFY(!session.renameError());
    }

    void switchingDocumentsEndsAnEdit()
    {
        const QString thread = QStringLiteral("t-view-edit");
        const QString first = commit(thread, QStringLiteral("First"), QStringLiteral("# first"));
        const QString second = commit(QStringLiteral("t-view-edit-2"), QStringLiteral("Second"), QStringLiteral("# second"));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == first);
        ResultsView view(&session, m_endpoint.get());
        view.beginEditing();
        QVERIFY(view.isEditing());
        QCOMPARE(view.editDraft(), QStringLiteral("# first"));
        session.openProject(second, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == second);
        QVERIFY(!view.isEditing());
        QVERIFY(!view.exportNotice()); // an unchanged draft goes without a word
        view.beginEditing();
        QCOMPARE(view.editDraft(), QStringLiteral("# second"));
        view.setEditDraft(QStringLiteral("# second, changed"));
        session.openProject(first, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->projectID == first);
        QVERIFY(!view.isEditing());
        QCOMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral(
            "Editing stopped \u2014 you switched documents. Unsaved changes were discarded.")));
    }

    // A committed Markdown deliverable opens in the editor; Save is offered only for a changed
    // draft, a save adds a version, and a save based on an older version than the newest known
    // shows the conflict banner until "Save anyway".
    void editingSavesNewVersions()
    {
        const QString thread = QStringLiteral("t-view-save");
        const QString project = commit(thread, QStringLiteral("Notes"), QStringLiteral("# Notes\n\nOne"));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());
        ResultsView view(&session, m_endpoint.get());
        view.resize(760, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.isEditOffered());
        QVERIFY(!view.actionButtons()->editButton()->isHidden());
        view.actionButtons()->editButton()->click();
        QVERIFY(view.isEditing());
        QVERIFY(view.actionButtons()->isHidden());
        ResultsEditingControls* controls = view.editingControls();
        QVERIFY(!controls->isHidden());
        QVERIFY(!controls->saveButton()->isEnabled());
        QVERIFY(controls->unsavedLabel()->isHidden());

        MarkdownRichEditor* editor = view.editorPane()->editor();
        QCOMPARE(editor->markdown(), QStringLiteral("# Notes\n\nOne"));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" more"));
        QCOMPARE(view.editDraft(), QStringLiteral("# Notes\n\nOne more"));
        QVERIFY(controls->saveButton()->isEnabled());
        QVERIFY(!controls->unsavedLabel()->isHidden());
        // Typing the loaded text back takes Save away again.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(editor, Qt::Key_Backspace);
        QVERIFY(!controls->saveButton()->isEnabled());
        QVERIFY(controls->unsavedLabel()->isHidden());

        QTest::keyClicks(editor, QStringLiteral(" two"));
        controls->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isEditing(), 20000);
        QCOMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Saved as version 2. Kavo will see this edit.")));
        QTRY_COMPARE(session.revisionNumber(), std::optional<qint64>(2));
        QFile saved(session.current()->committedArtifactURL->toLocalFile());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("# Notes\n\nOne two"));

        view.beginEditing();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" three"));
        commit(thread, QStringLiteral("Notes"), QStringLiteral("# Notes\n\nFrom the agent"), project);
        session.refreshManifest(m_endpoint.get(), project);
        QTRY_COMPARE(view.latestKnownRevision(), std::optional<qint64>(3));
        QVERIFY(view.isEditing());
        controls->saveButton()->click();
        QTRY_VERIFY(!view.editorPane()->conflictBanner()->isHidden());
        QCOMPARE(view.editorPane()->conflictLabel()->text(), ResultsEditorPane::conflictText(3));
        QCOMPARE(view.editorPane()->conflictLabel()->text().count(QStringLiteral("version 3")), 2);
        QVERIFY(view.isEditing());
        QCOMPARE(view.editDraft(), QStringLiteral("# Notes\n\nOne two three"));
        view.editorPane()->saveAnywayButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isEditing(), 20000);
        QCOMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Saved as version 4. Kavo will see this edit.")));
    }

    // Edit is offered for text, Markdown (any case) and HTML saved to Results, never for other
    // kinds or inline deliverables.
    void editIsOfferedForEditableTypes_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("offered");
        QTest::newRow("Markdown in capitals") << QStringLiteral("MarkDown") << true << true;
        QTest::newRow("html") << QStringLiteral("html") << true << true;
        QTest::newRow("image") << QStringLiteral("image") << true << false;
        QTest::newRow("pdf") << QStringLiteral("pdf") << true << false;
        QTest::newRow("inline markdown") << QStringLiteral("markdown") << false << false;
    }
    void editIsOfferedForEditableTypes()
    {
        QFETCH(QString, contentType);
        QFETCH(bool, committed);
        QFETCH(bool, offered);
        const QString thread = QStringLiteral("t-view-offer-") + QString::number(++m_storeCount);
        QFile artifact(m_folder.filePath(QStringLiteral("artifact-%1").arg(m_storeCount)));
        QVERIFY(artifact.open(QIODevice::WriteOnly));
        artifact.write("# text");
        artifact.close();
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.contentType = contentType;
        item.title = QStringLiteral("Offer");
        item.projectID = QStringLiteral("p-offer");
        item.revisionNumber = 1;
        if (committed)
            item.committedArtifactURL = QUrl::fromLocalFile(artifact.fileName());
        else
            item.inlineHTML = QStringLiteral("# text");
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, static_cast<BackendEndpoint*>(nullptr));
        session.receiveDisplayItem(item, thread, static_cast<BackendEndpoint*>(nullptr), thread);
        QVERIFY(session.current());
        ResultsView view(&session, m_endpoint.get());
        QCOMPARE(view.isEditOffered(), offered);
        QCOMPARE(view.actionButtons()->editButton()->isHidden(), !offered);
    }

    void revisionBarStepsThroughTheProject()
    {
        QCOMPARE(ResultsRevisionNavigation::positionLabel(2, 5, false), QStringLiteral("Revision 2 of 5"));
        QCOMPARE(ResultsRevisionNavigation::positionLabel(2, 5, true), QStringLiteral("2/5"));
        QVERIFY(ResultsRevisionNavigation::isAtLatestRevision(std::nullopt, 3));
        QVERIFY(ResultsRevisionNavigation::isAtLatestRevision(3, 3));
        QVERIFY(!ResultsRevisionNavigation::isAtLatestRevision(2, 3));

        const QString thread = QStringLiteral("t-view-steps");
        const QString title = QStringLiteral("Steps through the quarterly plan");
        const QString project = commit(thread, title, QStringLiteral("# one"));
        commit(thread, title, QStringLiteral("# two"), project);
        commit(thread, title, QStringLiteral("# three"), project);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        ResultsView view(&session, m_endpoint.get());
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        session.openProject(project, m_endpoint.get(), 1);
        QTRY_VERIFY(session.revisionNumber() == 1 && session.current() && !session.projectLoad().isLoadingRevision());
        ResultsRevisionNavigation* bar = view.revisionNavigation();
        QTRY_VERIFY(!bar->isHidden());
        QVERIFY(!bar->previousButton()->isEnabled());
        QVERIFY(bar->nextButton()->isEnabled());
        QVERIFY(!bar->latestButton()->isHidden());
        QCOMPARE(bar->positionText()->text(), QStringLiteral("Revision 1 of 3"));
        view.resize(330, 400);
        QCOMPARE(bar->positionText()->text(), QStringLiteral("1/3"));
        QCOMPARE(bar->positionText()->accessibleName(), QStringLiteral("Revision 1 of 3"));
        bar->nextButton()->click();
        QTRY_COMPARE(session.revisionNumber(), std::optional<qint64>(2));
        bar->latestButton()->click();
        QTRY_COMPARE(session.revisionNumber(), std::optional<qint64>(3));
        QTRY_VERIFY(bar->latestButton()->isHidden());
        QVERIFY(!bar->nextButton()->isEnabled());
    }

    void headerActionsKeepTheirWidthBesideALongTitle()
    {
        const QString thread = QStringLiteral("t-view-long-title");
        const QString project = commit(thread, QStringLiteral("Quarterly planning notes for the garden cooperative and its volunteers"),
                                       QStringLiteral("# one"));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        ResultsView view(&session, m_endpoint.get());
        // About the room the column has beside the sidebar and the list in a 1100 px window.
        view.resize(430, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        session.openProject(project, m_endpoint.get(), std::nullopt);
        QTRY_VERIFY(session.current() && !session.projectLoad().isLoadingRevision());
        ResultsActionButtons* actions = view.actionButtons();
        QTRY_VERIFY(!actions->exportButton()->isHidden());
        QCoreApplication::processEvents();
        // The title gives way, cut with "…"; the buttons are never cut ("xport").
        for (QAbstractButton* button : actions->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&view))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
        }
        QVERIFY(actions->geometry().right() <= view.width());
        QVERIFY(view.titleLabel()->width() < view.titleLabel()->fontMetrics().horizontalAdvance(view.titleLabel()->text()));
        // Copy, Export… and More show their symbols only.
        for (QToolButton* button : {actions->copyButton(), actions->exportButton(), actions->moreButton()}) {
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(!button->icon().isNull());
        }
        // The cut title reads whole in its help.
        QCOMPARE(view.titleLabel()->toolTip(),
                 QStringLiteral("Quarterly planning notes for the garden cooperative and its volunteers"));
    }

    // With no pane beside it the header ends at the window's edge: its menus open inside the window.
    void headerMenusOpenInsideTheWindow_data()
    {
        QTest::addColumn<bool>("more");
        QTest::newRow("More") << true;
        QTest::newRow("Export") << false;
    }
    void headerMenusOpenInsideTheWindow()
    {
        QFETCH(bool, more);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addStretch(1);
        auto* actions = new ResultsActionButtons(&window);
        layout->addWidget(actions, 0, Qt::AlignTop);
        connect(actions, &ResultsActionButtons::moreMenuAboutToShow, actions, [](QMenu* menu) {
            menu->clear();
            menu->addAction(QStringLiteral("Permanently delete all revisions of this result"));
        });
        window.setGeometry(QRect(QPoint(20, 40), QSize(420, 200)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = more ? actions->moreButton() : actions->exportButton();
        const std::optional<PoppedMenu> menu = popUpFromLeadingCorner(button);
        QVERIFY(menu);
        QVERIFY2(window.frameGeometry().contains(menu->shown.topRight()), qPrintable(menu->describe()));
        QCOMPARE(menu->shown.right(), menu->button.right());
        QCOMPARE(menu->shown.top(), menu->button.bottom() + 1);
    }

    // Where the window is too narrow for the chat pane beside the column, the pane floats over
    // the column's right part: the empty column's words stay readable beside it.
    void emptyStateKeepsClearOfAFloatingPane()
    {
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        auto* view = new ResultsView(&session, m_endpoint.get());
        // A workspace chat, as the Results pane is.
        FloatingPaneCanvas canvas(view, QSize(1000, 600));
        QVERIFY(canvas.showFloating());
        QLabel* empty = view->emptyMessage();
        QVERIFY(empty->text().startsWith(QStringLiteral("Ask Kavo to build")));
        QWidget* pane = canvas.pane();
        QTRY_VERIFY(empty->isVisible() && pane->isVisible());
        const auto textArea = [&] { return QRect(empty->mapTo(&canvas, QPoint(0, 0)), empty->size()); };
        QTRY_VERIFY2(textArea().right() < pane->geometry().left(),
                     qPrintable(QStringLiteral("text to x %1, pane from x %2").arg(textArea().right()).arg(pane->geometry().left())));
        // The words wrap whole in the narrower room.
        QTRY_VERIFY2(empty->height() >= empty->heightForWidth(empty->width()),
                     qPrintable(QStringLiteral("%1 high, needs %2").arg(empty->height()).arg(empty->heightForWidth(empty->width()))));
        // Docked beside the column, the pane leaves the whole column to it again.
        canvas.resize(1800, 600);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QWidget* page = empty->parentWidget();
        QTRY_COMPARE(page->contentsRect(), page->rect());
    }

    // The same floating pane over a result: the header's actions stay beside it, in reach.
    void headerKeepsClearOfAFloatingPane()
    {
        const QString thread = QStringLiteral("t-view-floating-header");
        const QString project = commit(thread, QStringLiteral("result above"), QStringLiteral("# Deliverable"));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        auto* view = new ResultsView(&session, m_endpoint.get());
        FloatingPaneCanvas canvas(view, QSize(1100, 600));
        QVERIFY(canvas.showFloating());
        session.openProject(project, m_endpoint.get(), std::nullopt);
        QTRY_VERIFY(session.current() && !session.projectLoad().isLoadingRevision());
        QWidget* pane = canvas.pane();
        ResultsActionButtons* actions = view->actionButtons();
        QTRY_VERIFY(pane->isVisible() && actions->moreButton()->isVisible());
        const auto right = [&] { return actions->moreButton()->mapTo(&canvas, QPoint(actions->moreButton()->width(), 0)).x(); };
        QTRY_VERIFY2(right() < pane->geometry().left(),
                     qPrintable(QStringLiteral("actions to x %1, pane from x %2").arg(right()).arg(pane->geometry().left())));
        for (QAbstractButton* button : actions->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(view))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
        }
        // Docked beside the column, the header takes its whole width again.
        canvas.resize(1800, 600);
        QTRY_VERIFY(canvas.currentMetrics().docked);
        QTRY_COMPARE(view->headerRow()->parentWidget()->contentsMargins(), QMargins());
    }

    void rendersTheColumn_data() { addAppearanceRows(); }

    void rendersTheColumn()
    {
        RowAppearance appearance;
        const QString thread = QStringLiteral("t-view-shot-") + appearance.suffix();
        commit(thread, QStringLiteral("Launch checklist"),
               QStringLiteral("# Launch checklist\n\n- Invite **ten** teams\n- Measure weekly use\n\n> Keep it small."));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());
        ResultsView view(&session, m_endpoint.get());
        view.resize(620, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.renderView()->shownViewName(), QStringLiteral("ResultsRenderMarkdown"));
        view.showNotice(QStringLiteral("Exported to Downloads."));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-view-") + appearance.suffix())));
        view.beginEditing();
        view.applySaveOutcome(ResultsEditOutcome::newerRevisionExists(4));
        QVERIFY(!view.editorPane()->conflictBanner()->isHidden());
        // The whole wrapped text fits above the toolbar.
        ResultsEditorPane* pane = view.editorPane();
        QTRY_VERIFY(pane->conflictBanner()->height() >= pane->conflictBanner()->minimumSizeHint().height()
                    && pane->conflictBanner()->geometry().bottom() < pane->formatToolbar()->geometry().top()
                    && pane->conflictLabel()->height() >= pane->conflictLabel()->heightForWidth(pane->conflictLabel()->width()));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-view-editing-") + appearance.suffix())));

        auto emptyStore = freshStore();
        ResultsSession empty(*emptyStore, nullptr);
        ResultsView emptyView(&empty, m_endpoint.get());
        emptyView.resize(620, 420);
        emptyView.show();
        QVERIFY(QTest::qWaitForWindowExposed(&emptyView));
        QVERIFY(emptyView.grab().save(shotPath(QStringLiteral("results-view-empty-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsView)
#include "TestResultsView.moc"
