#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"

#include "support/TestRegistry.h"

#include <QHeaderView>
#include <QSignalSpy>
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
};

KAVO_TEST(TestVaultRowTree)
#include "TestVaultRowTree.moc"
