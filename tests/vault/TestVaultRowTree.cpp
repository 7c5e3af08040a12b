#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultRowTreeDelegate.h"

#include "support/TestRegistry.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Two parents with trailing counts, their children without, and one wide count; `firstParent`
// says which parent comes first.
QList<VaultRowModel::Row> rowTreeCountRows(const QString& wideCount, int firstParent = 0, int children = 40)
{
    QList<VaultRowModel::Row> rows;
    for (const int parent : {firstParent, 1 - firstParent}) {
        const int at = int(rows.size());
        rows.append(VaultRowModel::Row{QStringLiteral("p:%1").arg(parent), QStringLiteral("Project %1").arg(parent),
                                       parent == 0 ? QStringLiteral("8") : wideCount, -1, at});
        for (int child = 0; child < children; ++child)
            rows.append(VaultRowModel::Row{QStringLiteral("n:%1-%2").arg(parent).arg(child),
                                           QStringLiteral("Note %1").arg(child), QString(), at, int(rows.size())});
    }
    return rows;
}

void showRowTree(VaultRowTree& tree, const QList<VaultRowModel::Row>& rows)
{
    tree.resize(260, 400);
    tree.rowModel()->setRows(rows);
    tree.expandAll();
    tree.show();
}

// Rail-like rows: an icon and a title, a count in a smaller right-aligned font on parents, two
// levels deep; `title` is the first child's title.
void showPlainRowTree(VaultRowTree& tree, const QString& title, bool dark)
{
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Text, dark ? QColor(0xee, 0xee, 0xee) : QColor(0x22, 0x22, 0x22));
    palette.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xfa, 0xfa, 0xfa));
    tree.setPalette(palette);
    tree.setTrailingColumnFitsTexts(true);
    QPixmap symbol(16, 16);
    symbol.fill(QColor(0x40, 0x80, 0xc0));
    const QIcon icon(symbol);
    QFont countFont = tree.font();
    countFont.setPixelSize(10);
    tree.rowModel()->setDataProvider([=](const VaultRowModel::Row& row, int column, int role) -> QVariant {
        if (column == 1) {
            if (role == Qt::FontRole)
                return countFont;
            if (role == Qt::ForegroundRole)
                return QBrush(QColor(0x80, 0x80, 0x80));
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        return role == Qt::DecorationRole && row.id != QLatin1String("p:bare") ? QVariant(icon) : QVariant();
    });
    QList<VaultRowModel::Row> rows{{"p:0", "Project", "12345", -1, 0}, {"n:0", title, QString(), 0, 1},
                                   {"f:0", "Folder with a name long enough to be cut in its middle", "7", 0, 2},
                                   {"n:1", title, QString(), 2, 3}, {"p:bare", "No icon", "3", -1, 4}};
    tree.resize(220, 200);
    tree.rowModel()->setRows(rows);
    tree.expandAll();
    tree.show();
}

QImage plainRowTreeImage(VaultRowTree& tree)
{
    return tree.viewport()->grab().toImage();
}

} // namespace

class TestVaultRowTree : public QObject
{
    Q_OBJECT
private slots:
    void theTrailingColumnFitsItsWidestText_data()
    {
        QTest::addColumn<QString>("wideCount");
        QTest::newRow("two digits") << QStringLiteral("16");
        QTest::newRow("five digits") << QStringLiteral("12345");
        QTest::newRow("no counts but one") << QString();
    }
    void theTrailingColumnFitsItsWidestText()
    {
        QFETCH(QString, wideCount);
        const QList<VaultRowModel::Row> rows = rowTreeCountRows(wideCount);
        // The view's own measure of every row.
        VaultRowTree measuredByView;
        showRowTree(measuredByView, rows);
        QVERIFY(QTest::qWaitForWindowExposed(&measuredByView));
        VaultRowTree fitted;
        fitted.setTrailingColumnFitsTexts(true);
        showRowTree(fitted, rows);
        QVERIFY(QTest::qWaitForWindowExposed(&fitted));
        QCOMPARE(fitted.header()->sectionSize(1), measuredByView.header()->sectionSize(1));
        QCOMPARE(fitted.header()->sectionSize(0) + fitted.header()->sectionSize(1), fitted.viewport()->width());
    }

    void rowsOfTheSameShapeReplaceInPlaceKeepingOpenRowsByID()
    {
        VaultRowTree tree;
        showRowTree(tree, rowTreeCountRows(QStringLiteral("16")));
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.setRowExpanded(QStringLiteral("p:1"), false);
        QSignalSpy resets(tree.rowModel(), &QAbstractItemModel::modelReset);
        const int replaced = tree.rowModel()->resetCount();
        // The parents swap places: every row's parent is where it was.
        tree.rowModel()->replaceRows(rowTreeCountRows(QStringLiteral("16"), 1));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(tree.rowModel()->resetCount(), replaced + 1);
        QCOMPARE(tree.rowIDs().first(), QStringLiteral("p:1"));
        QVERIFY(tree.isRowExpanded(QStringLiteral("p:0")));
        QVERIFY(!tree.isRowExpanded(QStringLiteral("p:1")));
        QCOMPARE(tree.rowIndex(QStringLiteral("n:0-3")).parent(), tree.rowIndex(QStringLiteral("p:0")));
        // Another shape resets the rows, and the view opens none of them by itself.
        tree.rowModel()->replaceRows(rowTreeCountRows(QStringLiteral("16"), 1, 41));
        QCOMPARE(resets.count(), 1);
        QVERIFY(!tree.isRowExpanded(QStringLiteral("p:0")));
        // setRows always resets.
        tree.expandAll();
        tree.rowModel()->setRows(rowTreeCountRows(QStringLiteral("16"), 1, 41));
        QCOMPARE(resets.count(), 2);
    }

