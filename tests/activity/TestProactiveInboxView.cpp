#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxView.h"
#include "design/PopupPlacement.h"
#include "design/ThemeLookup.h"
#include "design/TopControlButtons.h"
#include "support/PoppedMenu.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "platform/ReduceMotion.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

ProactiveInboxItem inboxNote(const QString& id, const QString& content, const QString& status = QStringLiteral("inbox"))
{
    ProactiveInboxItem item;
    item.id = id;
    item.content = content;
    item.itemType = QStringLiteral("capture");
    item.kind = QStringLiteral("raw");
    item.status = status;
    return item;
}

ProactiveInboxItem inboxObservation(const QString& id, const QString& content)
{
    ProactiveInboxItem item;
    item.id = id;
    item.content = content;
    item.itemType = QStringLiteral("proactive");
    item.kind = QStringLiteral("observation");
    item.approvalStatus = QStringLiteral("pending");
    item.source = QStringLiteral("curiosity");
    return item;
}

CaptureProject inboxProject(const QString& id, const QString& name)
{
    CaptureProject project;
    project.id = id;
    project.name = name;
    return project;
}

QStringList menuEntries(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles << action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    return titles;
}

// Callbacks that record what the view asked for; confirmations answer at once.
struct InboxCalls
{
    QStringList log;
    QList<ProactiveInboxView::Completion> completions;
    bool confirm = true;

    ProactiveInboxView::Callbacks callbacks()
    {
        ProactiveInboxView::Callbacks c;
        c.onEngage = [this](const ProactiveInboxItem& item, ProactiveInboxView::Completion done) {
            log << QStringLiteral("engage ") + item.id;
            completions << done;
        };
        c.onApprove = [this](const ProactiveInboxItem& item, ProactiveInboxView::Completion done) {
            log << QStringLiteral("approve ") + item.id;
            completions << done;
        };
        c.onDismiss = [this](const ProactiveInboxItem& item) { log << QStringLiteral("dismiss ") + item.id; };
        c.onDelete = [this](const ProactiveInboxItem& item) { log << QStringLiteral("delete ") + item.id; };
        c.onFile = [this](const ProactiveInboxItem& item, const CaptureProject& project, ProactiveInboxView::Confirmation done) {
            log << QStringLiteral("file %1 %2").arg(item.id, project.id);
            done(confirm);
        };
        c.onArchive = [this](const ProactiveInboxItem& item, ProactiveInboxView::Confirmation done) {
            log << QStringLiteral("archive ") + item.id;
            done(confirm);
        };
        c.onUnarchive = [this](const ProactiveInboxItem& item, ProactiveInboxView::Confirmation done) {
            log << QStringLiteral("unarchive ") + item.id;
            done(confirm);
        };
        c.onProcess = [this](const ProactiveInboxItem& item) { log << QStringLiteral("process ") + item.id; };
        c.onCreateProject = [this](const QString& name, const std::optional<ProactiveInboxItem>& item) {
            log << QStringLiteral("create [%1] %2").arg(name, item ? item->id : QString());
        };
        c.onShowArchived = [this] { log << QStringLiteral("show archived"); };
        return c;
    }
};

void paintInboxPanel(QWidget& view)
{
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
    view.setPalette(palette);
}

} // namespace

// The "On my mind" panel: its states, cards, selection, filing, sheet and confirmations.
class TestProactiveInboxView : public QObject
{
    Q_OBJECT
private slots:
    void contentFollowsLoadingErrorAndItems()
    {
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        view.setLoading(true);
        view.setError(QStringLiteral("Could not load inbox."));
        QCOMPARE(view.content(), ProactiveInboxView::Content::loading);
        QCOMPARE(view.stateTitle()->text(), QStringLiteral("Loading notes and projects…"));
        view.setLoading(false);
        QCOMPARE(view.content(), ProactiveInboxView::Content::error);
        QCOMPARE(view.stateHint()->text(), QStringLiteral("The backend may still be starting. Try again in a moment."));
        view.setItems({inboxNote("a", "Archived already", "archived")});
        QCOMPARE(view.content(), ProactiveInboxView::Content::empty);
        QCOMPARE(view.stateTitle()->text(), QStringLiteral("Nothing on my mind right now"));
        QVERIFY(view.errorLine()->isVisibleTo(&view));
        QVERIFY(view.stateHint()->text().startsWith(QStringLiteral("Write a note, or save a thought from the Quick Panel with ")));
        view.setItems({inboxNote("n1", "Buy milk")});
        QCOMPARE(view.content(), ProactiveInboxView::Content::list);
        QCOMPARE(view.cards().size(), 1);
        QVERIFY(calls.log.isEmpty());
        view.filterPicker()->setCurrentIndex(1);
        QCOMPARE(calls.log, QStringList{"show archived"});
        QCOMPARE(view.stateTitle()->text(), QStringLiteral("No archived items"));
        QVERIFY(!view.stateHint()->isVisibleTo(&view));
        view.filterPicker()->setCurrentIndex(0);
        QCOMPARE(calls.log, QStringList{"show archived"});
    }

