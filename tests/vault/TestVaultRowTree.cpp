#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"

#include "support/TestRegistry.h"

#include <QHeaderView>
#include <QTest>

namespace {

// Two parents with trailing counts, their children without, and one wide count.
QList<VaultRowModel::Row> rowTreeCountRows(const QString& wideCount)
{
    QList<VaultRowModel::Row> rows;
    for (int parent = 0; parent < 2; ++parent) {
        const int at = int(rows.size());
        rows.append(VaultRowModel::Row{QStringLiteral("p:%1").arg(parent), QStringLiteral("Project %1").arg(parent),
                                       parent == 0 ? QStringLiteral("8") : wideCount, -1, at});
        for (int child = 0; child < 40; ++child)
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
