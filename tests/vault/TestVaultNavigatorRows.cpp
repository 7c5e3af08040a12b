#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultRowTreeDelegate.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

ProactiveInboxItem rowsTestNote(const QString& id, const QString& projectID = {}, const QString& section = {},
                                const QStringList& tags = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = QStringLiteral("Note ") + id;
    note.body = QStringLiteral("# Heading of ") + id + QStringLiteral("\n\nBody text.");
    note.projectID = projectID;
    note.section = section;
    note.tags = tags;
    return note;
}

CaptureProject rowsTestProject(const QString& id, const QStringList& folders = {})
{
    CaptureProject project;
    project.id = id;
    project.name = QStringLiteral("Project ") + id;
    project.vaultFolderPaths = folders;
    return project;
}

struct RowsTestHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items{rowsTestNote("loose", {}, {}, {"garden", "spring", "roses", "extra"}),
                                    rowsTestNote("top", "p1"), rowsTestNote("bed", "p1", "beds")};
    QList<CaptureProject> projects{rowsTestProject("p1", {"beds"}), rowsTestProject("p2")};
    QStringList folderCreations;
    bool loadingMore = false;
    bool hasMore = false;

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        v.capturesHasMore = hasMore;
        v.capturesLoadingMore = loadingMore;
        v.onCreateVaultFolder = [this](const QString& project, const QString& parent, const QString& name) -> QCoro::Task<> {
            folderCreations << project + ":" + parent + ":" + name;
            co_return;
        };
        return v;
    }
};

void openRowsFolderSheet(VaultNavigatorColumn& column, const QString& rowID)
{
    QMenu menu;
    column.fillOutlineRowContextMenu(rowID, &menu);
    for (QAction* action : menu.actions()) {
        if (action->text() == QStringLiteral("New Folder…"))
            action->trigger();
    }
}

QLineEdit* rowsSheetField(VaultNavigatorColumn& column)
{
    if (!column.presentedDialog() || !column.presentedDialog()->isVisible())
        return nullptr;
    return column.presentedDialog()->findChild<QLineEdit*>();
}

} // namespace

