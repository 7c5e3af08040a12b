#include "vault/MarkdownEditorTable.h"

#include "support/TestRegistry.h"

#include <QFont>
#include <QTest>

#include <numeric>

// How the grid drawn over a note's table splits a width too narrow for it.
class TestMarkdownEditorTableColumns : public QObject
{
    Q_OBJECT

    static MarkdownEditorTable table(const QStringList& header, const QList<QStringList>& rows)
    {
        MarkdownEditorTable made;
        made.header = header;
        made.rows = rows;
        return made;
    }

    static qreal sum(const QList<qreal>& widths) { return std::accumulate(widths.begin(), widths.end(), qreal(0)); }

private slots:
    void narrowColumnsKeepTheirWidth_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<qreal>("fraction"); // of the natural width, given to the table
        QTest::addColumn<QList<int>>("whole"); // the columns that keep their natural width
        const QString notes = QStringLiteral("some notes about this row, with a good many words in them");
        QTest::newRow("one long column") << QStringList{"#", "Plant", "Month", "Notes"}
                                         << QStringList{"499", "Plant 499", "October", notes} << 0.6 << QList<int>{0, 1, 2};
        QTest::newRow("long column first") << QStringList{"Notes", "#"} << QStringList{notes, "12"} << 0.7
                                           << QList<int>{1};
        QTest::newRow("two long columns share") << QStringList{"A", "B", "#"} << QStringList{notes, notes, "1"} << 0.5
                                                << QList<int>{2};
        QTest::newRow("all alike") << QStringList{"A", "B"} << QStringList{notes, notes} << 0.5 << QList<int>{};
    }
    void narrowColumnsKeepTheirWidth()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        QFETCH(qreal, fraction);
        QFETCH(QList<int>, whole);
        const MarkdownEditorTable grid = table(header, {row});
        const QFont font;
        const QList<qreal> natural = grid.metrics(font, 1e6).columnWidths;
        const qreal available = std::floor(sum(natural) * fraction);
        const QList<qreal> fitted = grid.metrics(font, available).columnWidths;
        QCOMPARE(fitted.size(), natural.size());
        QVERIFY2(sum(fitted) <= available, qPrintable(QStringLiteral("%1 > %2").arg(sum(fitted)).arg(available)));
        for (qsizetype column = 0; column < natural.size(); ++column) {
            if (whole.contains(int(column)))
                QCOMPARE(fitted.at(column), natural.at(column));
            else
                QVERIFY(fitted.at(column) < natural.at(column));
        }
        // The columns that give way end up alike: none is cut more than another.
        QList<qreal> narrowed;
        for (qsizetype column = 0; column < natural.size(); ++column) {
            if (!whole.contains(int(column)))
                narrowed << fitted.at(column);
        }
        for (const qreal width : narrowed)
            QCOMPARE(width, narrowed.first());
    }

    void aTableThatFitsIsLeftAsItIs()
    {
        const MarkdownEditorTable grid = table({"#", "Plant"}, {{"1", "Garlic"}});
        const QList<qreal> natural = grid.metrics(QFont(), 1e6).columnWidths;
        QCOMPARE(grid.metrics(QFont(), sum(natural)).columnWidths, natural);
    }
};

KAVO_TEST(TestMarkdownEditorTableColumns)
#include "TestMarkdownEditorTableColumns.moc"