    void theTrailingColumnMeasuresEachDistinctTextOnce()
    {
        VaultRowTree tree;
        tree.setTrailingColumnFitsTexts(true);
        showRowTree(tree, rowTreeCountRows(QStringLiteral("16")));
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const int first = tree.trailingTextMeasureCount();
        // "8", "16" and the children's empty text.
        tree.rowModel()->setRows(rowTreeCountRows(QStringLiteral("16")));
        QCOMPARE(tree.trailingTextMeasureCount() - first, 3);
        tree.rowModel()->rowsChanged();
        QCOMPARE(tree.trailingTextMeasureCount() - first, 6);
    }

    void plainRowsPaintAsTheStyleDoes_data();
    void plainRowsPaintAsTheStyleDoes();
    void plainRowTextsAreShapedOncePerWidth();
    void noteRowLinesAreBrokenOncePerWidth();
};

// Plain rows drawn from kept texts match the style's own drawing, pixel for pixel.
void TestVaultRowTree::plainRowsPaintAsTheStyleDoes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("dark");
    const QList<std::pair<const char*, QString>> titles{
        {"short", QStringLiteral("Roses")},
        {"cut in the middle", QStringLiteral("A note whose title is far too long for the narrow rail to show")},
        {"right to left", QStringLiteral("ملاحظات المشروع في الحديقة")},
        {"fallback glyphs", QStringLiteral("计划 🌹 2026 – Übersicht")},
        {"spaces", QStringLiteral("  spaced  out  ")},
    };
    for (const auto& [name, title] : titles) {
        QTest::newRow((QByteArray(name) + " light").constData()) << title << false;
        QTest::newRow((QByteArray(name) + " dark").constData()) << title << true;
    }
}

void TestVaultRowTree::plainRowsPaintAsTheStyleDoes()
{
    QFETCH(QString, title);
    QFETCH(bool, dark);
    VaultRowTree kept;
    showPlainRowTree(kept, title, dark);
    VaultRowTree styled;
    styled.setItemDelegate(new QStyledItemDelegate(&styled));
    showPlainRowTree(styled, title, dark);
    QVERIFY(QTest::qWaitForWindowExposed(&kept));
    QVERIFY(QTest::qWaitForWindowExposed(&styled));
    QCOMPARE(kept.header()->sectionSize(1), styled.header()->sectionSize(1));
    for (const QString& id : kept.rowIDs()) {
        for (const int column : {0, 1})
            QCOMPARE(kept.visualRect(kept.rowIndex(id, column)), styled.visualRect(styled.rowIndex(id, column)));
    }
    QVERIFY(kept.rowDelegate()->shapedPlainTextCount() > 0);
    QCOMPARE(plainRowTreeImage(kept), plainRowTreeImage(styled));
}

void TestVaultRowTree::plainRowTextsAreShapedOncePerWidth()
{
    VaultRowTree tree;
    showPlainRowTree(tree, QStringLiteral("A note whose title is far too long for the narrow rail"), false);
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    plainRowTreeImage(tree);
    const int first = tree.rowDelegate()->shapedPlainTextCount();
    QVERIFY(first > 0);
    // The same rows again, replaced in place as the rail replaces them: nothing is shaped.
    tree.rowModel()->replaceRows(tree.rowModel()->rows());
    plainRowTreeImage(tree);
    plainRowTreeImage(tree);
    QCOMPARE(tree.rowDelegate()->shapedPlainTextCount(), first);
    // Another width lays the texts out again, once.
    tree.resize(300, 200);
    plainRowTreeImage(tree);
    const int wider = tree.rowDelegate()->shapedPlainTextCount();
    QVERIFY(wider > first);
    plainRowTreeImage(tree);
    QCOMPARE(tree.rowDelegate()->shapedPlainTextCount(), wider);
}

void TestVaultRowTree::noteRowLinesAreBrokenOncePerWidth()
{
    VaultRowTree tree;
    tree.rowModel()->setDataProvider([](const VaultRowModel::Row&, int column, int role) -> QVariant {
        if (column != 0 || role != VaultRowTree::noteLinesRole)
            return {};
        return QStringList{"A note with a rather long title that wraps onto a second line", "Its heading", "#garden"};
    });
    tree.rowModel()->setRows({{"n:0", "Note"}, {"n:1", "Note"}});
    tree.resize(220, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    plainRowTreeImage(tree);
    const int first = tree.rowDelegate()->brokenNoteLineCount();
    // Both rows show the same three lines: they are broken once for each width they were
    // measured or painted at, however often the rows are measured and painted again.
    QVERIFY(first >= 3);
    QCOMPARE(first % 3, 0);
    tree.rowModel()->rowsChanged();
    plainRowTreeImage(tree);
    plainRowTreeImage(tree);
    QCOMPARE(tree.rowDelegate()->brokenNoteLineCount(), first);
    tree.resize(300, 200);
    plainRowTreeImage(tree);
    const int wider = tree.rowDelegate()->brokenNoteLineCount();
    QVERIFY(wider > first);
    tree.rowModel()->rowsChanged();
    plainRowTreeImage(tree);
    QCOMPARE(tree.rowDelegate()->brokenNoteLineCount(), wider);
}

KAVO_TEST(TestVaultRowTree)
#include "TestVaultRowTree.moc"