class TestVaultNavigatorRows : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().remove(QString::fromLatin1(VaultNavigatorColumn::collapsedFolderIDsKey));
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("standard"));
    }

    void noteRowsUseOneFontPerLine()
    {
        RowsTestHost host;
        host.session.setShowingRecentlyDeleted(true);
        VaultNavigatorColumn column(host.values());
        column.setDeletedItems(host.items);
        column.resize(300, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_VERIFY_WITH_TIMEOUT(column.noteList()->rowIndex("n:loose").isValid(), 10000);
        const QModelIndex item = column.noteList()->rowIndex("n:loose");
        const QStringList lines = item.data(VaultRowTree::noteLinesRole).toStringList();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Note loose"));
        QCOMPARE(lines.at(2), QStringLiteral("#garden #spring #roses"));

        auto* delegate = qobject_cast<VaultRowTreeDelegate*>(column.noteList()->itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(delegate->titleFont().pixelSize(), 14);
        QCOMPARE(delegate->titleFont().weight(), QFont::Medium);
        QCOMPARE(delegate->captionFont().pixelSize(), 11);
        QCOMPARE(delegate->tagFont().pixelSize(), 10);
        // Three lines in three sizes, with padding and spacing, make a taller row than a title alone.
        const QModelIndex top = column.noteList()->rowIndex("n:top");
        QVERIFY(top.isValid());
        const int tagged = column.noteList()->visualRect(item).height();
        const int plain = column.noteList()->visualRect(top).height();
        QVERIFY2(tagged > plain, qPrintable(QStringLiteral("%1 vs %2").arg(tagged).arg(plain)));
        QVERIFY(plain >= QFontMetrics(delegate->titleFont()).height() + 8);
    }

    // Deleted rows keep the column's inset: the text starts clear of the card's edge and each
    // Restore button sits inside its row with room around it.
    void deletedRowsKeepClearOfTheEdges()
    {
        RowsTestHost host;
        host.session.setShowingRecentlyDeleted(true);
        VaultNavigatorColumn column(host.values());
        column.setDeletedItems(host.items);
        column.resize(300, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* list = column.noteList();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowIndex("n:top").isValid(), 10000);
        const QModelIndex row = list->rowIndex("n:top");
        const QRect rowRect = list->visualRect(row);
        QWidget* viewport = list->viewport();

        QWidget* cell = list->indexWidget(list->rowIndex("n:top", 1));
        QVERIFY(cell);
        auto* restore = qobject_cast<QPushButton*>(cell);
        if (!restore)
            restore = cell->findChild<QPushButton*>();
        QVERIFY(restore);
        QCOMPARE(restore->text(), QStringLiteral("Restore"));
        QTRY_VERIFY(restore->isVisible());
        const QRect button(restore->mapTo(viewport, QPoint(0, 0)), restore->size());
        QVERIFY2(button.right() <= viewport->width() - 8, qPrintable(QString::number(viewport->width() - button.right())));
        QVERIFY2(button.height() <= restore->sizeHint().height(), qPrintable(QString::number(button.height())));

        // The first drawn column of the row's text.
        const QImage shot = viewport->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const int y0 = int(rowRect.top() * ratio);
        const int y1 = int(rowRect.bottom() * ratio);
        const QRgb background = shot.pixel(0, (y0 + y1) / 2);
        int firstInk = shot.width();
        for (int y = y0; y <= y1; ++y) {
            for (int x = 0; x < int(button.left() * ratio) && x < firstInk; ++x) {
                if (shot.pixel(x, y) != background)
                    firstInk = x;
            }
        }
        QVERIFY2(firstInk / ratio >= 10, qPrintable(QString::number(firstInk / ratio)));
    }

    // A right press opens the row's menu without making the row the view's current one, whose
    // focus frame would stay drawn round it like an edit box.
    void aRightPressLeavesNoFrameOnTheRow()
    {
        RowsTestHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(300, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* rail = column.railList();
        QTRY_VERIFY_WITH_TIMEOUT(rail->rowIndex("n:bed").isValid(), 10000);
        rail->expandAll();
        const QModelIndex row = rail->rowIndex("n:bed");
        rail->setFocus();
        QTRY_VERIFY(rail->hasFocus());
        const QModelIndex before = rail->currentIndex();
        // Through the window, as the desktop delivers it: the press, then the menu.
        const QPoint at = rail->viewport()->mapTo(&column, rail->visualRect(row).center());
        QTest::mouseClick(column.windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QVERIFY(!menu->actions().isEmpty());
        menu->close();
        QCOMPARE(rail->currentIndex(), before);
        QVERIFY(rail->currentIndex() != row);
    }

    void arrowKeysMoveTheRailSelection()
    {
        RowsTestHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(300, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE_WITH_TIMEOUT(column.projectRailListSelection(), QStringLiteral("__all__"), 10000);
        VaultRowTree* rail = column.railList();
        rail->setFocus();
        const QStringList ids = rail->rowIDs();
        const qsizetype all = ids.indexOf(QStringLiteral("__all__"));
        QVERIFY(all >= 0 && all + 1 < ids.size());
        // The first note opened by itself; Up goes from it to All Notes, which closes it.
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>(ids.at(all + 1).mid(2)));
        QTest::keyClick(rail, Qt::Key_Up);
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        QCOMPARE(host.session.selectedNoteID(), std::nullopt);
        QTest::keyClick(rail, Qt::Key_Down);
        QCOMPARE(column.projectRailListSelection(), ids.at(all + 1));
        QTest::keyClick(rail, Qt::Key_Up);
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        QCOMPARE(host.session.selectedProjectID(), QString());

        // Down to the first project selects it in the session too.
        while (!column.projectRailListSelection().startsWith(QStringLiteral("p:")))
            QTest::keyClick(rail, Qt::Key_Down);
        QCOMPARE(host.session.selectedProjectID(), QStringLiteral("p1"));
        // Left closes the selected project's row, Right opens it again.
        QVERIFY(rail->isRowExpanded(QStringLiteral("p:p1")));
        QTest::keyClick(rail, Qt::Key_Left);
        QVERIFY(!rail->isRowExpanded(QStringLiteral("p:p1")));
        QVERIFY(column.collapsedVaultOutlineFolderIDs().contains(QStringLiteral("p:p1")));
        QTest::keyClick(rail, Qt::Key_Right);
        QVERIFY(rail->isRowExpanded(QStringLiteral("p:p1")));
        // Up from the top stays on the first row.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(rail, Qt::Key_Up);
        QCOMPARE(column.projectRailListSelection(), ids.first());
    }

    void modernHighlightsAreRoundedAndInset_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("classic") << int(KavoLayout::Classic) << QRectF(0, 10, 200, 30);
        QTest::newRow("modern") << int(KavoLayout::Modern) << QRectF(6, 11, 188, 28);
    }
    void modernHighlightsAreRoundedAndInset()
    {
        QFETCH(int, layout);
        QFETCH(QRectF, expected);
        RowsTestHost host;
        QWidget window;
        auto* box = new QVBoxLayout(&window);
        auto* column = new VaultNavigatorColumn(host.values(), &window);
        box->addWidget(column);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(column->railList()->roundedHighlights(), KavoLayout(layout) == KavoLayout::Modern);
        QCOMPARE(column->railList()->highlightRect(QRect(0, 10, 200, 30)), expected);
        // The selected row carries its highlight colour for the row painter.
        QTRY_VERIFY_WITH_TIMEOUT(column->railList()->rowIndex("__all__").isValid(), 10000);
        const QColor highlight =
            column->railList()->rowIndex("__all__").data(VaultRowTree::highlightRole).value<QColor>();
        QVERIFY(highlight.isValid());
        QVERIFY(qAbs(highlight.alphaF() - ThemeLookup::currentTheme().accent.base.alphaF() * 0.12) < 0.005);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Modern);
        QVERIFY(column->railList()->roundedHighlights());
    }

    void loadMoreShowsProgressWhileLoading()
    {
        RowsTestHost host;
        host.hasMore = true;
        VaultNavigatorColumn column(host.values());
        column.resize(300, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QVERIFY(column.loadMoreButton()->isVisible());
        QVERIFY(!column.loadMoreProgress()->isVisible());
        host.loadingMore = true;
        column.setValues(host.values());
        QVERIFY(!column.loadMoreButton()->isVisible());
        QVERIFY(column.loadMoreProgress()->isVisible());
        QVERIFY(column.loadMoreProgress()->width() < InlineSpinner::kSize);
        host.hasMore = false;
        column.setValues(host.values());
        QVERIFY(!column.loadMoreProgress()->isVisible());
    }

    void foldersSlideUnlessMotionIsCalm_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("animated");
        QTest::newRow("standard") << "standard" << true;
        QTest::newRow("vivid") << "vivid" << true;
        QTest::newRow("calm") << "calm" << false;
    }
    void foldersSlideUnlessMotionIsCalm()
    {
        QFETCH(QString, level);
        QFETCH(bool, animated);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, level);
        RowsTestHost host;
        VaultNavigatorColumn column(host.values());
        QTRY_COMPARE_WITH_TIMEOUT(column.outlineAnimated(), animated, 10000);
        QCOMPARE(column.railList()->isAnimated(), animated);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, animated ? QStringLiteral("calm")
                                                                                 : QStringLiteral("standard"));
        QTRY_COMPARE_WITH_TIMEOUT(column.railList()->isAnimated(), !animated, 10000);
    }

    void aFailedNewFolderKeepsTheTypedName()
    {
        RowsTestHost host;
        VaultNavigatorColumn column(host.values());
        openRowsFolderSheet(column, "p:p1");
        QTRY_VERIFY_WITH_TIMEOUT(rowsSheetField(column), 10000);
        rowsSheetField(column)->setText(QStringLiteral("Tulips"));
        for (QPushButton* button : column.presentedDialog()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Create"))
                button->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(host.folderCreations, QStringList({"p1::Tulips"}), 10000);
        QCOMPARE(host.session.newVaultFolderName(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!column.presentedDialog() || !column.presentedDialog()->isVisible(), 10000);

        // The folder did not appear: the sheet opens again with the name.
        openRowsFolderSheet(column, "p:p1");
        QTRY_VERIFY_WITH_TIMEOUT(rowsSheetField(column), 10000);
        QCOMPARE(rowsSheetField(column)->text(), QStringLiteral("Tulips"));
        QCOMPARE(host.session.newVaultFolderName(), QStringLiteral("Tulips"));
        for (QPushButton* button : column.presentedDialog()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!host.session.showNewVaultFolderSheet(), 10000);

        // Elsewhere the sheet starts empty; after Cancel the name is given up.
        openRowsFolderSheet(column, "f:p1:beds");
        QTRY_VERIFY_WITH_TIMEOUT(rowsSheetField(column), 10000);
        QCOMPARE(rowsSheetField(column)->text(), QString());
        qobject_cast<QDialog*>(column.presentedDialog())->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!host.session.showNewVaultFolderSheet(), 10000);
        QVERIFY(!column.pendingChanges().folderSheet);

        // Once the folder exists the name is not offered again.
        openRowsFolderSheet(column, "p:p1");
        QTRY_VERIFY_WITH_TIMEOUT(rowsSheetField(column), 10000);
        rowsSheetField(column)->setText(QStringLiteral("Herbs"));
        for (QPushButton* button : column.presentedDialog()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Create"))
                button->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(host.folderCreations.size(), 2, 10000);
        host.projects.first().vaultFolderPaths << QStringLiteral("Herbs");
        column.setProjects(host.projects);
        QTRY_VERIFY_WITH_TIMEOUT(!column.presentedDialog() || !column.presentedDialog()->isVisible(), 10000);
        openRowsFolderSheet(column, "p:p1");
        QTRY_VERIFY_WITH_TIMEOUT(rowsSheetField(column), 10000);
        QCOMPARE(rowsSheetField(column)->text(), QString());
        QVERIFY(!column.pendingChanges().folderSheet);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QFETCH(int, layout);
        const QString layoutName = layout == int(KavoLayout::Modern) ? QStringLiteral("modern") : QStringLiteral("classic");
        RowsTestHost host;
        host.hasMore = true;
        host.loadingMore = true;
        host.session.setSelectedProjectID("p1");
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        window.setPalette(palette);
        auto* box = new QHBoxLayout(&window);
        auto* column = new VaultNavigatorColumn(host.values(), &window);
        box->addWidget(column);
        // A list of search snippets beside it, with matched words.
        auto* snippets = new VaultRowTree(&window);
        snippets->setRoundedHighlights(layout == int(KavoLayout::Modern));
        snippets->rowModel()->setDataProvider([](const VaultRowModel::Row& row, int column, int role) -> QVariant {
            if (column != 0)
                return {};
            if (row.id == QLatin1String("h:1") && role == VaultRowTree::snippetSegmentsRole)
                return QVariantList{QStringList{"context", "…plant the "}, QStringList{"match", "roses"},
                                    QStringList{"context", " along the south fence before the first "},
                                    QStringList{"match", "frost"}, QStringList{"context", " and water them well."}};
            if (row.id == QLatin1String("n:loose") && role == VaultRowTree::noteLinesRole)
                return QStringList{"Note loose with a rather long title that wraps", "Heading of loose", "#garden #spring"};
            return {};
        });
        snippets->rowModel()->setRows({{"g:1", "Garden plan"}, {"h:1", "snippet"}, {"n:loose", "Note loose"}});
        QColor selected = ThemeLookup::currentTheme().accent.base;
        selected.setAlphaF(0.12);
        snippets->rowModel()->setHighlights({{QStringLiteral("n:loose"), selected}});
        box->addWidget(snippets);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        window.resize(600, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(column->projectRailListSelection(), QStringLiteral("p:p1"), 10000);
        QVERIFY(window.grab().save(
            shotPath(QStringLiteral("vault-navigator-rows-") + appearance.suffix() + "-" + layoutName)));
    }
};

KAVO_TEST(TestVaultNavigatorRows)
#include "TestVaultNavigatorRows.moc"
