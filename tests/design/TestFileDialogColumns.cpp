#include "design/FileDialogColumns.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Qt's own file dialog shows its size, type and date columns whole in every dialog of the
// application, and its columns beside the names without scrolling.
class TestFileDialogColumns : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;

    bool writeFile(const QString& name, qint64 size)
    {
        QFile file(m_folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    }

    // The dialog's rows of the folder, once it has read them all.
    static bool showsRows(const QTreeView* view, int count)
    {
        return view->model() && view->model()->rowCount(view->rootIndex()) == count;
    }

private slots:
    void initTestCase()
    {
        FileDialogColumns::install();
        QVERIFY(m_folder.isValid());
        QVERIFY(writeFile(QStringLiteral("notes.txt"), 15700));
        QVERIFY(writeFile(QStringLiteral("film.recording"), 999LL * 1024 * 1024));
        QVERIFY(writeFile(QStringLiteral("tides.markdown"), 3100));
    }

    void columnsShowTheirTextsWhole_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("size") << 1;
        QTest::newRow("type") << 2;
        QTest::newRow("date modified") << 3;
    }
    void columnsShowTheirTextsWhole()
    {
        QFETCH(int, column);
        QFileDialog dialog(nullptr, QStringLiteral("Choose"), m_folder.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(showsRows(view, 3), 10000);
        const auto shownWhole = [&] {
            for (int row = 0; row < 3; ++row) {
                const QModelIndex index = view->model()->index(row, column, view->rootIndex());
                if (view->header()->sectionSize(column) < view->sizeHintForIndex(index).width())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownWhole(), 10000);
    }

    void columnsShowBesideTheNamesWithoutScrolling()
    {
        QFileDialog dialog(nullptr, QStringLiteral("Choose"), m_folder.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(showsRows(view, 3), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view->header()->length() <= view->viewport()->width(), 10000);
    }
};

KAVO_TEST(TestFileDialogColumns)
#include "TestFileDialogColumns.moc"