    // In the toolbar's popover the empty panel's wrapped hint gets every line it needs, also when
    // the popover opened on the loading panel (the inbox reloads as it opens).
    void theEmptyHintGetsItsHeightInThePopover_data()
    {
        QTest::addColumn<bool>("loadingFirst");
        QTest::newRow("empty at once") << false;
        QTest::newRow("after loading") << true;
    }
    void theEmptyHintGetsItsHeightInThePopover()
    {
        QFETCH(bool, loadingFirst);
        InboxCalls calls;
        QPointer<ProactiveInboxView> view;
        TopControlButtons::Inputs inputs;
        inputs.makeInboxView = [&] {
            view = new ProactiveInboxView(calls.callbacks());
            view->setLoading(loadingFirst);
            return view.data();
        };
        QWidget window;
        window.resize(900, 700);
        auto* row = new TopControlButtons(inputs, &window);
        row->move(480, 8);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        row->setInboxPopoverShown(true);
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        view->setLoading(false);
        QCOMPARE(view->content(), ProactiveInboxView::Content::empty);
        QLabel* hint = view->stateHint();
        QTRY_VERIFY(hint->isVisible());
        const auto fits = [hint] { return hint->width() > 0 && hint->height() >= hint->heightForWidth(hint->width()); };
        QTRY_VERIFY2_WITH_TIMEOUT(fits(), qPrintable(QStringLiteral("hint %1 × %2, needs %3")
                                                         .arg(hint->width())
                                                         .arg(hint->height())
                                                         .arg(hint->heightForWidth(hint->width()))),
                                  5000);
        QVERIFY(hint->heightForWidth(hint->width()) > hint->fontMetrics().lineSpacing());
        row->setInboxPopoverShown(false);
    }

    void tagChipsFoldRepeatsAndCap_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("one chip") << QStringList{"#work", "work", "  ##work ", "#", ""} << QStringList{"#work"} << QStringList{"work"};
        QTest::newRow("case kept apart") << QStringList{"Work", "work"} << QStringList{"#Work", "#work"} << QStringList{"Work", "work"};
        QTest::newRow("limit two") << QStringList{"a", "b", "c"} << QStringList{"#a", "#b"} << QStringList{"a", "b"};
        const QString fifty(50, u'x');
        QTest::newRow("long tag capped") << QStringList{fifty} << QStringList{"#" + QString(38, u'x') + QChar(0x2026)}
                                         << QStringList{fifty};
        const QString longA = QString(40, u'p') + QString(50, u'a') + QString(16, u's');
        const QString longB = QString(40, u'p') + QString(50, u'b') + QString(16, u's');
        const QString longID = QString(40, u'p') + QChar(0x2026) + "106" + QChar(0x2026) + QString(16, u's');
        QTest::newRow("same long id") << QStringList{longA, longB} << QStringList{"#" + QString(38, u'p') + QChar(0x2026),
                                                                                 "#" + QString(38, u'p') + QChar(0x2026)}
                                      << QStringList{longID, longID + "|1"};
    }
    void tagChipsFoldRepeatsAndCap()
    {
        QFETCH(QStringList, tags);
        QStringList labels;
        QStringList ids;
        for (const ProactiveInboxView::InboxTagChip& chip : ProactiveInboxView::tagChips(tags, 2)) {
            labels << chip.label;
            ids << chip.id;
        }
        QTEST(labels, "labels");
        QTEST(ids, "ids");
        if (tags.size() == 1 && tags.first().size() == 50)
            QCOMPARE(ProactiveInboxView::tagChips(tags, 2).first().accessibilityLabel, "#" + tags.first());
    }

    // Tab reaches each card's buttons ("Approve", "Discuss", dismiss, more), and each shows its
    // focus, light and dark.
    void cardButtonsShowTheirFocus_data() { addAppearanceRows(); }
    void cardButtonsShowTheirFocus()
    {
        const RowAppearance appearance;
        InboxCalls calls;
        TabWalkHost host{KavoLayout::Modern, QSize(420, 700)};
        auto* view = new ProactiveInboxView(calls.callbacks(), &host);
        host.addPart(view);
        view->setItems({inboxObservation("o1", "Shall I tidy?"), inboxNote("n1", "Note")});
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QStringList reached;
        for (const TabStop& stop : stops)
            reached << (stop.widget ? stop.widget->objectName() : QString());
        QCOMPARE(reached.count(QStringLiteral("InboxDiscuss")), 2);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    // A card's "More actions" menu opens inside the popover, a margin clear of its edge, though
    // the button ends the card at the popover's trailing side.
    void moreActionsOpensInsideThePopover()
    {
        InboxCalls calls;
        QPointer<ProactiveInboxView> view;
        TopControlButtons::Inputs inputs;
        inputs.makeInboxView = [&] {
            view = new ProactiveInboxView(calls.callbacks());
            view->setItems({inboxNote("n1", "Water the tomatoes")});
            return view.data();
        };
        QWidget window;
        window.setGeometry(20, 20, 760, 540);
        auto* row = new TopControlButtons(inputs, &window);
        row->adjustSize();
        row->move(window.width() - row->width() - 12, 8);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        row->setInboxPopoverShown(true);
        QVERIFY(view);
        QWidget* popover = view->window();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QToolButton* more = nullptr;
        QTRY_VERIFY((more = view->cardFor("n1") ? view->cardFor("n1")->findChild<QToolButton*>(QStringLiteral("InboxMore"))
                                                 : nullptr)
                    && more->isVisible());
        const std::optional<PoppedMenu> menu = popUpFromLeadingCorner(more);
        QVERIFY(menu);
        const QRect room(popover->mapToGlobal(QPoint(0, 0)), popover->size());
        QVERIFY2(menu->shown.right() <= room.right() - PopupPlacement::margin && menu->shown.left() >= room.left(),
                 qPrintable(QStringLiteral("%1 in a popover from x %2 to %3")
                                .arg(menu->describe())
                                .arg(room.left())
                                .arg(room.right())));
        QCOMPARE(menu->shown.right(), menu->button.right());
        row->setInboxPopoverShown(false);
    }

    void cardsOfferActionsByKind()
    {
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        ProactiveInboxItem notice = inboxObservation("o2", "FYI");
        notice.approvalMode = QStringLiteral("notify");
        view.setProjects({inboxProject("p1", "Work")});
        view.setItems({inboxObservation("o1", "Shall I tidy?"), notice, inboxNote("n1", "Note")});
        QCOMPARE(menuEntries(view.makeItemMenu(view.items().at(0), &view)), (QStringList{"Approve", "Discuss", "Delete"}));
        QCOMPARE(menuEntries(view.makeItemMenu(view.items().at(1), &view)), (QStringList{"Discuss", "Delete"}));
        QCOMPARE(menuEntries(view.makeItemMenu(view.items().at(2), &view)),
                 (QStringList{"Discuss", "File", "Process", "Archive", "Delete"}));
        QCOMPARE(view.cardFor("n1")->findChildren<QCheckBox*>().size(), 1);
        QCOMPARE(view.cardFor("o1")->findChildren<QCheckBox*>().size(), 0);
        QCOMPARE(ProactiveInboxView::discussButton(view.items().at(0)), ProactiveInboxView::DiscussButton::bordered);
        QCOMPARE(ProactiveInboxView::discussButton(view.items().at(2)), ProactiveInboxView::DiscussButton::prominent);

        // One request in flight: approve and discuss wait everywhere; dismissing still works.
        view.approve(view.items().at(0));
        QCOMPARE(view.loadingItemID(), std::optional<QString>(QStringLiteral("o1")));
        view.engage(view.items().at(2));
        QCOMPARE(calls.log, QStringList{"approve o1"});
        QVERIFY(!view.cardFor("n1")->findChild<QPushButton*>(QStringLiteral("InboxDiscuss"))->isEnabled());
        QCOMPARE(menuEntries(view.makeItemMenu(view.items().at(2), &view)).first(), QStringLiteral("Discuss(off)"));
        view.cardFor("n1")->findChild<QToolButton*>(QStringLiteral("InboxDismiss"))->click();
        view.cardFor("o2")->findChild<QToolButton*>(QStringLiteral("InboxDismiss"))->click();
        QCOMPARE(calls.log, (QStringList{"approve o1", "delete n1", "dismiss o2"}));
        // The item leaving both lists releases the guard; a late completion changes nothing.
        view.setItems({inboxNote("n1", "Note")});
        QVERIFY(!view.loadingItemID());
        view.engage(view.items().at(0));
        calls.completions.first()();
        QCOMPARE(view.loadingItemID(), std::optional<QString>(QStringLiteral("n1")));
        calls.completions.last()();
        QVERIFY(!view.loadingItemID());
    }

    // A failed approval's long reason keeps to its three lines without a line cut through its
    // letters: the last line ends with "…" and the whole reason is its tooltip.
    void aLongApprovalErrorReadsWhole()
    {
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        ProactiveInboxItem item = inboxObservation("o1", "Shall I tidy the downloads folder?");
        QString reason = QStringLiteral("The approval could not be sent because the backend refused the request:");
        for (int part = 0; part < 6; ++part)
            reason += QStringLiteral(" the folder ~/Downloads/archive-%1 is outside the folders you granted").arg(part);
        item.approvalErrorSummary = reason;
        view.setItems({item});
        view.resize(340, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* error = view.cardFor("o1")->findChild<QLabel*>(QStringLiteral("InboxCardError"));
        QVERIFY(error && error->isVisible());
        QTRY_VERIFY2(error->height() >= error->heightForWidth(error->width()),
                     qPrintable(QStringLiteral("%1 high, its lines need %2").arg(error->height()).arg(error->heightForWidth(error->width()))));
        QCOMPARE(error->text(), reason);
        QToolTip::hideText();
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), error->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(error, &hover);
        QTRY_COMPARE(QToolTip::text(), reason);
        QToolTip::hideText();
    }

    void aDismissedCardLeavesOnceTheItemIsGone_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("spring") << false;
        QTest::newRow("reduced motion") << true;
    }

    void aDismissedCardLeavesOnceTheItemIsGone()
    {
        QFETCH(bool, reduceMotion);
        ReduceMotion::shared().setOverride(reduceMotion);
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        view.setItems({inboxNote("n1", "Keep"), inboxObservation("o1", "Going")});
        view.resize(420, 480);
        view.show();
        QPointer<QWidget> leaving = view.cardFor("o1");
        leaving->findChild<QToolButton*>(QStringLiteral("InboxDismiss"))->click();
        QCOMPARE(calls.log, QStringList{"dismiss o1"});
        // Until the backend confirmed, the card stays as it is.
        view.setItems({inboxNote("n1", "Keep"), inboxObservation("o1", "Going")});
        QVERIFY(view.cardFor("o1"));
        view.setItems({inboxNote("n1", "Keep")});
        QVERIFY(leaving && !leaving->isHidden()); // leaving, not yet gone
        QTRY_VERIFY(!view.cardFor("o1"));
        QVERIFY(view.cardFor("n1"));
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void bulkFilingAndConfirmations()
    {
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        view.setProjects({inboxProject("p1", "Work")});
        view.setItems({inboxNote("a", "A"), inboxNote("b", "B")});
        view.setArchivedItems({inboxNote("z", "Z", "archived")});
        view.setSelected(view.items().at(0), true);
        view.setSelected(view.items().at(1), true);
        view.setSelected(view.archivedItems().at(0), true);
        QCOMPARE(view.selectionCountLabel()->text(), QStringLiteral("3 selected"));
        QVERIFY(view.fileMenuButton()->isVisibleTo(&view));
        view.fileSelection(inboxProject("p1", "Work"));
        QCOMPARE(calls.log, (QStringList{"file a p1", "file b p1"}));
        QVERIFY(view.selectedIDs().isEmpty());
        QCOMPARE(view.lastUndoMessage(), std::optional<QString>(QStringLiteral("Filed 2 note(s) to Work")));
        // Nothing confirmed: no success line.
        view.dismissUndoMessage();
        calls.confirm = false;
        view.archiveItem(view.items().at(0));
        QVERIFY(!view.lastUndoMessage());
        calls.confirm = true;
        view.archiveItem(view.items().at(0));
        QCOMPARE(view.lastUndoMessage(), std::optional<QString>(QStringLiteral("Archived note")));
        view.fileItem(view.items().at(1), inboxProject("p1", "Work"));
        QCOMPARE(view.lastUndoMessage(), std::optional<QString>(QStringLiteral("Filed to Work")));
        QTRY_VERIFY_WITH_TIMEOUT(!view.lastUndoMessage(), 6000);
    }

    void newProjectSheetPassesTheNameAsTyped()
    {
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        view.setItems({inboxNote("n1", "Note")});
        view.startNewProject(view.items().at(0));
        QVERIFY(view.newProjectSheet());
        view.setNewProjectName(QStringLiteral("   "));
        QVERIFY(!view.canCreateProject());
        view.cancelNewProject();
        QVERIFY(view.newProjectName().isEmpty());
        view.startNewProject(view.items().at(0));
        view.newProjectSheet()->findChild<QLineEdit*>()->setText(QStringLiteral("  Trips "));
        view.createNewProject();
        QCOMPARE(calls.log, QStringList{"create [  Trips ] n1"});
        QVERIFY(!view.projectTargetItem());
        QVERIFY(view.newProjectName().isEmpty());
    }

    void followsTheModel()
    {
        ActivityViewModel model;
        ProactiveInboxItem archived = inboxNote("x", "X", "archived");
        model.applyCaptureToLists(archived);
        model.applyCaptureToLists(inboxNote("n", "N"));
        InboxCalls calls;
        QScopedPointer<ProactiveInboxView> view(ProactiveInboxView::forModel(&model, calls.callbacks()));
        QCOMPARE(view->items().size(), 1);
        QCOMPARE(view->archivedItems().size(), 1);
        model.applyCaptureToLists(inboxNote("m", "M"));
        QCOMPARE(view->items().first().id, QStringLiteral("m"));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        InboxCalls calls;
        ProactiveInboxView view(calls.callbacks());
        paintInboxPanel(view);
        ProactiveInboxItem observation = inboxObservation("o1", "You mentioned the quarterly report twice today. Shall I draft an outline?");
        observation.detail = QStringLiteral("Seen in two conversations");
        ProactiveInboxItem failed = inboxObservation("o2", "Post the release note to X");
        failed.actionType = QStringLiteral("x_publish");
        failed.body = QStringLiteral("Kavo 0.9.3 is out: faster feeds, calmer inbox.");
        failed.approvalErrorSummary = QStringLiteral("Posting is not available on this backend.");
        ProactiveInboxItem note = inboxNote("n1", "Ideas for the garden: raised beds, a bench by the pear tree");
        note.tags = {QStringLiteral("#home"), QStringLiteral("garden"), QStringLiteral("spring")};
        note.projectName = QStringLiteral("Home and garden");
        view.setProjects({inboxProject("p1", "Work")});
        view.setItems({observation, failed, note});
        view.setSelected(note, true);
        view.showUndoMessage(QStringLiteral("Filed to Work"));
        view.resize(ProactiveInboxView::panelWidth, ProactiveInboxView::panelMaxHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(50);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("inbox-") + appearance.suffix())));
        view.setItems({});
        view.setError(QStringLiteral("Could not load inbox."));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("inbox-error-") + appearance.suffix())));
    }
};

KAVO_TEST(TestProactiveInboxView)
#include "TestProactiveInboxView.moc"
